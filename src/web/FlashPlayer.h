#pragma once

#include <QString>
#include <QWebEngineView>
#include <memory>

#include "logic/PlayerService.h"

class TWarcWriter;
struct TLoadedFile;

// The preview pane: plays the movie of an address or a local file in a player of the program's
// player service, which fetches the movie and what it loads while it plays (told by FileLoaded,
// so that it can be saved with the movie); the movie's server needs to allow nothing and the
// player page needs no special rights.
class TFlashPlayer : public QWebEngineView {
    Q_OBJECT
  public:
    // From this size on, the pane tells how much of a movie has arrived.
    static constexpr qint64 kShowBytesFrom = 512 * 1024;

    explicit TFlashPlayer(QWidget* parent = nullptr);
    ~TFlashPlayer() override;

    // Loads and plays the movie of a web address, fetched over http or https (reach: whether it
    // may be on a private address); an address of any other scheme plays nothing. The last
    // movie set wins.
    // page: the document the movie was found in; its relative addresses resolve against it, as
    // they did on that page, else against the movie itself.
    // parameters: what its element on that page told its player.
    void SetMovie(const QString& movie, TReach reach = TReach::Anywhere,
                  const QString& page = QString(), const TMovieParameters& parameters = {});
    // Loads and plays a movie file on this machine; address: where it came from, when known,
    // which its loads resolve against.
    void SetMovieFile(const QString& path, const QString& address = QString());
    QString Movie() const { return movie_; }
    // Stops the movie (and its fetch) and shows nothing.
    void Clear();
    // Pauses the movie playing, or lets it go on.
    void SetPaused(bool paused);
    // Stops the fetches of the movie playing (its own and its loads); it stays.
    void StopFetches();
    // Records the movies fetched from now on, and what they load, in archive (none: null).
    void SetArchive(std::shared_ptr<TWarcWriter> archive);

  signals:
    // The movie known as movie (its address, or its file's path) loaded a file; limitReached the
    // first time its loads passed a limit.
    void FileLoaded(const QString& movie, const TLoadedFile& file, bool limitReached);
    // The movie asked for last could not be fetched or played, and why.
    void MovieFailed(const QString& movie, const QString& reason);
    // The movie asked for last plays.
    void MovieStarted(const QString& movie);
    // The fetches of the pane's movie under way.
    void FetchesChanged(int running);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TPlayerClient* Client();
    void Play(const TMovieToPlay& movie);
    void Show(const QUrl& page);
    // Shows a text in the pane instead of a movie.
    void Tell(const QString& text);

    TPlayerClient* client_ = nullptr;  // made when it first plays
    std::shared_ptr<TWarcWriter> archive_;
    QString movie_;
    bool ready_ = false;              // the window holding the player is up
    QWebEnginePage* page_ = nullptr;  // made when the player first shows something
    QUrl pending_;                    // shown once the window is up
};
