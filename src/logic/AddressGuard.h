#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct sockaddr;

// How far a fetch made for a page may reach: a movie found on a page reaches a private address
// only when the page itself came from one; an address the user gave is fetched wherever it is.
enum class TReach { PublicOnly, Anywhere };

// Whether a network address is one a fetch made for a movie or a page may not reach unless the
// movie or page came from such an address itself: loopback, private (10/8, 172.16/12,
// 192.168/16, 100.64/10), link-local, unique-local, multicast, unspecified and the like, IPv4
// written inside IPv6 included.
bool IsPrivateDestination(const sockaddr* address);
bool IsPrivateDestination(const QString& ip);  // a numeric address; anything else is private

// Whether a host name is "localhost" or a name under ".localhost": loopback, whatever a resolver
// says of it.
bool IsLocalhostName(const QString& host);

// The ports of the program's own loopback servers, which no fetch made for a page or a movie
// may reach, even where private destinations are allowed. From any thread.
void ForbidOwnPort(int port);
void AllowOwnPort(int port);
bool IsOwnPort(int port);

// Guards the connections of one libcurl transfer: every connection it opens, to the first
// host or after a redirect, is checked on the address it actually connects to (so a name that
// resolves anew cannot slip through), and refused when it is private and private destinations
// are not allowed, or when it is one of the program's own servers. Proxies are not used, since
// a proxy would connect on our behalf unchecked.
class TConnectionGuard {
  public:
    explicit TConnectionGuard(bool allowPrivate) : allowPrivate_(allowPrivate) {}
    ~TConnectionGuard();
    TConnectionGuard(const TConnectionGuard&) = delete;
    TConnectionGuard& operator=(const TConnectionGuard&) = delete;

    // Installs the check on a libcurl easy handle; the guard must outlive its transfers.
    void Guard(void* curl);
    bool AllowsPrivate() const { return allowPrivate_; }
    // Checks the host of an address about to be asked for on curl: a name under localhost is
    // loopback wherever it resolves, and libcurl is made to connect to 127.0.0.1 for it. False,
    // with the reason kept, when it may not be reached.
    bool Admits(void* curl, const QString& url);
    // Why a connection was refused, if one was.
    const QString& Refused() const { return refused_; }

  private:
    static int OpenSocket(void* self, int purpose, struct curl_sockaddr* address);
    const bool allowPrivate_;
    QString refused_;
    struct curl_slist* resolve_ = nullptr;
};
