#pragma once

#include <QString>
#include <memory>

class TCliCommand;

// The scan command; profileFolder: where a browser profile of this process's own may go.
std::unique_ptr<TCliCommand> ScanCommand(const QString& profileFolder);
// get --curate, which plays each movie before it is saved as a curation.
std::unique_ptr<TCliCommand> CurateGetCommand();
