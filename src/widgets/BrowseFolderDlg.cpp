/*
 * Builds the reusable folder chooser and the path normalizer applied when OK is pressed. The tree
 * holds one node per folder path, with the path and a listed flag stored in item data roles. A
 * node's folders are read only when it is first expanded, or when a path is selected through it;
 * from then on its path is watched, so changes on disk relist it. Listings run in the background
 * and end in ShowFolders, which merges the names into every node showing that path. The path box
 * follows the current node unless the user types; OK resolves a typed path through SelectPath
 * before taking the box's text.
 */
#include "widgets/BrowseFolderDlg.h"
#include "widgets/FormFont.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "logic/Job.h"
#include "widgets/NewFolder.h"

namespace {
// Each node's folder path, as given when the node was made; SelectPath and ShowFolders find nodes
// by comparing it.
constexpr int kPathRole = Qt::UserRole;

// The names of the folders in path, in the order the tree shows them.
QStringList FolderNames(const QString& path) {
    // Hidden folders are left out because QDir::Hidden is not asked for. Names are sorted ignoring
    // case, and ShowFolders relies on this order when merging.
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}
// Set once a node's children have been listed and its path watched; only such nodes are merged by
// ShowFolders or read again when the chooser is shown.
constexpr int kFilledRole = Qt::UserRole + 1;

// File systems that hold no user folders.
bool IsPseudoVolume(const QStorageInfo& volume) {
    static const QStringList pseudo = {
        "proc",    "sysfs",    "tmpfs",      "devtmpfs",  "devpts",  "cgroup",      "cgroup2",
        "overlay", "squashfs", "securityfs", "debugfs",   "tracefs", "mqueue",      "pstore",
        "bpf",     "configfs", "fusectl",    "hugetlbfs", "autofs",  "binfmt_misc", "nsfs"};
    // The root volume is left out as well, since the "File System" node already shows "/".
    return pseudo.contains(QString::fromUtf8(volume.fileSystemType())) || volume.rootPath() == "/";
}
}  // namespace

// Example: "/home/a//" gives "/home/a/" and "///" gives "/"; a relative "docs" or an empty text
// gives nothing.
std::optional<QString> AcceptedFolder(const QString& path) {
    if (!path.startsWith('/')) {
        return std::nullopt;
    }
    QString folder = path;
    // The size check stops at the lone "/", so it is never chopped to an empty string.
    while (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    return folder == "/" ? folder : folder + '/';
}

TBrowseFolderDialog::TBrowseFolderDialog(const QString& home, QWidget* parent)
    : QDialog(parent), home_(home) {
    setObjectName("BrowseFolderDialog");
    setWindowTitle("Browse For Folder");
    setFont(FormFont(13));
    setFixedSize(406, 382);

    Label2 = new QLabel("Choose Directory to Save Flash", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 16, 189, 16);
    ShellTreeView1 = new QTreeWidget(this);
    ShellTreeView1->setObjectName("ShellTreeView1");
    ShellTreeView1->setGeometry(8, 40, 385, 241);
    ShellTreeView1->setHeaderHidden(true);
    ShellTreeView1->setIndentation(19);
    ShellTreeView1->setRootIsDecorated(false);
    Label1 = new QLabel("Folder:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 292, 42, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(64, 292, 329, 24);
    Edit1->setAccessibleName("Folder");
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(200, 336, 90, 28);
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(304, 336, 90, 28);
    NewFolderButton = new QPushButton("Make New Folder", this);
    NewFolderButton->setObjectName("NewFolderButton");
    NewFolderButton->setGeometry(8, 336, 130, 28);
    NewFolderButton->setAutoDefault(false);
    NewFolderButton->setEnabled(false);
    Note = new QLabel(this);
    Note->setObjectName("Note");
    Note->setGeometry(64, 317, 329, 17);
    Note->setWordWrap(true);
    ShellTreeView1->setAccessibleName("Folders");
    setTabOrder(ShellTreeView1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, NewFolderButton);
    setAccessibleName(windowTitle());
    setAccessibleDescription(Label2->text());

    // Top nodes: home and root first, then each real mounted volume, labelled by its display name
    // or, lacking one, by its root path.
    AddNode(nullptr, "Home", home);
    AddNode(nullptr, "File System", "/");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !IsPseudoVolume(volume)) {
            const QString name = volume.displayName();
            AddNode(nullptr, name.isEmpty() ? volume.rootPath() : name, volume.rootPath());
        }
    }
    // Only paths of listed nodes are added, in FillChildren and SelectPath; each change relists
    // that path in the background.
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { ReadAgain(path); });
    connect(ShellTreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { FillChildren(node); });
    connect(ShellTreeView1, &QTreeWidget::currentItemChanged, this,
            [this] { ShellTreeView1Change(); });
    // textEdited fires only on the user's edits, not on setText from the tree, so typed_ marks
    // only what the user wrote.
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        typed_ = true;
        Note->clear();
    });
    connect(ShellTreeView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* node) { RenameNewFolder(node); });
    connect(NewFolderButton, &QPushButton::clicked, this, [this] { NewFolderClick(); });
    // A false result keeps the dialog open with the note showing.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (Button1Click()) {
            done(QDialog::Accepted);
        }
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

QTreeWidgetItem* TBrowseFolderDialog::AddNode(QTreeWidgetItem* parent, const QString& label,
                                              const QString& path, int at) {
    static QFileIconProvider icons;
    QTreeWidgetItem* node = nullptr;
    // Given a position, the node is inserted among its siblings so they stay in name order;
    // otherwise it is appended.
    if (parent && at >= 0) {
        node = new QTreeWidgetItem();
        parent->insertChild(at, node);
    } else {
        node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ShellTreeView1);
    }
    node->setText(0, label);
    node->setToolTip(0, path);
    node->setIcon(0, icons.icon(QFileInfo(path)));
    node->setData(0, kPathRole, path);
    // The expand arrow shows before the folder is read, so any folder can be opened; ShowFolders
    // hides the arrow once a listing comes back empty.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

void TBrowseFolderDialog::FillChildren(QTreeWidgetItem* node) {
    if (node->data(0, kFilledRole).toBool()) {
        return;  // listed already; changes on disk arrive through the watcher
    }
    node->setData(0, kFilledRole, true);
    const QString path = node->data(0, kPathRole).toString();
    // Watched from its first listing, so later changes relist it without another expansion.
    watcher_->addPath(path);
    ReadAgain(path);
}

void TBrowseFolderDialog::ReadAgain(const QString& path) {
    // Reading may hang on a slow mount, so it runs in the background; ShowFolders then applies the
    // names to whatever the tree holds at that moment.
    RunInBackground<QStringList>(
        this, [path] { return FolderNames(path); },
        [this, path](const QStringList& names) { ShowFolders(path, names); });
}

void TBrowseFolderDialog::ShowFolders(const QString& path, const QStringList& names) {
    // Every node with this path is updated, because one folder can show in several places, such as
    // the home folder under "Home" and under "File System".
    for (QTreeWidgetItemIterator it(ShellTreeView1); *it; ++it) {
        QTreeWidgetItem* node = *it;
        // Nodes never listed are skipped; each of them reads its folder itself when opened.
        if (node->data(0, kPathRole).toString() != path || !node->data(0, kFilledRole).toBool()) {
            continue;
        }
        // Folders gone are dropped, new ones put in their place in name order; the others keep
        // their own state (open, listed, selected).
        for (int i = node->childCount() - 1; i >= 0; --i) {
            // First pass: it walks from the end, so a removal never shifts the indices still to be
            // visited.
            if (!names.contains(node->child(i)->text(0))) {
                delete node->takeChild(i);
            }
        }
        for (int i = 0; i < names.size(); ++i) {
            // Second pass: after the removals the kept children are in name order, so a mismatch
            // at i means names[i] is new. Example: with children a, c and names a, b, c, b is
            // inserted at 1 and c then matches at 2.
            if (i >= node->childCount() || node->child(i)->text(0) != names[i]) {
                AddNode(node, names[i], QDir(path).absoluteFilePath(names[i]), i);
            }
        }
        node->setChildIndicatorPolicy(names.isEmpty() ? QTreeWidgetItem::DontShowIndicator
                                                      : QTreeWidgetItem::ShowIndicator);
    }
}

void TBrowseFolderDialog::showEvent(QShowEvent* event) {
    // Each use shows the folders as they are now, whatever the watcher could see.
    QSet<QString> listed;
    // Paths are collected in a set, so a path shown by several nodes is read only once;
    // ShowFolders updates all of those nodes.
    for (QTreeWidgetItemIterator it(ShellTreeView1); *it; ++it) {
        if ((*it)->data(0, kFilledRole).toBool()) {
            listed.insert((*it)->data(0, kPathRole).toString());
        }
    }
    for (const QString& path : listed) {
        ReadAgain(path);
    }
    QDialog::showEvent(event);
}

bool TBrowseFolderDialog::SelectPath(const QString& path) {
    // cleanPath drops trailing and doubled slashes, so the target matches node paths built without
    // them.
    const QString target = QDir::cleanPath(path);
    // Start from the top node whose path is the longest prefix of the target.
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < ShellTreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ShellTreeView1->topLevelItem(i);
        const QString p = top->data(0, kPathRole).toString();
        // Example: for target "/home/u/x", both "/" and "/home/u" qualify and the longer "/home/u"
        // is chosen. The "/" added before the prefix test keeps "/home/us" from matching
        // "/home/u".
        const bool under = target == p || target.startsWith(p.endsWith('/') ? p : p + '/');
        if (under && (!node || p.size() > node->data(0, kPathRole).toString().size())) {
            node = top;
        }
    }
    // Goes down one level per pass. When no child leads toward the target, node becomes null and
    // false is returned; nodes opened on the way stay open.
    while (node && QDir::cleanPath(node->data(0, kPathRole).toString()) != target) {
        // Unlike FillChildren, the listing here is read synchronously, because the next step needs
        // the children at once.
        if (!node->data(0, kFilledRole).toBool()) {
            // Asked for one path: its folders are read now, on the way down.
            node->setData(0, kFilledRole, true);
            const QString path = node->data(0, kPathRole).toString();
            watcher_->addPath(path);
            ShowFolders(path, FolderNames(path));
        }
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
            const QString p = node->child(i)->data(0, kPathRole).toString();
            // Child paths carry no trailing slash, so the added "/" keeps "/a/bc" from counting as
            // under "/a/b".
            if (target == p || target.startsWith(p + '/')) {
                next = node->child(i);
            }
        }
        // This also emits itemExpanded, but FillChildren returns at once because the node is
        // already marked listed.
        node->setExpanded(true);
        node = next;
    }
    if (node) {
        // Changing the current item runs ShellTreeView1Change, which puts the node's path in the
        // box and clears typed_.
        ShellTreeView1->setCurrentItem(node);
    }
    return node != nullptr;
}

void TBrowseFolderDialog::ShellTreeView1Change() {
    QTreeWidgetItem* node = ShellTreeView1->currentItem();
    Edit1->setText(node ? node->data(0, kPathRole).toString() : QString());
    typed_ = false;
    Note->clear();
    // A new folder needs a selected node to be made in.
    NewFolderButton->setEnabled(node != nullptr);
}

bool TBrowseFolderDialog::Button1Click() {
    // If the user has not typed, the box already holds a node's path and goes straight to
    // AcceptedFolder.
    if (typed_) {
        const std::optional<QString> typed = TypedFolder(Edit1->text(), home_);
        if (!typed) {
            Note->setText(QString("There is no folder %1").arg(Edit1->text().trimmed()));
            Edit1->setFocus();
            return false;
        }
        // On success the selection change rewrites the box with the node's path.
        if (!SelectPath(*typed)) {
            Edit1->setText(*typed);  // a folder the tree does not show, such as a hidden one
        }
    }
    if (auto folder = AcceptedFolder(Edit1->text())) {
        ChosenFolder = *folder;
    }
    return true;
}

void TBrowseFolderDialog::NewFolderClick() {
    QTreeWidgetItem* node = ShellTreeView1->currentItem();
    if (!node) {
        return;
    }
    const QString parent = node->data(0, kPathRole).toString();
    // Disabled until the result comes back, so a second click cannot start another folder in the
    // meantime.
    NewFolderButton->setEnabled(false);
    Note->clear();
    // Made off the user-interface thread, as folders are read: a hung mount never blocks.
    struct TMade {
        TFolderChange change;
        QStringList names;
    };
    RunInBackground<TMade>(
        this,
        [parent] {
            // The parent is listed again in the same background task, so the names given to
            // ShowFolders include the new folder.
            TMade made{MakeNewFolder(parent), {}};
            made.names = FolderNames(parent);
            return made;
        },
        [this, parent](const TMade& made) {
            // Re-enabled according to the current selection, which may have changed while the
            // folder was being made.
            NewFolderButton->setEnabled(ShellTreeView1->currentItem() != nullptr);
            // An empty path means the folder was not made; the error text, when there is one, says
            // why.
            if (made.change.path.isEmpty()) {
                Note->setText(made.change.error.isEmpty() ? "Could not make a folder"
                                                          : made.change.error);
                return;
            }
            ShowFolders(parent, made.names);
            // This fails when the new folder cannot be reached in the tree; the folder stays made
            // and is not named here.
            if (!SelectPath(made.change.path)) {
                return;
            }
            // The new folder is named where it shows, as in any file manager.
            QTreeWidgetItem* made_node = ShellTreeView1->currentItem();
            // Only this node is made editable, so no other folder can be renamed in the tree.
            made_node->setFlags(made_node->flags() | Qt::ItemIsEditable);
            // RenameNewFolder acts on the next itemChanged for this path and then clears it, so
            // one edit gives one rename.
            namingPath_ = made.change.path;
            ShellTreeView1->setFocus();
            ShellTreeView1->editItem(made_node, 0);
        });
}

void TBrowseFolderDialog::RenameNewFolder(QTreeWidgetItem* node) {
    const QString path = node->data(0, kPathRole).toString();
    // itemChanged fires for any data change on any node; only the node whose path is being named
    // is taken.
    if (namingPath_.isEmpty() || path != namingPath_) {
        return;
    }
    namingPath_.clear();
    const QString name = node->text(0);
    // After the editor has closed: the node is replaced by the folder as it is on disk.
    QTimer::singleShot(0, this, [this, path, name] {
        // On failure renamed.path is empty and renamed.error gives the reason.
        const TFolderChange renamed = RenameFolder(path, name);
        const QString parent = QFileInfo(path).path();
        for (QTreeWidgetItemIterator it(ShellTreeView1); *it; ++it) {
            if ((*it)->data(0, kPathRole).toString() == path) {
                // The edited node shows the typed name but still holds the old path, so it is
                // dropped and the listing below brings the folder back under its name on disk. The
                // loop stops right after the delete, since the iterator cannot continue from a
                // deleted node.
                delete *it;
                break;
            }
        }
        ShowFolders(parent, FolderNames(parent));
        // Falls back to the old path when the rename failed, so the same folder stays selected.
        SelectPath(renamed.path.isEmpty() ? path : renamed.path);
        // An empty error after a successful rename clears any earlier note.
        Note->setText(renamed.error);
    });
}
