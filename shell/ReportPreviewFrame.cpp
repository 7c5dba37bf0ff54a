/*
 * Shows one prepared report and lets the user print, save, load or export it. The constructor
 * builds the labels and the preview and fills the replaceable handlers (ChooseExportFile, Print
 * and the like) with default dialogs; the commands go through these handlers, so a caller can put
 * its own in their place. A report comes in through ShowReport, from the runner or from
 * OpenFromFile, and is then held by frPreview, from which the commands read it. Having no pages
 * means having no report: updateActions disables the labels then, and the commands check it again
 * themselves.
 */
#include "ReportPreviewFrame.h"

#include "Error.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ReportActionLabels.h"
#include "ReportExport.h"
#include "ReportPreview.h"
#include "ReportRender.h"
#include "Translator.h"
#include "WebLabel.h"
#include "WebPanel.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::report::ExportFormat;

namespace {

// The export dialog's filters in their order, each with the format it stands for.
const std::vector<std::pair<QString, ExportFormat>> &exportFilters()
{
    // The order matters: ChooseExportFile hands the filter texts to the dialog in this order and
    // turns the position of the chosen text back into a format. Position 2, the web page filter,
    // gives Html.
    static const std::vector<std::pair<QString, ExportFormat>> filters = {
        {u"Microsoft Word (*.rtf)"_s, ExportFormat::Rtf}, {u"Microsoft Excel (*.xls)"_s, ExportFormat::Xls},
        {u"Web page (*.html)"_s, ExportFormat::Html},     {u"Text file (*.txt)"_s, ExportFormat::Txt},
        {u"CSV file (*.csv)"_s, ExportFormat::Csv},       {u"PDF file (*.pdf)"_s, ExportFormat::Pdf}};
    return filters;
}

QString preparedFilter()
{
    return msg(u"Prepared reports"_s) + u" (*.mrp)"_s;
}

// Writes a file or says that it cannot; true when written.
bool written(const QString &fileName, const std::function<void()> &write)
{
    // The failure ends here as a log line and a warning naming the file, and the caller learns of
    // it from the result alone. Export relies on that to stop before it offers to open a file that
    // was not written.
    try {
        write();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
        MessageDlgEx(msg(u"msgCantSaveFileToDisk"_s).arg(fileName), mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    return true;
}

} // namespace

TfmReportPreview::TfmReportPreview(QWidget *owner) : TfmBaseTemplate(owner, u"fmReportPreview"_s)
{
    // Both panels get their registry paths and labels first; loaded() is called on them once all
    // that is in place.
    pnlActions->setStoreToRegistry(true);
    pnlActions->setRegistryPath(u"\\Software\\Morvane\\CRM\\ReportPreview\\Actions"_s);
    pnlActions->setOpenHeight(140);
    QWidget *actions = ReportLabelBox(sbActions);
    lblPrint = AddReportActionLabel(actions, u"lblPrint"_s);
    lblOpen = AddReportActionLabel(actions, u"lblOpen"_s);
    lblSave = AddReportActionLabel(actions, u"lblSave"_s);
    lblExport = AddReportActionLabel(actions, u"lblExport"_s);
    FinishReportLabels(actions);
    pnlAdditional->setStoreToRegistry(true);
    pnlAdditional->setRegistryPath(u"\\Software\\Morvane\\CRM\\ReportPreview\\Additional"_s);
    QWidget *view = ReportLabelBox(pnlAditionalMain);
    lblOnePage = AddReportActionLabel(view, u"lblOnePage"_s);
    lblTwoPages = AddReportActionLabel(view, u"lblTwoPages"_s);
    lblPageWidth = AddReportActionLabel(view, u"lblPageWidth"_s);
    lblZoomOut = AddReportActionLabel(view, u"lblZoomOut"_s);
    lblZoomIn = AddReportActionLabel(view, u"lblZoomIn"_s);
    FinishReportLabels(view);
    pnlActions->loaded();
    pnlAdditional->loaded();

    // The report's name under the section caption.
    pnlReportName = new QWidget(pnlMainArea);
    pnlReportName->setObjectName(u"pnlReportName"_s);
    lblReportCaption = new QLabel(pnlReportName);
    lblReportCaption->setObjectName(u"lblReportCaption"_s);
    QFont font = lblReportCaption->font();
    font.setBold(true);
    lblReportCaption->setFont(font);
    // The label stands in no layout, so its place is fixed here. The 4 pixels above it are matched
    // by 4 below, as ShowReport makes the panel 8 pixels taller than the label.
    lblReportCaption->move(8, 4);
    // Position 1 makes the name panel the second item of the main area. The cast is unchecked and
    // relies on the base frame giving pnlMainArea a vertical box layout.
    static_cast<QVBoxLayout *>(pnlMainArea->layout())->insertWidget(1, pnlReportName);

    auto *layout = new QVBoxLayout(pnlGridAndButtons);
    layout->setContentsMargins(0, 0, 0, 0);
    frPreview = new ReportPreview(pnlGridAndButtons);
    frPreview->setObjectName(u"frPreview"_s);
    layout->addWidget(frPreview);

    // The four commands are wrapped because opening and saving do not catch their own errors, and
    // an exception must not escape from a slot into Qt's event loop. The view labels below go
    // straight to the preview.
    connect(lblPrint, &QPushButton::clicked, this, morvane::guarded([this] { PrintReport(); }));
    connect(lblOpen, &QPushButton::clicked, this, morvane::guarded([this] { OpenFromFile(); }));
    connect(lblSave, &QPushButton::clicked, this, morvane::guarded([this] { SaveToFile(); }));
    connect(lblExport, &QPushButton::clicked, this, morvane::guarded([this] { Export(); }));
    connect(lblOnePage, &QPushButton::clicked, frPreview, &ReportPreview::showOnePage);
    connect(lblTwoPages, &QPushButton::clicked, frPreview, &ReportPreview::showTwoPages);
    connect(lblPageWidth, &QPushButton::clicked, frPreview, &ReportPreview::showPageWidth);
    connect(lblZoomOut, &QPushButton::clicked, frPreview, &ReportPreview::decreaseZoom);
    connect(lblZoomIn, &QPushButton::clicked, frPreview, &ReportPreview::increaseZoom);

    ChooseExportFile = [this](const QString &proposed) {
        QStringList filters;
        for (const auto &[filter, format] : exportFilters())
            filters << filter;
        QFileDialog dialog(this, msg(u"Export"_s), proposed, filters.join(u";;"_s));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The suffix belongs to the first filter, which the dialog starts with. filterSelected
        // reports later changes, so without this line a name typed under the first filter would
        // get no extension.
        dialog.setDefaultSuffix(u"rtf"_s);
        // A name typed without an extension takes the chosen type's.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &filter) {
            const int index = int(filters.indexOf(filter));
            if (index >= 0)
                dialog.setDefaultSuffix(
                    morvane::report::extensionOf(exportFilters()[std::size_t(index)].second));
        });
        // The replace question comes with the export itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        TExportChoice choice;
        if (dialog.exec() != QDialog::Accepted)
            return choice;
        // value(0) gives an empty name rather than failing if the list is empty, and Export treats
        // an empty name as Cancel.
        choice.fileName = dialog.selectedFiles().value(0);
        const int index = int(filters.indexOf(dialog.selectedNameFilter()));
        if (index >= 0)
            choice.filterFormat = exportFilters()[std::size_t(index)].second;
        return choice;
    };
    ChooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, msg(u"Open from file"_s), QString(), preparedFilter());
    };
    ChooseSaveFile = [this](const QString &proposed) {
        QFileDialog dialog(this, msg(u"Save to file"_s), proposed, preparedFilter());
        // Here the dialog keeps its own question before replacing a file, since no option switches
        // it off as in the export dialog.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"mrp"_s);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    OpenFile = [](const QString &fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };
    ChoosePdfFile = [this](const QString &proposed) {
        QFileDialog dialog(this, msg(u"Print report"_s), proposed, msg(u"PDF files"_s) + u" (*.pdf)"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"pdf"_s);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    Print = [this](const morvane::report::PreparedReport &report) {
        // Without a printer the print dialog would have nothing to offer, so the report goes to a
        // PDF file if the user agrees.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            printToPdf(report);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(report.name);
        QPrintDialog dialog(&printer, this);
        // The range starts at 1, so the report needs at least one page; PrintReport checks that
        // before it calls this handler.
        dialog.setMinMax(1, int(report.pages.size()));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The printer's page numbers count only when the user chose a range: pages 2 to 4 are
        // passed as 2 and 4, while printing everything passes 0 and 0.
        const bool range = printer.printRange() == QPrinter::PageRange;
        morvane::report::printReport(printer, report, range ? printer.fromPage() : 0,
                                     range ? printer.toPage() : 0);
    };
    // Both calls need the labels and frPreview, so they come last. No report is loaded yet, so
    // printing, saving and exporting start disabled.
    Retranslate();
    updateActions();
}

void TfmReportPreview::Retranslate()
{
    TfmBaseTemplate::Retranslate();
    if (!lblPrint)
        return; // the base constructor's call
    lblFrameCaption->setText(msg(u"fcReport"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    pnlActions->setCaption(u" "_s + msg(u"Action"_s));
    pnlAdditional->setCaption(u" "_s + msg(u"View"_s));
    lblPrint->setText(msg(u"Print report"_s));
    lblOpen->setText(msg(u"Open from file"_s));
    lblSave->setText(msg(u"Save to file"_s));
    lblExport->setText(msg(u"Export..."_s));
    lblOnePage->setText(msg(u"One page"_s));
    lblTwoPages->setText(msg(u"Two pages"_s));
    lblPageWidth->setText(msg(u"Page width"_s));
    lblZoomOut->setText(msg(u"Decrease zoom"_s));
    lblZoomIn->setText(msg(u"Increase zoom"_s));
}

void TfmReportPreview::ShowReport(const QString &name, morvane::report::PreparedReport report)
{
    lblReportCaption->setText(name);
    // The label must take the size of the new name before its height is read: a label 16 pixels
    // high gives a panel of 24.
    lblReportCaption->adjustSize();
    pnlReportName->setFixedHeight(lblReportCaption->height() + 8);
    frPreview->setReport(std::move(report));
    // This must follow setReport, because it reads the page count of the report now in the
    // preview.
    updateActions();
}

void TfmReportPreview::updateActions()
{
    // Opening a file stays enabled without a report, since it is a way to get one.
    const bool any = frPreview->pageCount() > 0;
    for (TWebStyleLabel *label : {lblPrint, lblSave, lblExport})
        label->setEnabled(any);
}

void TfmReportPreview::PrintReport()
{
    // The label is disabled without pages, but the method is public and can be called without it.
    if (frPreview->pageCount() > 0 && Print)
        Print(frPreview->report());
}

void TfmReportPreview::printToPdf(const morvane::report::PreparedReport &report)
{
    if (MessageDlgEx(msg(u"msgNoPrinterPrintToPdf"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return;
    // A missing handler counts as Cancel: both give an empty name, and nothing is written. The
    // report's caption is the proposed name.
    const QString fileName = ChoosePdfFile ? ChoosePdfFile(lblReportCaption->text().trimmed()) : QString();
    if (!fileName.isEmpty())
        written(fileName, [&] { morvane::report::writePdf(report, fileName); });
}

void TfmReportPreview::OpenFromFile()
{
    const QString fileName = ChooseOpenFile ? ChooseOpenFile() : QString();
    if (fileName.isEmpty())
        return;
    // The file is read before anything on screen changes, so if loading throws, the report shown
    // so far stays with its name.
    auto report = morvane::report::loadPreparedFile(fileName);
    // The name is copied first, because ShowReport takes it by reference and the report it belongs
    // to is moved away in the same call.
    const QString name = report.name;
    ShowReport(name, std::move(report));
}

void TfmReportPreview::SaveToFile()
{
    if (frPreview->pageCount() == 0 || !ChooseSaveFile)
        return;
    const QString fileName = ChooseSaveFile(lblReportCaption->text().trimmed());
    // Unlike Export, this does not go through written(): an error passes to the caller, which for
    // the label is the guarded wrapper.
    if (!fileName.isEmpty())
        morvane::report::savePreparedFile(frPreview->report(), fileName);
}

void TfmReportPreview::Export()
{
    if (frPreview->pageCount() == 0 || !ChooseExportFile)
        return;
    const TExportChoice choice = ChooseExportFile(lblReportCaption->text().trimmed());
    if (choice.fileName.isEmpty())
        return;
    // A copy that can be changed: exportFormatFor gets a pointer to the name along with the
    // filter's format and may alter it. From there on, writing and opening must use this name and
    // not the one in choice.
    QString fileName = choice.fileName;
    const ExportFormat format = morvane::report::exportFormatFor(&fileName, choice.filterFormat);
    if (!written(fileName, [&] { morvane::report::exportReport(frPreview->report(), fileName, format); }))
        return;
    // A spreadsheet opens at once; the other files when the user wants.
    if (format == ExportFormat::Xls) {
        if (OpenFile)
            OpenFile(fileName);
        return;
    }
    if (MessageDlgEx(msg(u"msgExportFinished"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes &&
        OpenFile)
        OpenFile(fileName);
}
