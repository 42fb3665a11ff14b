#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A file a movie asked for while it played, as the program fetched it for the movie.
struct TLoadedFile {
    QString address;       // as the movie asked for it, resolved
    QString finalAddress;  // of the answer, after redirects; empty when none came
    long status = 0;       // the HTTP status of the answer, 0 when none came
    QString type;          // its Content-Type
    qint64 size = 0;       // bytes
    QByteArray sha256;     // of the body, hex
    QString localFile;     // the copy kept of a whole 2xx answer; empty otherwise
    QString refused;       // why it was not fetched or not kept, if it was not
};

// Why a load failed: what refused it, "no answer", or its HTTP status when not 2xx; empty when
// it was answered 2xx.
QString LoadFailure(const TLoadedFile& file);
// How many of the loads were answered 2xx.
int LoadsAnswered(const std::vector<TLoadedFile>& loads);

// What one movie's loads may spend.
struct TLoadLimits {
    int files = 500;
    qint64 bytes = 500LL * 1024 * 1024;  // every byte received counts, kept or not
    int loadMs = 60000;                  // one load, from start to end
    qint64 movieMs = 600000;             // all of a movie's loads together
};

// The copies of what movies loaded, a folder per movie under a folder of the program's, each
// with a journal of its loads, so that a list read again knows what a movie loaded.
class TLoadJournal {
  public:
    // The folder of the copies of the movie known as movie (its address, or its file's path).
    static QString MovieFolder(const QString& folder, const QString& movie);
    // Where the copy of what address answered is kept: one file per address, so a copy only
    // ever holds what its own address gave, whichever play fetched it last.
    static QString CopyPath(const QString& folder, const QString& movie, const QString& address);
    // Appends a load to the movie's journal.
    static void Append(const QString& folder, const QString& movie, const TLoadedFile& file);
    // What the movie loaded, as far as the copies are still there: the latest load of each
    // address, at most as many as a movie's budget allows.
    static std::vector<TLoadedFile> Kept(const QString& folder, const QString& movie,
                                         const TLoadLimits& limits = {});
};

// Where the preview keeps the copies of what its movies load.
QString PreviewLoadsFolder();
// Where the players in pages keep theirs.
QString PageLoadsFolder();
