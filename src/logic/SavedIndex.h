#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/Outcome.h"

// A movie saved into a folder: its address, its file (a name within the folder), size, SHA-256.
struct TSavedEntry {
    QString address;
    QString file;
    qint64 size = 0;
    QByteArray sha256;  // hex
};

// The record a folder keeps of the movies saved into it, so a batch run again passes over what
// an earlier run saved: one JSON line an entry in kFileName. The file is opened once; lines are
// appended in batches, each batch whole in one write under a lock, so several processes saving
// into the folder keep one record. A line cut short (a process killed while writing it) is
// passed over.
class TSavedIndex {
  public:
    static constexpr const char* kFileName = ".vimbrel-saved.jsonl";

    // folder ends in "/". Reads what the folder has recorded so far.
    explicit TSavedIndex(QString folder);

    // The latest entry for address, when its file is still in the folder as recorded: a regular
    // file (not a link), of the recorded size and SHA-256. Else why an entry there is not
    // trusted, if there is one.
    struct Lookup {
        std::optional<TSavedEntry> saved;
        QString distrusted;
    };
    Lookup Find(const QString& address) const;
    // Adds an entry for a file saved into the folder (a full path within it, or a name). It
    // reaches the file with the next batch: once kBatchLines wait, or kBatchMs after the last
    // batch, or on Flush; a failure to write the batch is returned by the call that wrote it.
    TOutcome Record(const QString& address, const QString& file, qint64 size,
                    const QByteArray& sha256);
    // Writes the entries not written yet.
    TOutcome Flush();
    ~TSavedIndex();
    TSavedIndex(const TSavedIndex&) = delete;
    TSavedIndex& operator=(const TSavedIndex&) = delete;

    static constexpr int kBatchLines = 64;
    static constexpr qint64 kBatchMs = 250;

  private:
    const QString folder_;
    QHash<QString, TSavedEntry> entries_;
    int fd_ = -1;               // the record, opened for appending when first written
    QByteArray waiting_;        // whole lines not written yet
    QStringList waitingFiles_;  // their files, to say which were not recorded
    QElapsedTimer sinceWritten_;
};
