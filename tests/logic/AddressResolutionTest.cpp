/*
 * These tests check the string functions that turn a movie reference found on a page into an
 * absolute address. EncodeSpaces cleans the reference, PageDirectory, ParentDirectory and SiteRoot
 * give the bases, ResolveMovieAddress chooses among them, and NormalisedAddress removes dot
 * segments. Each test pairs inputs with expected outputs, so a changed rule shows up as one
 * failing case.
 */
#include <gtest/gtest.h>

#include "logic/AddressResolution.h"

// Only spaces are trimmed and encoded, one %20 per space. Tabs at either end stay, so "\ta b\t"
// keeps both tabs and only its inner space becomes %20.
TEST(EncodeSpaces, TrimsAndEncodesOnlySpaces) {
    EXPECT_EQ(EncodeSpaces(""), "");
    EXPECT_EQ(EncodeSpaces("movie.swf"), "movie.swf");
    EXPECT_EQ(EncodeSpaces("   "), "");
    EXPECT_EQ(EncodeSpaces("  my movie.swf "), "my%20movie.swf");
    EXPECT_EQ(EncodeSpaces("a  b"), "a%20%20b");
    EXPECT_EQ(EncodeSpaces("\ta b\t"), "\ta%20b\t");
}

TEST(ResolveMovieAddress, TheRulesOnAPageWithAQuery) {
    const QString page = "http://host/games/flash/play.html?level=2";
    EXPECT_EQ(PageDirectory(page), "http://host/games/flash/");
    EXPECT_EQ(ParentDirectory(page), "http://host/games/");
    EXPECT_EQ(SiteRoot(page), "http://host/");
    EXPECT_EQ(ResolveMovieAddress(page, "intro.swf"), "http://host/games/flash/intro.swf");
    EXPECT_EQ(ResolveMovieAddress(page, "/media/intro.swf"), "http://host/media/intro.swf");
    EXPECT_EQ(ResolveMovieAddress(page, "../intro.swf"), "http://host/games/intro.swf");
    EXPECT_EQ(ResolveMovieAddress(page, "../../intro.swf"), "http://host/intro.swf");
    // The scheme is matched regardless of case, and an absolute reference comes back exactly as
    // given, upper-case scheme included.
    EXPECT_EQ(ResolveMovieAddress(page, "HTTP://other/intro.swf"), "HTTP://other/intro.swf");
    EXPECT_EQ(ResolveMovieAddress(page, "my movie.swf"), "http://host/games/flash/my%20movie.swf");
    EXPECT_EQ(ResolveMovieAddress("http://h/a/p.html?u=x/y/z", "m.swf"), "http://h/a/m.swf");
    // A page address ending in "/" is itself the folder.
    EXPECT_EQ(ResolveMovieAddress("http://h/a/b/", "m.swf"), "http://h/a/b/m.swf");
}

TEST(ResolveMovieAddress, MendedCasesGiveCorrectAbsoluteAddresses) {
    // Any scheme is absolute; secure pages and ports keep their host in the root.
    EXPECT_EQ(ResolveMovieAddress("http://h/p.html", "https://cdn/x.swf"), "https://cdn/x.swf");
    EXPECT_EQ(ResolveMovieAddress("https://h:8443/a/p.html", "/x.swf"), "https://h:8443/x.swf");
    EXPECT_EQ(SiteRoot("https://h/a/p.html"), "https://h/");
    // A reference starting with "//" takes the page's scheme: https here and http on the next
    // line.
    EXPECT_EQ(ResolveMovieAddress("https://h/a/p.html", "//cdn.h/x.swf"), "https://cdn.h/x.swf");
    EXPECT_EQ(ResolveMovieAddress("http://h/a/p.html", "//cdn.h/x.swf"), "http://cdn.h/x.swf");
    // ".." never climbs above the root, and dot segments anywhere are resolved away.
    EXPECT_EQ(ResolveMovieAddress("http://host/page.html", "../x.swf"), "http://host/x.swf");
    EXPECT_EQ(ResolveMovieAddress("http://h/a/p.html", "b/../x.swf"), "http://h/a/x.swf");
    EXPECT_EQ(ResolveMovieAddress("http://h/t/a/b/p.html", "../m.swf"), "http://h/t/a/m.swf");
    // "http://" inside the query does not make an address absolute.
    EXPECT_EQ(ResolveMovieAddress("http://h/a/p.html", "go.swf?next=http://other/"),
              "http://h/a/go.swf?next=http://other/");
    // A page without a path still has its host as folder.
    EXPECT_EQ(ResolveMovieAddress("http://h:81", "m.swf"), "http://h:81/m.swf");
    EXPECT_EQ(ResolveMovieAddress("http://h?x=/y", "m.swf"), "http://h/m.swf");
}

// Addresses as a browser asks for them: what a replay tool looks an archived movie up by.
TEST(NormalisedAddress, DotSegmentsGoWhereverTheyAre) {
    // Each case pairs an address with the normal form expected for it.
    const struct {
        const char* given;
        const char* normal;
    } cases[] = {
        {"http://h/t/a/b/../m.swf", "http://h/t/a/m.swf"},
        {"http://h/./a/./m.swf", "http://h/a/m.swf"},
        {"http://h/../../m.swf", "http://h/m.swf"},
        {"http://h/a/b/..", "http://h/a/"},
        {"http://h/a/.", "http://h/a/"},
        {"http://h/a//../m.swf", "http://h/a/m.swf"},
        {"https://h:8443/a/../m.swf?next=/x/../y#/../z", "https://h:8443/m.swf?next=/x/../y#/../z"},
        {"http://h/a..b/.m/..swf", "http://h/a..b/.m/..swf"},
        {"http://h?q=/../x", "http://h?q=/../x"},
        {"relative/../m.swf", "relative/../m.swf"},
    };
    // Only the path is rewritten. The query and fragment in the port case keep their "..", and
    // "a..b" or "..swf" are ordinary names. "a//../m.swf" drops the empty segment, a trailing ".."
    // or "." leaves a trailing slash, and an address without a scheme comes back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(NormalisedAddress(c.given), c.normal) << c.given;
    }
}
