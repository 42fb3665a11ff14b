#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "logic/Curation.h"
#include "logic/MovieList.h"
#include "platform/Outcome.h"

// Saves a movie of the web list as a curation in parent: the movie is fetched as its row says
// (only where its page may reach), then written with curation's title, source, pictures and the
// row's loads; the download itself is not kept. done runs on owner's thread with the outcome and
// the curation's folder.
void SaveRowAsCuration(QObject* owner, const TMovieRow& row, TCuration curation,
                       const QString& parent,
                       std::function<void(const TOutcome&, const QString&)> done);
