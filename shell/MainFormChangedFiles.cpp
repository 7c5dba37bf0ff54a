/*
 * Passes changed files reported by the files tabs to the form's extra panel, through an adapter
 * that the form owns and registers; the tab is built on the first report.
 */
#include "ExtraFilesFrame.h"
#include "MainForm.h"
#include "WebPageControl.h"

namespace {

// What the files tabs report to: the tab is shown, then the copy listed.
class TMainChangedFiles : public IChangedFilesList
{
public:
    explicit TMainChangedFiles(TfrmMain &form) : m_form(form) {}
    void AddChangedFile(const TChangedFile &file) override
    {
        // Must come first: fmExtraFile stays null until the tab has been shown once.
        m_form.ShowChangedFilesTab(true);
        m_form.fmExtraFile->AddChangedFile(file);
    }

private:
    TfrmMain &m_form;
};

} // namespace

void TfrmMain::RegisterChangedFilesList()
{
    m_changedFiles = std::make_unique<TMainChangedFiles>(*this);
    // Only a raw pointer is handed over, so m_changedFiles must outlive the registration.
    SetChangedFilesList(m_changedFiles.get());
}

void TfrmMain::UnregisterChangedFilesList()
{
    // A list registered later by someone else stays in place.
    if (ChangedFilesList() == m_changedFiles.get())
        SetChangedFilesList(nullptr);
}

void TfrmMain::ShowChangedFilesTab(bool visible)
{
    if (!fmExtraFile) {
        // Hiding a tab that was never made creates nothing.
        if (!visible)
            return;
        auto *sheet = new TWebTabSheet(pcExtra);
        sheet->setObjectName(QStringLiteral("tsChangedFiles"));
        fmExtraFile = TfmExtraTemplate::CreateOnSheet<TfmExtraFile>(sheet);
        fmExtraFile->ShowOrHide = [this](bool show) { ShowChangedFilesTab(show); };
    }
    fmExtraFile->ShowTab(visible);
}
