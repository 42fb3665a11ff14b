#include "logic/AddressResolution.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace {
// Length of "scheme://" at the start of text, or 0.
int SchemePrefixLength(const QString& text) {
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
    const auto match = scheme.match(text);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// The text before the first "?" (all of it without one).
QString BeforeQuery(const QString& page) {
    const int q = page.indexOf('?');
    return q < 0 ? page : page.left(q);
}

// The first n characters of text up to and including its last "/"; empty without one.
QString UpToLastSlash(const QString& text) {
    return text.left(text.lastIndexOf('/') + 1);
}

// A folder never reaches above the site root of an address with a scheme and host.
QString NotAboveRoot(const QString& folder, const QString& page) {
    const QString root = SiteRoot(page);
    return SchemePrefixLength(page) > 0 && folder.size() < root.size() ? root : folder;
}
}  // namespace

bool IsHttpAddress(const QString& address) {
    const QString head = LowerAscii(address.left(8));
    return head.startsWith("http://") || head.startsWith("https://");
}

QString LowerAscii(QString text) {
    for (QChar& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return text;
}

QString EncodeSpaces(const QString& text) {
    if (!text.contains(' ')) {
        return text;
    }
    int first = 0;
    int last = text.size() - 1;
    while (first <= last && text[first] == ' ') {
        ++first;
    }
    while (last >= first && text[last] == ' ') {
        --last;
    }
    QString trimmed = text.mid(first, last - first + 1);
    return trimmed.replace(' ', "%20");
}

QString SiteRoot(const QString& page) {
    const int prefix = SchemePrefixLength(page);
    if (prefix > 0) {
        // Scheme, host and port, then one "/"; a query or fragment ends the host too.
        int end = prefix;
        while (end < page.size() && page[end] != '/' && page[end] != '?' && page[end] != '#') {
            ++end;
        }
        return page.left(end) + '/';
    }
    // Without a scheme: up to the first "/" from the eighth character, looking no further
    // than 1024 characters.
    int r = 8;
    while (r < 1024 && r <= page.size() && page[r - 1] != '/') {
        ++r;
    }
    return page.left(r);
}

QString PageDirectory(const QString& page) {
    return NotAboveRoot(UpToLastSlash(BeforeQuery(page)), page);
}

QString ParentDirectory(const QString& page) {
    const QString dir = PageDirectory(page);
    return NotAboveRoot(UpToLastSlash(dir.left(dir.size() - 1)), page);
}

namespace {
// A path without "." and ".." segments: each ".." takes the segment before it away, never
// climbing above the root; empty segments stay.
QString WithoutDotSegments(const QString& path) {
    const QStringList segments = path.mid(1).split('/');
    QStringList kept;
    for (int i = 0; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == "." || segment == "..") {
            if (segment == ".." && !kept.isEmpty()) {
                kept.removeLast();
            }
            if (last) {
                kept << QString();  // "a/." and "a/b/.." name a folder
            }
        } else {
            kept << segment;
        }
    }
    return "/" + kept.join('/');
}
}  // namespace

QString NormalisedAddress(const QString& address) {
    const int prefix = SchemePrefixLength(address);
    if (prefix == 0) {
        return address;
    }
    int pathStart = prefix;
    while (pathStart < address.size() && address[pathStart] != '/' && address[pathStart] != '?' &&
           address[pathStart] != '#') {
        ++pathStart;
    }
    int pathEnd = pathStart;
    while (pathEnd < address.size() && address[pathEnd] != '?' && address[pathEnd] != '#') {
        ++pathEnd;
    }
    const QString path = address.mid(pathStart, pathEnd - pathStart);
    if (!path.startsWith('/') || (!path.contains("/./") && !path.contains("/../") &&
                                  !path.endsWith("/.") && !path.endsWith("/.."))) {
        return address;
    }
    return address.left(pathStart) + WithoutDotSegments(path) + address.mid(pathEnd);
}

TMovieAddressResolver::TMovieAddressResolver(const QString& page)
    : root_(SiteRoot(page)), directory_(PageDirectory(page)), parent_(ParentDirectory(page)) {
    const int prefix = SchemePrefixLength(page);
    scheme_ = prefix > 0 ? page.left(prefix - 2) : QString("http:");
}

QString TMovieAddressResolver::Resolve(const QString& movie) const {
    const QString m = EncodeSpaces(movie);
    QString joined;
    if (SchemePrefixLength(m) > 0) {
        joined = m;
    } else if (m.startsWith("//")) {
        joined = scheme_ + m;
    } else if (m.startsWith('/')) {
        joined = root_ + m.mid(1);
    } else if (m.startsWith("../")) {
        joined = parent_ + m.mid(3);
    } else {
        joined = directory_ + m;
    }
    return NormalisedAddress(joined);
}

QString ResolveMovieAddress(const QString& page, const QString& movie) {
    return TMovieAddressResolver(page).Resolve(movie);
}

namespace {
// Where the user name and password of an address are, as [start, at) before its "@"; an empty
// range when it has none.
std::pair<int, int> CredentialsOf(const QString& address) {
    const int scheme = address.indexOf("://");
    if (scheme < 0) {
        return {0, 0};
    }
    const int start = scheme + 3;
    int end = address.size();
    for (const QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
        const int at = address.indexOf(stop, start);
        if (at >= 0) {
            end = std::min(end, at);
        }
    }
    const int at = address.lastIndexOf('@', end - 1);
    return at >= start ? std::pair{start, at} : std::pair{0, 0};
}
}  // namespace

QString ShownAddress(const QString& address) {
    const auto [start, at] = CredentialsOf(address);
    const int colon = address.indexOf(':', start);
    if (at == 0 || colon < 0 || colon >= at) {
        return address;  // no password to hide
    }
    return address.left(colon + 1) + "***" + address.mid(at);
}

QString AddressWithoutCredentials(const QString& address) {
    const auto [start, at] = CredentialsOf(address);
    return at == 0 ? address : address.left(start) + address.mid(at + 1);
}

QByteArray RequestWithoutCredentials(const QByteArray& request) {
    QByteArray out;
    for (const QByteArray& line : request.split('\n')) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name != "authorization" && name != "proxy-authorization") {
            out += line + '\n';
        }
    }
    out.chop(1);  // the split's last piece had no line end
    return out;
}
