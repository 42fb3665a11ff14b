/*
 * Does the disk work behind the folder chooser. It picks a free "New Folder" name and creates that
 * folder with mkdir, renames a folder without replacing any existing entry, and resolves a typed
 * path. Failures come back as a TFolderChange with an empty path and an error text built from
 * strerror.
 */
#include "widgets/NewFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/FileOps.h"

namespace {
QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

QString FreeFolderName(const QStringList& taken) {
    QString name = "New Folder";
    // Example: with "New Folder" and "New Folder (2)" taken, the loop returns "New Folder (3)".
    for (int n = 2; taken.contains(name); ++n) {
        name = QString("New Folder (%1)").arg(n);
    }
    return name;
}

TFolderChange MakeNewFolder(const QString& parent) {
    // Every kind of entry is listed, files and hidden ones included, since mkdir fails on any name
    // already in use.
    QStringList taken = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    // Another program may take the name between the listing and the mkdir: try the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(FreeFolderName(taken));
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            return {path, {}};
        }
        // Any error other than a taken name ends the attempts at once, with strerror's text.
        if (errno != EEXIST) {
            return {{}, QString("Could not make a folder in %1: %2").arg(parent, Reason(errno))};
        }
        // The clashing name joins the taken list so the next attempt picks the following number;
        // at most 100 attempts are made.
        taken << QFileInfo(path).fileName();
    }
    return {{}, QString("Could not make a folder in %1: every name is taken").arg(parent)};
}

TFolderChange RenameFolder(const QString& path, const QString& name) {
    const QString trimmed = name.trimmed();
    // Rejects names that could not be a single entry inside the same folder.
    if (trimmed.isEmpty() || trimmed == "." || trimmed == ".." || trimmed.contains('/') ||
        trimmed.contains(QChar(0))) {
        return {{}, QString("\"%1\" cannot name a folder").arg(name)};
    }
    const QString target = QFileInfo(path).dir().filePath(trimmed);
    // An unchanged name counts as success without touching the disk.
    if (target == path) {
        return {path, {}};
    }
    // RenameNoReplace reports failure as a nonzero errno value, which Reason turns into text.
    if (const int error = RenameNoReplace(path, target); error != 0) {
        return {{}, QString("Could not rename %1 to %2: %3").arg(path, trimmed, Reason(error))};
    }
    return {target, {}};
}

std::optional<QString> TypedFolder(const QString& text, const QString& home) {
    QString path = text.trimmed();
    // Example: with home "/home/u", "~/music" becomes "/home/u/music" and "~" becomes "/home/u".
    if (path == "~" || path.startsWith("~/")) {
        path = home + path.mid(1);
    }
    if (!path.startsWith('/') || !QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    // cleanPath removes trailing and doubled slashes, so "/tmp//x/" gives "/tmp/x".
    return QDir::cleanPath(path);
}
