/*
 * Finds the player runtime folder and keeps a single player service for the process; the service
 * is made on the first call and deleted by a post routine when the application ends.
 */
#include "web/Players.h"

#include <QCoreApplication>

#include "logic/PlayerService.h"
#include "platform/DataFiles.h"
#include "web/WebResources.h"

QString PlayerRuntimeFolder() {
    return BesideOrInstalled(QCoreApplication::applicationDirPath(), "ruffle");
}

namespace {
TPlayerService* shared = nullptr;
}

TPlayerService& SharedPlayerService() {
    if (!shared) {
        // Only the first call builds the service and registers its deletion; every later call
        // returns the same object.
        shared = new TPlayerService(PlayerRuntimeFolder(), WebResource("player.html"));
        // Ended with the application, after its pages are gone.
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return *shared;
}
