#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The name a new folder takes beside taken: "New Folder", else "New Folder (2)", "(3)" ….
QString FreeFolderName(const QStringList& taken);

// What making or renaming a folder did: the folder's path, or why it failed, in words.
struct TFolderChange {
    QString path;
    QString error;
};

// Makes a new, empty folder in parent under a free name.
TFolderChange MakeNewFolder(const QString& parent);

// Renames the folder at path to name, in its own parent; never replaces anything there.
TFolderChange RenameFolder(const QString& path, const QString& name);

// The folder a typed text names ("~" is the home folder), cleaned of doubled and trailing
// slashes; nothing unless it is absolute and names a folder that exists.
std::optional<QString> TypedFolder(const QString& text, const QString& home);
