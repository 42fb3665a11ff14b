/*
 * A tree view set up as a flat report list, with one column that soaks up the width the others
 * leave. The constructor fixes its look and rules. FillWidth is run again on every resize of the
 * list and of any other column, and filling_ stops the resize it makes itself from setting off
 * another. Focus gained from the keyboard selects a row, and Enter and Space are handled here
 * before the tree view sees them.
 */
#include "widgets/ReportList.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Paints each cell as usual, then its right and bottom edge as a grid line.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell is painted first so the grid lines are drawn over it; save and restore keep the
        // pen from reaching later painting.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};
}  // namespace

TReportList::TReportList(QWidget* parent, const char* name, QAbstractItemModel* model,
                         const std::vector<int>& widths)
    : QTreeView(parent) {
    setObjectName(name);
    setModel(model);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        setColumnWidth(i, widths[static_cast<size_t>(i)]);
    }
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setContextMenuPolicy(Qt::NoContextMenu);  // the window opens its own on a press
    setItemDelegate(new GridDelegate(this));
    setTextElideMode(Qt::ElideMiddle);
    // Resizing the fill column itself, or the resize FillWidth makes while filling_ is set, is
    // passed over, so refitting never loops.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != fillColumn_ && !filling_) {
            FillWidth();
        }
    });
}

void TReportList::SetFillColumn(int column) {
    fillColumn_ = column;
    // The width the column has now becomes its least, so the widths should be set before this
    // call.
    fillLeast_ = columnWidth(column);
    FillWidth();
}

void TReportList::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FillWidth();
}

void TReportList::FillWidth() {
    // Nothing happens with no model, with the fill column unset (-1), or with a column past the
    // model's last one.
    if (fillColumn_ < 0 || !model() || fillColumn_ >= model()->columnCount()) {
        return;
    }
    int others = 0;
    for (int i = 0; i < model()->columnCount(); ++i) {
        // Hidden columns take no room. Example: a 600 px viewport with others of 150 and 200 gives
        // 250; at 400 px, 50 is under a least of 120, so 120 is kept and the columns run past the
        // viewport.
        others += i == fillColumn_ || isColumnHidden(i) ? 0 : columnWidth(i);
    }
    filling_ = true;
    setColumnWidth(fillColumn_, std::max(fillLeast_, viewport()->width() - others));
    filling_ = false;
}

void TReportList::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // Mouse reasons are left out, so a click selects only the row it hits.
    const bool byKeyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
    // An existing selection is kept, and an empty model selects nothing.
    if (byKeyboard && model() && model()->rowCount() > 0 && !selectionModel()->hasSelection()) {
        const QModelIndex row = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
        selectionModel()->setCurrentIndex(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TReportList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        emit RowChosen(current.row());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && current.isValid() &&
        event->modifiers() == Qt::NoModifier) {
        // The box lives in column 0, so the tick goes through that sibling whichever column is
        // current.
        const QModelIndex tick = current.siblingAtColumn(0);
        const bool ticked = tick.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model()->setData(tick, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        QAccessible::State changed;
        changed.checked = true;
        // With no accessible interface or table the model still changes, but no state event is
        // sent.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
        QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
        if (QAccessibleInterface* cell = table ? table->cellAt(tick.row(), 0) : nullptr) {
            QAccessibleStateChangeEvent stateChange(cell, changed);
            QAccessible::updateAccessibility(&stateChange);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
