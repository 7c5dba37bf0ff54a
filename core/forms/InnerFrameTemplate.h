#pragma once

// The base of the list sections: the section's grid with the Add, Edit, Delete, Copy, Refresh,
// Print, column and export commands and their keys. The list holds, for a non-administrator,
// only the records he may read.

#include "BaseFrameTemplate.h"

#include <functional>

class QMenu;
class QToolButton;
class TWebStyleButton;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

// A section's list: its own select, conditions and order, and the main table with its rights
// table, whose read clause is added for a non-administrator.
struct TSectionListQuery
{
    QString select; // "SELECT ... FROM xr_Company ..."
    QString conditions;
    QString orderBy;
    QString table;
    QString rightsTable;
};

class TfmInnerTemplate : public TfmBaseTemplate
{
    Q_OBJECT
public:
    TfmInnerTemplate(QWidget *owner, const QString &name);
    ~TfmInnerTemplate() override;

    morvane::grid::DataGrid *grdData;
    QWidget *pnlButtonArea;
    QToolButton *btnPrint;
    QToolButton *btnChooseSalesColumn;
    QToolButton *btnCustomizeSalesGrid;
    QToolButton *btnRefresh;
    TWebStyleButton *btnNew;
    TWebStyleButton *btnEdit;
    TWebStyleButton *btnDelete;
    TWebStyleButton *btnCopy;
    QMenu *pmGrid; // shown over the grid's rows; sections fill it

    // Whether the current user may change the current record; sections keep it up to date.
    bool CanWrite = false;

    bool AddRecord() override;
    bool EditRecord() override;
    bool DeleteRecord() override;
    bool CopyRecord() override;
    virtual void UpdateButtons();
    virtual void RefreshKeepPosition();

    // The section's main dataset, shown by the grid; the grid's stored layout (under the key the
    // section set with SetGridLayoutKey) is restored now and stored when the frame goes, so the
    // dataset outlives the frame (as a data module's does).
    void SetMainDataSet(morvane::db::DataSet *dataSet);
    void SetGridLayoutKey(const QString &key);
    // Sets the main dataset's text; the rights clause and :Contact_id for a non-administrator.
    void SetListQuery(const TSectionListQuery &query);
    static QString ListSql(const TSectionListQuery &query, bool restricted);

    void btnPrintClick();
    void btnCustomizeSalesGridClick();

    // Stand-in for the modal print preview, replaceable by tests.
    using PrintPreviewer = std::function<void(morvane::grid::DataGrid *)>;
    static PrintPreviewer setPrintPreviewer(PrintPreviewer previewer);
    // Shows the grid's print preview through the previewer (also for the dictionary windows).
    static void PreviewGrid(morvane::grid::DataGrid *grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void Retranslate() override;

private:
    // Clicks the button when it is enabled, as the keys and the double click do.
    static void clickIfEnabled(TWebStyleButton *button);
};
