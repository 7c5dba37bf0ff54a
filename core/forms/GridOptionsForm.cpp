/*
 * Shows a grid's group panel and summary switches and exports its rows to an .xls or .html file.
 * ShowGridOptions sets the grid on the one shared dialog before running it; FormShow then reads
 * the switches from the grid and btnOKClick writes them back. Export runs on its own button: a
 * right check, the file chooser, the choice of format, the grid's export and an offer to open the
 * result. The chooser and the opener sit in replaceable function objects, and SaveDialog carries
 * the name and filter from one export to the next.
 */
#include "GridOptionsForm.h"

#include "DataGrid.h"
#include "GridError.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// Changes d only when the user accepts with a file; on cancel it returns false and the earlier
// name and filter stay for the next export.
bool chooseWithFileDialog(TExportSaveDialog &d)
{
    QFileDialog dialog(QApplication::activeWindow(), d.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(d.Filters);
    dialog.selectNameFilter(d.Filters.value(d.FilterIndex - 1));
    dialog.setDefaultSuffix(d.DefaultExt);
    dialog.selectFile(d.FileName);
    // The default suffix follows the filter, so a bare "report" becomes "report.html" once the
    // user switches to the web page filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter.contains(u"*.html"_s) ? u"html"_s : d.DefaultExt);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    d.FileName = dialog.selectedFiles().first();
    // Back to the 1-based index: the second filter gives 2. A filter that is not in the list gives
    // 0, which btnExportClick treats as Excel.
    d.FilterIndex = int(d.Filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

// The holder is a function static, filled with the real dialog on first use and shared by every
// form of this class.
TfrmGridOptions::FileChooser &fileChooser()
{
    static TfrmGridOptions::FileChooser chooser = chooseWithFileDialog;
    return chooser;
}

TfrmGridOptions::FileOpener &fileOpener()
{
    static TfrmGridOptions::FileOpener opener = [](const QString &file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };
    return opener;
}

enum class ExportKind { None, Excel, Html };

// Only the last suffix counts, in any letter case: "report.XLS" is Excel, while "report.xlsx" and
// "report.v2" are None and leave the decision to the filter.
ExportKind kindOfName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xls"_s)
        return ExportKind::Excel;
    if (suffix == u"html"_s)
        return ExportKind::Html;
    return ExportKind::None;
}

} // namespace

// Returns the previous chooser so the caller can put it back; an empty one restores the file
// dialog.
TfrmGridOptions::FileChooser TfrmGridOptions::setFileChooser(FileChooser chooser)
{
    return std::exchange(fileChooser(), chooser ? std::move(chooser) : FileChooser(chooseWithFileDialog));
}

// Unlike the chooser, an empty opener is stored as it is, and btnExportClick then opens nothing.
TfrmGridOptions::FileOpener TfrmGridOptions::setFileOpener(FileOpener opener)
{
    return std::exchange(fileOpener(), std::move(opener));
}

TfrmGridOptions::TfrmGridOptions(QWidget *owner) : TfrmEditTemplate(owner)
{
    setObjectName(u"frmGridOptions"_s);
    auto *controls = new QVBoxLayout(pnlControls);
    lblBrowse = new QLabel(pnlControls);
    cbSummaryPanel = new QCheckBox(pnlControls);
    cbSummaryPanel->setObjectName(u"cbSummaryPanel"_s);
    cbGroupPanel = new QCheckBox(pnlControls);
    cbGroupPanel->setObjectName(u"cbGroupPanel"_s);
    controls->addWidget(lblBrowse);
    controls->addWidget(cbSummaryPanel);
    controls->addWidget(cbGroupPanel);

    Panel3 = new QWidget(this);
    auto *exportBox = new QVBoxLayout(Panel3);
    lblExport = new QLabel(Panel3);
    lblExportHint = new QLabel(Panel3);
    lblExportHint->setWordWrap(true);
    btnExport = new TWebStyleButton(Panel3);
    btnExport->loaded();
    exportBox->addWidget(lblExport);
    exportBox->addWidget(lblExportHint);
    exportBox->addWidget(btnExport, 0, Qt::AlignLeft);
    // Puts the export panel second in the base form's layout; the cast relies on that layout being
    // a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, Panel3);

    SaveDialog.DefaultExt = u"xls"_s;
    // The order matters: btnExportClick takes filter 2 as HTML.
    SaveDialog.Filters = {u"Microsoft Excel (*.xls)"_s, u"Web page (*.html)"_s};
    connect(btnExport, &QPushButton::clicked, this, &TfrmGridOptions::btnExportClick);
    // Must come after the widgets exist, since it sets their texts. The qualified name shows that
    // no descendant's override runs from the constructor.
    TfrmGridOptions::Retranslate();
}

void TfrmGridOptions::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Parameters"_s));
    lblBrowse->setText(msg(u"eBrowseProperties:"_s));
    cbSummaryPanel->setText(msg(u"eShowResultPanel"_s));
    cbGroupPanel->setText(msg(u"eShowGroupPanel"_s));
    lblExport->setText(msg(u"eExport"_s));
    lblExportHint->setText(msg(u"You can export data to Microsoft Excel or HTML"_s));
    btnExport->setText(msg(u"eExport..."_s));
    SaveDialog.Title = msg(u"Export"_s);
}

void TfrmGridOptions::FormShow()
{
    TfrmEditTemplate::FormShow();
    if (Grid) {
        cbGroupPanel->setChecked(Grid->groupPanelVisible());
        cbSummaryPanel->setChecked(Grid->summaryFooterVisible());
    }
    // Without a grid there is nothing to read or write, so both switches and OK are disabled.
    cbGroupPanel->setEnabled(Grid != nullptr);
    cbSummaryPanel->setEnabled(Grid != nullptr);
    btnOK->setEnabled(Grid != nullptr);
}

void TfrmGridOptions::btnOKClick()
{
    TfrmEditTemplate::btnOKClick();
    // The switches reach the grid only here, so leaving the dialog without OK keeps the grid as it
    // was.
    if (Grid) {
        Grid->setGroupPanelVisible(cbGroupPanel->isChecked());
        Grid->setSummaryFooterVisible(cbSummaryPanel->isChecked());
    }
}

void TfrmGridOptions::btnExportClick()
{
    // Exporting needs an administrator or the shared setting that lets users export; the check
    // comes before any dialog opens.
    if (!CurrentUserIsAdmin && !SharedSettings.UserCanExportGrid) {
        MessageDlgEx(msg(u"msgOnlyAdminCanExportGrid"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (!Grid)
        return;
    // Drops the extension left by the last export, so the filter can decide anew: "report.xls" has
    // a suffix of 3 characters, 4 are chopped with the dot, and "report" is offered.
    const QString suffix = QFileInfo(SaveDialog.FileName).suffix();
    if (!suffix.isEmpty())
        SaveDialog.FileName.chop(suffix.size() + 1);
    if (!fileChooser()(SaveDialog))
        return;

    QString fileName = SaveDialog.FileName;
    ExportKind kind = kindOfName(fileName);
    if (kind == ExportKind::None) {
        // The name the user typed has no export extension: the chosen filter decides.
        const bool html = SaveDialog.FilterIndex == 2;
        // The extension is appended, not replaced: "report.v2" with filter 2 becomes
        // "report.v2.html".
        fileName += html ? u".html"_s : u".xls"_s;
        kind = html ? ExportKind::Html : ExportKind::Excel;
        // The file dialog saw the name without the added extension, so an existing file under the
        // final name has to be confirmed here.
        if (QFileInfo::exists(fileName) &&
            MessageDlgEx(morvane::i18n::translator().format(u"msgExportFileExists"_s, fileName),
                         mtConfirmation, {mbYes, mbNo}, 0, mbOK) != mrYes)
            return;
    }
    try {
        if (kind == ExportKind::Excel)
            Grid->exportToExcel(fileName);
        else
            Grid->exportToHtml(fileName);
    } catch (const morvane::grid::GridError &e) {
        // A failed export ends with the grid's message, and the offer to open the file is skipped.
        MessageDlgEx(morvane::i18n::translator().format(u"msgExportFailed"_s, e.message()), mtError, {mbOK},
                     0, mbOK);
        return;
    }
    if (MessageDlgEx(msg(u"msgExportFinishedAndOpen"_s), mtConfirmation, {mbYes, mbNo}, 0, mbOK) == mrYes &&
        fileOpener())
        fileOpener()(fileName);
}

TfrmGridOptions *GridOptionsDialog(QWidget *owner)
{
    // The QPointer turns null when an owner destroys the dialog, so the next call creates a new
    // one. While the dialog lives, the owner argument has no effect.
    static QPointer<TfrmGridOptions> dialog;
    if (!dialog) {
        dialog = new TfrmGridOptions(owner);
        if (!owner) // without an owner it goes with the application
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    return dialog;
}

void ShowGridOptions(morvane::grid::DataGrid *grid)
{
    TfrmGridOptions *dialog = GridOptionsDialog();
    dialog->Grid = grid;
    dialog->exec();
}
