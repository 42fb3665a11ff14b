#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <string>

// The web in a box (tests/support/web-in-a-box.sh): its hosts, each on its own address of the
// box's loopback, and its names. Nothing leaves the box.
namespace Box {
constexpr const char* kWww = "192.0.2.10";           // www.example.test, public
constexpr const char* kOther = "192.0.2.11";         // other.example.test, public
constexpr const char* kCdn = "198.51.100.20";        // cdn.example.test, public
constexpr const char* kFriend = "203.0.113.30";      // friend.example.test, public
constexpr const char* kDualPublic = "203.0.113.40";  // dual.example.test's public address
constexpr const char* kIntranet = "10.20.30.40";     // intranet.example.test, and dual's other

// Why the test cannot run in the box, or empty when it runs there.
inline std::string Outside() {
    const char* box = std::getenv("VIMBREL_WEB_IN_A_BOX");
    if (!box) {
        return "not started by tests/support/web-in-a-box.sh";
    }
    return std::string(box) == "1" ? std::string() : std::string(box);
}
}  // namespace Box

// Skips a test that needs the web in a box where there is none, saying why.
#define SKIP_OUTSIDE_THE_BOX()                                          \
    do {                                                                \
        const std::string outside = Box::Outside();                     \
        if (!outside.empty()) {                                         \
            GTEST_SKIP() << "no web in a box here (" << outside << ")"; \
        }                                                               \
    } while (false)
