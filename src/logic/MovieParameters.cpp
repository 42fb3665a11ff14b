/*
 * Turns the parameters a movie's element gave its player into runtime options and movie variables.
 * RuntimeOptions copies only values it recognises, written the way the runtime spells them. It
 * leaves an option out rather than pass on a value it cannot read. MovieVariables joins the
 * variables in the movie's address with the element's flashvars.
 */
#include "logic/MovieParameters.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <optional>

namespace {
const QSet<QString>& PlayerParameters() {
    // The names are lower case, so IsPlayerParameter finds a name only when the caller has lowered
    // it.
    static const QSet<QString> names = {"flashvars", "base",  "play",           "bgcolor",
                                        "wmode",     "scale", "salign",         "quality",
                                        "menu",      "loop",  "allowfullscreen"};
    return names;
}

// "true" or "false" in any case; nothing for another word.
std::optional<bool> Flag(const QString& value) {
    const QString word = value.trimmed().toLower();
    if (word == "true" || word == "false") {
        return word == "true";
    }
    return std::nullopt;
}

// The runtime's word for one of the plugin's, or nothing for a word it did not know.
QString OneOf(const QString& value, const QMap<QString, QString>& words) {
    // QMap::value gives an empty QString for a missing key, which callers take as "not set".
    return words.value(value.trimmed().toLower());
}
}  // namespace

bool IsPlayerParameter(const QString& lowerName) {
    return PlayerParameters().contains(lowerName);
}

QJsonObject RuntimeOptions(const TMovieParameters& parameters) {
    QJsonObject options;
    static const QRegularExpression colour("^#?([0-9a-fA-F]{6})$");
    // Accepts six hex digits with or without a leading '#', so " FF8800 " becomes "#ff8800"; a
    // three-digit colour is dropped.
    const auto bgcolor = colour.match(parameters.value("bgcolor").trimmed());
    if (bgcolor.hasMatch()) {
        options["backgroundColor"] = "#" + bgcolor.captured(1).toLower();
    }
    const QString wmode = OneOf(parameters.value("wmode"), {{"window", "window"},
                                                            {"opaque", "opaque"},
                                                            {"transparent", "transparent"},
                                                            {"direct", "direct"},
                                                            {"gpu", "gpu"}});
    if (!wmode.isEmpty()) {
        options["wmode"] = wmode;
    }
    const QString scale = OneOf(parameters.value("scale"), {{"showall", "showAll"},
                                                            {"noborder", "noBorder"},
                                                            {"exactfit", "exactFit"},
                                                            {"noscale", "noScale"}});
    if (!scale.isEmpty()) {
        options["scale"] = scale;
    }
    static const QRegularExpression align("^[tblr]{0,2}$");
    const QString salign = parameters.value("salign").trimmed().toLower();
    // The pattern also matches an empty string, so a present but empty salign is passed on as "",
    // while an absent one is left out. Up to two of the letters t, b, l and r pass.
    if (parameters.contains("salign") && align.match(salign).hasMatch()) {
        options["salign"] = salign;
    }
    // autolow and autohigh map to low and high.
    const QString quality = OneOf(parameters.value("quality"), {{"low", "low"},
                                                                {"autolow", "low"},
                                                                {"medium", "medium"},
                                                                {"high", "high"},
                                                                {"autohigh", "high"},
                                                                {"best", "best"}});
    if (!quality.isEmpty()) {
        options["quality"] = quality;
    }
    // Only true or false sets the option; any other word leaves it out.
    if (const auto menu = Flag(parameters.value("menu"))) {
        options["menu"] = *menu;
    }
    if (const auto full = Flag(parameters.value("allowfullscreen"))) {
        options["allowFullscreen"] = *full;
    }
    return options;
}

QString MovieVariables(const QString& movieAddress, const QString& flashVars) {
    const QString query = QUrl(movieAddress).query(QUrl::FullyEncoded);
    if (query.isEmpty() || flashVars.isEmpty()) {
        // With one side empty, the other is returned as it is. With both, the query goes first, so
        // "a=1" and "b=2" give "a=1&b=2".
        return query.isEmpty() ? flashVars : query;
    }
    return query + "&" + flashVars;
}
