// The rules of where a fetch made for a movie may go and what it may read, as values.
#include <gtest/gtest.h>

#include "logic/AddressGuard.h"
#include "logic/CrossDomainPolicy.h"

// The policy rule as the plugin read it.
TEST(CrossDomainPolicy, AllowsTheHostsItNames) {
    // The first policy grants a wildcard subdomain and one exact host, the exact one with
    // secure="false". Rows can then set a grant that requires matching security against one that
    // waives it. "*.games.example" matches "games.example" itself but not "evilgames.example", so
    // the match stops at a label boundary.
    const QByteArray policy =
        "<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy><cross-domain-policy>"
        "<allow-access-from domain=\"*.games.example\"/>"
        "<allow-access-from domain=\"cdn.example\" secure=\"false\"/></cross-domain-policy>";
    // Each row holds the policy bytes, the host asking, whether the movie and the data were
    // fetched over https, and the expected verdict.
    const struct {
        QByteArray policy;
        const char* host;
        bool movieSecure, dataSecure, allowed;
    } cases[] = {
        {policy, "www.games.example", false, false, true},
        {policy, "games.example", false, false, true},
        {policy, "evilgames.example", false, false, false},
        {policy, "www.games.example", false, true, false},  // http movie, https data
        {policy, "www.games.example", true, true, true},
        {policy, "cdn.example", false, true, true},  // secure="false"
        {"<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", "any",
         false, false, true},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies=\"none\"/>"
         "<allow-access-from domain=\"*\"/></cross-domain-policy>",
         "any", false, false, false},
        {"<html><allow-access-from domain=\"*\"/></html>", "any", false, false, false},
        {"<cross-domain-policy><allow-access-from domain=\"*\"/>", "any", false, false, false},
    };
    // The last three rows expect a refusal unless the document is a whole cross-domain-policy. A
    // site-control of "none" overrides a wildcard grant, an html root is not a policy, and an
    // unclosed root is refused rather than read in part.
    for (const auto& c : cases) {
        // The policy text and host are streamed on failure, so a failing row can be told apart
        // from the others.
        EXPECT_EQ(PolicyAllows(c.policy, c.host, c.movieSecure, c.dataSecure), c.allowed)
            << c.policy.toStdString() << " " << c.host;
    }
}

TEST(AddressGuard, PrivateAddressesAreKnownInEveryForm) {
    // Private ranges must be recognised however they are written: plain IPv4, IPv6, IPv4-mapped
    // "::ffff:" forms and the other IPv6 forms that wrap an IPv4 address.
    for (const char* ip : {"127.0.0.1",
                           "10.1.2.3",
                           "172.16.0.1",
                           "172.31.255.255",
                           "192.168.1.1",
                           "169.254.169.254",
                           "100.64.0.1",
                           "0.0.0.0",
                           "224.0.0.1",
                           "::1",
                           "::",
                           "fe80::1",
                           "fc00::1",
                           "fd12::1",
                           "ff02::1",
                           "::ffff:192.168.0.1",
                           "::ffff:127.0.0.1",
                           "64:ff9b::a00:1",
                           "2002:c0a8:101::1",
                           "garbage"}) {
        // "garbage" is in this list, so text that does not parse as an address counts as private
        // rather than being let through.
        EXPECT_TRUE(IsPrivateDestination(QString(ip))) << ip;
    }
    for (const char* ip : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "2606:4700::1111",
                           "::ffff:8.8.8.8", "100.128.0.1"}) {
        EXPECT_FALSE(IsPrivateDestination(QString(ip))) << ip;
    }
    // Localhost names match regardless of case, with any number of subdomains and with a trailing
    // root dot.
    for (const char* host :
         {"localhost", "LOCALHOST", "a.localhost", "b.a.localhost.", "localhost."}) {
        EXPECT_TRUE(IsLocalhostName(host)) << host;
    }
    // A name that only contains localhost or starts with it is not localhost, and neither is the
    // empty name.
    for (const char* host : {"localhost.example", "notlocalhost", "example.com", ""}) {
        EXPECT_FALSE(IsLocalhostName(host)) << host;
    }
}
