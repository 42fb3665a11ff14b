#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "logic/LoadJournal.h"
#include "platform/Outcome.h"

// A played movie as the community archive's curators hand it in: a folder of its files laid out
// by host under content/, its metadata in meta.yaml, a logo and a screenshot.
struct TCuration {
    QString title;            // the page's title, else the movie's name
    QString source;           // the page's address, else the movie's
    QString launchCommand;    // the movie's original address
    QString movieFinal;       // where it was answered from, after redirects; empty: as launched
    QString movieFile;        // its bytes
    QString applicationPath;  // the archive's Flash player
    QString releaseDate;      // "YYYY-MM-DD", from its Last-Modified; empty when unknown
    std::vector<TLoadedFile> loads;
    QByteArray logoPng;        // its first drawn frame, square
    QByteArray screenshotPng;  // the player's picture after it has played a while
};

// The release date a Last-Modified header gives ("YYYY-MM-DD"); empty when it gives none.
QString ReleaseDateOf(const QByteArray& lastModified);

// The Flash player the archive launches movies with, unless the settings say otherwise.
extern const char* const kCurationFlashPath;

// Where an address's file goes under content/: "<host>/<path>", each name made safe, "index.html"
// for a folder's address; its query is left out (the archive's server matches paths only). Empty
// when it cannot be placed (not http or https, no host).
QString CurationContentPath(const QString& address);

// A folder name made from a title, safe on every file system: no separator, reserved or control
// character, no trailing dot or space, no device name, not too long; "Untitled" when nothing is
// left.
QString CurationFolderName(const QString& title);

// Writes the curation into a new folder in parent named after its title (numbered when the name
// is taken): content/, meta.yaml (UTF-8, the keys the archive's curation format reads, and notes
// that list each load, each load that failed with its reason, each file not placed and each
// query left out of a path), logo.png and ss.png. Whole or not at all: everything is written under
// a temporary name that is renamed into place at the end, never over an existing folder. With zip,
// a .zip of the folder is made beside it, also whole or not at all. folder, when given, receives
// the curation's path.
TOutcome WriteCuration(const QString& parent, const TCuration& curation, bool zip,
                       QString* folder = nullptr);
