// Reading what the commands are given: addresses from arguments, files and standard input,
// folders to write into, times.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QStringDecoder>

#include "Version.h"
#include "app/cli/CliCommand.h"
#include "logic/AddressResolution.h"
#include "logic/TargetNames.h"
#include "logic/WarcWriter.h"

namespace {
// The lines of a list that say something: blank lines and "#" notes are passed over.
QList<QByteArray> Lines(QIODevice& device) {
    // Each line is trimmed before the tests, so surrounding spaces and the CR of a CRLF file are
    // dropped, and an indented "#" note is passed over too. Lines keep their order, which the
    // duplicate numbers in Read rely on.
    QList<QByteArray> out;
    while (!device.atEnd()) {
        const QByteArray line = device.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#')) {
            out << line;
        }
    }
    return out;
}

// The name "-" reads standard input through a QFile opened on it. Any other name is opened as a
// file, and one that cannot be opened ends the command as a usage error carrying the system's
// reason.
QList<QByteArray> ReadList(const QString& name) {
    QFile file;
    if (name == "-") {
        file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly)) {
            throw TUsageError{"cannot read " + name + ": " + file.errorString()};
        }
    }
    return Lines(file);
}

// True for the C0 controls, DEL, the C1 controls and the bidirectional marks, embeddings,
// overrides and isolates, any of which could make echoed text look different from what it holds.
bool IsUnsafeToShow(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x200e && c <= 0x200f) ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// A line of input as it is told back: printable, and at most so long (a line of megabytes is no
// address anyone needs to see whole).
constexpr int kMostEchoed = 200;
// Cuts by UTF-16 units: a 250-unit line becomes its first 200 units plus "…" (201 in all), while a
// line of exactly 200 units is returned whole.
QString Echoed(const QString& printable) {
    return printable.size() > kMostEchoed ? printable.left(kMostEchoed) + "…" : printable;
}

// A fresh stateless decoder for each line keeps one line's error from carrying into the next.
// Bytes that are not UTF-8 are refused with their odd bytes escaped. Text that Printable would
// change, or that IsHttpAddress rejects, is refused as shown. Only text that passes both tests is
// kept, as decoded.
void Take(const QByteArray& line, TGivenAddresses& given) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError()) {
        given.refused.push_back({Echoed(Printable(line)), "not text (UTF-8)"});
    } else if (Printable(text) != text || !IsHttpAddress(text)) {
        given.refused.push_back({Echoed(Shown(text)), "not an http or https address"});
    } else {
        given.addresses << text;
    }
}
}  // namespace

// Valid UTF-8 goes to the text overload. Otherwise every byte is judged alone, even the bytes of
// valid multibyte sequences: 0x20 to 0x7e stays, and the rest becomes \xNN with two lowercase hex
// digits, so "a", 0xff, newline reads a\xff\x0a.
QString Printable(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    if (!utf8.hasError()) {
        return Printable(text);
    }
    QString out;
    for (const char byte : raw) {
        const auto b = static_cast<unsigned char>(byte);
        out +=
            b >= 0x20 && b < 0x7f ? QString(QChar(b)) : QString("\\x%1").arg(b, 2, 16, QChar('0'));
    }
    return out;
}

QString Printable(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (IsUnsafeToShow(c)) {
            out += c < 0x100 ? QString("\\x%1").arg(static_cast<uint>(c), 2, 16, QChar('0'))
                             : QString("\\u{%1}").arg(static_cast<uint>(c), 4, 16, QChar('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString Shown(const QString& address) {
    return Printable(ShownAddress(address));
}

// --input may be given several times, and Read takes every value.
void TCliAddressOptions::Add(QCommandLineParser& parser, const QString& what) {
    parser.addOption({{"i", "input"},
                      "Read the " + what + " from FILE, one a line (- for standard input).",
                      "FILE"});
    parser.addPositionalArgument("URL", "The " + what + "; - reads them from standard input.",
                                 "[URL...]");
}

// Lines are gathered in a fixed order: positional arguments first, with "-" expanding in place to
// standard input's lines, then each --input file. They are compared as raw bytes, before any
// decoding.
TGivenAddresses TCliAddressOptions::Read(const QCommandLineParser& parser) {
    QList<QByteArray> lines;
    for (const QString& argument : parser.positionalArguments()) {
        if (argument == "-") {
            lines << ReadList("-");
        } else {
            lines << argument.toUtf8();
        }
    }
    for (const QString& file : parser.values("input")) {
        lines << ReadList(file);
    }
    // Raised only when nothing at all was given, or when every list held only blank lines and
    // notes.
    if (lines.isEmpty()) {
        throw TUsageError{"no address given"};
    }
    TGivenAddresses given;
    QHash<QByteArray, int> seen;  // line -> where it was first
    for (int i = 0; i < lines.size(); ++i) {
        const auto first = seen.constFind(lines[i]);
        if (first != seen.constEnd()) {
            given.duplicates.push_back({Echoed(Shown(QString::fromUtf8(lines[i]))), *first});
            continue;
        }
        // Stored 1-based. The number is the position in the combined list, not a line number
        // within any one file.
        seen.insert(lines[i], i + 1);
        Take(lines[i], given);
    }
    return given;
}

// Refused addresses are told as failures and duplicates only as notes. Each also gets a JSON line
// with an empty first value, status Failed or Duplicate, and its reason.
void ReportRefused(const TGivenAddresses& given, TCliOutput& output) {
    for (const TGivenAddresses::Refused& refused : given.refused) {
        output.Failure(refused.text + ": " + refused.reason);
        output.Result(QString(), QJsonObject{{"address", refused.text},
                                             {"status", "Failed"},
                                             {"reason", refused.reason}});
    }
    for (const TGivenAddresses::Duplicate& duplicate : given.duplicates) {
        const QString why = QString("duplicate of line %1").arg(duplicate.firstLine);
        output.Note(duplicate.text + ": " + why);
        output.Result(
            QString(),
            QJsonObject{{"address", duplicate.text}, {"status", "Duplicate"}, {"reason", why}});
    }
}

// A missing folder is made together with its parents, and a path that exists but is not a
// directory is refused. Both write and search permission are needed to create files inside it. The
// path comes back absolute with one trailing slash, so a file name can be appended directly.
QString WritableFolder(const QString& path) {
    const QFileInfo folder(path);
    if (!folder.exists() && !QDir().mkpath(path)) {
        throw TUsageError{"cannot make the folder " + path};
    }
    if (!QFileInfo(path).isDir()) {
        throw TUsageError{"not a folder: " + path};
    }
    if (::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) != 0) {
        throw TUsageError{"cannot write into " + path + ": permission denied"};
    }
    const QString absolute = folder.absoluteFilePath();
    return absolute.endsWith('/') ? absolute : absolute + "/";
}

// The value is read as decimal seconds from 0 to 24 hours and truncated to whole milliseconds. For
// example, 1.5 gives 1500, and 0.0004 gives 0, which is refused unless zero is allowed. A value
// that does not parse gives -1 and so fails as well.
int Milliseconds(const QCommandLineParser& parser, const QString& option, bool zeroAllowed) {
    bool ok = false;
    const double seconds = parser.value(option).toDouble(&ok);
    const int ms =
        ok && seconds >= 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds * 1000) : -1;
    if (ms < 0 || (ms == 0 && !zeroAllowed)) {
        throw TUsageError{"--" + option + " takes a number of seconds" +
                          (zeroAllowed ? "" : " above 0") + ", not '" + parser.value(option) + "'"};
    }
    return ms;
}

void AddDownloadOptions(QCommandLineParser& parser) {
    parser.addOption({"overwrite",
                      "Replace a file of the same name already in the folder (by default a "
                      "movie takes the next free name, \"movie (2).swf\")."});
    parser.addOption({"skip-existing",
                      "Pass over movies this folder's record says were saved into it and are "
                      "still there, so an interrupted run can be started again."});
    parser.addOption(
        {"user-agent", "Name the program TEXT to servers (HTTPGET by default).", "TEXT"});
    parser.addOption({"retries",
                      "Try a busy server (429, 502, 503, 504) or a cut connection again up to N "
                      "times, waiting longer each time (2 by default).",
                      "N", "2"});
    parser.addOption({"delay", "Wait SECONDS between two requests to one host.", "SECONDS", "0"});
    parser.addOption({"speed-limit",
                      "Give up on a movie that arrives at fewer than BYTES a second for the "
                      "--speed-time (1024 by default).",
                      "BYTES", "1024"});
    parser.addOption({"speed-time",
                      "How long a movie may arrive slower than the --speed-limit (30 seconds by "
                      "default).",
                      "SECONDS", "30"});
    parser.addOption({"max-time",
                      "Give up on a movie whose transfer takes more than SECONDS (no limit by "
                      "default).",
                      "SECONDS", "0"});
}

// Each bad value throws a usage error that names the option and what it takes.
TCliDownloadOptions ReadDownloadOptions(const QCommandLineParser& parser) {
    TCliDownloadOptions options;
    options.overwrite = parser.isSet("overwrite");
    options.skipExisting = parser.isSet("skip-existing");
    if (parser.isSet("user-agent")) {
        options.userAgent = parser.value("user-agent");
        if (options.userAgent.isEmpty() || Printable(options.userAgent) != options.userAgent) {
            throw TUsageError{"--user-agent takes printable text"};
        }
    }
    bool ok = false;
    options.retries = parser.value("retries").toInt(&ok);
    if (!ok || options.retries < 0 || options.retries > 100) {
        throw TUsageError{"--retries takes a number from 0 to 100, not '" +
                          parser.value("retries") + "'"};
    }
    options.delayMs = Milliseconds(parser, "delay");
    options.speedLimit = parser.value("speed-limit").toInt(&ok);
    if (!ok || options.speedLimit < 0) {
        throw TUsageError{"--speed-limit takes a number of bytes, not '" +
                          parser.value("speed-limit") + "'"};
    }
    // Whole seconds only, because the fraction is dropped. So 0.5 passes Milliseconds as 500 but
    // becomes 0 here and is refused by the next check, while 30.9 gives 30.
    options.speedTime = Milliseconds(parser, "speed-time", false) / 1000;
    if (options.speedTime < 1) {
        throw TUsageError{"--speed-time takes a whole number of seconds above 0"};
    }
    options.maxTimeMs = Milliseconds(parser, "max-time");
    return options;
}

void AddJsonOption(QCommandLineParser& parser) {
    parser.addOption({"json", "Write JSON Lines with named fields."});
}

void AddCurateOptions(QCommandLineParser& parser, const QString& playing) {
    parser.addOption({"curate",
                      "Save each movie as a curation for Flashpoint in DIR, after playing it " +
                          playing +
                          ": a folder named after its page's title with its files under "
                          "content/<host>/<path>, meta.yaml, logo.png and ss.png.",
                      "DIR"});
    parser.addOption({"curate-zip", "With --curate, also pack each curation into a .zip."});
}

void AddWarcOption(QCommandLineParser& parser) {
    parser.addOption({"warc",
                      "Also record every request and answer in the web archive FILE "
                      "(WARC 1.1; gzip-compressed records when it ends in .gz; a WACZ package "
                      "when it ends in .wacz). A run again adds its records at the end of a "
                      ".warc or .warc.gz; a .wacz package is never changed: the run writes "
                      "FILE (2).wacz and says so.",
                      "FILE"});
}

// Returns no writer without --warc. An existing .wacz is left alone: NumberedPath(path, k) is
// tried for k = 2, 3 and on until a free name is found, and the note says where the archive went.
// Other names are opened as given. A writer that cannot open is a usage error.
std::unique_ptr<TWarcWriter> OpenWarc(const QCommandLineParser& parser, QString* note) {
    if (!parser.isSet("warc")) {
        return nullptr;
    }
    QString path = parser.value("warc");
    if (path.endsWith(".wacz") && QFileInfo::exists(path)) {
        // A package is only ever written whole: a run again writes a package of its own.
        QString free = path;
        for (int k = 2; QFileInfo::exists(free); ++k) {
            free = NumberedPath(path, k);
        }
        *note = path + " exists: this run's archive goes to " + free;
        path = free;
    }
    auto warc = std::make_unique<TWarcWriter>(path);
    const TOutcome opened = warc->Open("Vimbrel " VIMBREL_VERSION);
    if (!opened) {
        throw TUsageError{opened.reason};
    }
    return warc;
}

// A null writer means no archive was asked for. A failure to close is told as a failure rather
// than thrown.
void CloseWarc(TWarcWriter* warc, TCliOutput& output) {
    if (!warc) {
        return;
    }
    const TOutcome closed = warc->Close();
    if (!closed) {
        output.Failure(closed.reason);
    }
}
