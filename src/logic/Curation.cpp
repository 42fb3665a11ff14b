#include "logic/Curation.h"

#include <stdlib.h>
#include <yaml-cpp/yaml.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "logic/AddressResolution.h"
#include "logic/RetryRule.h"
#include "logic/SavedLoads.h"
#include "logic/TargetNames.h"
#include "platform/FileOps.h"
#include "platform/ZipWriter.h"

const char* const kCurationFlashPath = "FPSoftware\\Flash\\flashplayer_32_sa.exe";

namespace {
constexpr int kMostDepth = 32;
constexpr int kFolderNameBytes = 100;

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// What the curation's files are, as their notes tell them.
struct Placed {
    QStringList loads;    // "address -> content/path"
    QStringList failed;   // "address: reason"
    QStringList queries;  // addresses whose query was left out
    QStringList skipped;  // "address: why it has no file"
};

bool HasQuery(const QString& address) {
    return QUrl(address).hasQuery();
}

QString Notes(const TCuration& curation, const Placed& placed) {
    QStringList lines;
    lines << "Saved by Vimbrel from " + ShownAddress(curation.source) + ".";
    lines << QString("Files the movie loaded while it played: %1.").arg(placed.loads.size());
    for (const QString& load : placed.loads) {
        lines << "- " + load;
    }
    if (!placed.failed.isEmpty()) {
        lines << QString("Loads that failed: %1.").arg(placed.failed.size());
        for (const QString& failed : placed.failed) {
            lines << "- " + failed;
        }
    }
    if (!placed.skipped.isEmpty()) {
        lines << "Files not placed:";
        for (const QString& skipped : placed.skipped) {
            lines << "- " + skipped;
        }
    }
    if (!placed.queries.isEmpty()) {
        lines << "Queries left out of the paths (the archive's server matches paths only):";
        for (const QString& address : placed.queries) {
            lines << "- " + ShownAddress(address);
        }
    }
    return lines.join('\n');
}

QByteArray Meta(const TCuration& curation, const Placed& placed) {
    YAML::Emitter out;
    out.SetOutputCharset(YAML::EmitNonAscii);
    out << YAML::BeginMap;
    out << YAML::Key << "Title" << YAML::Value << Utf8(curation.title);
    out << YAML::Key << "Library" << YAML::Value << "arcade";
    out << YAML::Key << "Platforms" << YAML::Value << "Flash";
    out << YAML::Key << "Status" << YAML::Value
        << (placed.failed.isEmpty() && placed.skipped.isEmpty() ? "Playable" : "Partial");
    out << YAML::Key << "Source" << YAML::Value << Utf8(ShownAddress(curation.source));
    out << YAML::Key << "Application Path" << YAML::Value << Utf8(curation.applicationPath);
    out << YAML::Key << "Launch Command" << YAML::Value
        << Utf8(AddressWithoutCredentials(curation.launchCommand));
    if (!curation.releaseDate.isEmpty()) {
        out << YAML::Key << "Release Date" << YAML::Value << Utf8(curation.releaseDate);
    }
    out << YAML::Key << "Curation Notes" << YAML::Value << YAML::Literal
        << Utf8(Notes(curation, placed));
    out << YAML::EndMap;
    return QByteArray(out.c_str()) + "\n";
}

bool WriteWhole(const QString& path, const QByteArray& data, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
        *error = path + ": " + file.errorString();
        return false;
    }
    return true;
}

// Copies a file to its place under the folder's content/, unless a file or folder is there.
class ContentFolder {
  public:
    explicit ContentFolder(QString root) : root_(std::move(root)) {}

    // Empty when placed; else why not.
    QString Place(const QString& relative, const QString& source) {
        const QString key = relative.toLower();
        if (taken_.contains(key)) {
            return "its path is taken by another file";
        }
        for (qsizetype slash = relative.indexOf('/'); slash >= 0;
             slash = relative.indexOf('/', slash + 1)) {
            if (taken_.contains(relative.left(slash).toLower())) {
                return "a file of the same path is a folder's name";
            }
        }
        if (folders_.contains(key)) {
            return "its path is a folder of other files";
        }
        TOutcome made = MakeFolderInside(root_, relative.section('/', 0, -2));
        if (made) {
            made = CopyFileAtomic(source, root_ + "/" + relative);
        }
        if (!made) {
            return made.reason;
        }
        taken_.insert(key);
        for (qsizetype slash = relative.indexOf('/'); slash >= 0;
             slash = relative.indexOf('/', slash + 1)) {
            folders_.insert(relative.left(slash).toLower());
        }
        return {};
    }

  private:
    const QString root_;
    QSet<QString> taken_;
    QSet<QString> folders_;
};

// Every file of folder, with its path relative to it, in a stable order.
QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

TOutcome WriteZip(const QString& folder, const QString& target) {
    TAtomicFile file(target);
    if (!file.IsOpen()) {
        return TOutcome::Failed(file.Error());
    }
    TZipWriter zip(file.Handle());
    const QString top = QFileInfo(folder).fileName();
    for (const QString& relative : FilesIn(folder)) {
        QFile in(folder + "/" + relative);
        if (!in.open(QIODevice::ReadOnly)) {
            return TOutcome::Failed(in.fileName() + ": " + in.errorString());
        }
        if (!zip.AddEntry((top + "/" + relative).toUtf8(), in.readAll())) {
            return TOutcome::Failed(target + ": " + Reason(errno));
        }
    }
    if (!zip.Finish()) {
        return TOutcome::Failed(target + ": " + Reason(errno));
    }
    return file.Commit(TAtomicFile::Replace::Never) ? TOutcome::Done()
                                                    : TOutcome::Failed(file.Error());
}

// Writes the curation's files into folder; the notes' facts into placed.
TOutcome Fill(const QString& folder, const TCuration& curation, Placed& placed) {
    const QString root = folder + "/content";
    if (!QDir().mkdir(root)) {
        return TOutcome::Failed("could not make " + root);
    }
    ContentFolder content(root);
    // The movie, and each file it loaded, at the address it was asked by, and at the address
    // that answered after a redirect.
    const auto place = [&](const QString& asked, const QString& final, const QString& file) {
        QStringList paths;
        for (const QString& address : {asked, final}) {
            const QString path = address.isEmpty() ? QString() : CurationContentPath(address);
            if (path.isEmpty() || paths.contains(path)) {
                continue;
            }
            const QString why = content.Place(path, file);
            if (!why.isEmpty()) {
                placed.skipped << ShownAddress(address) + ": " + why;
                continue;
            }
            paths << path;
            if (HasQuery(address)) {
                placed.queries << address;
            }
        }
        return paths;
    };
    const QStringList movie =
        place(curation.launchCommand, curation.movieFinal, curation.movieFile);
    if (movie.isEmpty()) {
        return TOutcome::Failed("the movie cannot be placed under content/: " +
                                ShownAddress(curation.launchCommand));
    }
    for (const TLoadedFile& load : curation.loads) {
        const QString why = LoadFailure(load);
        if (!why.isEmpty()) {
            placed.failed << ShownAddress(load.address) + ": " + why;
        } else if (load.localFile.isEmpty()) {
            placed.skipped << ShownAddress(load.address) + ": no copy of it was kept";
        } else {
            const QStringList paths = place(load.address, load.finalAddress, load.localFile);
            if (!paths.isEmpty()) {
                placed.loads << ShownAddress(load.address) + " -> content/" +
                                    paths.join(", content/");
            }
        }
    }
    QString error;
    if (!WriteWhole(folder + "/meta.yaml", Meta(curation, placed), &error) ||
        (!curation.logoPng.isEmpty() &&
         !WriteWhole(folder + "/logo.png", curation.logoPng, &error)) ||
        (!curation.screenshotPng.isEmpty() &&
         !WriteWhole(folder + "/ss.png", curation.screenshotPng, &error))) {
        return TOutcome::Failed(error);
    }
    return TOutcome::Done();
}
}  // namespace

QString ReleaseDateOf(const QByteArray& lastModified) {
    const QDateTime date = HttpDate(lastModified);
    return date.isValid() ? date.toString("yyyy-MM-dd") : QString();
}

QString CurationContentPath(const QString& address) {
    const QUrl url(address);
    if (!IsHttpAddress(address) || !url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QStringList names = {SafeName(url.host().toLower())};
    const QString path = url.path(QUrl::FullyEncoded);
    for (const QString& segment : path.split('/', Qt::SkipEmptyParts)) {
        names << SafeName(segment);
    }
    if (names.size() > kMostDepth) {
        // Deeper folders are folded into one name, so the path stays short.
        const QString folded =
            SafeName(names.mid(kMostDepth - 1, names.size() - kMostDepth).join('_'));
        names = names.mid(0, kMostDepth - 1) + QStringList{folded, names.last()};
    }
    if (names.size() == 1 || path.endsWith('/')) {
        names << "index.html";
    }
    return names.join('/');
}

QString CurationFolderName(const QString& title) {
    QString name = WithoutBidiControls(title).simplified();
    static const QRegularExpression reserved(R"([<>:"/\\|?*\x00-\x1f\x7f])");
    name.replace(reserved, "_");
    while (name.endsWith('.') || name.endsWith(' ')) {
        name.chop(1);
    }
    static const QRegularExpression device("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$",
                                           QRegularExpression::CaseInsensitiveOption);
    if (name.startsWith('.') || device.match(name).hasMatch()) {
        name.prepend('_');
    }
    name = DiskFileName(name, kFolderNameBytes);
    return name.isEmpty() ? QString("Untitled") : name;
}

TOutcome WriteCuration(const QString& parent, const TCuration& curation, bool zip,
                       QString* folder) {
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(".vimbrel-curation-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        return TOutcome::Failed("could not make a folder in " + parent + ": " + Reason(errno));
    }
    const QString temporary = QFile::decodeName(pattern);
    Placed placed;
    TOutcome filled = Fill(temporary, curation, placed);
    if (!filled) {
        QDir(temporary).removeRecursively();
        return filled;
    }
    const QString name = CurationFolderName(curation.title);
    for (int k = 1; k < 1000; ++k) {
        const QString target = QDir(parent).filePath(k == 1 ? name : NumberedPath(name, k));
        if (zip && QFileInfo::exists(target + ".zip")) {
            continue;
        }
        const int error = RenameNoReplace(temporary, target);
        if (error == EEXIST || error == ENOTEMPTY) {
            continue;
        }
        if (error != 0) {
            QDir(temporary).removeRecursively();
            return TOutcome::Failed("could not name " + target + ": " + Reason(error));
        }
        if (folder) {
            *folder = target;
        }
        return zip ? WriteZip(target, target + ".zip") : TOutcome::Done();
    }
    QDir(temporary).removeRecursively();
    return TOutcome::Failed("every name for " + name + " is taken in " + parent);
}
