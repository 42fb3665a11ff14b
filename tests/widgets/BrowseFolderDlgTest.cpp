#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "TestUtil.h"
#include "support/TestEnvironment.h"
#include "widgets/BrowseFolderDlg.h"
#include "widgets/NewFolder.h"

TEST(AcceptedFolder, AbsolutePathsGetExactlyOneTrailingSlash) {
    EXPECT_EQ(AcceptedFolder("/"), "/");
    EXPECT_EQ(AcceptedFolder("/home/user/Movies"), "/home/user/Movies/");
    EXPECT_EQ(AcceptedFolder("/home/user/Movies/"), "/home/user/Movies/");
    EXPECT_EQ(AcceptedFolder("/mnt//"), "/mnt/");
    EXPECT_FALSE(AcceptedFolder(""));
    EXPECT_FALSE(AcceptedFolder("Movies"));
    EXPECT_FALSE(AcceptedFolder("smb://server/share"));
}

TEST(BrowseFolderDialog, OkAcceptsTheSelectedFolderCancelKeepsTheLastOne) {
    TBrowseFolderDialog dlg(TestFolders().home);
    EXPECT_EQ(dlg.windowTitle(), "Browse For Folder");
    EXPECT_EQ(dlg.Label2->text(), "Choose Directory to Save Flash");
    EXPECT_EQ(dlg.Label1->text(), "Folder:");
    EXPECT_EQ(dlg.Button1->text(), "OK");
    EXPECT_EQ(dlg.Button2->text(), "Cancel");
    EXPECT_EQ(dlg.NewFolderButton->text(), "Make New Folder");
    EXPECT_EQ(dlg.ShellTreeView1->accessibleName(), "Folders");
    EXPECT_EQ(dlg.size(), QSize(406, 382));
    EXPECT_TRUE(dlg.ChosenFolder.isEmpty());

    QTemporaryDir movies;
    dlg.open();
    ASSERT_TRUE(dlg.SelectPath(movies.path()));
    EXPECT_EQ(dlg.Edit1->text(), movies.path());
    dlg.Button1->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ChosenFolder, movies.path() + "/");

    dlg.open();
    dlg.SelectPath("/");
    dlg.Button2->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.ChosenFolder, movies.path() + "/");

    // Reopened, the dialog shows the same selection; the root is accepted as "/".
    dlg.open();
    EXPECT_EQ(dlg.Edit1->text(), "/");
    dlg.Button1->click();
    EXPECT_EQ(dlg.ChosenFolder, "/");
}

TEST(BrowseFolderDialog, FoldersMadeBetweenUsesAndWhileOpenAppear) {
    TBrowseFolderDialog dlg(TestFolders().home);
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir("first"));
    ASSERT_TRUE(dlg.SelectPath(parent.path() + "/first"));
    auto shown = [&](const QString& name) {
        return !dlg.ShellTreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty();
    };
    EXPECT_TRUE(shown("first"));

    // Made between two uses: there when the chooser opens again.
    ASSERT_TRUE(QDir(parent.path()).mkdir("between"));
    dlg.open();
    EXPECT_TRUE(WaitUntil([&] { return shown("between"); }));
    // Made while it is open: it appears, and one removed goes.
    QDir(parent.path()).mkdir("while-open");
    QDir(parent.path()).rmdir("first");
    EXPECT_TRUE(WaitUntil([&] { return shown("while-open") && !shown("first"); }));
    dlg.Button2->click();
}

namespace {
bool Shown(TBrowseFolderDialog& dlg, const QString& name) {
    return !dlg.ShellTreeView1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}
QString Selected(TBrowseFolderDialog& dlg) {
    QTreeWidgetItem* node = dlg.ShellTreeView1->currentItem();
    return node ? node->text(0) : QString();
}
}  // namespace

// "Make New Folder" makes one in the selected folder under a free name, selected and named in
// the tree; a name that is taken or cannot be a folder's is refused, nothing replaced.
TEST(BrowseFolderDialog, MakesANewFolderNamedInTheTree) {
    TBrowseFolderDialog dlg(TestFolders().home);
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir("Level 1"));
    ASSERT_TRUE(QFile(parent.path() + "/New Folder").open(QIODevice::WriteOnly));  // a file
    dlg.open();
    ASSERT_TRUE(dlg.SelectPath(parent.path()));
    dlg.NewFolderButton->click();
    ASSERT_TRUE(WaitUntil([&] { return Selected(dlg) == "New Folder (2)"; }));
    EXPECT_TRUE(QFileInfo(parent.path() + "/New Folder (2)").isDir());
    EXPECT_EQ(dlg.Edit1->text(), parent.path() + "/New Folder (2)");

    // Named where it shows; the new name goes to disk and stays selected.
    dlg.ShellTreeView1->currentItem()->setText(0, "Level 2");
    ASSERT_TRUE(WaitUntil([&] { return dlg.Edit1->text() == parent.path() + "/Level 2"; }));
    EXPECT_EQ(Selected(dlg), "Level 2");
    EXPECT_TRUE(QFileInfo(parent.path() + "/Level 2").isDir());
    EXPECT_FALSE(QFileInfo::exists(parent.path() + "/New Folder (2)"));

    // A taken name: the folder keeps its own, and the chooser says why.
    dlg.SelectPath(parent.path());
    dlg.NewFolderButton->click();
    ASSERT_TRUE(WaitUntil([&] { return Selected(dlg) == "New Folder (2)"; }));
    dlg.ShellTreeView1->currentItem()->setText(0, "Level 1");
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Note->text().isEmpty(); }));
    EXPECT_EQ(Selected(dlg), "New Folder (2)");
    EXPECT_TRUE(dlg.Note->text().contains("File exists")) << dlg.Note->text().toStdString();
    EXPECT_TRUE(QFileInfo(parent.path() + "/New Folder (2)").isDir());  // even over an empty one

    // Where no folder can be made, the chooser says why and stays as it was.
    ASSERT_TRUE(dlg.SelectPath("/proc"));
    dlg.NewFolderButton->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Note->text().isEmpty(); }));
    EXPECT_TRUE(dlg.Note->text().startsWith("Could not make a folder in /proc: "))
        << dlg.Note->text().toStdString();
    EXPECT_EQ(Selected(dlg), "proc");
    dlg.Button2->click();
}

// A typed folder that exists is taken (and shown in the tree); one that does not keeps the
// chooser open and says so; the tree's choice is taken as before.
TEST(BrowseFolderDialog, TakesATypedFolderThatExists) {
    TBrowseFolderDialog dlg(TestFolders().home);
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkpath("games/flash"));
    dlg.open();
    QTest::keyClicks(dlg.Edit1, parent.path() + "/games/missing");
    dlg.Button1->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Note->text(), "There is no folder " + parent.path() + "/games/missing");
    EXPECT_TRUE(dlg.ChosenFolder.isEmpty());

    dlg.Edit1->clear();
    QTest::keyClicks(dlg.Edit1, parent.path() + "//games/flash/");
    QTest::keyClick(dlg.Edit1, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ChosenFolder, parent.path() + "/games/flash/");
    EXPECT_EQ(Selected(dlg), "flash");
    EXPECT_TRUE(Shown(dlg, "games"));
}

TEST(NewFolder, TypedFoldersAndFreeNames) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Movies/.hidden"));
    ASSERT_TRUE(QFile(home.path() + "/file.swf").open(QIODevice::WriteOnly));
    const struct {
        QString typed;
        std::optional<QString> folder;
    } typed[] = {{"~", home.path()},
                 {"~/Movies/", home.path() + "/Movies"},
                 {"  " + home.path() + "/Movies/.hidden  ", home.path() + "/Movies/.hidden"},
                 {home.path() + "/file.swf", std::nullopt},
                 {"Movies", std::nullopt},
                 {"~user/Movies", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& t : typed) {
        EXPECT_EQ(TypedFolder(t.typed, home.path()), t.folder) << t.typed.toStdString();
    }
    EXPECT_EQ(FreeFolderName({}), "New Folder");
    EXPECT_EQ(FreeFolderName({"New Folder", "New Folder (2)", "New Folder (4)"}), "New Folder (3)");
    for (const QString bad : {"", " ", ".", "..", "a/b"}) {
        EXPECT_FALSE(RenameFolder(home.path() + "/Movies", bad).error.isEmpty())
            << bad.toStdString();
    }
    EXPECT_TRUE(QFileInfo(home.path() + "/Movies").isDir());
}
