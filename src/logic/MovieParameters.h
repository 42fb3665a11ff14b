#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// What a page's OBJECT or EMBED element told its player, by parameter name in lower case:
// "flashvars", "base", "play", "bgcolor", "wmode", "scale", "salign", "quality", "menu",
// "loop", "allowfullscreen". Every value comes from the page as it was written.
using TMovieParameters = QMap<QString, QString>;

// The names a player takes from a page's element; the others are not passed on.
bool IsPlayerParameter(const QString& lowerName);

// The runtime's options for the parameters that are well formed ("#rrggbb" colours, the words
// the plugin knew, "true"/"false"); a value it did not know is left out, so the runtime's
// default stands, as the plugin's did.
QJsonObject RuntimeOptions(const TMovieParameters& parameters);

// The variables a movie starts with: those of its address's query, then its FlashVars, as the
// plugin gave both to the movie.
QString MovieVariables(const QString& movieAddress, const QString& flashVars);
