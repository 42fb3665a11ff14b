/*
 * Reads and writes a plain text list of known cache entries. A line starting with '/' names a
 * folder, and each "size time name" line after it belongs to that folder. Reading takes at most
 * kMostRead bytes, splits them at newlines and drops anything it cannot parse. Writing leaves out
 * whatever would not read back as the same folder or entry, then replaces the file through
 * TAtomicFile.
 */
#include "platform/KnownCacheEntries.h"

#include <QFile>
#include <charconv>

#include "platform/FileOps.h"

namespace {
constexpr qint64 kMostRead = 64 * 1024 * 1024;  // a million entries and more

// A decimal number ending at a space: where it ends, or null.
const char* Number(const char* at, const char* end, qint64* value) {
    const auto [last, error] = std::from_chars(at, end, *value);
    // Each number must be followed by a space. For "12 345 abc", the first call stores 12 and
    // returns the space at index 2. The second call starts at index 3, stores 345 and returns the
    // space at index 6, which leaves "abc" as the name. A number at the very end of the line
    // fails.
    return error == std::errc() && last != at && last < end && *last == ' ' ? last : nullptr;
}

// "size time name" with a name of no spaces nor slashes.
bool ParseEntry(QByteArrayView line, QByteArray* name, TKnownCacheEntry* entry) {
    const char* const end = line.data() + line.size();
    const char* at = Number(line.data(), end, &entry->size);
    at = at ? Number(at + 1, end, &entry->modifiedNs) : nullptr;
    // at + 1 >= end means nothing follows the second space, so the name would be empty.
    if (!at || entry->size < 0 || at + 1 >= end) {
        return false;
    }
    const QByteArrayView rest(at + 1, end);
    if (rest.contains(' ') || rest.contains('/')) {
        return false;
    }
    *name = rest.toByteArray();
    return true;
}
}  // namespace

TKnownCacheEntries ReadKnownCacheEntries(const QString& file) {
    TKnownCacheEntries entries;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return entries;
    }
    const QByteArray text = in.read(kMostRead);
    const qsizetype lines = text.count('\n');
    TKnownFolder* folder = nullptr;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            break;  // cut short
        }
        const QByteArrayView line(text.constData() + start, end - start);
        start = end + 1;
        if (line.startsWith('/')) {
            folder = &entries[QString::fromUtf8(line)];
            // No folder can hold more entries than the file has lines. A folder line that appears
            // twice returns the same hash, so its entries are merged.
            folder->reserve(lines);
            continue;
        }
        QByteArray name;
        TKnownCacheEntry entry;
        // Entry lines before the first folder line have no folder and are dropped. A name seen
        // twice keeps its later entry. The scan field stays 0.
        if (folder && ParseEntry(line, &name, &entry)) {
            folder->insert(name, entry);
        }
    }
    return entries;
}

TOutcome WriteKnownCacheEntries(const QString& file, const TKnownCacheEntries& entries) {
    QByteArray text;
    for (auto folder = entries.constBegin(); folder != entries.constEnd(); ++folder) {
        const QByteArray path = folder.key().toUtf8();
        if (path.contains('\n') || !path.startsWith('/') || folder->isEmpty()) {
            continue;  // never taken for two lines
        }
        text += path + '\n';
        for (auto it = folder->constBegin(); it != folder->constEnd(); ++it) {
            // A name with a space or newline, or an empty name, would fail ParseEntry when read
            // back. The scan field is not written.
            if (!it.key().contains('\n') && !it.key().contains(' ') && !it.key().isEmpty()) {
                text += QByteArray::number(it->size) + ' ' + QByteArray::number(it->modifiedNs) +
                        ' ' + it.key() + '\n';
            }
        }
    }
    TAtomicFile out(file);
    if (!out.Write(text.constData(), static_cast<size_t>(text.size())) ||
        !out.Commit(TAtomicFile::Replace::Always)) {
        return TOutcome::Failed(out.Error());
    }
    return TOutcome::Done();
}
