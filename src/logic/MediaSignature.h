#pragma once

#include <QByteArray>
#include <QString>

// The media a movie may load from another origin without that origin's policy, as the plugin
// displayed them without handing their bytes to the movie: other movies, images, sounds and
// videos. Each is told by a strict reading of its first bytes, never by a prefix that text can
// begin with.
enum class TMediaKind { None, Movie, Jpeg, Png, Gif, Mp3, Flv, Mp4 };

// How many first bytes MediaKindOf wants, when the body has that many.
constexpr int kMediaSniffBytes = 4096;

// The kind of a body whose first bytes (up to kMediaSniffBytes) are given, of bodySize bytes in
// all.
TMediaKind MediaKindOf(const QByteArray& firstBytes, qint64 bodySize);

// Whether two addresses are of one origin: scheme, host (letter case aside) and port.
bool SameOrigin(const QString& a, const QString& b);

// What of another origin's answer reaches a movie: its status alone (an error, or a body that
// is neither media nor allowed), the body, or what that origin's policy says. Where the movie's
// page can read what the movie gets (pageReads), media too need the policy: the plugin showed
// them but never handed their bytes to the page.
enum class TCrossOriginRule { Body, StatusOnly, AskPolicy };
TCrossOriginRule CrossOriginRule(long status, TMediaKind kind, bool pageReads = false);
