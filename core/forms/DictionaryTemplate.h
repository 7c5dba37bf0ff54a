#pragma once

// The base of the dictionary windows: one reference list that the user adds to, edits, copies
// and deletes from, or picks a row of for a field of another record (OK enabled by the picker).

#include "DataSource.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QToolButton;
class TfrmEditTemplate;
class TWebStyleButton;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

class TdictTemplate : public QDialog
{
    Q_OBJECT
public:
    // name is the window's component name: its grid layout is kept under
    // "\Software\Morvane\CRM\" followed by it.
    explicit TdictTemplate(const QString &name, QWidget *parent = nullptr);

    QWidget *pnlMain = nullptr;
    QWidget *pnlTitle = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *Label3 = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnChooseSalesColumn = nullptr;
    QToolButton *btnCustomizeSalesGrid = nullptr;
    QToolButton *btnRefresh = nullptr;
    morvane::grid::DataGrid *grdData = nullptr;
    QWidget *pnlButtons = nullptr;
    TWebStyleButton *btnNew = nullptr;
    TWebStyleButton *btnDelete = nullptr;
    TWebStyleButton *btnOK = nullptr;
    TWebStyleButton *btnCancel = nullptr;
    TWebStyleButton *btnEdit = nullptr;
    TWebStyleButton *btnCopy = nullptr;
    morvane::db::DataSource *dsMain = nullptr; // the grid follows its dataset

    QPointer<TfrmEditTemplate> EditDialog;
    QString AddPrompt, EditPrompt, CopyPrompt, DeletePrompt;
    // The caller's field that a pick fills; a delete of that row clears it.
    QString IdFieldName, NameFieldName;
    QPointer<morvane::db::DataSet> TargetDataSet;

    // Fixed at construction: a user who is not an administrator changes dictionaries only while
    // the shared setting "UserCanChangeDictionary" is 1.
    bool ReadOnly() const { return m_readOnly; }

    virtual bool AddRecord();
    virtual bool EditRecord();
    virtual bool DeleteRecord();
    virtual bool CopyRecord();
    virtual void UpdateButtons();
    virtual void RefreshKeepPosition();

    // Print preview of the list, for administrators or with UserCanPrintData.
    void PrintGrid();

protected:
    // For lists that only administrators change whatever the shared setting says.
    void SetReadOnly(bool on)
    {
        m_readOnly = on;
        UpdateButtons();
    }

    virtual void FormShow();
    virtual void FormClose();
    // Sets the translated captions; at creation and on every change of language.
    virtual void Retranslate();

    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dataSetAssigned();

    bool m_readOnly = false;
    bool m_layoutRestored = false;
};
