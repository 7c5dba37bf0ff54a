// The template dictionary (54) with its editor, group dialog and preview, made as the program
// registers them, on a database with two users' templates.
#include "EmailTemplateDict.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "EmailDictionaries.h"
#include "EmailTemplateEdit.h"
#include "Field.h"
#include "HtmlEditor.h"
#include "MailAccountEdit.h"
#include "MailDialogFixture.h"
#include "MailTemplateContent.h"
#include "MailTemplateGroupEdit.h"
#include "ServiceDictionaryRoutines.h"
#include "WebButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>

using namespace Qt::StringLiterals;
using mailtest::whenShown;

namespace {

// Fixture for the window tests: it seeds groups and templates of users 7 and 8, registers the
// dictionaries, and lets window() build the window on demand. The tests act on the window and on
// email.cdMailTemplate, the data set the window and editor share, then compare what the widgets
// show with what the database holds. Template 23, private to user 8, is there to be missing from
// the lists.
class TemplateDictTest : public mailtest::MailDialogTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since folder, the database and email are used by the
        // lines below.
        MailDialogTest::SetUp();
        // Ends in a slash because paths are made by plain joining, as in temp +
        // "Template20/logo.png".
        temp = folder + u"/temp/"_s;
        // The hook captures this and reads temp when it is called, so a later change of temp would
        // be followed.
        email.ComposeHooks.TempFolder = [this] { return temp; };
        // Root 1 (made with the file), a group 2 with its subgroup 3.
        db().execScript(
            u"INSERT INTO xr_MailMessageTemplateGroup (id, Parent_id, Name, IsRoot) VALUES "
            u"(2, 1, 'Letters', 0), (3, 2, 'Old letters', 0);"
            u"INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, IsPrivate, Owner_id, Group_id) "
            u"VALUES "
            u"(20, 'Olga own', 'Mine', '<p>Own <img src=\"%%CRM_TEMP_PATH%%logo.png\"></p>', 1, 7, 2), "
            u"(21, 'Pavel public', 'Shared', '<p>Public</p>', 0, 8, 3), "
            u"(22, 'Pavel unset', NULL, '<p>Unset</p>', NULL, 8, 1), "
            u"(23, 'Pavel private', NULL, '<p>Hidden</p>', 1, 8, 2);"
            u"INSERT INTO xr_MailMessageTemplatePart (id, Template_id, FileName, FileContent, IsInner, "
            u"FileSize) "
            u"VALUES (50, 20, 'logo.png', X'89504E47', 1, 4), (51, 20, 'terms.txt', X'7465726D73', 0, 5);"_s);
        // Must run before window(), which looks up registration 54 and uses the result without a
        // null check.
        RegisterEmailDictionaries();
    }
    void TearDown() override
    {
        // Takes back what SetUp registered, so that the next test registers into an empty table.
        ClearDictionaryRegistrations();
        email.TemplateEditor = {};
        MailDialogTest::TearDown();
    }

    // The window, its editor and its lists as the picker makes and readies them.
    TdictEmailTemplate &window()
    {
        // The window and its editor are made once per test; a later call gives the same window
        // back.
        if (!made) {
            const TDictionaryRegistration *registration = FindDictionary(54);
            made.reset(static_cast<TdictEmailTemplate *>(registration->createWindow(nullptr)));
            made->EditDialog = registration->createEditDialog(made.get());
        }
        // Prepared on every call, not just the first. A test that changes CurrentUserIsAdmin calls
        // window() again afterwards so that the buttons are judged by the new right.
        FindDictionary(54)->prepare(*made);
        return *made;
    }
    TfrmEmailTemplateEdit &editor() { return *window().Editor(); }
    // Uses made directly, without creating it, so window() must have been called earlier in the
    // test.
    void selectGroup(qint64 id)
    {
        TdictEmailTemplate &w = *made;
        w.tlGroup->setFocusedNode(w.tlGroup->nodeOfKey(id));
    }
    // Walks the shared data set and leaves it past the last row. Code that needs a current
    // template must call locate() after this, not before.
    QStringList listed()
    {
        QStringList names;
        morvane::db::DataSet &list = *email.cdMailTemplate;
        for (list.first(); !list.eof(); list.next())
            names << list.field(u"Name"_s).asString();
        return names;
    }
    QString text(const QString &sql) { return db().scalar(sql).toString(); }
    // Sums up a template's files as name:IsInner:FileSize, pictures of the body first and then by
    // name. Template 20 gives "logo.png:1:4 terms.txt:0:5"; a template without files gives an
    // empty string, because group_concat over no rows is NULL.
    QString parts(qint64 templateId)
    {
        return text(
            u"SELECT group_concat(FileName || ':' || IsInner || ':' || FileSize, ' ') FROM (SELECT * FROM "
            u"xr_MailMessageTemplatePart WHERE Template_id = "_s +
            QString::number(templateId) + u" ORDER BY IsInner DESC, FileName)"_s);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(name).path());
        // The local QFile closes when the function returns, so the bytes are on disk before the
        // caller uses the path.
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QFileInfo(name).absoluteFilePath();
    }
    // Saves a genuine 4 by 4 PNG, for tests in which the editor has to load the picture and not
    // merely find a file.
    QString writePicture(const QString &name)
    {
        QDir().mkpath(QFileInfo(name).path());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(name, "PNG"));
        return QFileInfo(name).absoluteFilePath();
    }

    QString temp;
    // Null until the first window() call; owns the window for the rest of the test.
    std::unique_ptr<TdictEmailTemplate> made;
};

// Runs through admin and plain user against an own template, a public one, one whose IsPrivate is
// NULL, and no template at all. A plain user sees templates 21 and 22 of user 8 but may not edit,
// copy or delete them.
TEST_F(TemplateDictTest, ButtonsFollowTheUsersRightOnTheCurrentTemplate)
{
    const struct
    {
        bool admin;
        qint64 templateId; // 0: an empty group
        bool edit, copy, remove;
    } cases[] = {
        {true, 20, true, true, true},     {true, 21, true, true, true},    {true, 22, true, true, true},
        {true, 0, false, false, false},   {false, 20, true, true, true},   {false, 21, false, false, false},
        {false, 22, false, false, false}, {false, 0, false, false, false},
    };
    // Group 4 holds no templates, so selecting it leaves the list without a current record, the
    // case written as templateId 0.
    db().exec(
        u"INSERT INTO xr_MailMessageTemplateGroup (id, Parent_id, Name, IsRoot) VALUES (4, 1, 'Empty', 0)"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.admin << " " << c.templateId);
        // Set before window(), whose prepare step then runs under this right.
        CurrentUserIsAdmin = c.admin;
        TdictEmailTemplate &w = window();
        if (c.templateId == 0)
            selectGroup(4);
        else
            ASSERT_TRUE(email.cdMailTemplate->locate(u"id"_s, c.templateId));
        // A new template needs no current one and no right on it, so this button stays enabled in
        // all the cases.
        EXPECT_TRUE(w.btnNew->isEnabled());
        EXPECT_EQ(w.btnEdit->isEnabled(), c.edit);
        EXPECT_EQ(w.btnCopy->isEnabled(), c.copy);
        EXPECT_EQ(w.btnDelete->isEnabled(), c.remove);
    }
    // The root group is neither edited nor deleted; another group is.
    TdictEmailTemplate &w = window();
    // The last case left the empty group 4 selected. These checks concern the root only because
    // the window() call just above puts the focus back on it.
    EXPECT_TRUE(w.miNewGroup->isEnabled());
    EXPECT_FALSE(w.miEditGroup->isEnabled());
    EXPECT_FALSE(w.miDeleteGroup->isEnabled());
    selectGroup(2);
    EXPECT_TRUE(w.miEditGroup->isEnabled());
    EXPECT_TRUE(w.miDeleteGroup->isEnabled());
}

TEST_F(TemplateDictTest, TheRootListsAllTemplatesAGroupOnlyItsOwn)
{
    // Called for its effect: preparing the window fills the list that listed() reads.
    window();
    // The three rows come from groups 2, 3 and 1 in turn, so the root gathers templates from the
    // whole tree.
    EXPECT_EQ(listed(), (QStringList{u"Olga own"_s, u"Pavel public"_s, u"Pavel unset"_s}));
    selectGroup(2);
    // Template 21 sits in subgroup 3 and is not listed here: a group shows its direct templates
    // only. Template 23 is in group 2 as well, but stays hidden as another user's private one.
    EXPECT_EQ(listed(), QStringList{u"Olga own"_s});
    selectGroup(3);
    EXPECT_EQ(listed(), QStringList{u"Pavel public"_s});
    // A new template goes into the group shown.
    EXPECT_EQ(email.CurrentTemplateGroupId, QVariant(3));
}

TEST_F(TemplateDictTest, APreviewShowsTheTemplateWithItsPictureFromItsFolder)
{
    TdictEmailTemplate &w = window();
    // Moving the data set is all the test does; the preview has to follow the current record by
    // itself.
    ASSERT_TRUE(email.cdMailTemplate->locate(u"id"_s, 20));
    ASSERT_TRUE(w.Preview);
    EXPECT_EQ(w.Preview->ShownTemplateId(), 20);
    // U+FFFC is the character Qt puts in plain text where an image stands, so this shows that the
    // picture became part of the document.
    EXPECT_EQ(w.Preview->HTML->toPlainText().trimmed(), u"Own \uFFFC"_s);
    // The %%CRM_TEMP_PATH%% mark of the stored body is replaced by the template's own folder, here
    // temp + "Template20/".
    EXPECT_TRUE(w.Preview->DocumentHTML().contains(u"src=\""_s + temp + u"Template20/logo.png\""_s));
    QFile logo(temp + u"Template20/logo.png"_s);
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    // The stored blob X'89504E47' must reach the disk unchanged. The hex escape ends at P, which
    // is no hex digit, so the literal is the same four bytes.
    EXPECT_EQ(logo.readAll(), QByteArray("\x89PNG"));
    // A picture the body names elsewhere on the disk is not read; one of the template's folder is.
    QImage dot(2, 2, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(folder + u"/elsewhere.png"_s));
    ASSERT_TRUE(dot.save(temp + u"Template20/dot.png"_s));
    // Asks the preview for the image directly, the way the document does when it meets an img tag.
    const auto picture = [&w](const QString &path) {
        return w.Preview->HTML->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(path))
            .value<QImage>();
    };
    // The file exists and is a valid image, so a null result can only come from the preview
    // refusing the place it lies in.
    EXPECT_TRUE(picture(folder + u"/elsewhere.png"_s).isNull());
    EXPECT_EQ(picture(temp + u"Template20/dot.png"_s).size(), QSize(2, 2));
}

// The cases share one database and build on each other: user 7 moves the own template 20 from
// group 2 to 3, fails to move template 21 out of 3, and then an admin moves it to 2.
TEST_F(TemplateDictTest, AMoveKeepsBodyAndFilesAndNeedsTheEditRight)
{
    const struct
    {
        bool admin;
        qint64 templateId;
        int groupAfter;
    } cases[] = {{false, 20, 3}, {false, 21, 3}, {true, 21, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.admin << " " << c.templateId);
        CurrentUserIsAdmin = c.admin;
        // The target is the group the template does not start in, so a refused move and a done one
        // give different numbers.
        const qint64 target = c.templateId == 20 ? 3 : 2;
        window().DropItemsOnGroup({c.templateId}, target);
        EXPECT_EQ(db().scalar(u"SELECT Group_id FROM xr_MailMessageTemplate WHERE id = :id"_s,
                              {{u"id"_s, c.templateId}}),
                  QVariant(c.groupAfter));
    }
    // The body still holds its mark instead of a real path, so the move did not store the prepared
    // text of the preview.
    EXPECT_EQ(text(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = 20"_s),
              u"<p>Own <img src=\"%%CRM_TEMP_PATH%%logo.png\"></p>"_s);
    // Unchanged ids show that the file rows were left alone, not deleted and inserted again.
    EXPECT_EQ(text(u"SELECT group_concat(id, ' ') FROM xr_MailMessageTemplatePart"_s), u"50 51"_s);
}

TEST_F(TemplateDictTest, ACopyTakesTheBodyAndPicturesButNoAttachments)
{
    CurrentUserIsAdmin = true;
    TdictEmailTemplate &w = window();
    ASSERT_TRUE(email.cdMailTemplate->locate(u"id"_s, 20));
    // Starts at -1 so that a handler that never ran cannot pass for an empty attachment list.
    int attachmentsShown = -1;
    // The handler is set before the call that opens the dialog, because CopyRecord() returns only
    // once the dialog has been closed from inside the handler.
    whenShown([&](QWidget &shown) {
        auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
        attachmentsShown = dialog.lvAttachments->count();
        // The name is set in the data set and not in a widget, as the dialog edits the current
        // record of email.cdMailTemplate.
        email.cdMailTemplate->field(u"Name"_s).setValue(u"Olga copy"_s);
        dialog.btnOK->click();
    });
    ASSERT_TRUE(w.CopyRecord());
    EXPECT_EQ(attachmentsShown, 0);
    const qint64 copy =
        db().scalar(u"SELECT id FROM xr_MailMessageTemplate WHERE Name = 'Olga copy'"_s).toLongLong();
    EXPECT_EQ(parts(copy), u"logo.png:1:4"_s);
    // The source keeps both of its files, so the copy got a row of its own for the picture.
    EXPECT_EQ(parts(20), u"logo.png:1:4 terms.txt:0:5"_s);
    const QString content =
        text(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = "_s + QString::number(copy));
    EXPECT_TRUE(content.contains(u"src=\"%%CRM_TEMP_PATH%%logo.png\""_s)) << content.toStdString();
    // The copy stays in group 2, belongs to user 7 and is private, like template 20.
    EXPECT_EQ(
        text(
            u"SELECT Group_id || '/' || Owner_id || '/' || IsPrivate FROM xr_MailMessageTemplate WHERE id = "_s +
            QString::number(copy)),
        u"2/7/1"_s);
}

TEST_F(TemplateDictTest, AMacroGoesInOnEitherPage)
{
    TdictEmailTemplate &w = window();
    QString pasted, clipboard, source;
    whenShown([&](QWidget &shown) {
        auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
        // Gives the clipboard a known text, so the later check proves that InsertMacro() replaced
        // it.
        QApplication::clipboard()->setText(u"before"_s);
        dialog.InsertMacro(7); // "#TONAME#"
        clipboard = QApplication::clipboard()->text();
        pasted = dialog.eMessage->toPlainText();
        // The page shown decides where a macro goes: the calls before and after this line end up
        // in different editors.
        dialog.pcBody->setCurrentWidget(dialog.tsSource);
        dialog.eSource->setPlainText(u"Dear X,"_s);
        QTextCursor cursor = dialog.eSource->textCursor();
        // Selects positions 5 to 6, the X of "Dear X,". The macro must replace the selection,
        // leaving "Dear " before it and the comma after it.
        cursor.setPosition(5);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        dialog.eSource->setTextCursor(cursor);
        dialog.InsertMacro(9); // the sex conditional
        source = dialog.eSource->toPlainText();
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(w.AddRecord());
    EXPECT_EQ(clipboard, u"#TONAME#"_s);
    EXPECT_EQ(pasted, u"#TONAME#"_s);
    EXPECT_EQ(source, u"Dear #SEX=Sex field value:Text for sex value#,"_s);
    // Cancel leaves just the four templates that SetUp inserted.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessageTemplate"_s), 4);
}

TEST_F(TemplateDictTest, OkIsRefusedWhileANewAttachmentIsMissing)
{
    TdictEmailTemplate &w = window();
    const QString file = writeFile(folder + u"/files/price.txt"_s, "12");
    bool stayedOpen = false, listShown = false, listHidden = false;
    whenShown([&](QWidget &shown) {
        auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
        email.cdMailTemplate->field(u"Name"_s).setValue(u"Prices"_s);
        // Takes the place of the file dialog, which would wait for a user.
        dialog.AskAttachFiles = [&] { return QStringList{file}; };
        dialog.Attach();
        listShown = dialog.lvAttachments->isVisible();
        // The file goes after it was attached, so OK is the step that has to notice.
        QFile::remove(file);
        dialog.btnOK->click();
        // Read right after the click, while the refused OK should have left the dialog on screen.
        stayedOpen = dialog.isVisible();
        // Taken off the list, the missing file no longer stops OK.
        dialog.lvAttachments->item(0)->setSelected(true);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent() delivers the key at once, so the list is already shorter on the next line.
        QApplication::sendEvent(dialog.lvAttachments, &del);
        listHidden = !dialog.lvAttachments->isVisible();
        dialog.btnOK->click();
    });
    EXPECT_TRUE(w.AddRecord());
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(listHidden);
    // Exactly one message: the first OK raised it and the second one raised none.
    EXPECT_EQ(boxes, QStringList{u"File '"_s + file + u"' not exists."_s});
    // The left join tells two outcomes apart: a template stored without files counts 0, while a
    // template that was not stored gives no row and so an empty text.
    EXPECT_EQ(
        text(u"SELECT COUNT(p.id) FROM xr_MailMessageTemplate t LEFT JOIN xr_MailMessageTemplatePart p ON "
             u"p.Template_id = t.id WHERE t.Name = 'Prices' GROUP BY t.id"_s),
        u"0"_s);
}

// What the source page holds when OK is pressed is the body stored; a blank source is the empty
// document again.
TEST_F(TemplateDictTest, TheSourcePageIsWhatIsStored)
{
    TdictEmailTemplate &w = window();
    QString blankBack;
    whenShown([&](QWidget &shown) {
        auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
        email.cdMailTemplate->field(u"Name"_s).setValue(u"Typed"_s);
        // Puts something in the message page, so that an empty page later shows the blank source
        // had an effect.
        dialog.eMessage->insertPlainText(u"first"_s);
        dialog.pcBody->setCurrentWidget(dialog.tsSource);
        dialog.eSource->setPlainText(u"   "_s);
        dialog.pcBody->setCurrentWidget(dialog.tsMessage);
        blankBack = dialog.eMessage->toPlainText();
        // From here the message page is still blank. The stored text can come only from the source
        // page, which is current when OK is clicked.
        dialog.pcBody->setCurrentWidget(dialog.tsSource);
        dialog.eSource->setPlainText(u"<html><body><p>From <b>source</b></p></body></html>"_s);
        dialog.btnOK->click();
    });
    ASSERT_TRUE(w.AddRecord());
    EXPECT_EQ(blankBack, u""_s);
    const QString content = text(u"SELECT Content FROM xr_MailMessageTemplate WHERE Name = 'Typed'"_s);
    // The typed b tag comes back as a span of weight 700, the form Qt writes bold in: the source
    // passes through the editor's document before it is stored.
    EXPECT_TRUE(content.contains(u"From <span style=\" font-weight:700;\">source</span>"_s))
        << content.toStdString();
}

// The tool strip shows the style at the cursor; Font color sets the chosen colour, or the one
// shown when the choice is cancelled.
TEST_F(TemplateDictTest, TheToolStripFollowsTheTextAtTheCursor)
{
    TfrmEmailTemplateEdit &edit = editor();
    // Positions count characters plus one for each paragraph end: "plain" starts at 0, "strong" at
    // 6, "item" at 13 and "big" at 18. The positions 2, 9, 15 and 20 below therefore fall inside
    // one word each.
    edit.LoadDocument(u"<p>plain</p><p align=\"center\"><b><i>strong</i></b></p><ol><li>item</li></ol>"
                      u"<p><font size=\"5\" color=\"#00ff00\">big</font></p>"_s);
    const struct
    {
        int position;
        bool bold, italic, center, ordered;
        const char *size;
    } cases[] = {
        {2, false, false, false, false, "3"},
        {9, true, true, true, false, "3"},
        {15, false, false, false, true, "3"},
        {20, false, false, false, false, "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        QTextCursor cursor = edit.eMessage->textCursor();
        cursor.setPosition(c.position);
        edit.eMessage->setTextCursor(cursor);
        EXPECT_EQ(edit.actBold->isChecked(), c.bold);
        EXPECT_EQ(edit.actItalic->isChecked(), c.italic);
        EXPECT_EQ(edit.actJustifyCenter->isChecked(), c.center);
        // Left is on exactly when center is off, since one alignment is active at a time.
        EXPECT_EQ(edit.actJustifyLeft->isChecked(), !c.center);
        EXPECT_EQ(edit.actOrder->isChecked(), c.ordered);
        EXPECT_EQ(edit.cbFontSize->currentText(), QString::fromLatin1(c.size));
    }
    QTextCursor cursor = edit.eMessage->textCursor();
    cursor.setPosition(0);
    // Selects positions 0 to 5, the whole of "plain", so the colour applies to existing text.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    edit.eMessage->setTextCursor(cursor);
    // The order matters: the first pass makes the text red, and the second, whose empty answer
    // stands for a cancelled choice, must find and keep that red.
    for (const auto &[answer, expected] : {std::pair{std::optional<QColor>(QColor(255, 0, 0)), "#ff0000"},
                                           std::pair{std::optional<QColor>(), "#ff0000"}}) {
        // Copies the answer into the hook, which stays set on the editor after this pass of the
        // loop ends.
        edit.AskColor = [answer = answer](const QColor &) { return answer; };
        edit.ChooseFontColor();
        QVariant color;
        QueryEditorCommand(edit.eMessage, u"ForeColor"_s, TCommandValueType::String, color, false);
        EXPECT_EQ(color.toString(), QString::fromLatin1(expected));
    }
}

TEST_F(TemplateDictTest, APictureFromDiskIsStoredWithTheTemplateAndAForeignOneDropped)
{
    TdictEmailTemplate &w = window();
    const QString picture = writePicture(folder + u"/pictures/sun.png"_s);
    // A real picture, so its absence from the stored template cannot be put down to a file that
    // failed to load.
    const QString foreign = writePicture(folder + u"/mail/secret.png"_s);
    const QString attachment = writeFile(folder + u"/files/a b.txt"_s, "abc");
    bool privateLocked = false;
    whenShown([&](QWidget &shown) {
        auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
        privateLocked = !dialog.ePrivateTemplate->isEnabled();
        email.cdMailTemplate->field(u"Name"_s).setValue(u"Sunny"_s);
        // InsertPicture() takes its path from this hook, which makes sun.png a picture the user
        // chose. The HTML inserted below does not come this way.
        dialog.eMessage->AskPictureFile = [&] { return picture; };
        dialog.eMessage->insertPlainText(u"Hello "_s);
        dialog.InsertPicture();
        // Pasted from a received message: not the user's choice of a file.
        dialog.eMessage->insertHtml(u"<img src=\"file://"_s + foreign + u"\">"_s);
        dialog.AskAttachFiles = [&] { return QStringList{attachment}; };
        dialog.Attach();
        dialog.btnOK->click();
    });
    ASSERT_TRUE(w.AddRecord());
    EXPECT_TRUE(privateLocked);
    const qint64 id =
        db().scalar(u"SELECT id FROM xr_MailMessageTemplate WHERE Name = 'Sunny'"_s).toLongLong();
    const QString content =
        text(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = "_s + QString::number(id));
    // The path on disk is replaced by the mark and the bare file name, so the body can be shown
    // from another folder later.
    EXPECT_TRUE(content.contains(u"<img src=\"%%CRM_TEMP_PATH%%sun.png\""_s)) << content.toStdString();
    EXPECT_FALSE(content.contains(u"secret"_s)) << content.toStdString();
    EXPECT_FALSE(content.contains(folder)) << content.toStdString();
    QFile sun(picture);
    ASSERT_TRUE(sun.open(QIODevice::ReadOnly));
    // The size is read from the file because it depends on the PNG encoder. size() does not move
    // the read position, so readAll() below still returns the whole file.
    EXPECT_EQ(parts(id), u"sun.png:1:"_s + QString::number(sun.size()) + u" a b.txt:0:3"_s);
    EXPECT_EQ(db().scalar(u"SELECT FileContent FROM xr_MailMessageTemplatePart WHERE FileName = 'sun.png'"_s)
                  .toByteArray(),
              sun.readAll());
    // A user's template is private.
    EXPECT_EQ(
        text(
            u"SELECT IsPrivate || '/' || Owner_id || '/' || Group_id FROM xr_MailMessageTemplate WHERE id = "_s +
            QString::number(id)),
        u"1/7/1"_s);
}

TEST_F(TemplateDictTest, AnEditKeepsTheStoredFilesAndAFailedOneKeepsTheOldTemplate)
{
    TdictEmailTemplate &w = window();
    ASSERT_TRUE(email.cdMailTemplate->locate(u"id"_s, 20));
    QStringList attachments;
    // Opens the editor on the current template, notes the attachments it shows, changes only the
    // subject and presses OK. It runs twice, hence the clear() in the handler.
    auto edit = [&](const QString &subject) {
        whenShown([&, subject](QWidget &shown) {
            auto &dialog = static_cast<TfrmEmailTemplateEdit &>(shown);
            attachments.clear();
            for (int i = 0; i < dialog.lvAttachments->count(); ++i)
                attachments << dialog.lvAttachments->item(i)->text();
            email.cdMailTemplate->field(u"Subject"_s).setValue(subject);
            dialog.btnOK->click();
        });
        return w.EditRecord();
    };
    ASSERT_TRUE(edit(u"Renewed"_s));
    // The list shows name and size; logo.png is missing from it because it belongs to the body.
    EXPECT_EQ(attachments, QStringList{u"terms.txt (5)"_s});
    EXPECT_EQ(parts(20), u"logo.png:1:4 terms.txt:0:5"_s);
    EXPECT_EQ(text(u"SELECT Subject FROM xr_MailMessageTemplate WHERE id = 20"_s), u"Renewed"_s);
    const QString content = text(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = 20"_s);
    EXPECT_TRUE(content.contains(u"src=\"%%CRM_TEMP_PATH%%logo.png\""_s)) << content.toStdString();

    // Set up after the first edit, which must succeed. It makes any insert of a file row fail, so
    // the test relies on a save writing those rows again.
    db().exec(u"CREATE TRIGGER part_fails BEFORE INSERT ON xr_MailMessageTemplatePart BEGIN "
              u"SELECT RAISE(ABORT, 'disk full'); END"_s);
    EXPECT_ANY_THROW(edit(u"Lost"_s));
    // Subject, body and files must all be the old ones: a save that fails at the files also takes
    // back what it wrote to the template row.
    EXPECT_EQ(text(u"SELECT Subject FROM xr_MailMessageTemplate WHERE id = 20"_s), u"Renewed"_s);
    EXPECT_EQ(text(u"SELECT Content FROM xr_MailMessageTemplate WHERE id = 20"_s), content);
    EXPECT_EQ(parts(20), u"logo.png:1:4 terms.txt:0:5"_s);
}

TEST_F(TemplateDictTest, ANewGroupStaysOnlyWhenConfirmed)
{
    TdictEmailTemplate &w = window();
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Both passes start from group 2, which becomes the parent of the new group.
        selectGroup(2);
        whenShown([confirm](QWidget &shown) {
            auto &dialog = static_cast<TfrmMailTemplateGroupEdit &>(shown);
            (confirm ? dialog.btnOK : dialog.btnCancel)->click();
        });
        w.AddGroup();
    }
    // The condition leaves out the groups from SetUp, so a group left by the cancelled pass would
    // show as a second entry. The expected id is 5 and not 4: the number drawn in the cancelled
    // pass is not used again.
    EXPECT_EQ(text(u"SELECT group_concat(id || ':' || Name || ':' || Parent_id || ':' || IsRoot, ' ') FROM "
                   u"xr_MailMessageTemplateGroup WHERE id > 3"_s),
              u"5:Новая группа:2:0"_s);
}

// Picker 54 as the program registers it: the window, its prompts and the pick.
TEST_F(TemplateDictTest, ThePickerOpensTheTemplatesAndPicksOne)
{
    QStringList rows;
    QString title, addPrompt, editor, groupEditor;
    // The window is read while it is open and the values are kept for the checks after the pick.
    whenShown([&](QWidget &shown) {
        auto &w = static_cast<TdictEmailTemplate &>(shown);
        title = w.windowTitle();
        addPrompt = w.AddPrompt;
        editor = QString::fromLatin1(w.EditDialog->metaObject()->className());
        groupEditor = QString::fromLatin1(w.GroupEditDialog->metaObject()->className());
        rows = listed();
        // listed() has run past the last row, so the template to pick must be made current again
        // before OK.
        email.cdMailTemplate->locate(u"id"_s, 22);
        w.btnOK->click();
    });
    EXPECT_EQ(PickDictionaryRecord(54, nullptr, {}, {}, true, false, false, 0), 22);
    EXPECT_EQ(title, u"Message templates"_s);
    EXPECT_EQ(addPrompt, u"New template"_s);
    EXPECT_EQ(editor, u"TfrmEmailTemplateEdit"_s);
    EXPECT_EQ(groupEditor, u"TfrmMailTemplateGroupEdit"_s);
    EXPECT_EQ(rows, (QStringList{u"Olga own"_s, u"Pavel public"_s, u"Pavel unset"_s}));
}

// The account dialog's signature drop-down reads the dictionary's list: a signature picked in a
// group leaves it with every template the user may use, the picked one chosen.
TEST_F(TemplateDictTest, ASignaturePickedInAGroupLeavesTheDropDownWithEveryTemplate)
{
    addAccount(7, u"olga@firm.ru"_s, 1);
    email.OpenAccounts();
    TfrmMailAcountEdit dialog;
    dialog.dsMainEdit->setDataSet(email.cdAccount);
    // The pick writes into the account's fields, so the record is put in edit mode first.
    email.cdAccount->edit();
    dialog.show();
    const auto offered = [&dialog] {
        QStringList items;
        for (int i = 0; i < dialog.cbSignature->count(); ++i)
            items << dialog.cbSignature->itemText(i);
        return items;
    };
    const QStringList all{u"Olga own"_s, u"Pavel public"_s, u"Pavel unset"_s};
    EXPECT_EQ(offered(), all);
    QStringList inGroup;
    whenShown([&](QWidget &shown) {
        auto &w = static_cast<TdictEmailTemplate &>(shown);
        // Narrows the list that the drop-down also reads; inGroup proves the narrowing took place
        // before OK.
        w.tlGroup->setFocusedNode(w.tlGroup->nodeOfKey(3));
        inGroup = listed();
        w.btnOK->click();
    });
    dialog.btnSignature->click();
    EXPECT_EQ(inGroup, QStringList{u"Pavel public"_s});
    // Group 3 holds only template 21, so OK picks it without a locate(). Both the id and the name
    // shown are filled in.
    EXPECT_EQ(email.cdAccount->field(u"Signature_id"_s).asInteger(), 21);
    EXPECT_EQ(email.cdAccount->field(u"Signature"_s).asString(), u"Pavel public"_s);
    EXPECT_EQ(offered(), all);
    EXPECT_EQ(dialog.cbSignature->currentText(), u"Pavel public"_s);
    // Cancelled in a group, the list is whole again too.
    whenShown([&](QWidget &shown) {
        auto &w = static_cast<TdictEmailTemplate &>(shown);
        w.tlGroup->setFocusedNode(w.tlGroup->nodeOfKey(2));
        w.btnCancel->click();
    });
    dialog.btnSignature->click();
    EXPECT_EQ(offered(), all);
    // A cancelled pick keeps the signature chosen before.
    EXPECT_EQ(email.cdAccount->field(u"Signature_id"_s).asInteger(), 21);
    // Drops the edit, so the account row itself is not changed.
    email.cdAccount->cancel();
}

} // namespace
