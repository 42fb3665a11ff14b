// A guess of the deep scan is listed only when its address serves a movie: what a quick request
// finds, whatever the server answers.
#include <gtest/gtest.h>

#include "logic/GuessCheck.h"
#include "support/RawHttpServer.h"

TEST(GuessCheck, OnlyAnAddressServingAMovieIsOne) {
    const std::string movie = "FWS\x0a" + std::string(5000, 'x');
    RawHttpServer server([&](const std::string& request) {
        if (request.rfind("GET /movie.swf ", 0) == 0) {
            return RawHttpServer::Response(200, movie);
        }
        if (request.rfind("GET /compressed.swf ", 0) == 0) {
            return RawHttpServer::Response(200, "CWS\x0a" + std::string(100, 'z'));
        }
        if (request.rfind("GET /moved.swf ", 0) == 0) {
            return RawHttpServer::Response(200, "<html>Sorry, this game has moved</html>");
        }
        if (request.rfind("GET /empty.swf ", 0) == 0) {
            return RawHttpServer::Response(200, "");
        }
        return RawHttpServer::Response(404, "not here");
    });
    const struct {
        const char* path;
        const char* failure;
    } cases[] = {{"/movie.swf", ""},
                 {"/compressed.swf", ""},
                 {"/moved.swf", "not a Flash movie"},
                 {"/empty.swf", "not a Flash movie"},
                 {"/player.swf", "HTTP 404"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GuessFailure(QString::fromStdString(server.Url(c.path)), TReach::Anywhere)
                      .toStdString(),
                  c.failure)
            << c.path;
    }
    // A public page's guess never reaches a private address.
    EXPECT_FALSE(GuessFailure(QString::fromStdString(server.Url("/movie.swf")), TReach::PublicOnly)
                     .isEmpty());
}
