#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "platform/Outcome.h"

// A browser cache entry file a scan read and found not to be a movie, as it was then: unchanged
// (same size and time), it is not read again.
struct TKnownCacheEntry {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    int scan = 0;  // the last scan that saw it
};
// By cache folder, then by the entry file's name in it: names are short, so a folder of tens of
// thousands of entries is looked through quickly.
using TKnownFolder = QHash<QByteArray, TKnownCacheEntry>;
using TKnownCacheEntries = QHash<QString, TKnownFolder>;

// The entries an earlier run kept in file: a line with a folder's absolute path, then a
// "size time name" line for each of its entries. A missing file gives none; a damaged line is
// passed over; at most kMostRead bytes are read.
TKnownCacheEntries ReadKnownCacheEntries(const QString& file);
// Replaces file with the entries, whole or not at all.
TOutcome WriteKnownCacheEntries(const QString& file, const TKnownCacheEntries& entries);
