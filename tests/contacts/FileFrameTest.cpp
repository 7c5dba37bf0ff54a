/*
 * Runs the file tab TfmFile against a test database and checks which rows it lists, which copies
 * it opens and which edits it reports. The fixture puts recorders where the desktop opener and the
 * list of changed files would be, so a test reads opened and changed instead of starting programs.
 * Tests drive the tab through its buttons or methods, then compare listed(), SQL results and the
 * texts in boxes. The opener, the list and SharedSettings live outside the fixture, so SetUp keeps
 * or replaces them and TearDown puts them back.
 */
#include "FileFrame.h"

#include "DBEditors.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "FileStore.h"
#include "RegistryRoutines.h"
#include "SharedSettings.h"
#include "WatchProbe.h"
#include "WebButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A second call on the same path replaces the content, because WriteOnly truncates. The bytes are
// on disk when it returns, since the QFile closes as it goes out of scope. A failed ASSERT leaves
// just this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened gives "<missing>", so a comparison can tell it from an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps reports in arrival order and drops no duplicates, so files.size() is the number of reports
// made.
struct ListDouble : IChangedFilesList
{
    QList<TChangedFile> files;
    void AddChangedFile(const TChangedFile &file) override { files << file; }
};

} // namespace

class FileFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_Contact (Name) VALUES ('Ivanov')"_s);
        // identity() has to be read before the company insert replaces it. This contact becomes
        // the creator of the files a test adds, which is why the expected rows end in Ivanov.
        CurrentUserId = int(db().identity());
        db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Alfa')"_s);
        company = db().identity();
        QDir().mkpath(folder + u"/disk"_s);
        // Stores the program, a space, then the arguments joined by '#'. copies() and the tests
        // cut at the first space to get the URL back. Returning true tells the caller that the
        // file was opened.
        previousOpener = setFileOpener([this](const QString &program, const QStringList &arguments) {
            opened << program + u' ' + arguments.join(u'#');
            return true;
        });
        SetChangedFilesList(&changed);
        savedSettings = SharedSettings;
        tab = std::make_unique<TfmFile>(db(), modify);
        tab->SetSubjectTable(u"xr_FileInCompany"_s);
        // The lambda reads chosen when the tab asks, so a test can set the list after SetUp and
        // change it between clicks.
        tab->ChooseFilesToAdd = [this] { return chosen; };
        tab->CanEdit = true;
        tab->ShowSubject(company);
    }
    void TearDown() override
    {
        // The tab goes first, while the list, the opener and the database it works with are still
        // in place.
        tab.reset();
        // Copies are made outside the test folder unless a test sets a temporary path, so they
        // have to be deleted one by one.
        for (const QString &copy : copies())
            QFile::remove(copy);
        SetChangedFilesList(nullptr);
        setFileOpener(previousOpener);
        SharedSettings = savedSettings;
        DataModuleDatabaseTest::TearDown();
    }
    QString onDisk(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u"/disk/"_s + name;
        writeFile(path, bytes);
        return path;
    }
    // The local copies the opener was given.
    QStringList copies() const
    {
        QStringList paths;
        for (const QString &call : opened) {
            const QUrl url(call.section(u' ', 1));
            if (url.isLocalFile() && !url.toLocalFile().startsWith(folder))
                paths << url.toLocalFile();
        }
        return paths;
    }
    // Name, link, archive and description of the rows the tab lists, in list order.
    QStringList listed()
    {
        // Walking the rows moves the tab's current row, so a test that needs a certain row has to
        // call locate() afterwards. The creator's name comes last; a stored current file without
        // description reads "memo.txt|0|0||Ivanov", with nothing between the two bars.
        QStringList rows;
        auto &ds = *tab->cdFile;
        for (ds.first(); !ds.eof(); ds.next())
            rows << ds.field(u"Name"_s).asString() + u'|' + ds.field(u"IsLink"_s).asString() + u'|' +
                        ds.field(u"IsArchive"_s).asString() + u'|' + ds.field(u"Description"_s).asString() +
                        u'|' + ds.field(u"CreatorName"_s).asString();
        return rows;
    }
    // Makes the named file the current row, which the buttons and OpenCurrent() then work on. It
    // returns false when no row has the name, so callers wrap it in an assertion.
    bool locate(const QString &name) { return tab->cdFile->locate(u"Name"_s, name); }

    std::unique_ptr<TfmFile> tab;
    qint64 company = 0;
    QStringList chosen;
    QStringList opened;
    ListDouble changed;
    FileOpener previousOpener;
    TSharedSettings savedSettings;
};

TEST_F(FileFrameTest, AddsFilesAndLinksFromTheDialog)
{
    // The missing file stands between two good ones, so the test also shows that a failure does
    // not stop the files after it.
    chosen = {onDisk(u"offer.odt"_s, "v1"), folder + u"/disk/missing.txt"_s, onDisk(u"memo.txt"_s, "m")};
    tab->btnAddFile->click();
    // The unreadable file is named in a warning; the others are added.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(u"Cannot open the file "_s + folder + u"/disk/missing.txt: "_s))
        << boxes.first().toStdString();
    chosen = {u"/srv/share/price list.ods"_s};
    tab->btnAddLink->click();
    EXPECT_EQ(listed(), (QStringList{u"offer.odt|0|0||Ivanov"_s, u"memo.txt|0|0||Ivanov"_s,
                                     u"/srv/share/price list.ods|1|0||Ivanov"_s}));
    // The grid moved to the last file added; a link has nothing to save to a file.
    EXPECT_EQ(tab->cdFile->field(u"Name"_s).asString(), u"/srv/share/price list.ods"_s);
    EXPECT_FALSE(tab->btnSaveToFile->isEnabled());
    ASSERT_TRUE(locate(u"memo.txt"_s));
    EXPECT_TRUE(tab->btnSaveToFile->isEnabled());
    // Two files and one link make three link rows; the failed file left none.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_FileInCompany"_s), 3);
}

TEST_F(FileFrameTest, ButtonsFollowTheRightsAndTheDeleteSetting)
{
    tab->AddFile(onDisk(u"a.txt"_s, "a"), false, false, u"xr_FileInCompany"_s, company, true);
    // Adding follows canEdit alone. Deleting needs canEdit and either the setting or an
    // administrator, and the description is read-only exactly when deleting is off. In the second
    // row canEdit holds but neither of the others does, so del is false and memoReadOnly is true.
    const struct
    {
        bool canEdit, userCanDelete, admin;
        bool add, del, memoReadOnly;
    } cases[] = {
        {true, true, false, true, true, false},
        {true, false, false, true, false, true},
        {true, false, true, true, true, false},
        {false, true, true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.canEdit << c.userCanDelete << c.admin);
        tab->CanEdit = c.canEdit;
        SharedSettings.UserCanDeleteFiles = c.userCanDelete;
        CurrentUserIsAdmin = c.admin;
        // Showing the subject again makes the tab work out its buttons from the values just set.
        tab->ShowSubject(company);
        EXPECT_EQ(tab->btnAddFile->isEnabled(), c.add);
        EXPECT_EQ(tab->btnAddLink->isEnabled(), c.add);
        EXPECT_EQ(tab->btnDelete->isEnabled(), c.del);
        EXPECT_TRUE(tab->btnEdit->isEnabled());
        EXPECT_EQ(tab->memDescription->isReadOnly(), c.memoReadOnly);
    }
    // Edit was enabled in all four cases above, even without the right to edit; it goes off once
    // no file is listed.
    db().exec(u"DELETE FROM xr_File"_s);
    tab->ShowSubject(company);
    EXPECT_FALSE(tab->btnEdit->isEnabled());
    EXPECT_FALSE(tab->btnSaveToFile->isEnabled());
    EXPECT_FALSE(tab->btnDelete->isEnabled());
}

TEST_F(FileFrameTest, OpeningStartsAWatchOnlyForAWritableCurrentFile)
{
    tab->AddFile(onDisk(u"plan.doc"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
    tab->AddFile(onDisk(u"old.doc"_s, "o"), false, false, u"xr_FileInCompany"_s, company, false);
    tab->AddFile(folder + u"/disk/linked.doc"_s, true, false, u"xr_FileInCompany"_s, company, true);
    writeFile(folder + u"/disk/linked.doc"_s, "l");
    // A report needs four things at once: the right to edit, a requested watch, a current file and
    // a stored file rather than a link. The first case has them all, and each later case takes one
    // away.
    const struct
    {
        const char *name;
        bool canEdit, startWatch;
        int reports;
    } cases[] = {
        {"plan.doc", true, true, 1}, {"plan.doc", false, true, 0},  {"plan.doc", true, false, 0},
        {"old.doc", true, true, 0},  {"linked.doc", true, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << c.canEdit << c.startWatch);
        changed.files.clear();
        opened.clear();
        tab->CanEdit = c.canEdit;
        const QString name = QString::fromLatin1(c.name);
        // A link is listed under its full path, so it has to be located by that path and not by
        // its file name.
        ASSERT_TRUE(locate(name == u"linked.doc" ? folder + u"/disk/linked.doc"_s : name));
        tab->OpenCurrent(c.startWatch);
        ASSERT_EQ(opened.size(), 1);
        const QString path = QUrl(opened.first().section(u' ', 1)).toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.name));
        // The edits below must get a write time different from the copy's own, or they could pass
        // for no change.
        ASSERT_TRUE(writeTimePassed(path));
        // The probe has to exist before the edits. Its changeSeen() is what lets the cases with no
        // report end on a handled notice instead of a guess at how long to wait.
        WatchProbe probe({path, QFileInfo(path).absolutePath()});
        // Two writes with at most one report expected: a copy that was reported once is not
        // reported again.
        writeFile(path, "edited");
        writeFile(path, "edited again");
        if (c.reports) {
            ASSERT_TRUE(morvane::test::waitFor([&] { return !changed.files.isEmpty(); }, 10000));
        }
        // No report beyond: the edits' notices have all been handled.
        ASSERT_TRUE(probe.changeSeen());
        ASSERT_EQ(changed.files.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(changed.files.first().TempFileName, path);
            EXPECT_EQ(changed.files.first().FileName, u"plan.doc"_s);
            EXPECT_EQ(changed.files.first().LinkTable, u"xr_FileInCompany"_s);
            EXPECT_EQ(changed.files.first().SubjectId, company);
        }
        // Removing the copy frees its name. With plan.doc left in place, the next case would get
        // plan[1].doc and fail the file name check. The linked file lies in the test folder and
        // stays.
        if (!path.startsWith(folder))
            QFile::remove(path);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(FileFrameTest, OpeningTwiceGivesASecondCopyInTheOptionsTempFolder)
{
    const QString temp = folder + u"/options-temp"_s;
    {
        // The inner block ends the key object before the tab reads the setting. The test does not
        // create the folder, so opening a file has to.
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        key->writeString(u"TempPath"_s, temp);
    }
    tab->AddFile(onDisk(u"plan.doc"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
    tab->OpenCurrent(false);
    tab->OpenCurrent(false);
    QStringList paths;
    for (const QString &call : opened)
        paths << QUrl(call.section(u' ', 1)).toLocalFile();
    {
        // Deleted ahead of the assertions, because a failing ASSERT leaves the test at once and
        // the value would stay for later tests.
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        key->deleteValue(u"TempPath"_s);
    }
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QFileInfo(paths[0]).absolutePath(), temp);
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), u"plan.doc"_s);
    EXPECT_EQ(QFileInfo(paths[1]).fileName(), u"plan[1].doc"_s);
    EXPECT_EQ(readFile(paths[1]), "v1");
}

TEST_F(FileFrameTest, TheRegisteredStoreWritesTheCopyBackAndRefreshesTheTab)
{
    ASSERT_NE(ChangedFileStore(), nullptr);
    // Without history the row is overwritten and one row remains. With history the v1 row stays,
    // marked as archive, and v2 comes in as a new current row.
    const struct
    {
        bool history;
        QStringList rows;
    } cases[] = {
        {false, {u"plan.doc|0|0||Ivanov"_s}},
        {true, {u"plan.doc|0|1||Ivanov"_s, u"plan.doc|0|0||Ivanov"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.history);
        db().exec(u"DELETE FROM xr_File"_s);
        SharedSettings.SaveFileHistrory = c.history;
        tab->AddFile(onDisk(u"plan.doc"_s, "v1"), false, false, u"xr_FileInCompany"_s, company, true);
        // AddFile() leaves the new file as the current row, so its id can be read from there.
        const qint64 id = tab->cdFile->field(u"id"_s).value().toLongLong();
        const QString copy = onDisk(u"plan-copy.doc"_s, "v2");
        EXPECT_TRUE(
            ChangedFileStore()->StoreFileFromDisk({copy, u"plan.doc"_s, id, u"xr_FileInCompany"_s, company}));
        // Nothing here refreshes the tab after the store call, so matching rows show that the
        // store did it.
        EXPECT_EQ(listed(), c.rows);
        EXPECT_EQ(db().scalar(u"SELECT FileImage FROM xr_File WHERE IsArchive = 0"_s).toByteArray(), "v2");
    }
    // A row deleted meanwhile is named in a warning and nothing is stored.
    boxes.clear();
    // A missing row is an expected outcome and gives false plus a warning, while an unreadable
    // copy further down throws FileReadError.
    EXPECT_FALSE(ChangedFileStore()->StoreFileFromDisk(
        {onDisk(u"x.doc"_s, "x"), u"gone.doc"_s, 9999, u"xr_FileInCompany"_s, company}));
    EXPECT_EQ(boxes,
              QStringList{u"Cannot store the file gone.doc in the database: it is no longer there."_s});
    // A copy that cannot be read is refused and the entry is left to the caller.
    EXPECT_THROW(ChangedFileStore()->StoreFileFromDisk({folder + u"/disk/none.doc"_s, u"plan.doc"_s,
                                                        tab->cdFile->field(u"id"_s).value().toLongLong(),
                                                        u"xr_FileInCompany"_s, company}),
                 FileReadError);
}

TEST_F(FileFrameTest, DescriptionIsPostedAndDeleteRemovesTheLinkRows)
{
    tab->AddFile(onDisk(u"a.txt"_s, "a"), false, false, u"xr_FileInCompany"_s, company, true);
    tab->AddFile(onDisk(u"b.txt"_s, "b"), false, false, u"xr_FileInCompany"_s, company, true);
    ASSERT_TRUE(locate(u"a.txt"_s));
    // Typing puts the dataset into its edit state but writes nothing; the text reaches the table
    // when PostPendingEdit() runs.
    tab->memDescription->setPlainText(u"signed offer"_s);
    EXPECT_EQ(tab->cdFile->state(), morvane::db::DataSetState::Edit);
    tab->PostPendingEdit();
    EXPECT_EQ(db().scalar(u"SELECT Description FROM xr_File WHERE Name = 'a.txt'"_s).toString(),
              u"signed offer"_s);

    // The close handlers post every tab's pending description.
    TfmFile other(db(), modify);
    // A second tab on the same company has its own current row, so two edits are pending at once:
    // a.txt here and b.txt there. PostAllPendingFileEdits() is given no tab and has to reach both.
    other.SetSubjectTable(u"xr_FileInCompany"_s);
    other.CanEdit = true;
    other.ShowSubject(company);
    ASSERT_TRUE(other.cdFile->locate(u"Name"_s, u"b.txt"_s));
    other.memDescription->setPlainText(u"draft"_s);
    tab->memDescription->setPlainText(u"signed offer, v2"_s);
    PostAllPendingFileEdits();
    EXPECT_EQ(db().scalar(u"SELECT Description FROM xr_File WHERE Name = 'a.txt'"_s).toString(),
              u"signed offer, v2"_s);
    EXPECT_EQ(db().scalar(u"SELECT Description FROM xr_File WHERE Name = 'b.txt'"_s).toString(), u"draft"_s);
    // This goes past the tab's dataset, which still holds the v2 text until RefreshKeepPosition()
    // reads the rows again.
    db().exec(u"UPDATE xr_File SET Description = 'signed offer' WHERE Name = 'a.txt'"_s);
    tab->RefreshKeepPosition();

    boxes.clear();
    // Deletion goes ahead on Yes, so the answer is replaced here; the question is still recorded
    // in boxes.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    ASSERT_TRUE(locate(u"b.txt"_s));
    tab->btnDelete->click();
    EXPECT_EQ(boxes, QStringList{u"Delete the selected files?"_s});
    EXPECT_EQ(listed(), QStringList{u"a.txt|0|0|signed offer|Ivanov"_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_FileInCompany"_s), 1);
}

TEST_F(FileFrameTest, SaveToFileWritesTheStoredBytes)
{
    tab->AddFile(onDisk(u"plan.doc"_s, "stored bytes"), false, false, u"xr_FileInCompany"_s, company, true);
    const QString target = folder + u"/saved.doc"_s;
    QString offered;
    // Receives the name the tab suggests and returns the path to write. It holds the locals by
    // reference, which is fine as long as it is called within this test.
    tab->ChooseSavePath = [&](const QString &name) {
        offered = name;
        return target;
    };
    tab->btnSaveToFile->click();
    EXPECT_EQ(offered, u"plan.doc"_s);
    EXPECT_EQ(readFile(target), "stored bytes");
    // The question to open it was answered OK, not Yes: nothing opened.
    EXPECT_EQ(boxes, QStringList{u"The file was saved as "_s + target + u". Open it?"_s});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileFrameTest, OnlyTheFixedLinkTablesAreAccepted)
{
    EXPECT_THROW(tab->SetSubjectTable(u"xr_FileInCompany l; DROP TABLE xr_File; --"_s), morvane::db::DbError);
    // xr_Company is a well-formed name of a real table, so it takes a check against a list of
    // names, not of syntax, to refuse it.
    EXPECT_THROW(tab->SetSubjectTable(u"xr_Company"_s), morvane::db::DbError);
    // A refused name leaves the table set in SetUp in force.
    EXPECT_EQ(tab->LinkTable(), u"xr_FileInCompany"_s);
}
