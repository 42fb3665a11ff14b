#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

#include "app/cli/CliCommand.h"
#include "logic/Core.h"
#include "logic/SavedIndex.h"

class TCliOutput;

// Where a movie was found, as the JSON output names it.
QString SourceName(TMovieSource source);

// A movie of the web list as a JSON line: page, index, address, found, document, status, reason,
// size, saved, sha256.
QJsonObject MovieJson(const QString& page, int index, const TMovieRow& row,
                      const QByteArray& sha256 = {});

// What a movie played off screen did: what it loaded, and why it did not play, if it did not.
struct TPlayedMovie {
    std::vector<TLoadedFile> loads;
    QString failed;
    QByteArray logoPng;        // its first drawn frame, square
    QByteArray screenshotPng;  // its picture when its time was up
};
// The movies that were played, by address.
using TPlayedLoads = std::map<QString, TPlayedMovie>;

// The files a movie loaded as a JSON array: address, status, size, sha256, and why one was
// refused.
QJsonArray LoadsJson(const std::vector<TLoadedFile>& loads);
// Adds to a movie's JSON line how its play went: "loads", and "play" when it did not play.
void AddPlayJson(QJsonObject& json, const std::vector<TLoadedFile>& loads,
                 const TPlayedMovie& played);

// Downloads movies one after another into a folder through the core's chain (its names and
// atomic files), telling each as it ends: the saved path, or the failure with its reason. Every
// Run of one object is one batch: a name saved earlier in it is never reused, and by default
// no file already in the folder is replaced. What is saved is added to the folder's record. A
// web archive that cannot be written stops the batch.
class TCliDownloads : public QObject {
    Q_OBJECT
  public:
    TCliDownloads(TCore& core, TCliOutput& output, const TCliDownloadOptions& options,
                  QObject* parent = nullptr);

    // page: where the movies were found (empty for addresses given); played: what those that
    // were played loaded, each saved with its movie in a folder of its own (and told in the
    // movie's JSON line); done runs once all ended.
    void Run(const QString& page, const std::vector<TFoundMovie>& movies,
             const TPlayedLoads& played, const QString& folder, std::function<void()> done,
             const QString& title = {});
    // Each movie saved is then written as a curation into folder (a .zip of it beside it with
    // zip), named after title (the page's), and its download removed: the movie's line names the
    // curation.
    void CurateInto(const QString& folder, bool zip, const QString& applicationPath) {
        curateFolder_ = folder;
        curateZip_ = zip;
        applicationPath_ = applicationPath;
    }
    // The web archive has failed: told once, and nothing more is fetched.
    bool ArchiveFailed() const { return archiveFailed_; }

  private:
    void Finished(int row, const QString& url, const TDownloadResult& result);
    // Writes the saved movie of row as a curation: its path, or the failure.
    TOutcome Curate(const TMovieRow& movie, const TDownloadResult& result, QString* path);
    // Writes what the folder's record has not written yet; a failure is a note.
    void FlushRecord();
    void CheckArchive();

    TCore& core_;
    TCliOutput& output_;
    const TCliDownloadOptions options_;
    std::unique_ptr<TSavedIndex> index_;  // of the folder
    QString folder_;
    QString page_;
    QString title_;
    QString curateFolder_;
    bool curateZip_ = false;
    QString applicationPath_;
    TPlayedLoads played_;
    bool archiveFailed_ = false;
    std::function<void()> done_;
};
