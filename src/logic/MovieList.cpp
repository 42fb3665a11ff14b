/*
 * Table models for the two movie lists, built on one base that stores every row in rows_ and shows
 * the rows from shownFrom_ on. Subclasses supply the cells, summaries, tooltips, spoken text and
 * the key that loads are recorded under; data routes each Qt role to one of these. Description
 * adds to a subclass's summary what the movie loaded, which loads failed, what a saved movie lacks
 * and why its preview failed. Every change goes through begin/end reset or insert calls or a
 * dataChanged signal, so attached views stay in step.
 */
#include "logic/MovieList.h"

#include "logic/TargetNames.h"

#include <algorithm>

QString StatusText(TMovieStatus status) {
    switch (status) {
        case TMovieStatus::New:
            return "New";
        case TMovieStatus::Preview:
            return "Preview";
        case TMovieStatus::Saved:
            return "Saved";
        case TMovieStatus::Failed:
            return "Failed";
    }
    // Reached only for a value outside the enumeration, and gives an empty text.
    return QString();
}

namespace {
// A default row shared by every out-of-range Row call, so callers always get a valid reference.
const TMovieRow kNoRow;
}

TMovieListModel::TMovieListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

TWebMovieModel::TWebMovieModel(QObject* parent)
    : TMovieListModel({"Index", "Flash", "Status", "Loads"}, parent) {}

TCacheMovieModel::TCacheMovieModel(QObject* parent)
    : TMovieListModel({"Index", "Flash", "Size", "Local Path"}, parent) {}

const TMovieRow& TMovieListModel::Row(int row) const {
    // A visible row number is offset by shownFrom_, so row 0 is the first row not cleared.
    return Has(row) ? rows_[static_cast<size_t>(shownFrom_ + row)] : kNoRow;
}

int TMovieListModel::rowCount(const QModelIndex& parent) const {
    // A flat table, in which only the invisible root has children. Cleared rows stay in rows_ but
    // are not counted.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size()) - shownFrom_;
}

int TMovieListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

int TMovieRow::LoadsKept() const {
    int kept = 0;
    for (const TLoadedFile& file : loads) {
        kept += file.localFile.isEmpty() ? 0 : 1;
    }
    return kept;
}

QString TCacheMovieModel::Summary(const TMovieRow& row) const {
    QString text = row.address.isEmpty() ? QString("Address not known") : row.address;
    if (!row.browser.isEmpty()) {
        text += ", from the cache of " + row.browser;
    }
    if (!row.reason.isEmpty()) {
        text += ". Copy failed: " + row.reason;
    }
    return text;
}

QString TWebMovieModel::Summary(const TMovieRow& row) const {
    if (row.status == TMovieStatus::Failed) {
        // A failed row gives only its reason. A row neither failed nor saved gives nothing, so
        // Description starts from its loads.
        return row.reason;
    }
    return row.status == TMovieStatus::Saved ? "Saved to " + row.localFile : QString();
}

QString TMovieListModel::Description(const TMovieRow& row) const {
    // Each part is joined to the one before with ". ", with nothing in front when the summary is
    // empty. For example, a New row with three loads, one answered 404, reads "It loaded 2 files
    // while it played. Loads that failed: <address> (HTTP 404)".
    QString text = Summary(row);
    const auto add = [&text](const QString& more) {
        text = text.isEmpty() ? more : text + ". " + more;
    };
    if (!row.loads.empty()) {
        // Counts only loads answered 2xx, so refused and failed loads are left out of the number.
        add(QString("It loaded %1 files while it played").arg(LoadsAnswered(row.loads)));
        QStringList failed;
        for (const TLoadedFile& file : row.loads) {
            const QString why = LoadFailure(file);
            if (!why.isEmpty()) {
                failed << file.address + " (" + why + ")";
            }
        }
        if (!failed.isEmpty()) {
            add("Loads that failed: " + failed.join(", "));
        }
    }
    if (row.status == TMovieStatus::Saved && !row.loads.empty()) {
        // Saved without some of what it needs to play: the row says which.
        QStringList missed;
        for (const TLoadedFile& file : row.loads) {
            // Before SetLoadsSaved, every load counts as missed; after it, only loads with no kept
            // copy do.
            if (!row.loadsSaved || file.localFile.isEmpty()) {
                missed << file.address;
            }
        }
        if (!missed.isEmpty()) {
            add("Not saved with it: " + missed.join(", "));
        }
    }
    if (!row.previewProblem.isEmpty()) {
        add("The preview could not be played: " + row.previewProblem);
    }
    return text;
}

// The columns may show an address or a path cut short: the tooltip has them whole.
QString TCacheMovieModel::ToolTip(const TMovieRow& row) const {
    const QString description = Description(row);
    return row.localFile.isEmpty() ? description : description + "\n" + row.localFile;
}

QString TWebMovieModel::ToolTip(const TMovieRow& row) const {
    const QString description = Description(row);
    // The address comes first, and stands alone when there is nothing to describe.
    return description.isEmpty() ? row.address : row.address + "\n" + description;
}

QVariant TWebMovieModel::Cell(const TMovieRow& movie, int row, int column) const {
    switch (column) {
        case IndexColumn:
            // Numbered from 1 among the rows shown, so after a web Clear the numbering starts
            // again with the next row appended.
            return QString::number(row + 1);
        case FlashColumn:
            return movie.address;
        case StatusColumn:
            return StatusText(movie.status);
        case LoadsColumn:
            // Blank while no load has been recorded, but "0" once loads were recorded and none was
            // answered 2xx.
            return movie.loads.empty() ? QString() : QString::number(LoadsAnswered(movie.loads));
    }
    return {};
}

QString TWebMovieModel::Spoken(const TMovieRow& movie) const {
    const int loads = LoadsAnswered(movie.loads);
    QString text = LastPathPart(movie.address) + ", " + StatusText(movie.status);
    if (loads > 0) {
        // Uses the singular for exactly one, as in ", 1 load", and adds nothing when no load was
        // answered.
        text += QString(", %1 %2").arg(loads).arg(loads == 1 ? "load" : "loads");
    }
    return text + ", " + movie.address;
}

QString TCacheMovieModel::Spoken(const TMovieRow& movie) const {
    return LastPathPart(movie.localFile) + ", " + QString::number(movie.size) + " bytes, " +
           movie.localFile;
}

// The row argument is unused: a cache row shows its scan number instead of its place in the list.
QVariant TCacheMovieModel::Cell(const TMovieRow& movie, int, int column) const {
    switch (column) {
        case IndexColumn:
            return QString::number(movie.index);
        case FlashColumn:
            return LastPathPart(movie.localFile);
        case SizeColumn:
            // Shows the low 32 bits of the size as an unsigned number.
            return QString::number(static_cast<quint32>(movie.size & 0xFFFFFFFF));
        case LocalPathColumn:
            return movie.localFile;
    }
    return {};
}

QVariant TMovieListModel::data(const QModelIndex& index, int role) const {
    // Also rejects a row past the visible rows, for which Row would hand back the empty row.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TMovieRow& row = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Cell(row, index.row(), index.column());
        case Qt::CheckStateRole:
            // Only the first column carries the tick.
            return index.column() == 0 ? QVariant(row.ticked ? Qt::Checked : Qt::Unchecked)
                                       : QVariant();
        case Qt::ToolTipRole:
            return ToolTip(row);
        case Qt::AccessibleTextRole:
            // A row is heard by what it is, not by its number.
            return index.column() == 0 ? QVariant(Spoken(row)) : QVariant();
        case Qt::AccessibleDescriptionRole: {
            const QString text = Description(row);
            // An empty description becomes a null QVariant, so no empty text is reported.
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        default:
            return {};
    }
}

bool TMovieListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the first column's check state can be edited, and a row past the visible ones is
    // refused. Success is reported even when the tick was already as asked, since SetTicked then
    // just sends no signal.
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= rowCount()) {
        return false;
    }
    SetTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TMovieListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return index.column() == 0 ? f | Qt::ItemIsUserCheckable : f;
}

QVariant TMovieListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display text has a header; rows have none.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size()) {
        return {};
    }
    return headers_[section];
}

void TWebMovieModel::SetFound(const std::vector<TFoundMovie>& movies) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(movies.size());
    // The keys are rebuilt from the new list alone, so addresses of rows cleared earlier are
    // forgotten.
    foundKeys_.clear();
    for (const TFoundMovie& movie : movies) {
        TMovieRow row;
        row.address = movie.address;
        row.source = movie.source;
        row.document = movie.document;
        row.reach = movie.reach;
        row.parameters = movie.parameters;
        rows_.push_back(std::move(row));
        foundKeys_.insert(movie.address.toCaseFolded());
    }
    // rows_ now holds only the new rows, so all of them are shown.
    shownFrom_ = 0;
    endResetModel();
}

void TWebMovieModel::ShowAllFound() {
    beginResetModel();
    // Statuses, reasons, saved paths and ticks are reset, but recorded loads, previewProblem and
    // loadsSaved stay as they were. Cleared rows come back at their old places.
    for (TMovieRow& row : rows_) {
        row.status = TMovieStatus::New;
        row.reason.clear();
        row.localFile.clear();
        row.ticked = false;
    }
    shownFrom_ = 0;
    endResetModel();
}

QStringList TWebMovieModel::FoundMovies() const {
    QStringList out;
    // Walks rows_ from the start, so cleared rows are included.
    for (const TMovieRow& row : rows_) {
        out << row.address;
    }
    return out;
}

bool TWebMovieModel::WasFound(const QString& address) const {
    return foundKeys_.contains(address.toCaseFolded());
}

void TMovieListModel::Append(const TMovieRow& row) {
    // New rows go at the end of rows_, which is also the end of the visible range, so the new
    // visible row number equals rowCount before the insert.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows_.push_back(row);
    // Keeps WasFound true for appended addresses as well as for found ones.
    foundKeys_.insert(row.address.toCaseFolded());
    endInsertRows();
}

void TMovieListModel::Clear() {
    // An empty list sends no reset.
    if (rowCount() == 0) {
        return;
    }
    beginResetModel();
    rows_.clear();
    foundKeys_.clear();
    endResetModel();
}

void TWebMovieModel::Clear() {
    if (rowCount() == 0) {
        return;
    }
    beginResetModel();
    // Only hides the rows: rows_ and foundKeys_ stay, so WasFound still knows them and
    // ShowAllFound can list them again.
    shownFrom_ = static_cast<int>(rows_.size());  // its movies are still known as found
    endResetModel();
}

void TMovieListModel::RowChanged(int row) {
    // Marks every column of the row, since status and loads feed several columns and roles.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TMovieListModel::SetTicked(int row, bool ticked) {
    // Sends no signal when the tick is unchanged.
    if (Has(row) && At(row).ticked != ticked) {
        At(row).ticked = ticked;
        emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    }
}

void TMovieListModel::SetAllTicked(bool ticked) {
    for (int row = 0; row < rowCount(); ++row) {
        // One signal covers the whole first column, and it is sent even when no tick changed.
        At(row).ticked = ticked;
    }
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }
}

void TMovieListModel::SetStatus(int row, TMovieStatus status, const QString& reason,
                                const QString& localFile) {
    if (!Has(row)) {
        return;
    }
    TMovieRow& r = At(row);
    r.status = status;
    r.reason = reason;
    // An empty localFile keeps the path already there, while reason is always replaced, so the
    // default argument clears it.
    if (!localFile.isEmpty()) {
        r.localFile = localFile;
    }
    RowChanged(row);
}

void TMovieListModel::SetPreviewProblem(int row, const QString& why) {
    if (!Has(row)) {
        return;
    }
    At(row).previewProblem = why;
    RowChanged(row);
}

void TMovieListModel::SetLoadsSaved(int row) {
    if (!Has(row)) {
        return;
    }
    At(row).loadsSaved = true;
    RowChanged(row);
}

void TMovieListModel::RecordLoad(const QString& movie, const TLoadedFile& file) {
    for (int row = 0; row < rowCount(); ++row) {
        TMovieRow& r = At(row);
        // Every visible row with this key is updated, not just the first. Cleared rows are
        // skipped, since the loop stops at rowCount.
        if (MovieKey(r) != movie) {
            continue;
        }
        const auto same = std::find_if(r.loads.begin(), r.loads.end(), [&](const TLoadedFile& f) {
            return f.address == file.address;
        });
        // Matching is by exact address, letter case included, so one entry per address is kept, in
        // the order of each address's first load.
        if (same != r.loads.end()) {
            *same = file;
        } else {
            r.loads.push_back(file);
        }
        RowChanged(row);
    }
}
