/*
 * Tests how files are stored in the database, copied out to disk, watched and stored back.
 * AddFile() creates a row in xr_File and ties it to a record through a link table, SaveCopy()
 * writes its content to a free name in a folder, and StoreFileFromDisk() brings the edited copy
 * back. TFileOpenWatch reports a changed copy to the registered list, and OpenInDesktop() hands a
 * path to the opener. The opener and the list are set by the tests that need them, which also put
 * them back.
 */
#include "FileStore.h"
#include "WatchProbe.h"

#include "DataModuleTestSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Creates the file or replaces its content, and has it closed again on return, so a watch meets a
// finished write.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace

class FileStoreTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_Contact (Name) VALUES ('Ivanov')"_s);
        CurrentUserId = int(db().identity());
        // Both companies go in with one statement, so their ids are looked up by name instead of
        // being taken from identity().
        db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Alfa'), ('Beta')"_s);
        company = db().scalar(u"SELECT id FROM xr_Company WHERE Name = 'Alfa'"_s).toLongLong();
        other = db().scalar(u"SELECT id FROM xr_Company WHERE Name = 'Beta'"_s).toLongLong();
        QDir().mkpath(folder + u"/disk"_s);
        files = std::make_unique<TFileStore>(db());
    }
    QString onDisk(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u"/disk/"_s + name;
        writeFile(path, bytes);
        return path;
    }
    // Name, content, link flag and archive flag of the company's files, oldest first.
    QStringList filesOf(qint64 subject)
    {
        // The join goes through the link table, so a file row without a link does not show up
        // here; tests that care count xr_File as well. A link has no content and reads
        // "/srv/share/price list.ods||1|0|me", and a file made by another user would end in "?".
        QStringList rows;
        const auto result =
            db().query(u"SELECT f.Name, f.FileImage, f.IsLink, f.IsArchive, f.Creator_id FROM xr_File f "
                       u"JOIN xr_FileInCompany l ON l.File_id = f.id WHERE l.Subj_id = :s ORDER BY f.id"_s,
                       {{u"s"_s, subject}});
        for (std::size_t i = 0; i < result.rows.size(); ++i) {
            rows << result.value(i, u"Name"_s).toString() + u'|' +
                        QString::fromUtf8(result.value(i, u"FileImage"_s).toByteArray()) + u'|' +
                        result.value(i, u"IsLink"_s).toString() + u'|' +
                        result.value(i, u"IsArchive"_s).toString() + u'|' +
                        (result.value(i, u"Creator_id"_s).toLongLong() == CurrentUserId ? u"me"_s : u"?"_s);
        }
        return rows;
    }

    std::unique_ptr<TFileStore> files;
    qint64 company = 0;
    qint64 other = 0;
};

TEST_F(FileStoreTest, AddsAStoredFileAndALink)
{
    // The first flag marks a link, the second asks for history mode and the one after the record
    // id marks the file as current.
    files->AddFile(onDisk(u"offer.odt"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
    // The path is stored as the name and the file is not read, so it need not exist.
    files->AddFile(u"/srv/share/price list.ods"_s, true, false, u"xr_FileInCompany"_s, company, true);
    files->AddFile(onDisk(u"old.txt"_s, "x"), false, false, u"xr_FileInCompany"_s, other, false);
    EXPECT_EQ(filesOf(company),
              (QStringList{u"offer.odt|v1|0|0|me"_s, u"/srv/share/price list.ods||1|0|me"_s}));
    // Not in history mode and not marked current: kept as archived.
    EXPECT_EQ(filesOf(other), (QStringList{u"old.txt|x|0|1|me"_s}));
}

TEST_F(FileStoreTest, AFailedAddLeavesNothingAndArchivesNothing)
{
    // This row is what a failed add could damage: the next call uses the same file name with
    // history on, which would archive it if the archiving came before the read and was not undone.
    files->AddFile(onDisk(u"offer.odt"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
    EXPECT_THROW(files->AddFile(folder + u"/disk/missing/offer.odt"_s, false, true, u"xr_FileInCompany"_s,
                                company, true),
                 std::runtime_error);
    // A link table outside the fixed list is refused before any statement is built from it.
    EXPECT_THROW(files->AddFile(u"/x"_s, true, false, u"xr_File; DROP TABLE xr_File"_s, company, true),
                 std::invalid_argument);
    // A record that does not exist is refused by the link's foreign key and the file row goes too.
    EXPECT_THROW(files->AddFile(onDisk(u"b.txt"_s, "b"), false, false, u"xr_FileInCompany"_s, 9999, true),
                 morvane::db::DbError);
    EXPECT_EQ(filesOf(company), (QStringList{u"offer.odt|v1|0|0|me"_s}));
    // Counts the whole table, because a file row that lost its link would be invisible to
    // filesOf().
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_File"_s), 1);
}

TEST_F(FileStoreTest, TheOpenerGetsTheFileUrlAsItsOneArgument)
{
    QStringList calls;
    // The number of arguments goes at the end of the record, so a path split at its spaces would
    // show as more than 1.
    const FileOpener previous = setFileOpener([&](const QString &program, const QStringList &arguments) {
        calls << program + u' ' + arguments.join(u'#') + u' ' + QString::number(arguments.size());
        return true;
    });
    // A space becomes %20 and ё becomes %D1%91, its two UTF-8 bytes, while ; $ ( ) are legal in a
    // URL path and stay as they are.
    EXPECT_TRUE(OpenInDesktop(u"/srv/a b/ёж;$(rm).txt"_s));
    // An unescaped '#' would start the URL's fragment and cut the path short, so "#1" has to
    // become "%231".
    EXPECT_TRUE(OpenInDesktop(u"/srv/#1 & 2.doc"_s));
    // The lambda holds calls by reference, so the previous opener comes back before the test ends.
    setFileOpener(previous);
    EXPECT_EQ(calls, (QStringList{u"xdg-open file:///srv/a%20b/%D1%91%D0%B6;$(rm).txt 1"_s,
                                  u"xdg-open file:///srv/%231%20&%202.doc 1"_s}));
}

TEST_F(FileStoreTest, StoringBackWithAndWithoutHistory)
{
    // Without history plan.doc keeps its row and stays ahead of memo.txt. With history the v1 row
    // is archived and v2 gets a new, higher id, so it is listed last. The third case gives the
    // other company a plan.doc too, which must not be archived along with it.
    const struct
    {
        bool history;
        QStringList rows;
        QStringList other; // the other company's files, which stay as they are
    } cases[] = {
        {false, {u"plan.doc|v2|0|0|me"_s, u"memo.txt|m|0|0|me"_s}, {}},
        {true, {u"plan.doc|v1|0|1|me"_s, u"memo.txt|m|0|0|me"_s, u"plan.doc|v2|0|0|me"_s}, {}},
        {true,
         {u"plan.doc|v1|0|1|me"_s, u"memo.txt|m|0|0|me"_s, u"plan.doc|v2|0|0|me"_s},
         {u"plan.doc|o|0|0|me"_s}},
    };
    for (const auto &c : cases) {
        // Gives each case its own number in a failure message: 0, 10 and 11.
        SCOPED_TRACE(c.history * 10 + c.other.size());
        db().exec(u"DELETE FROM xr_File"_s);
        if (!c.other.isEmpty())
            files->AddFile(onDisk(u"plan.doc"_s, "o"), false, false, u"xr_FileInCompany"_s, other, true);
        const qint64 id =
            files->AddFile(onDisk(u"plan.doc"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
        files->AddFile(onDisk(u"memo.txt"_s, "m"), false, false, u"xr_FileInCompany"_s, company, true);
        // A same-named file already in the temporary folder gives the copy another name.
        const QString temp = folder + u"/temp"_s;
        // Each case starts with an empty folder. The plan[1].doc of the case before would
        // otherwise still be there and the copy would need yet another name.
        QDir(temp).removeRecursively();
        QDir().mkpath(temp);
        writeFile(temp + u"/plan.doc"_s, "someone else's");
        // SaveCopy() returns the path it really used, and the edit has to go to that one, since
        // plan.doc in this folder belongs to someone else.
        const QString copy = files->SaveCopy(id, temp);
        EXPECT_EQ(copy, temp + u"/plan[1].doc"_s);
        writeFile(copy, "v2");
        EXPECT_TRUE(files->StoreFileFromDisk(copy, id, u"xr_FileInCompany"_s, company, c.history));
        EXPECT_EQ(filesOf(company), c.rows);
        EXPECT_EQ(filesOf(other), c.other);
    }
    // An id without a row gives false, even with history on, where a new row could have been
    // added.
    EXPECT_FALSE(files->StoreFileFromDisk(onDisk(u"x"_s, "x"), 9999, u"xr_FileInCompany"_s, company, true));
}

TEST_F(FileStoreTest, ALargeFileUnderANameTooLongForTheDiskCopiesOutWhole)
{
    // Over a few chunks, with a byte pattern that shows a chunk out of place.
    QByteArray content;
    // The size is 3,145,745 bytes, which is no multiple of a power-of-two chunk, so the last chunk
    // is a short one. The pattern repeats every 251 bytes and 1 MiB leaves a remainder of 149, so
    // neighbouring chunks of that size start at different bytes and a swap would show.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        content.append(char(i % 251));
    const QString longName = QString(300, u'a') + u".txt"_s;
    const qint64 id = files->AddFile(onDisk(u"big.bin"_s, content), false, false, u"xr_FileInCompany"_s,
                                     company, true, longName);
    // length() of a blob counts bytes, so this checks the stored size without fetching the
    // content.
    EXPECT_EQ(db().scalar(u"SELECT length(FileImage) FROM xr_File WHERE id = :id"_s, {{u"id"_s, id}}).toInt(),
              content.size());
    const QString temp = folder + u"/long"_s;
    const QString copy = files->SaveCopy(id, temp);
    // The name has 300 + 4 = 304 characters and a file name on common Linux file systems may take
    // 255 bytes. The stem is cut to 251 and the extension kept: 251 + 4 = 255.
    EXPECT_EQ(copy, temp + u'/' + QString(251, u'a') + u".txt"_s);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of content.
    EXPECT_TRUE(file.readAll() == content);

    // A copy whose content cannot be read leaves no partial file behind.
    db().exec(u"UPDATE xr_File SET FileImage = NULL WHERE id = :id"_s, {{u"id"_s, id}});
    const QString failed = folder + u"/failed"_s;
    EXPECT_THROW(files->SaveCopy(id, failed), std::runtime_error);
    EXPECT_TRUE(QDir(failed).isEmpty());
}

// SQLite writes out the zeros of a reserved value that is not the row's last column, so a large
// file would pass through memory whole.
TEST_F(FileStoreTest, TheFileContentIsTheLastColumnOfItsRow)
{
    // cid numbers the columns in table order, so sorting it downwards puts the last column in row
    // 0.
    const auto columns = db().query(u"SELECT name FROM pragma_table_info('xr_File') ORDER BY cid DESC"_s);
    ASSERT_FALSE(columns.rows.empty());
    EXPECT_EQ(columns.value(0, u"name"_s).toString(), u"FileImage"_s);
}

TEST_F(FileStoreTest, DeletingAFileDeletesItsLinkRows)
{
    const qint64 gone =
        files->AddFile(onDisk(u"a.txt"_s, "a"), false, false, u"xr_FileInCompany"_s, company, true);
    files->AddFile(onDisk(u"b.txt"_s, "b"), false, false, u"xr_FileInCompany"_s, company, true);
    // A second link from another table to the same file. CurrentUserId is the id of a contact, so
    // it can serve as the record here.
    db().exec(u"INSERT INTO xr_FileInContact (Subj_id, File_id) VALUES (:c, :f)"_s,
              {{u"c"_s, CurrentUserId}, {u"f"_s, gone}});
    files->DeleteFile(gone);
    EXPECT_EQ(filesOf(company), (QStringList{u"b.txt|b|0|0|me"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_FileInContact"_s), 0);
    // The row that remains is the link of b.txt; deleting one file leaves the links of others
    // alone.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_FileInCompany"_s), 1);
}

TEST_F(FileStoreTest, AChangedCopyIsReportedOnce)
{
    enum class Save { Nothing, WriteTwice, Rename, MoveAwayThenWrite };
    const struct
    {
        Save save;
        // How often the copy is reported over the whole case, however many changes the case makes.
        int reports;
    } cases[] = {{Save::Nothing, 0}, {Save::WriteTwice, 1}, {Save::Rename, 1}, {Save::MoveAwayThenWrite, 1}};
    struct List : IChangedFilesList
    {
        QStringList reported;
        void AddChangedFile(const TChangedFile &file) override
        {
            reported << file.TempFileName + u'|' + file.FileName + u'|' + QString::number(file.FileId) +
                            u'|' + file.LinkTable + u'|' + QString::number(file.SubjectId);
        }
    } list;
    QStringList &reported = list.reported;
    // The watch reports through this registered pointer. The list is a local, so it is
    // unregistered again at the end of the test.
    SetChangedFilesList(&list);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.save));
        reported.clear();
        const QString copy = onDisk(u"copy.doc"_s, "v1");
        QFile old(copy);
        // ReadWrite keeps the content, and setFileTime() needs the file to be open.
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        // An old write time, so a write within the same instant still differs.
        ASSERT_TRUE(
            old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        old.close();
        // Created after the copy is written, dated and closed, so none of this preparation counts
        // as a change.
        TFileOpenWatch watch({copy, u"plan.doc"_s, 7, u"xr_FileInCompany"_s, company});
        WatchProbe probe({copy, folder + u"/disk"_s});
        // Another file of the folder appearing is no change of the copy.
        writeFile(folder + u"/disk/other.txt"_s, "o");
        // Once the probe has seen the folder change, an empty list means that the new file was
        // ignored and not that its notice is still on the way.
        ASSERT_TRUE(probe.changeSeen());
        EXPECT_TRUE(reported.isEmpty());
        if (c.save == Save::WriteTwice) {
            writeFile(copy, "v2");
            ASSERT_TRUE(morvane::test::waitFor([&] { return !reported.isEmpty(); }, 10000));
            ASSERT_TRUE(probe.changeSeen());
            // The second write must get a newer time than the first. Otherwise the missing second
            // report could come from equal times and would prove nothing.
            ASSERT_TRUE(writeTimePassed(copy));
            writeFile(copy, "v3");
        } else if (c.save == Save::Rename) {
            // Saves the way many editors do: a new file is written beside the copy and then
            // renamed over it.
            writeFile(folder + u"/disk/copy.tmp"_s, "v2");
            // Waits out the notice for copy.tmp, so the wait after the rename is for the rename
            // itself.
            ASSERT_TRUE(probe.changeSeen());
            // std::rename() replaces an existing target on POSIX systems, while QFile::rename()
            // would refuse because the copy exists.
            ASSERT_EQ(std::rename(QFile::encodeName(folder + u"/disk/copy.tmp"_s).constData(),
                                  QFile::encodeName(copy).constData()),
                      0);
        } else if (c.save == Save::MoveAwayThenWrite) {
            // Keeps the old copy as a backup and writes a new file under the copy's name.
            ASSERT_TRUE(QFile::rename(copy, folder + u"/disk/copy.bak"_s));
            // At this point no file has the copy's name. The watch has to pick up the new file
            // written under that name instead of following the old one to copy.bak.
            ASSERT_TRUE(probe.changeSeen());
            writeFile(copy, "v2");
        }
        if (c.reports) {
            ASSERT_TRUE(morvane::test::waitFor([&] { return !reported.isEmpty(); }, 10000));
        }
        // No second report: the last step's notices have all been handled.
        if (c.save != Save::Nothing) {
            ASSERT_TRUE(probe.changeSeen());
        }
        EXPECT_EQ(reported.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(reported.first(), copy + u"|plan.doc|7|xr_FileInCompany|"_s + QString::number(company));
        }
        // The next case needs a clean folder: other.txt has to appear anew to cause a folder
        // change, and the backup must not lie in the way.
        QFile::remove(copy);
        QFile::remove(folder + u"/disk/copy.bak"_s);
        QFile::remove(folder + u"/disk/other.txt"_s);
    }
    SetChangedFilesList(nullptr);
}
