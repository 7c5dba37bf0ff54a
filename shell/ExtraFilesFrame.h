#pragma once

// The "Changed files" tab of the extra panel: local copies that a desktop program wrote, kept
// until the user stores them back into the database or drops them.

#include "ChangedFiles.h"
#include "ExtraFrameTemplate.h"

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TfmExtraFile : public TfmExtraTemplate
{
    Q_OBJECT
public:
    explicit TfmExtraFile(TWebTabSheet *sheet);

    // Lists the copy unless its path is listed already; with no current entry every entry is
    // selected then.
    void AddChangedFile(const TChangedFile &file);

    void InitTab() override;
    void UpdateControls() override;

    // "Save...": stores the selected copies (all when none is selected), the last first. A copy
    // that cannot be stored stays listed after its message.
    void btnSaveClick();
    void btnSaveAllClick();
    // "Don't save...": drops the selected copies and deletes them from disk.
    void btnDontSaveClick();
    void btnDontSaveAllClick();

    // The entries in the order of arrival, in step with LbFiles.
    const std::vector<TChangedFile> &Entries() const { return m_entries; }

    // Shows or hides the tab; the main window points it at its own show-or-hide operation.
    std::function<void(bool visible)> ShowOrHide;

    QLabel *lblHint = nullptr;
    QListWidget *LbFiles = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnSaveAll = nullptr;
    QPushButton *btnDontSave = nullptr;
    QPushButton *btnDontSaveAll = nullptr;

private:
    void removeEntry(int row);
    void selectAll();
    void finish(bool firstCurrent);

    std::vector<TChangedFile> m_entries;
};
