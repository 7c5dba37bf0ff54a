#pragma once

#include "EditTemplate.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;

namespace morvane::grid {
class DataGrid;
}

// The save dialog of the export: its settings and what the user chose.
struct TExportSaveDialog
{
    QString Title;
    QString DefaultExt;
    QStringList Filters; // "Microsoft Excel (*.xls)", "Web page (*.html)"
    QString FileName;
    int FilterIndex = 1; // 1-based, as the user left it
};

// "Parameters": the group panel and summary switches of a grid and the export of its rows.
class TfrmGridOptions : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmGridOptions(QWidget *owner = nullptr);

    morvane::grid::DataGrid *Grid = nullptr;
    TExportSaveDialog SaveDialog;

    QLabel *lblBrowse;
    QCheckBox *cbSummaryPanel;
    QCheckBox *cbGroupPanel;
    QWidget *Panel3;
    QLabel *lblExport;
    QLabel *lblExportHint;
    TWebStyleButton *btnExport;

    void FormShow() override;
    void btnOKClick() override;
    void btnExportClick();

    // Stand-ins for the user and the desktop, replaceable by tests.
    using FileChooser = std::function<bool(TExportSaveDialog &)>;
    using FileOpener = std::function<void(const QString &)>;
    static FileChooser setFileChooser(FileChooser chooser);
    static FileOpener setFileOpener(FileOpener opener);

protected:
    void Retranslate() override;
};

// The one options dialog, created on first use with the owner.
TfrmGridOptions *GridOptionsDialog(QWidget *owner = nullptr);
// Shows the options dialog for the grid, modally.
void ShowGridOptions(morvane::grid::DataGrid *grid);
