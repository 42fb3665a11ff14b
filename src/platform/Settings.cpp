/*
 * Stores user options in one INI file. Each read opens a fresh QSettings on the file, so it sees
 * the file as it is now. Each write syncs at once and reports a failure.
 */
#include "platform/Settings.h"

#include <QSettings>

TSettings::TSettings(const TUserFolders& folders)
    : file_(folders.configHome + "/vimbrel/vimbrel.conf") {}

bool TSettings::Get(const char* key, bool fallback) const {
    // A missing key gives fallback.
    return QSettings(file_, QSettings::IniFormat).value(key, fallback).toBool();
}

TOutcome TSettings::Set(const QString& key, const QVariant& value) {
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, value);
    // sync() must run before status(), or a failed write would not show yet.
    settings.sync();
    return settings.status() == QSettings::NoError
               ? TOutcome::Done()
               : TOutcome::Failed("the settings cannot be written to " + file_);
}

bool TSettings::SaveLoadedFiles() const {
    return Get("SaveLoadedFiles", true);
}

TOutcome TSettings::SetSaveLoadedFiles(bool on) {
    return Set("SaveLoadedFiles", on);
}

bool TSettings::PlayFlashInPages() const {
    return Get("PlayFlashInPages", true);
}

TOutcome TSettings::SetPlayFlashInPages(bool on) {
    return Set("PlayFlashInPages", on);
}

qint64 TSettings::StoreLimitBytes() const {
    bool ok = false;
    const qint64 mb =
        QSettings(file_, QSettings::IniFormat).value("StoreLimitMB", 1024).toLongLong(&ok);
    // A missing, non-numeric or non-positive value gives 1024. The arithmetic is in qint64, so 512
    // gives 536870912 bytes.
    return (ok && mb > 0 ? mb : 1024) * 1024 * 1024;
}

int TSettings::Number(const char* key, int fallback, int least) const {
    bool ok = false;
    const int value = QSettings(file_, QSettings::IniFormat).value(key, fallback).toInt(&ok);
    // A value below least falls back. For example, SpeedTime 0 is below 1 and gives 30.
    return ok && value >= least ? value : fallback;
}

int TSettings::SpeedLimit() const {
    return Number("SpeedLimit", 1024, 0);
}

int TSettings::SpeedTimeSeconds() const {
    return Number("SpeedTime", 30, 1);
}

int TSettings::MaxTimeSeconds() const {
    // 0 meets least 0, so it is kept and means no bound.
    return Number("MaxTime", 0, 0);
}

QByteArray TSettings::WindowPart(const QString& name) const {
    // The "Window/" prefix puts these under a Window group in the INI file. A part never saved
    // reads as an empty array.
    return QSettings(file_, QSettings::IniFormat).value("Window/" + name).toByteArray();
}

TOutcome TSettings::SetWindowPart(const QString& name, const QByteArray& state) {
    return Set("Window/" + name, state);
}

QString TSettings::CurationApplicationPath(const QString& fallback) const {
    const QString path =
        QSettings(file_, QSettings::IniFormat).value("CurationApplicationPath").toString();
    // A path that is only whitespace gives fallback. Any other path is returned trimmed.
    return path.trimmed().isEmpty() ? fallback : path.trimmed();
}

QString TSettings::LastFolder() const {
    return QSettings(file_, QSettings::IniFormat).value("LastFolder").toString();
}

TOutcome TSettings::SetLastFolder(const QString& folder) {
    return Set("LastFolder", folder);
}
