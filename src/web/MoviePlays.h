#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "logic/LoadJournal.h"
#include "logic/MovieParameters.h"

class TFlashPlayer;
class TWarcWriter;

// Plays movies off screen for a while each, every one in a player of its own (the preview's),
// a few at a time, so that what each loads while it plays is fetched through the program and
// told: the command line's way to learn what a page's movies load.
class TMoviePlays : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMostAtOnce = 8;

    struct Played {
        QString failed;  // why the movie did not play, if it did not
        std::vector<TLoadedFile> loads;
        bool limitReached = false;
        QByteArray logoPng;        // its first drawn frame, square (PNG)
        QByteArray screenshotPng;  // its picture when its time was up (PNG)
    };
    using Results = std::map<QString, Played>;  // by movie address

    struct Movie {
        QString address;
        QString page;  // the document it was found in, which its relative addresses resolve against
        TMovieParameters parameters = {};  // what its element there told its player
    };

    // archive, when given, records the movies and their loads as they are fetched.
    TMoviePlays(int playMs, std::shared_ptr<TWarcWriter> archive, QObject* parent = nullptr);
    ~TMoviePlays() override;

    // Plays each movie for the time given; done runs once the last has stopped.
    void Play(const std::vector<Movie>& movies, std::function<void(const Results&)> done);

  private:
    void StartNext();
    void Stop(TFlashPlayer* player);

    const int playMs_;
    const std::shared_ptr<TWarcWriter> archive_;
    std::deque<Movie> waiting_;
    std::vector<TFlashPlayer*> playing_;
    std::map<TFlashPlayer*, QString> movieOf_;  // what each player plays
    Results results_;
    std::function<void(const Results&)> done_;
};
