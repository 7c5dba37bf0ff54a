/*
 * Connects the report runner, the filter dialog, the designer and the two report sections with the
 * main window. RegisterReportSections creates the runner, gives it its dialog and preview
 * handlers, and registers the sections with functions that build their frames. Running a report
 * from the list then goes through the runner to the filter dialog and on to the preview section,
 * while the designer's preview opens in a window of its own. The runner and the filter dialog are
 * shared by the whole program and kept in function statics.
 */
#include "ReportSections.h"

#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "Error.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "ModalResult.h"
#include "OptionValues.h"
#include "ReportDataModule.h"
#include "ReportDesigner.h"
#include "ReportFilterDict.h"
#include "ReportFilterForm.h"
#include "ReportFrame.h"
#include "ReportPreview.h"
#include "ReportPreviewFrame.h"
#include "ReportRunner.h"
#include "SectionRegistry.h"
#include "StorageLib.h"
#include "Translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// Owns the program's runner. The section handlers keep plain pointers to it, so it must live as
// long as they can be called.
std::unique_ptr<TReportRunner> &runnerHolder()
{
    static std::unique_ptr<TReportRunner> runner;
    return runner;
}

// A guarded pointer, because the dialog belongs to its owner widget: when that is destroyed the
// pointer turns null, and ReportFilterDialog makes a new dialog.
QPointer<TfrmReportFilter> &filterDialog()
{
    static QPointer<TfrmReportFilter> dialog;
    return dialog;
}

// Shows a prepared report in a window of its own (the designer's preview).
void showInWindow(QWidget *parent, const morvane::report::PreparedReport &prepared)
{
    auto *window = new QDialog(parent);
    // Nobody keeps a pointer to the window, so it deletes itself when closed. It is shown without
    // blocking, and several previews can be open at once.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(prepared.name);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *preview = new ReportPreview(window);
    preview->setReport(prepared);
    layout->addWidget(preview);
    window->resize(ScreenFittedSize(*window, QSize(900, 700)));
    window->show();
}

} // namespace

TfrmReportDesigner::TfrmReportDesigner(TdmReport &report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(report)
{
    setObjectName(u"frmReportDesigner"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Designer = new ReportDesigner(this);
    layout->addWidget(Designer);
    connect(Designer, &ReportDesigner::saveRequested, this,
            morvane::guarded([this](const QByteArray &bytes) { Save(bytes); }));
    // The preview is made from the template as it stands in the designer, so changes not yet saved
    // are included.
    connect(Designer, &ReportDesigner::previewRequested, this, [this] {
        if (Preview)
            morvane::runGuarded(
                [this] { Preview(m_name, morvane::report::saveTemplate(Designer->reportTemplate())); });
    });
    resize(ScreenFittedSize(*this, QSize(1000, 720)));
}

void TfrmReportDesigner::Open(qint64 reportId, const QString &name, const QByteArray &body)
{
    // Save writes to the report remembered here, so the id must always match the template on
    // screen.
    m_reportId = reportId;
    m_name = name;
    setWindowTitle(msg(u"Report designer"_s) + u" - "_s + name);
    Designer->setTemplate(body.isEmpty() ? morvane::report::ReportTemplate()
                                         : morvane::report::loadTemplate(body, name));
}

void TfrmReportDesigner::Save(const QByteArray &templateBytes)
{
    // What is written must load again.
    morvane::report::loadTemplate(templateBytes, m_name);
    // The load above is done for its failure alone and its result is dropped. If it throws, this
    // line is not reached and the stored body stays as it was.
    m_report.WriteBody(m_reportId, templateBytes);
    MessageDlgEx(msg(u"msgReportSaved"_s), mtInformation, {mbOK}, 0, mbOK);
}

// Null until RegisterReportSections has run.
TReportRunner *ProgramReportRunner()
{
    return runnerHolder().get();
}

// The owner counts when the dialog is created; later calls get the existing dialog whatever owner
// they pass.
TfrmReportFilter *ReportFilterDialog(QWidget *owner)
{
    if (!filterDialog())
        filterDialog() = new TfrmReportFilter(owner);
    return filterDialog();
}

// The handlers set here keep references to the connection, the report and admin modules and the
// main window, so all of these must outlive the sections.
void RegisterReportSections(TfrmMain &main, TdmConnection &connection, TdmReport &report, TdmAdmin &admin,
                            std::function<morvane::db::DataSet *(const QString &name)> lookupList)
{
    runnerHolder() = std::make_unique<TReportRunner>(connection, report);
    TReportRunner *runner = runnerHolder().get();
    TfrmMain *window = &main;

    runner->AskFilter =
        [window, &connection,
         lookupList](const std::vector<TFilterPageDef> &pages) -> std::optional<std::vector<TPageFilter>> {
        TfrmReportFilter *dialog = ReportFilterDialog(window);
        // Reading the lookup lists can take time. The wait cursor is taken back on both ways out,
        // since Qt stacks override cursors and a missed restore would leave it on; it must also be
        // gone before the dialog is shown.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const auto items = [&](const TFilterRec &kind) {
                morvane::db::DataSet *list = lookupList ? lookupList(kind.lookupList) : nullptr;
                // A filter kind without a list gets a page with no items instead of stopping the
                // run.
                if (!list)
                    return QList<TLookupItem>();
                // The lists may be stale: they are read again for every run.
                list->setConnection(&connection.ADOConnection());
                if (list->isActive())
                    list->refresh();
                else
                    list->open();
                return LookupItems(*list, kind);
            };
            const auto *options = morvane::core::CurrentOptions();
            // Without loaded options nothing is preselected.
            const bool selectAll = options && options->reportDialogSelectAll;
            dialog->BuildPages(pages, items, selectAll);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (dialog->exec() != mrOk)
            return std::nullopt;
        return dialog->Filters();
    };
    runner->ShowPrepared = [window](const QString &name, const morvane::report::PreparedReport &prepared) {
        // The frame is created if needed and filled before the section is shown. If the section
        // holds another kind of frame, nothing is shown.
        auto *frame = qobject_cast<TfmReportPreview *>(window->EnsureSectionFrame(SectionId::ReportPreview));
        if (!frame)
            return;
        frame->ShowReport(name, prepared);
        window->ShowSection(SectionId::ReportPreview);
        // Page Up and Page Down turn the pages while the preview is shown.
        frame->frPreview->setFocus();
    };

    RegisterReportFilterDictionary();

    TSectionDef preview;
    preview.Id = SectionId::ReportPreview;
    preview.History = THistoryRule::Always;
    preview.CreateFrame = [](QWidget *) -> QWidget * { return new TfmReportPreview(nullptr); };
    Sections().Register(std::move(preview));

    TSectionDef reports;
    reports.Id = SectionId::Reports;
    reports.History = THistoryRule::Always;
    reports.CreateFrame = [window, &connection, &report, &admin, runner](QWidget *) -> QWidget * {
        auto *frame = new TfmReport(nullptr, connection, report, admin);
        frame->RunReport = [runner](qint64 id) { runner->RunReportById(id, true); };
        frame->EditFilters = EditReportFilters;
        // One designer serves the whole frame, so designing a second report replaces the first in
        // the same window. As a child of the frame it is deleted with it.
        auto *designer = new TfrmReportDesigner(report, frame);
        designer->Preview = [runner, window](const QString &name, const QByteArray &body) {
            showInWindow(window, runner->PrepareBody(name, body));
        };
        frame->Design = [designer, window](const ReportRow &row) {
            designer->Open(row.id, row.name, row.body);
            // A hidden designer is centred on the main window; one already open stays where the
            // user put it. With the main window's centre at (800, 500) and a designer of 1000 by
            // 720, whose own centre is (499, 359), the corner goes to (301, 141).
            if (!designer->isVisible())
                designer->move(window->geometry().center() - designer->rect().center());
            designer->show();
            // show() does nothing for a window that is already visible, so these two bring it to
            // the front.
            designer->raise();
            designer->activateWindow();
        };
        return frame;
    };
    Sections().Register(std::move(reports));
    // Called after both sections are registered, so that the main window's commands can take them
    // into account.
    main.UpdateSectionCommands();
}
