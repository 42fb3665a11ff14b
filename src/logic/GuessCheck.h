#pragma once

#include <QString>
#include <QStringList>

#include "logic/AddressGuard.h"

class TFoundMovieList;

// Whether an address the deep scan guessed from a page's scripts serves a movie: a quick
// request for the first bytes of its body, guarded as the page's fetches are. Empty when it
// does; else why not ("HTTP 404", "not a Flash movie", the transfer's error). Blocks, for at
// most a few seconds.
QString GuessFailure(const QString& address, TReach reach);

// The movies found, without the deep scan's guesses that the page never fetched and that serve
// no movie. Up to kMostChecked guesses are checked, a few at a time; any more stay listed.
constexpr int kMostGuessesChecked = 100;
TFoundMovieList WithoutFailedGuesses(const TFoundMovieList& found, const QStringList& network);
