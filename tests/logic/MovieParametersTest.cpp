// What a page's element tells its player, as the runtime is told it: only well-formed values of
// the words the plugin knew, whatever the page wrote.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "logic/MovieParameters.h"

// Each case pairs what a page wrote with the options expected. Colours gain a '#' and lower case,
// and trailing space is dropped. A value outside the known words, like "middle" or "no", vanishes
// on its own while its neighbours stay. "autohigh" becomes "high", and an empty salign survives as
// empty.
TEST(MovieParameters, OnlyWellFormedValuesReachTheRuntime) {
    const struct {
        TMovieParameters given;
        // Keys come out in alphabetical order, as a QJsonObject keeps them, so "menu" precedes
        // "quality" whatever order the page gave.
        const char* options;  // as compact JSON
    } cases[] = {
        {{{"bgcolor", "#C86432"}}, R"({"backgroundColor":"#c86432"})"},
        {{{"bgcolor", "c86432 "}}, R"({"backgroundColor":"#c86432"})"},
        {{{"bgcolor", "red"}}, "{}"},
        {{{"bgcolor", "#c8643"}}, "{}"},
        {{{"bgcolor", "#c86432;x:y"}}, "{}"},
        {{{"wmode", "Transparent"}}, R"({"wmode":"transparent"})"},
        {{{"wmode", "javascript:x"}}, "{}"},
        {{{"scale", "noscale"}, {"salign", "TL"}}, R"({"salign":"tl","scale":"noScale"})"},
        {{{"scale", "exactFit"}, {"salign", "middle"}}, R"({"scale":"exactFit"})"},
        {{{"salign", ""}}, R"({"salign":""})"},
        {{{"quality", "autohigh"}, {"menu", "FALSE"}}, R"({"menu":false,"quality":"high"})"},
        {{{"quality", "8x8"}, {"menu", "no"}}, "{}"},
        {{{"allowfullscreen", "true"}, {"loop", "false"}}, R"({"allowFullscreen":true})"},
        {{{"allowscriptaccess", "always"}, {"base", "."}, {"flashvars", "a=1"}}, "{}"},
    };
    for (const auto& c : cases) {
        const QByteArray options =
            QJsonDocument(RuntimeOptions(c.given)).toJson(QJsonDocument::Compact);
        // The case's first parameter name labels a failure.
        EXPECT_EQ(options.toStdString(), c.options) << c.given.firstKey().toStdString();
    }
    // flashvars counts as a player parameter, though it adds no runtime option.
    EXPECT_FALSE(IsPlayerParameter("allowscriptaccess"));
    EXPECT_FALSE(IsPlayerParameter("src"));
    EXPECT_TRUE(IsPlayerParameter("flashvars"));
}

TEST(MovieParameters, TheAddressQueryComesWithTheFlashVars) {
    // The query of the movie's address comes first, joined by '&' with percent escapes untouched;
    // a fragment is not a query.
    EXPECT_EQ(MovieVariables("http://h/m.swf?a=1&b=%20", "c=3"), "a=1&b=%20&c=3");
    EXPECT_EQ(MovieVariables("http://h/m.swf?a=1", ""), "a=1");
    EXPECT_EQ(MovieVariables("http://h/m.swf", "c=3"), "c=3");
    EXPECT_EQ(MovieVariables("http://h/m.swf#x=1", ""), "");
}
