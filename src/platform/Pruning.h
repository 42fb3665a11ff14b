#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What pruning leaves alone: files by their name within their folder (such as an index), and
// files by their path (those in use).
struct TPruneKeep {
    QSet<QString> names;
    QSet<QString> paths;
};

// Removes the files under folders (their subfolders included) that were used longest ago (by
// their modification time) until what stays in all of them together holds at most maxBytes.
// Files in keep stay, and so do files being written (a writer's hidden temporary, for an hour);
// they count all the same. Links are not followed. The bytes removed.
qint64 PruneFolders(const QStringList& folders, qint64 maxBytes, const TPruneKeep& keep = {});

// Marks a file as just used, so that pruning keeps it longest.
void TouchFile(const QString& path);
