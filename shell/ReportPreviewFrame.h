#pragma once

// The report preview section: the report the runner prepared, its printing, saving, loading
// and export, and the page views and zoom of the preview.

#include "BaseFrameTemplate.h"
#include "PreparedReport.h"
#include "ReportExport.h"

#include <functional>

class ReportPreview;
class TWebStyleLabel;

class TfmReportPreview : public TfmBaseTemplate
{
    Q_OBJECT
public:
    explicit TfmReportPreview(QWidget *owner);

    QWidget *pnlReportName = nullptr;
    QLabel *lblReportCaption = nullptr;
    ReportPreview *frPreview = nullptr;
    TWebStyleLabel *lblPrint = nullptr;
    TWebStyleLabel *lblOpen = nullptr;
    TWebStyleLabel *lblSave = nullptr;
    TWebStyleLabel *lblExport = nullptr;
    TWebStyleLabel *lblOnePage = nullptr;
    TWebStyleLabel *lblTwoPages = nullptr;
    TWebStyleLabel *lblPageWidth = nullptr;
    TWebStyleLabel *lblZoomOut = nullptr;
    TWebStyleLabel *lblZoomIn = nullptr;

    // Shows the report under its name; the caption panel is 8 pixels taller than the label.
    void ShowReport(const QString &name, morvane::report::PreparedReport report);

    // The export file chosen for a proposed name, with the format of the chosen filter; an
    // empty name when the user cancels.
    struct TExportChoice
    {
        QString fileName;
        morvane::report::ExportFormat filterFormat = morvane::report::ExportFormat::Rtf;
    };
    std::function<TExportChoice(const QString &proposedName)> ChooseExportFile;
    // A prepared-report file to read or to write (proposing a name); empty on Cancel.
    std::function<QString()> ChooseOpenFile;
    std::function<QString(const QString &proposedName)> ChooseSaveFile;
    // Opens a file with the program the desktop has for it.
    std::function<void(const QString &fileName)> OpenFile;
    // The PDF file to print to when no printer is installed (proposing a name); empty on Cancel.
    std::function<QString(const QString &proposedName)> ChoosePdfFile;
    // Prints the report; by default through the print dialog, or to a PDF file when no printer
    // is installed.
    std::function<void(const morvane::report::PreparedReport &report)> Print;

    void PrintReport();
    void OpenFromFile();
    void SaveToFile();
    void Export();

    bool DeleteRecord() override { return false; }

protected:
    void Retranslate() override;

private:
    void updateActions();
    void printToPdf(const morvane::report::PreparedReport &report);
};
