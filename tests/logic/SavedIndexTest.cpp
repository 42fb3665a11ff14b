#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "logic/SavedIndex.h"
#include "support/Files.h"

namespace {
QByteArray Sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}
}  // namespace

// What a folder records of its movies is found again by a later run only when the file is still
// there as it was saved; a record is never trusted blindly: a file of zeros of the right size, a
// link in its place, a file changed or gone are told, and lines cut short or naming a way out of
// the folder count for nothing.
TEST(SavedIndex, ALaterRunFindsOnlyWhatIsStillThereAsSaved) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QByteArray movie = "FWS a movie";
    const struct {
        const char* name;
        QByteArray content;  // what is there when the later run looks
        bool link;
        QString distrusted;  // empty: trusted
    } cases[] = {
        {"same.swf", movie, false, ""},
        {"zeros.swf", QByteArray(movie.size(), '\0'), false,
         "its file zeros.swf does not hold what was saved"},
        {"changed.swf", "FWS changed since", false,
         "its file changed.swf is not the size recorded"},
        {"link.swf", {}, true, "its file link.swf is a link"},
        {"gone.swf", {}, false, "its file gone.swf is gone"},
    };
    {
        TSavedIndex index(folder);
        for (const auto& c : cases) {
            ASSERT_TRUE(WriteFile(folder + c.name, movie));
            ASSERT_TRUE(index.Record(QString("http://h/") + c.name, folder + c.name, movie.size(),
                                     Sha256(movie)));
        }
        EXPECT_TRUE(index.Find("http://h/same.swf").saved);  // this run's own, too
    }
    for (const auto& c : cases) {
        QFile::remove(folder + c.name);
        if (c.link) {
            ASSERT_TRUE(QFile::link("/etc/hosts", folder + c.name));
        } else if (!c.content.isEmpty()) {
            ASSERT_TRUE(WriteFile(folder + c.name, c.content));
        }
    }
    QFile file(folder + TSavedIndex::kFileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"address\":\"http://h/up.swf\",\"file\":\"../same.swf\",\"size\":11}\n");
    file.write("{\"address\":\"http://h/cut.swf\",\"file\":\"same.swf\",\"si");
    file.close();

    const TSavedIndex later(folder);
    for (const auto& c : cases) {
        const TSavedIndex::Lookup found = later.Find(QString("http://h/") + c.name);
        EXPECT_EQ(found.saved.has_value(), c.distrusted.isEmpty()) << c.name;
        EXPECT_EQ(found.distrusted, c.distrusted) << c.name;
    }
    EXPECT_EQ(later.Find("http://h/same.swf").saved->file, "same.swf");
    for (const char* address : {"http://h/up.swf", "http://h/cut.swf", "http://h/never.swf"}) {
        const TSavedIndex::Lookup found = later.Find(address);
        EXPECT_FALSE(found.saved) << address;
        EXPECT_TRUE(found.distrusted.isEmpty()) << address;  // nothing recorded to distrust
    }
}
