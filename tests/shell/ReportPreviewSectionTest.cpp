/*
 * Tests the report preview alone and then as the program wires it. The first fixture shows a
 * two-page report in a preview frame, records message boxes and opened files, and lets tests
 * replace the frame's file choosers; where the real file dialog is wanted, a timer finds it and
 * fills it in. The second fixture sets the program's globals, builds the main window and registers
 * the report sections. Its tests take a stored report through the filter dialog into the preview,
 * and save and preview from the designer.
 */
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "MainForm.h"
#include "ModalResult.h"
#include "ReportDataModule.h"
#include "ReportDesigner.h"
#include "ReportFilterForm.h"
#include "ReportFrame.h"
#include "ReportPreview.h"
#include "ReportPreviewFrame.h"
#include "ReportRunner.h"
#include "ReportSections.h"
#include "ReportTemplate.h"
#include "ReportedErrors.h"
#include "SectionRegistry.h"
#include "WebLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using morvane::report::ExportFormat;

namespace {

// Each page carries one text of its own, so finding "second" in an export shows that the export
// went past the first page.
morvane::report::PreparedReport twoPages()
{
    morvane::report::PreparedReport report;
    report.name = u"Sales"_s;
    for (const QString &text : {u"first"_s, u"second"_s}) {
        morvane::report::PreparedPage page;
        morvane::report::PreparedItem item;
        item.rect = QRectF(10, 10, 60, 6);
        item.text = text;
        page.items.push_back(item);
        report.pages.push_back(page);
    }
    return report;
}

// A file that cannot be opened reads as empty, so a check that some text is absent needs another
// beside it that some text is present.
QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a PDF as pdftotext reads it, pages ended by form feeds.
QByteArray pdfText(const QString &fileName)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, fileName, u"-"_s});
    // On failure the tool's error takes the place of the page text, so a check that prints the
    // text shows the reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "pdftotext failed: " + p.readAllStandardError();
    return p.readAllStandardOutput();
}

class ReportPreviewSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Boxes are answered No and their texts kept, so no test waits for a user. A test that
        // needs another answer installs its own answerer.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return int(mrNo);
        });
        frame = std::make_unique<TfmReportPreview>(nullptr);
        frame->resize(900, 600);
        // Opening is only recorded, so no outside program starts. The folder is dropped from the
        // name to keep the expected values short.
        frame->OpenFile = [this](const QString &fileName) { opened << QFileInfo(fileName).fileName(); };
    }

    std::unique_ptr<TfmReportPreview> frame;
    QStringList opened;
};

TEST_F(ReportPreviewSectionTest, TheReportShowsUnderItsNameAndTheZoomStepsByTen)
{
    EXPECT_FALSE(frame->lblExport->isEnabled()); // nothing to export yet
    frame->ShowReport(u"Sales by city"_s, twoPages());
    EXPECT_EQ(frame->lblReportCaption->text(), u"Sales by city"_s);
    EXPECT_EQ(frame->pnlReportName->height(), frame->lblReportCaption->height() + 8);
    EXPECT_EQ(frame->frPreview->pageCount(), 2);
    EXPECT_TRUE(frame->lblExport->isEnabled());

    // A step that would go too low is refused, not cut short: 15 goes to 5, but 14 stays 14 and
    // does not become 4. Zooming in still steps on from 300 to 310.
    const struct
    {
        int zoom;
        TWebStyleLabel *label;
        int expected;
    } cases[] = {{15, frame->lblZoomOut, 5},
                 {14, frame->lblZoomOut, 14},
                 {100, frame->lblZoomOut, 90},
                 {300, frame->lblZoomIn, 310}};
    for (const auto &c : cases) {
        // The zoom is set anew for each case, so no case depends on the result of the one before.
        frame->frPreview->setZoom(c.zoom);
        c.label->click();
        EXPECT_EQ(frame->frPreview->zoom(), c.expected) << c.zoom;
    }
    frame->lblTwoPages->click();
    EXPECT_EQ(frame->frPreview->columns(), 2);
    frame->lblOnePage->click();
    EXPECT_EQ(frame->frPreview->columns(), 1);
}

TEST_F(ReportPreviewSectionTest, ExportTakesTheExtensionInAnyCaseAndAsksToOpen)
{
    struct Case
    {
        QString chosen;
        ExportFormat filter;
        QString written;
        QByteArray marker;
        bool asked;
    };
    // An extension in the name wins over the chosen type: upper.TXT is written as text though the
    // type is Rtf. Only a name without one takes the type's, so "plain" with Csv becomes
    // plain.csv. The marker is content typical of the format, which shows that the right writer
    // ran and not just that the name is right.
    const Case cases[] = {
        {u"upper.TXT"_s, ExportFormat::Rtf, u"upper.TXT"_s, "    first\n", true},
        {u"plain"_s, ExportFormat::Csv, u"plain.csv"_s, "first\r\n", true},
        {u"page.html"_s, ExportFormat::Rtf, u"page.html"_s, "<html", true},
        {u"words.rtf"_s, ExportFormat::Rtf, u"words.rtf"_s, "{\\rtf1", true},
        {u"sheet.xls"_s, ExportFormat::Rtf, u"sheet.xls"_s, "<?xml", false},
        {u"pages"_s, ExportFormat::Pdf, u"pages.pdf"_s, "%PDF-", true},
    };
    frame->ShowReport(u"Sales"_s, twoPages());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Both recorders collect across the loop, so they are emptied before each export.
        boxes.clear();
        opened.clear();
        QString proposed;
        // This takes the place of the file dialog: it is handed the proposed name and returns a
        // path and a type. It refers to variables of this loop pass, so it is set again in each
        // one.
        frame->ChooseExportFile = [&](const QString &name) {
            proposed = name;
            return TfmReportPreview::TExportChoice{folder + u'/' + c.chosen, c.filter};
        };
        frame->lblExport->click();
        EXPECT_EQ(proposed, u"Sales"_s);
        const QString path = folder + u'/' + c.written;
        const QByteArray written = contentOf(path);
        EXPECT_TRUE(written.contains(c.marker)) << written.left(60).toStdString();
        // Page text in a PDF cannot be relied on to appear plainly in its bytes, so it is read
        // with pdftotext. The other formats are searched directly.
        EXPECT_TRUE((c.filter == ExportFormat::Pdf ? pdfText(path) : written).contains("second"));
        EXPECT_EQ(boxes, c.asked ? QStringList{u"The export is finished. Open the file?"_s} : QStringList());
        // The spreadsheet opens at once; the others only on Yes, and the answer was No.
        EXPECT_EQ(opened, c.asked ? QStringList() : QStringList{c.written});
    }
}

// The program's export dialog: a name typed without an extension takes the chosen type's.
TEST_F(ReportPreviewSectionTest, TheExportDialogGivesANameWithoutExtensionTheChosenTypes)
{
    frame->ShowReport(u"Sales"_s, twoPages());
    QStringList types;
    QTimer timer;
    // Export waits inside the dialog, so the test reaches it from a repeating timer, which does
    // nothing until a file dialog is the active modal window.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            types = dialog->nameFilters();
            // End picks the last of the six types, PDF. The child names belong to Qt's own file
            // dialog, so this does not work with a native one.
            QTest::keyClick(dialog->findChild<QComboBox *>(u"fileTypeCombo"_s), Qt::Key_End);
            // Typed into the name field: selectFile() leaves that field alone once it has focus.
            dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(folder + u"/plain"_s);
            // QFileDialog makes accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    timer.start(10);
    frame->Export();
    EXPECT_EQ(types.size(), 6);
    EXPECT_EQ(types.value(5), u"PDF file (*.pdf)"_s);
    EXPECT_FALSE(QFile::exists(folder + u"/plain.rtf"_s));
    EXPECT_TRUE(pdfText(folder + u"/plain.pdf"_s).contains("second"));
}

TEST_F(ReportPreviewSectionTest, AnExistingFileIsReplacedAndAFailedExportIsReported)
{
    frame->ShowReport(u"Sales"_s, twoPages());
    const QString file = folder + u"/old.txt"_s;
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the export, so a write that did not cut the file first would
    // leave its tail behind.
    old.write("old content that is longer than the export");
    old.close();
    frame->ChooseExportFile = [&](const QString &) {
        return TfmReportPreview::TExportChoice{file, ExportFormat::Txt};
    };
    frame->Export();
    EXPECT_TRUE(contentOf(file).contains("first"));
    EXPECT_FALSE(contentOf(file).contains("old content"));

    // The folder does not exist, so the file cannot be created whatever the rights of the user
    // running the test.
    const QString missing = folder + u"/no such folder/out.txt"_s;
    frame->ChooseExportFile = [&](const QString &) {
        return TfmReportPreview::TExportChoice{missing, ExportFormat::Txt};
    };
    boxes.clear();
    frame->Export();
    // The failure is the only box: the question about opening the file must not follow an export
    // that wrote nothing.
    EXPECT_EQ(boxes, QStringList{u"Cannot save the file "_s + missing + u" to disk."_s});
    EXPECT_TRUE(opened.isEmpty());
}

// No printer installed (the print system has no server to ask): "Print report" says so and
// offers a PDF file, which the file dialog names.
TEST_F(ReportPreviewSectionTest, WithNoPrinterTheReportPrintsToAPdfFileTheUserNames)
{
    // The variable points at a socket path in the test folder and must be set before the first
    // click on print. It holds for the whole process, so it is removed again at the end. The
    // checks in between are EXPECTs, which do not leave the test early and skip that.
    qputenv("CUPS_SERVER", QFile::encodeName(folder + u"/no-print-server.sock"_s));
    frame->ShowReport(u"Sales"_s, twoPages());
    int answer = mrNo;
    // The answer is captured by reference, so changing the variable later changes what the next
    // box returns.
    morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        return answer;
    });
    const QString file = folder + u"/printed.pdf"_s;
    QString proposed, suffix;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            // The proposed name is read before the field is overwritten. It stays empty if no
            // dialog appears, which is how the No case shows that no file was asked for.
            proposed = name->text();
            suffix = dialog->defaultSuffix();
            name->setText(file);
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    timer.start(10);

    // No: nothing is asked further and nothing written.
    frame->lblPrint->click();
    EXPECT_EQ(boxes, QStringList{u"No printer is installed. Print the report to a PDF file?"_s});
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    answer = mrYes;
    boxes.clear();
    frame->lblPrint->click();
    EXPECT_EQ(boxes, QStringList{u"No printer is installed. Print the report to a PDF file?"_s});
    EXPECT_EQ(proposed, u"Sales"_s);
    EXPECT_EQ(suffix, u"pdf"_s);
    const QByteArray text = pdfText(file);
    // pdftotext ends a page with a form feed, so two of them mean two pages.
    EXPECT_EQ(text.count('\f'), 2) << text.toStdString();
    EXPECT_LT(text.indexOf("first"), text.indexOf("second"));
    // indexOf gives -1 for missing text, which would pass the order check above, so the first
    // page's text has to be shown to exist as well.
    EXPECT_GE(text.indexOf("first"), 0);

    // A file that cannot be written is reported.
    boxes.clear();
    // From here ChoosePdfFile answers in place of the file dialog, so the timer has nothing left
    // to fill in.
    timer.stop();
    const QString missing = folder + u"/no such folder/printed.pdf"_s;
    frame->ChoosePdfFile = [&](const QString &) { return missing; };
    frame->lblPrint->click();
    // The order matters: the offer comes first, and the error follows only after the Yes.
    EXPECT_EQ(boxes, (QStringList{u"No printer is installed. Print the report to a PDF file?"_s,
                                  u"Cannot save the file "_s + missing + u" to disk."_s}));
    qunsetenv("CUPS_SERVER");
}

TEST_F(ReportPreviewSectionTest, APreparedReportSavedAndOpenedAgainIsTheSame)
{
    frame->ShowReport(u"Sales"_s, twoPages());
    const QString file = folder + u"/sales.mrp"_s;
    frame->ChooseSaveFile = [&](const QString &proposed) {
        EXPECT_EQ(proposed, u"Sales"_s);
        return file;
    };
    frame->SaveToFile();
    // An empty report under another name is shown in between, so the checks below can pass only if
    // the file brings back both pages and name.
    frame->ShowReport(u"Other"_s, {});
    frame->ChooseOpenFile = [&] { return file; };
    frame->OpenFromFile();
    EXPECT_EQ(frame->frPreview->report(), twoPages());
    // The caption comes back as the report's own name, with its capital letter, and not as the
    // file name "sales".
    EXPECT_EQ(frame->lblReportCaption->text(), u"Sales"_s);
}

// The program's wiring: the section on the main window's button, a run through the filter
// dialog into the preview section.
class ReportSectionsWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        CurrentUserIsAdmin = true;
        // The main window is given this folder when it is built, so the file has to be there
        // first.
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder);
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        RegisterReportSections(*form, connection, report, admin, [](const QString &) { return nullptr; });
    }
    void TearDown() override
    {
        // The window goes first, then the sections, then the globals, in reverse of the set-up.
        // The sections were registered with this fixture's own members in a registry that outlives
        // the test, so leaving them there would let a later test reach destroyed objects.
        form.reset();
        Sections().Unregister(SectionId::Reports);
        Sections().Unregister(SectionId::ReportPreview);
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Stores a complete report: the xr_report row, a body with one dataset and one band, and the
    // given filter rows. Returns the new id, under which the body and filters are written.
    qint64 addReport(const std::vector<morvane::db::Row> &filterRows)
    {
        db().exec(u"INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES ('Report list', 'RL', 1)"_s);
        // The id has to be read straight after the insert, before another statement can change it.
        const qint64 id = db().identity();
        morvane::report::ReportTemplate t;
        // The report lists xr_report itself, so with no condition its own name is among the rows
        // it prints.
        t.datasets.push_back({u"rows"_s, u"SELECT Name FROM xr_report WHERE {Filter}"_s});
        morvane::report::ReportBand band;
        band.dataset = u"rows"_s;
        morvane::report::ReportObject text;
        text.rect = QRectF(0, 0, 80, 5);
        // The bracketed field name is replaced by the row's value, so the band prints the report's
        // name.
        text.text = u"[Name]"_s;
        band.objects.push_back(text);
        t.bands.push_back(band);
        report.WriteBody(id, morvane::report::saveTemplate(t));
        auto filters = TdmReport::NewFilterTable();
        filters.rows = filterRows;
        report.WriteFilterSet(id, filters);
        return id;
    }

    TdmAdmin admin{connection, modify};
    TdmReport report{connection, modify};
    // Declared after the modules its sections work with, so the window would be destroyed before
    // them even without the reset in TearDown.
    std::unique_ptr<TfrmMain> form;
};

TEST_F(ReportSectionsWiring, ARunGoesThroughTheFilterDialogIntoThePreviewSection)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Reports));
    EXPECT_NE(qobject_cast<TfmReport *>(form->EnsureSectionFrame(SectionId::Reports)), nullptr);

    const qint64 id = addReport({{u"Created"_s, u"xr_report.id"_s, 1, 1, u"7"_s}});
    // The dialog shows one date page; OK with nothing chosen runs the whole list.
    QStringList pages;
    // RunReportById does not return while the filter dialog is open, so the work on the dialog is
    // queued before the call and runs inside it.
    QTimer::singleShot(0, [&] {
        TfrmReportFilter *dialog = ReportFilterDialog(form.get());
        for (const TCustomFilterPage *page : dialog->Pages())
            pages << page->Caption;
        dialog->done(mrOk);
    });
    ASSERT_TRUE(ProgramReportRunner()->RunReportById(id, true));
    EXPECT_EQ(pages, QStringList{u"Created"_s});
    EXPECT_EQ(form->CurrentSection(), SectionId::ReportPreview);
    // The run adds the preview to the section history after Reports, so both appear in the order
    // they were visited.
    EXPECT_EQ(form->History().List(), (QList<TSectionId>{SectionId::Reports, SectionId::ReportPreview}));
    auto *preview = qobject_cast<TfmReportPreview *>(form->EnsureSectionFrame(SectionId::ReportPreview));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->lblReportCaption->text(), u"Report list"_s);
    // The page count is an ASSERT because front() below must not be called on a report without
    // pages.
    ASSERT_EQ(preview->frPreview->pageCount(), 1);
    QStringList texts;
    for (const auto &item : preview->frPreview->report().pages.front().items)
        texts << item.text;
    // One line is expected: with no date chosen the condition is empty, and the report just added
    // is the only row listed.
    EXPECT_EQ(texts, QStringList{u"Report list"_s});

    // Cancel shows nothing new.
    QTimer::singleShot(0, [&] { ReportFilterDialog(form.get())->done(mrCancel); });
    // The run above left the preview showing. Going back to Reports first is what lets the last
    // check notice a cancelled run that switched sections anyway.
    form->ShowSection(SectionId::Reports);
    EXPECT_FALSE(ProgramReportRunner()->RunReportById(id, true));
    EXPECT_EQ(form->CurrentSection(), SectionId::Reports);
}

TEST_F(ReportSectionsWiring, TheDesignerSavesTheBodyAndSaysSo)
{
    const qint64 id = addReport({});
    TfrmReportDesigner designer(report);
    designer.Open(id, u"Report list"_s, {});
    // The designer shows the body it is handed, not the stored one: the body given here is empty,
    // while the report in the database has a band.
    EXPECT_TRUE(designer.Designer->reportTemplate().bands.empty());
    morvane::report::ReportTemplate t;
    t.datasets.push_back({u"rows"_s, u"SELECT 1"_s});
    designer.Designer->setTemplate(t);
    boxes.clear();
    // The signal carries the serialized template, and the designer's handler writes it to the
    // database and reports success. The body is then read back through the data module, so the
    // check does not rest on the designer's own copy.
    emit designer.Designer->saveRequested(morvane::report::saveTemplate(t));
    EXPECT_EQ(boxes, QStringList{u"The report has been saved."_s});
    EXPECT_EQ(morvane::report::loadTemplate(report.ReportById(id)->body, u"x"_s), t);

    // A body not of ours is refused and the stored one stays.
    boxes.clear();
    // The collector has to exist before the signal is sent, so that the refusal is caught in it.
    morvane::test::ReportedErrors errors;
    emit designer.Designer->saveRequested("{}");
    EXPECT_TRUE(boxes.isEmpty());
    // One reported error and no box: the success message must not appear when the body was
    // refused.
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(morvane::report::loadTemplate(report.ReportById(id)->body, u"x"_s), t);
}

TEST_F(ReportSectionsWiring, TheDesignerAndItsPreviewFitTheScreen)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Reports));
    // The designer belongs to the Reports section's frame, so the section must have been shown
    // before it can be looked up.
    auto *designer = form->EnsureSectionFrame(SectionId::Reports)->findChild<TfrmReportDesigner *>();
    ASSERT_NE(designer, nullptr);
    const QSize room = designer->screen()->availableGeometry().size();
    ASSERT_LT(room.width(), 900); // the test screen is narrower than either window would be
    EXPECT_LE(designer->width(), room.width());
    EXPECT_LE(designer->height(), room.height());

    designer->Open(addReport({}), u"Report list"_s, {});
    emit designer->Designer->previewRequested();
    QWidget *preview = nullptr;
    // The preview opens as a window of its own, so it is searched for among the visible top-level
    // ones. The main window is left out because its own preview section can hold a ReportPreview
    // too.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<ReportPreview *>() && w != form.get())
            preview = w;
    ASSERT_NE(preview, nullptr);
    EXPECT_LE(preview->width(), room.width());
    EXPECT_LE(preview->height(), room.height());
    // Nothing has closed the preview, so the test deletes it here, before the main window and the
    // globals are taken down.
    delete preview;
}

} // namespace
