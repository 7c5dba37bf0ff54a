/*
 * Checks the rich text frame that edits the Description of a company or contact row.
 * ShowDescriptionTab moves the one frame to a sheet and loads a row, first posting the text
 * pending for the previous one. SaveDescriptionTab posts on request and reports whether it
 * succeeded. The other tests cover what stored markup may load, pasted pictures, links, RTF files,
 * the ruler's arithmetic and the style keys. Message boxes are collected in boxes, so a test can
 * demand that one appeared, or none.
 */
#include "RichFrame.h"

#include "DataModuleTestSupport.h"

#include "RtfReader.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

// Gives each test one company and one contact without a description, two sheets to host the frame,
// and a frame working on the test database.
class RichFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Alfa')"_s);
        company = db().identity();
        db().exec(u"INSERT INTO xr_Contact (Name) VALUES ('Ivanov')"_s);
        contact = db().identity();
        frame = std::make_unique<TfrmRich>(db());
    }
    QString stored(const QString &table, qint64 id)
    {
        return db()
            .scalar(u"SELECT Description FROM "_s + table + u" WHERE id = :id"_s, {{u"id"_s, id}})
            .toString();
    }
    // Writes the bytes unchanged into the test folder. The file is closed when the function
    // returns, so the caller can open the returned path at once.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    qint64 company = 0;
    qint64 contact = 0;
    QWidget companySheet;
    QWidget contactSheet;
    // The frame becomes a child of whichever sheet shows it. It is declared after the sheets and
    // so destroyed before them; the other way round the sheet would delete its child and this
    // pointer would delete it again.
    std::unique_ptr<TfrmRich> frame;
};

TEST_F(RichFrameTest, ACompanysTextIsPostedWhenTheFrameMovesToAContact)
{
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    EXPECT_TRUE(frame->IsEditing());
    frame->Editor->insertPlainText(u"Важный клиент"_s);
    // Nothing is posted while the user types; the row changes only when the frame moves on below.
    EXPECT_EQ(stored(u"xr_Company"_s, company), u""_s);

    frame->ShowDescriptionTab(&contactSheet, u"xr_contact"_s, contact);
    EXPECT_EQ(frame->parentWidget(), &contactSheet);
    EXPECT_TRUE(stored(u"xr_Company"_s, company).contains(u"Важный клиент"_s));
    EXPECT_EQ(frame->Editor->toPlainText(), u""_s);

    // Coming back shows the stored text; an id without row leaves the editor empty and idle.
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    // The text survives the round trip through the stored markup exactly.
    EXPECT_EQ(frame->Editor->toPlainText(), u"Важный клиент"_s);
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, 999);
    EXPECT_FALSE(frame->IsEditing());
    EXPECT_EQ(frame->Editor->toPlainText(), u""_s);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(RichFrameTest, AnUnknownTableIsRefused)
{
    // A table name cannot be bound as an SQL parameter, so a name with a second statement in it
    // has to be turned down by an exception.
    EXPECT_THROW(frame->ShowDescriptionTab(&companySheet, u"xr_company; drop table xr_contact"_s, company),
                 std::invalid_argument);
}

TEST_F(RichFrameTest, StoredHtmlRunsNoScriptAndLoadsNothingFromFilesOrTheNetwork)
{
    // A real, readable picture is saved, so that a lookup that finds nothing below cannot be put
    // down to a missing or broken file.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = folder + u"/local.png"_s;
    ASSERT_TRUE(picture.save(file));
    const QString fileUrl = QUrl::fromLocalFile(file).toString();
    const QString relative = u"local.png"_s;
    db().exec(u"UPDATE xr_Company SET Description = :d WHERE id = :id"_s,
              {{u"d"_s,
                u"<html><body><p>Hello</p><script>document.write('owned')</script>"
                u"<img src=\"http://127.0.0.1:9/a.png\"><img src=\"%1\"><img src=\"%2\"></body></html>"_s.arg(
                    fileUrl, file)},
               {u"id"_s, company}});
    // With the base set to the test folder, the bare name local.png would lead to the picture.
    // This makes the relative case below meaningful.
    frame->Editor->document()->setBaseUrl(QUrl::fromLocalFile(folder + u'/'));
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    QTextDocument *document = frame->Editor->document();
    // resource() tries to load a name the document does not hold yet; an invalid result means
    // neither the display nor this request fetched it.
    for (const QString &url : {u"http://127.0.0.1:9/a.png"_s, fileUrl, file, relative})
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(url)).isValid())
            << url.toStdString();
    // Neither the script's source nor its output may turn up as text.
    EXPECT_FALSE(frame->Editor->toPlainText().contains(u"owned"_s));
}

TEST_F(RichFrameTest, APastedPictureIsEmbedded)
{
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(picture);
    // The first picture comes from the clipboard, the second from a file; both must end up in the
    // stored text, hence the count of 2 below.
    frame->Editor->paste();
    ASSERT_TRUE(picture.save(folder + u"/p.png"_s));
    EXPECT_TRUE(frame->PastePicture(folder + u"/p.png"_s));
    // Bytes that are no picture give false and the single box, and add nothing to the count.
    EXPECT_FALSE(frame->PastePicture(writeFile(u"bad.png"_s, "not a picture")));
    EXPECT_EQ(boxes.size(), 1);
    ASSERT_TRUE(frame->SaveDescriptionTab());
    EXPECT_EQ(stored(u"xr_Company"_s, company).count(u"src=\"data:image/png;base64,"_s), 2);
    // The picture is stored as data and not by its file name. A dot does not occur in base64, so
    // the encoded bytes cannot match by chance.
    EXPECT_FALSE(stored(u"xr_Company"_s, company).contains(u"p.png"_s));
}

TEST_F(RichFrameTest, OnlyWebLinksArePassedOn)
{
    QList<QUrl> opened;
    // Replaces the opening of links with a list, so no browser starts and the order can be
    // checked.
    frame->Editor->OpenLink = [&](const QUrl &url) { opened << url; };
    // Only http and https pass, whatever their letter case, and only with a host: the last address
    // has the right scheme but an empty host.
    const struct
    {
        QString href;
        bool passed;
    } cases[] = {
        {u"http://example.org/a"_s, true},  {u"HTTPS://example.org"_s, true},
        {u"file:///etc/passwd"_s, false},   {u"javascript:alert(1)"_s, false},
        {u"mailto:a@example.org"_s, false}, {u"/local/path"_s, false},
        {u"http:///nohost"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame->Editor->ClickLink(c.href), c.passed) << c.href.toStdString();
    // QUrl puts the scheme in lower case, so the expected addresses are built through QUrl as well
    // and compare equal.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(u"http://example.org/a"_s), QUrl(u"HTTPS://example.org"_s)}));
}

TEST_F(RichFrameTest, RtfImportThenExportKeepsTheFormats)
{
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    // The first paragraph is centred with a left and a first-line indent, and holds a bold and a
    // red word. The second, after \pard has reset the paragraph, has a right indent and italic
    // letters written as bytes of code page 1251.
    const QString in = writeFile(u"in.rtf"_s, "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                                              "{\\colortbl;\\red255\\green0\\blue0;}"
                                              "\\pard\\qc\\li720\\fi360 \\b Bold\\b0  \\cf1 red\\cf0\\par "
                                              "\\pard\\ri360 \\i \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\i0\\par}");
    ASSERT_TRUE(frame->OpenFile(in));
    const QString out = folder + u"/out.rtf"_s;
    ASSERT_TRUE(frame->SaveFile(out));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QTextDocument back;
    // The exported file is read into a fresh document, so a format lost either on import or on
    // export shows up here.
    morvane::richtext::readRtf(written.readAll(), back);

    const QTextBlock first = back.begin();
    const QTextBlock second = first.next();
    EXPECT_EQ(first.text(), u"Bold red"_s);
    EXPECT_EQ(second.text(), u"Привет"_s);
    // The mask drops the vertical alignment bits, which share the same flags value.
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Indents are kept in pixels at 96 dpi: 720 twips are 48.
    EXPECT_EQ(first.blockFormat().leftMargin(), 48.0);
    // 360 twips are a quarter of an inch, 360 / 1440 * 96 = 24 pixels.
    EXPECT_EQ(first.blockFormat().textIndent(), 24.0);
    EXPECT_EQ(second.blockFormat().rightMargin(), 24.0);
    // A cursor reports the format of the character before its position. Position 2 in "Bold red"
    // therefore asks about the 'o' and position 7 about the 'e', both well inside their words.
    const auto formatAt = [](const QTextBlock &block, int position) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + position);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(first, 2).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(first, 7).foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(formatAt(first, 7).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(second, 2).fontItalic());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(RichFrameTest, ABadFileIsReportedAndTheTextStays)
{
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    frame->Editor->setPlainText(u"kept"_s);
    // One file breaks off inside an open group, one has no RTF header and one does not exist. The
    // first two share a message, the missing file has its own.
    const struct
    {
        QString path;
        QString box;
    } cases[] = {
        {writeFile(u"cut.rtf"_s, "{\\rtf1\\ansi {\\b half"), u"The file %1 is not a readable RTF file: "_s},
        {writeFile(u"plain.rtf"_s, "just text"), u"The file %1 is not a readable RTF file: "_s},
        {folder + u"/missing.rtf"_s, u"Cannot read the file %1: "_s},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that the count of one belongs to this file alone.
        boxes.clear();
        EXPECT_FALSE(frame->OpenFile(c.path));
        ASSERT_EQ(boxes.size(), 1);
        // Only the start is compared; the reason after the colon is left open.
        EXPECT_TRUE(boxes[0].startsWith(c.box.arg(c.path))) << boxes[0].toStdString();
        EXPECT_EQ(frame->Editor->toPlainText(), u"kept"_s);
    }
    boxes.clear();
    // The folder does not exist, so the file cannot be created.
    EXPECT_FALSE(frame->SaveFile(folder + u"/no/such/dir/out.rtf"_s));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"Cannot write the file "_s)) << boxes[0].toStdString();
}

TEST_F(RichFrameTest, AFailedPostIsShownAndTheTextStaysPending)
{
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    frame->Editor->insertPlainText(u"draft"_s);
    // The trigger aborts each update of the company table, which makes the post fail inside the
    // database while the frame itself is in order.
    db().exec(
        u"CREATE TRIGGER no_edit BEFORE UPDATE ON xr_Company BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
    EXPECT_FALSE(frame->SaveDescriptionTab());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"The description could not be saved: "_s)) << boxes[0].toStdString();
    EXPECT_EQ(frame->Editor->toPlainText(), u"draft"_s);

    db().exec(u"DROP TRIGGER no_edit"_s);
    // Saving again without touching the editor stores the text only if the failed attempt left it
    // marked as changed.
    EXPECT_TRUE(frame->SaveDescriptionTab());
    EXPECT_TRUE(stored(u"xr_Company"_s, company).contains(u"draft"_s));
}

TEST(RichRulerTest, DroppedMarkersSetIndentsNeverBelowZero)
{
    // The starting paragraph has its left edge at 48 and its first line at 48 - 24 = 24.
    QTextBlockFormat start;
    start.setLeftMargin(48);
    start.setTextIndent(-24);
    start.setRightMargin(16);
    // Moving the first line changes only the indent: 60 - 48 = 12, and a drop left of the edge
    // stops at 0, giving -48. Moving the left edge keeps the first line at 24, so the indent makes
    // up for it: 24 - 96 = -72, or 24 - 0 = 24. The right indent for a drop at 420 would be 400 +
    // 5 - 420 - 2 - 16 = -33 and is held at 0.
    const struct
    {
        TRichRuler::Marker marker;
        int markerLeft;
        double left, indent, right;
    } cases[] = {
        {TRichRuler::FirstLine, 61, 48, 12, 16}, // first line to 60: left stays
        {TRichRuler::FirstLine, -30, 48, -48, 16},
        {TRichRuler::Left, 97, 96, -72, 16}, // first line stays at 24
        {TRichRuler::Left, -30, 0, 24, 16},
        {TRichRuler::Right, 300, 48, -24, 87}, // 400 + 5 - 300 - 2 - 16
        {TRichRuler::Right, 420, 48, -24, 0},
    };
    for (const auto &c : cases) {
        const QTextBlockFormat f = TRichRuler::Drop(c.marker, c.markerLeft, 5, 400, start);
        EXPECT_EQ(f.leftMargin(), c.left) << c.marker << ' ' << c.markerLeft;
        EXPECT_EQ(f.textIndent(), c.indent) << c.marker << ' ' << c.markerLeft;
        EXPECT_EQ(f.rightMargin(), c.right) << c.marker << ' ' << c.markerLeft;
    }
    // The first line at 24 and the left edge at 48 put their markers 2 further right, at 26 and
    // 50. The right marker stands at 400 - 16 - 14 = 370.
    EXPECT_EQ(TRichRuler::MarkerLeft(TRichRuler::FirstLine, start, 400), 26);
    EXPECT_EQ(TRichRuler::MarkerLeft(TRichRuler::Left, start, 400), 50);
    EXPECT_EQ(TRichRuler::MarkerLeft(TRichRuler::Right, start, 400), 370);
}

// The style keys the toolbar names in its hints work while the editor has the focus, as the
// buttons do, and leave the text alone while it has not.
TEST_F(RichFrameTest, StyleKeysToggleBoldItalicAndUnderlineOfTheSelection)
{
    QWidget window;
    companySheet.setParent(&window);
    // The fixture owns the sheet and the frame: they leave the window before it goes.
    const auto release = qScopeGuard([&] {
        frame->setParent(nullptr);
        companySheet.setParent(nullptr);
    });
    auto *elsewhere = new QLineEdit(&window);
    frame->ShowDescriptionTab(&companySheet, u"xr_company"_s, company);
    frame->Editor->insertPlainText(u"Word"_s);
    window.show();
    window.activateWindow();
    // Key focus needs an active window; without it the focus changes below would not take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Finds a toolbar button by its caption, or gives null, which the caller asserts against.
    const auto button = [&](const QString &text) {
        for (QToolButton *b : frame->findChildren<QToolButton *>())
            if (b->text() == text)
                return b;
        return static_cast<QToolButton *>(nullptr);
    };
    const struct
    {
        Qt::Key key;
        const char *button;
        std::function<bool(const QTextCharFormat &)> on;
    } cases[] = {
        {Qt::Key_B, "Bold", [](const QTextCharFormat &f) { return f.fontWeight() == QFont::Bold; }},
        {Qt::Key_I, "Italic", [](const QTextCharFormat &f) { return f.fontItalic(); }},
        {Qt::Key_U, "Underline", [](const QTextCharFormat &f) { return f.fontUnderline(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton *b = button(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->toolTip().contains(u"(Ctrl+"_s)) << b->toolTip().toStdString();
        // The previous case left the focus in the other field, so it is taken back each time.
        frame->Editor->setFocus();
        frame->Editor->selectAll();
        // The first press turns the style on and the second off, so each case starts and ends with
        // plain text.
        QTest::keyClick(frame->Editor, c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.on(frame->Editor->textCursor().charFormat()));
        EXPECT_TRUE(b->isChecked());
        QTest::keyClick(frame->Editor, c.key, Qt::ControlModifier);
        EXPECT_FALSE(c.on(frame->Editor->textCursor().charFormat()));
        // Elsewhere the key is not the editor's.
        elsewhere->setFocus();
        QTest::keyClick(elsewhere, c.key, Qt::ControlModifier);
        // Had the key reached the editor from the other field, the style would be on again here.
        frame->Editor->selectAll();
        EXPECT_FALSE(c.on(frame->Editor->textCursor().charFormat()));
    }
}
