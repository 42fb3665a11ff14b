/*
 * Decides whether a numeric address counts as private and guards libcurl transfers on that basis.
 * The IsPrivateDestination overloads reduce IPv4, IPv6 and IPv6 forms that embed IPv4 to prefix
 * checks. TConnectionGuard installs an open-socket callback that checks each address libcurl is
 * about to connect to, and refuses private ones unless they are allowed, as well as any of the
 * program's own ports. Admits handles localhost names beforehand by pinning them to 127.0.0.1. The
 * set of own ports is shared by every guard and locked on each access.
 */
#include "logic/AddressGuard.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {
// Guards the set of own ports; ForbidOwnPort, AllowOwnPort and IsOwnPort all lock it.
std::mutex ownPortsMutex;
std::set<int>& OwnPorts() {
    // A function-local static, built on first use.
    static std::set<int> ports;
    return ports;
}

bool IsPrivateV4(quint32 a) {
    const auto in = [a](quint32 net, int bits) {
        return (a >> (32 - bits)) == (net >> (32 - bits));
    };
    return in(0x00000000, 8) ||   // "this" network, unspecified
           in(0x0a000000, 8) ||   // private
           in(0x64400000, 10) ||  // carrier-grade NAT
           in(0x7f000000, 8) ||   // loopback
           in(0xa9fe0000, 16) ||  // link-local
           in(0xac100000, 12) ||  // private
           in(0xc0000000, 24) ||  // protocol assignments
           in(0xc0a80000, 16) ||  // private
           in(0xc6120000, 15) ||  // benchmarking
           in(0xe0000000, 4) ||   // multicast
           in(0xf0000000, 4);     // reserved, broadcast
}

// Reads four bytes most significant first: 192, 168, 1, 2 gives 0xc0a80102.
quint32 V4At(const unsigned char* b) {
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

bool IsPrivateV6(const unsigned char* v6) {
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6, mapped, 12) == 0) {
        return IsPrivateV4(V4At(v6 + 12));
    }
    if (std::all_of(v6, v6 + 12, [](unsigned char b) { return b == 0; })) {
        return true;  // unspecified, loopback, IPv4-compatible
    }
    if (v6[0] == 0x00 && v6[1] == 0x64 && v6[2] == 0xff && v6[3] == 0x9b) {
        return IsPrivateV4(V4At(v6 + 12));  // NAT64
    }
    if (v6[0] == 0x20 && v6[1] == 0x02) {
        return IsPrivateV4(V4At(v6 + 2));  // 6to4
    }
    return (v6[0] & 0xfe) == 0xfc ||                     // unique-local
           (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) ||  // link-local
           (v6[0] == 0xfe && (v6[1] & 0xc0) == 0xc0) ||  // site-local, deprecated
           v6[0] == 0xff;                                // multicast
}

// The numeric text of an address.
QString Text(const sockaddr* address) {
    // Zero-filled, so the text stays empty if inet_ntop fails.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        address->sa_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
            : &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    ::inet_ntop(address->sa_family, raw, text, sizeof text);
    return QString::fromLatin1(text);
}
}  // namespace

bool IsPrivateDestination(const sockaddr* address) {
    // Any family other than IPv4 and IPv6 counts as private, so OpenSocket refuses it where
    // private destinations are not allowed.
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) {
        return true;
    }
    if (address->sa_family == AF_INET) {
        // s_addr is in network order, and ntohl gives the value that the prefix shifts expect.
        return IsPrivateV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    }
    return IsPrivateV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
}

// IPv4 is tried first, then IPv6: "::1" fails the first, parses as the second and is private
// through its zero bytes; a host name parses as neither and is private.
bool IsPrivateDestination(const QString& ip) {
    const QByteArray text = ip.toLatin1();
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return IsPrivateDestination(reinterpret_cast<const sockaddr*>(&v4));
    }
    if (::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return IsPrivateDestination(reinterpret_cast<const sockaddr*>(&v6));
    }
    return true;
}

bool IsLocalhostName(const QString& host) {
    // "LocalHost." becomes "localhost"; "a.localhost" matches, while "notlocalhost" does not,
    // since the dot is required.
    QString name = host.toLower();
    if (name.endsWith('.')) {
        name.chop(1);
    }
    return name == "localhost" || name.endsWith(".localhost");
}

void ForbidOwnPort(int port) {
    std::lock_guard<std::mutex> lock(ownPortsMutex);
    OwnPorts().insert(port);
}

void AllowOwnPort(int port) {
    std::lock_guard<std::mutex> lock(ownPortsMutex);
    OwnPorts().erase(port);
}

bool IsOwnPort(int port) {
    std::lock_guard<std::mutex> lock(ownPortsMutex);
    return OwnPorts().count(port) > 0;
}

TConnectionGuard::~TConnectionGuard() {
    curl_slist_free_all(resolve_);
}

// Only localhost names are judged here; every other host passes and is checked on its actual
// address in OpenSocket.
bool TConnectionGuard::Admits(void* handle, const QString& url) {
    const QUrl address(url);
    if (!IsLocalhostName(address.host())) {
        return true;
    }
    if (!allowPrivate_) {
        refused_ = "a private network address (" + address.host() + ") is not fetched";
        return false;
    }
    const int port =
        address.port(address.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
    // The previous list is freed before it is replaced, so the guard owns at most one list, which
    // the destructor frees.
    curl_slist_free_all(resolve_);
    resolve_ = curl_slist_append(
        nullptr, QString("%1:%2:127.0.0.1").arg(address.host()).arg(port).toUtf8().constData());
    curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_RESOLVE, resolve_);
    return true;
}

void TConnectionGuard::Guard(void* handle) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &TConnectionGuard::OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // A connection kept open by a transfer that could reach the private network is never
    // taken over by one that may not: it would skip the check made when connecting.
    if (!allowPrivate_) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }
}

// libcurl calls this for each connection; returning CURL_SOCKET_BAD fails that connection, and
// refused_ keeps the reason.
int TConnectionGuard::OpenSocket(void* self, int, curl_sockaddr* address) {
    auto* guard = static_cast<TConnectionGuard*>(self);
    const sockaddr* to = &address->addr;
    const int port =
        ntohs(to->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(to)->sin_port
                                       : reinterpret_cast<const sockaddr_in6*>(to)->sin6_port);
    // Own ports are refused even when private destinations are allowed, but only on private
    // addresses; a public address with the same port number passes.
    if (IsPrivateDestination(to) && IsOwnPort(port)) {
        guard->refused_ = "the program's own server is not fetched";
        return CURL_SOCKET_BAD;
    }
    if (!guard->allowPrivate_ && IsPrivateDestination(to)) {
        guard->refused_ = "a private network address (" + Text(&address->addr) + ") is not fetched";
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited across an exec.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}
