#pragma once

#include <QString>

class TPlayerService;

// The folder of the player runtime: "ruffle" beside the executable, else in the installed data
// folder.
QString PlayerRuntimeFolder();

// The player service of this process, with the runtime beside the program: made on first use,
// ended with the application.
TPlayerService& SharedPlayerService();
