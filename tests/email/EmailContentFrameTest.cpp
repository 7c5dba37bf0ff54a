// The message viewer on a store: hostile mail kept in its folder, the attachment list, open and
// save with their questions, Delete, printing with the header, the charset conversions.
#include "EmailContentFrame.h"

#include "AttachWarningForm.h"
#include "HtmlEditor.h"
#include "MailViewerFixture.h"
#include "WebButton.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Encodes a 4 by 4 picture of one colour in memory, giving real PNG data that an image loader
// accepts.
QByteArray pngBytes(const QColor &color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The assertion ends just this helper, not the calling test. The file is closed on return, so its
// content is complete for the next reader.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker tells a file that can't be opened from an empty one.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"<missing>"_s;
}

// Permission bits of the path itself: lstat() does not follow a symbolic link. The mask drops the
// file type, and -1 means there is nothing there.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A message window that only holds what the printed header of a new message reads.
class HeaderWindow : public IMessageEditorWindow
{
public:
    TMessageEditorState &State() override { return state; }
    QString To() const override { return to; }
    QString Copy() const override { return copy; }
    // The blind copy is empty and its setter does nothing, so nothing from it can appear in the
    // header.
    QString BlindCopy() const override { return {}; }
    void SetTo(const QString &t) override { to = t; }
    void SetCopy(const QString &t) override { copy = t; }
    void SetBlindCopy(const QString &) override {}
    void SetSubject(const QString &) override {}
    void SetPriority(int) override {}
    QWidget *MessagePanel() override { return nullptr; }
    // Returned by reference, so the caller can set the pointer as well as read it.
    IMessageContentFrame *&Viewer() override { return viewer; }
    void ShowWindow(bool) override {}
    // Together with the address and subject below, the fixed values the printed header is compared
    // with.
    QString AccountText() const override { return u"Olga"_s; }
    QString AccountAddress() const override { return u"olga@firm.ru"_s; }
    QString Subject() const override { return u"Plan"_s; }
    // Counted so that a test can tell whether the frame notified its window.
    void UpdateFormatToolbar() override { ++toolbarUpdates; }

    TMessageEditorState state;
    QString to, copy;
    IMessageContentFrame *viewer = nullptr;
    int toolbarUpdates = 0;
};

// Gives each test a viewer whose questions are answered by callbacks, so that no dialog waits for
// a user and no program is started. The callbacks log into opened and asked; a test scripts the
// save dialog by filling saveTargets.
class EmailContentFrameTest : public morvane::test::MailViewerTest
{
protected:
    void SetUp() override
    {
        MailViewerTest::SetUp();
        viewer = std::make_unique<TfmEmailContent>();
        // Returns true as if the file had been opened by a program.
        viewer->OpenFile = [this](const QString &path) {
            opened << path;
            return true;
        };
        // Takes one target for each call. An empty name, whether listed or because the list has
        // run out, stands for a cancelled dialog.
        viewer->AskSaveFile = [this](const QString &proposed) {
            asked << proposed;
            return saveTargets.isEmpty() ? QString() : saveTargets.takeFirst();
        };
        // True means open. An empty optional means the question was cancelled.
        viewer->AskOpenOrSave = [](const QString &) { return std::optional<bool>(true); };
    }
    void TearDown() override
    {
        // The frame goes before the base fixture takes down what it was built on.
        viewer.reset();
        MailViewerTest::TearDown();
    }
    // Each message has a folder of its own, named by its id; for id 12 it is Message12/ below the
    // temporary folder.
    QString messageFolder(qint64 id) { return temp + u"Message"_s + QString::number(id) + u'/'; }
    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < viewer->AttachmentCount(); ++i)
            list << viewer->AttachmentCaption(i);
        return list;
    }

    std::unique_ptr<TfmEmailContent> viewer;
    QStringList opened, asked, saveTargets;
};

TEST_F(EmailContentFrameTest, HostileMailLoadsNothingFromOutsideAndWritesOnlyIntoItsFolder)
{
    QTcpServer listener;
    // Port 0 lets the system pick a free one. The listener stands in for the outside server, and
    // any attempt to fetch something would show up as a connection.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString http = u"http://127.0.0.1:"_s + QString::number(listener.serverPort());
    const QString outside = folder + u"/outside/"_s;
    QDir().mkpath(outside);
    // A real picture, so a failed load means that it was refused and not that the file was missing
    // or damaged.
    writeFile(outside + u"secret.png"_s, pngBytes(Qt::red));
    // The placeholder really has two percent signs on each side. QString::arg() knows no escape
    // for them and leaves them alone, replacing just %1 and %2.
    const QString body =
        u"<HTML><HEAD><LINK rel=stylesheet href=\"%1/style.css\"><SCRIPT src=\"%1/run.js\">"
        u"</SCRIPT></HEAD><BODY background=\"%1/back.png\"><SCRIPT>document.write('x')</SCRIPT>"
        u"<IMG src=\"%1/remote.png\"><IMG src=\"file://%2secret.png\"><IMG src=\"%2secret.png\">"
        u"<IMG src=\"%%CRM_TEMP_PATH%%own.png\"><IMG src=\"%%CRM_TEMP_PATH%%../../outside/secret.png\">"
        u"Hello</BODY></HTML>"_s.arg(http, outside);
    const qint64 id = storeMessage(7, u"Hostile"_s, body);
    storePart(id, u"own.png"_s, pngBytes(Qt::green), 1);
    storePart(id, u"../../outside/own.png"_s, pngBytes(Qt::blue), 1);
    storePart(id, u"../evil.txt"_s, "evil", 0);
    storePart(id, outside + u"abs.txt"_s, "absolute", 0);
    storePart(id, u"..\\..\\win.txt"_s, "windows", 0);
    storePart(id, u"line\nbreak.txt"_s, "control", 0);
    storePart(id, u".."_s, "dots", 0);

    // With true the parts are also written to the message folder; with false they are just listed.
    viewer->ShowMessage(id, nullptr, true);

    // Waits up to 300 ms, as a request might be sent a little after the call has returned.
    EXPECT_FALSE(listener.waitForNewConnection(300));
    EXPECT_FALSE(listener.hasPendingConnections());
    QTextDocument *document = viewer->HTML->document();
    // Asks the document for the picture as its display would; a null image means nothing was
    // loaded for that address.
    const auto loaded = [document](const QString &url) {
        return !document->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>().isNull();
    };
    EXPECT_TRUE(loaded(messageFolder(id) + u"own.png"_s));
    EXPECT_FALSE(loaded(u"file://"_s + outside + u"secret.png"_s));
    EXPECT_FALSE(loaded(outside + u"secret.png"_s));
    EXPECT_FALSE(loaded(messageFolder(id) + u"../../outside/secret.png"_s));
    EXPECT_FALSE(loaded(http + u"/remote.png"_s));
    // Each picture leaves a replacement character in the plain text. Without them just "Hello" may
    // remain, so the script has left no text either.
    EXPECT_EQ(document->toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed(), u"Hello"_s);

    QStringList written;
    // Walks the whole test folder, hidden files included, so a file written anywhere in it is
    // found. The prefix leaves out the database and any side files whose names begin with its
    // name.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (!path.startsWith(folder + u"/crm.db"_s))
            written << path.mid(folder.size());
    }
    written.sort();
    const QString m = u"/temp/Message"_s + QString::number(id) + u'/';
    // Apart from the picture placed by the test, every file lies directly in the message folder.
    EXPECT_EQ(written,
              (QStringList{u"/outside/secret.png"_s, m + u"abs.txt"_s, m + u"evil.txt"_s, m + u"file"_s,
                           m + u"line_break.txt"_s, m + u"own.png"_s, m + u"win.txt"_s}));
    // The folder and its files are open to their owner alone.
    EXPECT_EQ(modeOf(messageFolder(id)), 0700);
    for (const QString &name : {u"own.png"_s, u"evil.txt"_s, u"abs.txt"_s})
        EXPECT_EQ(modeOf(messageFolder(id) + name), 0600) << name.toStdString();
    EXPECT_EQ(readFile(messageFolder(id) + u"evil.txt"_s), u"evil"_s);
}

TEST_F(EmailContentFrameTest, AttachmentsAreListedByNameAndSizeInGroupsOfThree)
{
    const qint64 plain = storeMessage(7, u"Plain"_s, u"<HTML><BODY>No files</BODY></HTML>"_s);
    viewer->ShowMessage(plain, nullptr, false);
    EXPECT_FALSE(viewer->AttachmentsShown());
    EXPECT_EQ(viewer->AttachmentCount(), 0);

    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>Files</BODY></HTML>"_s);
    // The stored size differs from the three bytes of content, so the caption must come from the
    // size column. It is shown in groups of three digits.
    const qint64 big = storePart(id, u"report.pdf"_s, "pdf", 0, 1234567);
    storePart(id, u"small.txt"_s, "12345", 0);
    viewer->ShowMessage(id, nullptr, false);
    EXPECT_TRUE(viewer->AttachmentsShown());
    const QString onDisk = folder + u"/k.txt"_s;
    writeFile(onDisk, QByteArray(1000, 'k'));
    // The 0 is the stored id of a file that is not in the database yet. Its size is read from the
    // disk, and a missing file counts as 0 bytes.
    viewer->AddAttachment(onDisk, 0);
    viewer->AddAttachment(folder + u"/gone.txt"_s, 0);
    EXPECT_EQ(captions(), (QStringList{u"report.pdf (1 234 567)"_s, u"small.txt (5)"_s, u"k.txt (1 000)"_s,
                                       u"gone.txt (0)"_s}));
    EXPECT_EQ(viewer->AttachmentStoredId(0), QString::number(big));
    EXPECT_EQ(viewer->AttachmentStoredId(2), u"0"_s);
    EXPECT_EQ(viewer->AttachmentPath(0), messageFolder(id) + u"report.pdf"_s);
    // Without files asked for, nothing of the attachments is written.
    EXPECT_FALSE(QFile::exists(messageFolder(id) + u"report.pdf"_s));

    // Looks for the new files again and names the missing one. The stored parts are not on disk
    // either, but they raise no complaint.
    EXPECT_FALSE(viewer->CheckNewAttachments());
    EXPECT_EQ(boxes, QStringList{u"File '"_s + folder + u"/gone.txt' not exists."_s});
}

TEST_F(EmailContentFrameTest, AMessageTheUserMayNotReadShowsNothingAndWritesNothing)
{
    // Belongs to user 8, whereas the other tests store their messages for user 7.
    const qint64 foreign = storeMessage(8, u"Pavel's"_s, u"<HTML><BODY>Secret</BODY></HTML>"_s);
    storePart(foreign, u"plan.txt"_s, "plan", 0);
    viewer->ShowMessage(foreign, nullptr, true);
    EXPECT_EQ(viewer->ShownMessageId, 0);
    EXPECT_EQ(viewer->HTML->toPlainText(), QString());
    EXPECT_EQ(viewer->AttachmentCount(), 0);
    // Not even an empty folder may be left behind.
    EXPECT_FALSE(QFileInfo::exists(messageFolder(foreign)));
    EXPECT_EQ(viewer->PrintHeader(), QString());
}

TEST_F(EmailContentFrameTest, AStoredAttachmentOpensAsANewFileEachTimeAndANewFileWhereItIs)
{
    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    storePart(id, u"plan.txt"_s, "the plan", 0);
    viewer->ShowMessage(id, nullptr, false);
    const QString own = folder + u"/mine.txt"_s;
    writeFile(own, "mine");
    viewer->AddAttachment(own, 0);

    // Each opening writes a new copy with the next number, so a copy already open in a program is
    // not overwritten. The file added from disk is opened in place, under its own path.
    EXPECT_TRUE(viewer->OpenOrSaveAttachment(0, TfmEmailContent::aaOpen));
    EXPECT_TRUE(viewer->OpenOrSaveAttachment(0, TfmEmailContent::aaOpen));
    EXPECT_TRUE(viewer->OpenOrSaveAttachment(1, TfmEmailContent::aaAsk));
    EXPECT_EQ(opened,
              (QStringList{messageFolder(id) + u"plan[1].txt"_s, messageFolder(id) + u"plan[2].txt"_s, own}));
    EXPECT_EQ(readFile(messageFolder(id) + u"plan[2].txt"_s), u"the plan"_s);
    EXPECT_EQ(modeOf(messageFolder(id) + u"plan[1].txt"_s), 0600);

    // A part that is no longer the shown message's is refused.
    viewer->SetAttachmentStoredId(0, u"9999"_s);
    EXPECT_FALSE(viewer->OpenOrSaveAttachment(0, TfmEmailContent::aaOpen));
    EXPECT_EQ(boxes, QStringList{u"Can't find attach in the database."_s});
    // The list has two entries; an index beyond them is refused.
    EXPECT_FALSE(viewer->OpenOrSaveAttachment(5, TfmEmailContent::aaOpen));
    // From here on the question counts as cancelled, and nothing more is opened.
    viewer->AskOpenOrSave = [](const QString &) { return std::optional<bool>(); };
    EXPECT_FALSE(viewer->OpenOrSaveAttachment(1, TfmEmailContent::aaAsk));
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(EmailContentFrameTest, TheQuestionDialogProposesSavingAndCancelGivesUp)
{
    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    storePart(id, u"plan.txt"_s, "the plan", 0);
    // A second frame, because the fixture's viewer has its question replaced by a callback. This
    // one shows the real dialog, but borrows OpenFile so that no program starts.
    TfmEmailContent asking;
    asking.OpenFile = viewer->OpenFile;
    asking.ShowMessage(id, nullptr, false);
    struct Case
    {
        bool chooseOpen;
        bool ok;
        bool result;
        int opens;
    };
    for (const Case &c : {Case{true, true, true, 1}, Case{false, false, false, 0}}) {
        opened.clear();
        QString shownName;
        bool savePreset = false;
        QTimer answer;
        // The call below blocks in the dialog's own event loop, so the answer has to come from a
        // timer running inside it. The timer fires every 10 ms until the dialog is the active
        // modal window, then stops itself and answers.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TfrmAttachWarning *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            shownName = dialog->lblFileName->text();
            // Read before the choice is changed, so it holds what the dialog proposed.
            savePreset = dialog->rbSaveFile->isChecked();
            dialog->rbOpenFile->setChecked(c.chooseOpen);
            (c.ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
        answer.start(10);
        EXPECT_EQ(asking.OpenOrSaveAttachment(0, TfmEmailContent::aaAsk), c.result);
        EXPECT_EQ(shownName, u"plan.txt"_s);
        EXPECT_TRUE(savePreset);
        EXPECT_EQ(opened.size(), c.opens);
    }
}

TEST_F(EmailContentFrameTest, AFileThatWouldRunIsNeverOpenedButMayBeSaved)
{
    struct Case
    {
        QString name;
        QByteArray content;
        bool runs;
    };
    // Files are judged by name and by content: photo.jpg is caught by its first line, script.py by
    // its ending, and tool has no ending at all. The array for tool needs its length of 20, as it
    // contains zero bytes. Its first byte is a separate literal because the E of ELF is a hex
    // digit and would be read as part of the escape.
    const std::vector<Case> cases{
        {u"setup.desktop"_s, "[Desktop Entry]\nType=Application\nExec=sh -c id\n", true},
        {u"run.sh"_s, "#!/bin/sh\nid\n", true},
        {u"photo.jpg"_s, "#!/bin/sh\nid\n", true},
        {u"tool"_s,
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                    20) +
             QByteArray(64, '\0'),
         true},
        {u"script.py"_s, "print(1)\n", true},
        {u"notes.txt"_s, "just text\n", false},
        {u"picture.png"_s, pngBytes(Qt::gray), false},
    };
    // The parts are stored in the order of the cases, so attachment i belongs to case i.
    const qint64 id = storeMessage(7, u"Runs"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    for (const Case &c : cases)
        storePart(id, c.name, c.content, 0);
    viewer->ShowMessage(id, nullptr, false);
    // Captured by reference, so changing it later changes the reply of the handler already
    // installed.
    int answer = mrNo;
    morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &r) {
        boxes << r.text;
        return answer;
    });
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        opened.clear();
        boxes.clear();
        // With No as the answer, a file that would run is neither opened nor saved and raises one
        // question. The others open without any.
        EXPECT_EQ(viewer->OpenOrSaveAttachment(i, TfmEmailContent::aaOpen), !cases[i].runs);
        EXPECT_EQ(opened.size(), cases[i].runs ? 0 : 1);
        EXPECT_EQ(boxes.size(), cases[i].runs ? 1 : 0);
    }
    // Yes to the question saves the file instead.
    answer = mrYes;
    opened.clear();
    saveTargets = {folder + u"/saved.sh"_s};
    EXPECT_TRUE(viewer->OpenOrSaveAttachment(1, TfmEmailContent::aaOpen));
    EXPECT_TRUE(opened.isEmpty());
    // Not cleared since the start of the test, so this also proves that no save dialog was shown
    // during the loop.
    EXPECT_EQ(asked, QStringList{u"run.sh"_s});
    EXPECT_EQ(readFile(folder + u"/saved.sh"_s), u"#!/bin/sh\nid\n"_s);
    // None of the three execute bits may be set on the saved copy.
    EXPECT_EQ(modeOf(folder + u"/saved.sh"_s) & 0111, 0);
}

TEST_F(EmailContentFrameTest, SaveAllStopsAtTheFirstCancelledDialog)
{
    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    storePart(id, u"a.txt"_s, "A", 0);
    storePart(id, u"b.txt"_s, "B", 0);
    storePart(id, u"c.txt"_s, "C", 0);
    viewer->ShowMessage(id, nullptr, false);
    // The empty second name cancels the dialog for b.txt. The third is never asked for, and a.txt,
    // saved before that, stays.
    saveTargets = {folder + u"/a-copy.txt"_s, QString(), folder + u"/c-copy.txt"_s};
    EXPECT_FALSE(viewer->SaveAll());
    EXPECT_EQ(asked, (QStringList{u"a.txt"_s, u"b.txt"_s}));
    EXPECT_EQ(readFile(folder + u"/a-copy.txt"_s), u"A"_s);
    EXPECT_FALSE(QFile::exists(folder + u"/c-copy.txt"_s));

    asked.clear();
    // Replaces the list, so the target left over from the cancelled run is gone.
    saveTargets = {folder + u"/b-copy.txt"_s};
    viewer->lwAttachment->item(1)->setSelected(true);
    EXPECT_TRUE(viewer->SaveSelected());
    EXPECT_EQ(asked, QStringList{u"b.txt"_s});
    EXPECT_EQ(readFile(folder + u"/b-copy.txt"_s), u"B"_s);
}

TEST_F(EmailContentFrameTest, OpenAllAndOpenSelectedAskFirst)
{
    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    storePart(id, u"a.txt"_s, "A", 0);
    storePart(id, u"b.txt"_s, "B", 0);
    viewer->ShowMessage(id, nullptr, false);
    int answer = mrNo;
    morvane::controls::setMessageBoxAnswerer([&](const morvane::controls::MessageBoxRequest &r) {
        boxes << r.text;
        return answer;
    });
    // After No the call reports failure and no attachment is touched.
    EXPECT_FALSE(viewer->OpenAll());
    EXPECT_TRUE(opened.isEmpty());
    answer = mrYes;
    EXPECT_TRUE(viewer->OpenAll());
    viewer->lwAttachment->item(1)->setSelected(true);
    EXPECT_TRUE(viewer->OpenSelected());
    EXPECT_EQ(boxes,
              (QStringList{u"Open all attaches?"_s, u"Open all attaches?"_s, u"Open selected attaches?"_s}));
    // The numbers are counted for each name separately: b.txt was opened twice and reaches [2],
    // while a.txt is still at [1].
    EXPECT_EQ(opened, (QStringList{messageFolder(id) + u"a[1].txt"_s, messageFolder(id) + u"b[1].txt"_s,
                                   messageFolder(id) + u"b[2].txt"_s}));
}

TEST_F(EmailContentFrameTest, DeleteRemovesSelectedAttachmentsOnlyWhenEditable)
{
    const qint64 id = storeMessage(7, u"Files"_s, u"<HTML><BODY>x</BODY></HTML>"_s);
    storePart(id, u"a.txt"_s, "A", 0);
    storePart(id, u"b.txt"_s, "B", 0);
    // In a read-only viewer the Delete key has no effect, even with everything selected.
    viewer->SetReadOnly(true);
    viewer->ShowMessage(id, nullptr, false);
    viewer->lwAttachment->selectAll();
    QTest::keyClick(viewer->lwAttachment, Qt::Key_Delete);
    EXPECT_EQ(viewer->AttachmentCount(), 2);

    viewer->SetReadOnly(false);
    // The whole list is still selected from the read-only attempt; without this both entries would
    // go.
    viewer->lwAttachment->clearSelection();
    viewer->lwAttachment->item(0)->setSelected(true);
    QTest::keyClick(viewer->lwAttachment, Qt::Key_Delete);
    EXPECT_EQ(captions(), QStringList{u"b.txt (1)"_s});
    EXPECT_TRUE(viewer->AttachmentsShown());
    viewer->lwAttachment->selectAll();
    QTest::keyClick(viewer->lwAttachment, Qt::Key_Delete);
    EXPECT_EQ(viewer->AttachmentCount(), 0);
    // The attachment area hides with the last entry; with one left it was still shown.
    EXPECT_FALSE(viewer->AttachmentsShown());
    // Nothing is deleted on disk or in the store.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessagePart WHERE isinner = 0"_s), 2);
}

TEST_F(EmailContentFrameTest, PrintingPutsTheEscapedHeaderAboveTheBody)
{
    // Sender and subject contain markup on purpose. If it were not escaped, the tags would take
    // effect and vanish from the printed text.
    const qint64 id =
        storeMessage(7, u"Q&A <script>x</script>"_s,
                     u"<HTML><BODY><P>Body text<IMG src=\"%%CRM_TEMP_PATH%%logo.png\"></P></BODY></HTML>"_s,
                     mtIncoming, u"Ann <b>Boss</b>"_s);
    storePart(id, u"logo.png"_s, pngBytes(Qt::green), 1);
    viewer->ShowMessage(id, nullptr, false);
    QPrinter printer(QPrinter::HighResolution);
    // Printing into a PDF file needs no real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + u"/print.pdf"_s);
    viewer->PrintTo(printer);
    QFile pdf(folder + u"/print.pdf"_s);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    // Built with the locale in force, so the expected text holds whatever the date format. The
    // moment is the one the fixture gives its messages.
    const QString date = QLocale().toString(QDate(2026, 3, 2), QLocale::ShortFormat) + u" 09:30:05"_s;
    // simplified() reduces line breaks and runs of spaces to single spaces, which leaves the order
    // of the fields to compare. The character at the end stands for the picture.
    EXPECT_EQ(viewer->PrintArea->toPlainText().simplified(),
              u"От: Ann <b>Boss</b> ann@client.ru Кому: olga@firm.ru; Дата: "_s + date +
                  u" Тема: Q&A <script>x</script> Body text"_s + QChar::ObjectReplacementCharacter);
    // The body's own picture is printed with it.
    EXPECT_FALSE(viewer->PrintArea->document()
                     ->resource(QTextDocument::ImageResource, QUrl(messageFolder(id) + u"logo.png"_s))
                     .value<QImage>()
                     .isNull());

    // A new message in a window prints its own fields, To and Copy joined.
    HeaderWindow window;
    window.to = u"a@x.ru"_s;
    window.copy = u"b@y.ru"_s;
    // Message 0 is a new one without stored fields, so the header has to take them from the owner
    // window.
    viewer->ShowMessage(0, nullptr, false);
    viewer->SetOwnerWindow(&window);
    const QString header = viewer->PrintHeader();
    EXPECT_TRUE(
        header.startsWith(u"<STRONG> От:&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>Olga "
                          u"olga@firm.ru</br><STRONG> Кому:&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>a@x.ru;b@y.ru"
                          u"</br>"_s))
        << header.toStdString();
    EXPECT_TRUE(header.endsWith(u"<STRONG> Тема:&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>Plan</br></br><HR "
                                u"id=undefined SIZE=3></br>"_s));
    window.copy.clear();
    // With no copy there is no separator left after the recipient.
    EXPECT_TRUE(viewer->PrintHeader().contains(u"</STRONG>a@x.ru</br>"_s));
}

// Text decoded with the wrong Cyrillic charset is repaired by encoding it back and decoding it
// with the other one. Kind 19 takes the KOI8-R bytes and reads them as Windows-1251, kind 12 the
// reverse. In KOI8-R "а" is the byte C1, which is "Б" in Windows-1251.
TEST_F(EmailContentFrameTest, TheCharsetItemsReReadTheShownBody)
{
    struct Case
    {
        QString text;
        int kind;
        QString shown;
    };
    const std::vector<Case> cases{
        {u"а"_s, 19, u"Б"_s},
        {u"Б"_s, 12, u"а"_s},
        {u"Hello, 42! Ёё"_s, 19, u"Hello, 42! Ёё"_s},
        {u"Hello, 42! Ёё"_s, 12, u"Hello, 42! Ёё"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertShownText(c.text, c.kind), c.shown) << c.text.toStdString();
    const QString russian = u"Съешь же ещё этих мягких булок"_s;
    // One direction undoes the other, so a wrong choice in the menu can be taken back.
    EXPECT_EQ(ConvertShownText(ConvertShownText(russian, 19), 12), russian);

    // The stored body is already garbled by kind 19; the menu item has to bring back the readable
    // word.
    const qint64 id = storeMessage(
        7, u"KOI"_s, u"<HTML><BODY>"_s + ConvertShownText(u"Привет"_s, 19) + u"</BODY></HTML>"_s);
    viewer->SetReadOnly(true);
    viewer->ShowMessage(id, nullptr, false);
    // The items get their enabled state here, so it is called before they are checked.
    viewer->UpdateEditMenu();
    ASSERT_TRUE(viewer->miToWin1251->isEnabled());
    viewer->miToWin1251->trigger();
    EXPECT_EQ(viewer->HTML->toPlainText(), u"Привет"_s);
    // Only what is shown changes.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE content LIKE '%Привет%'"_s), 0);
    // In an editable body both charset items are off, and they switch without another menu update.
    viewer->SetReadOnly(false);
    EXPECT_FALSE(viewer->miToWin1251->isEnabled());
    EXPECT_FALSE(viewer->miToKoi8->isEnabled());
}

TEST_F(EmailContentFrameTest, ATemplateBringsItsBodyPicturesAndAttachmentsAsNewFiles)
{
    db().execScript(uR"(
INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, Owner_id)
  VALUES (4, 'Offer', 'Our offer', '<HTML><BODY>Offer<IMG src="%%CRM_TEMP_PATH%%logo.png"></BODY></HTML>', 7);
)"_s);
    // The picture is an inner part, used by the body and not listed. The text file is a proper
    // attachment, listed with its stored size of 6.
    db().exec(
        u"INSERT INTO xr_MailMessageTemplatePart (Template_id, FileName, FileContent, IsInner, FileSize) "
        u"VALUES (4, 'logo.png', :P, 1, 10), (4, 'prices.txt', 'prices', 0, 6)"_s,
        {{u"P"_s, pngBytes(Qt::yellow)}});
    // A template is applied to a new message, so message 0 is shown first.
    viewer->ShowMessage(0, nullptr, false);
    viewer->ShowTemplate(4);
    const QString files = email.TemplateFilesFolder(4);
    // Five characters are enough to compare, as the picture adds one of its own after the word.
    EXPECT_EQ(viewer->HTML->toPlainText().trimmed().left(5), u"Offer"_s);
    EXPECT_FALSE(viewer->HTML->document()
                     ->resource(QTextDocument::ImageResource, QUrl(files + u"logo.png"_s))
                     .value<QImage>()
                     .isNull());
    EXPECT_EQ(captions(), QStringList{u"prices.txt (6)"_s});
    // An id of 0 marks a new file: the part is stored with the template and not with this message.
    // It is therefore taken from the template's folder on disk.
    EXPECT_EQ(viewer->AttachmentStoredId(0), u"0"_s);
    EXPECT_EQ(viewer->AttachmentPath(0), files + u"prices.txt"_s);
}

TEST_F(EmailContentFrameTest, TheEditMenuFollowsTheEditorAndTellsTheWindow)
{
    HeaderWindow window;
    viewer->SetOwnerWindow(&window);
    viewer->SetReadOnly(false);
    viewer->SetBodyHtml(u"<p>Some text</p>"_s);
    // Cut and Copy are checked with a selection in place.
    viewer->HTML->selectAll();
    viewer->UpdateEditMenu();
    EXPECT_TRUE(viewer->miCut->isEnabled());
    EXPECT_TRUE(viewer->miCopy->isEnabled());
    EXPECT_GT(window.toolbarUpdates, 0);
    EXPECT_TRUE(viewer->BodyHtml().contains(u"Some text"_s));

    viewer->SetReadOnly(true);
    // Remembered here because the steps above have already raised the counter. In a read-only
    // viewer the menu update leaves the window's toolbar alone, so the number must not move.
    const int updates = window.toolbarUpdates;
    viewer->UpdateEditMenu();
    EXPECT_FALSE(viewer->miCut->isEnabled());
    // Copying stays possible in a read-only body, cutting does not.
    EXPECT_TRUE(viewer->miCopy->isEnabled());
    EXPECT_EQ(window.toolbarUpdates, updates);
    EXPECT_FALSE(viewer->miSaveAll->isEnabled());
}

} // namespace
