#pragma once

// The filter rows of one report, edited in a dictionary window: each row names a filter kind,
// the page's caption, its condition, its order and its group.

#include "DictionaryTemplate.h"
#include "EditTemplate.h"

class QSpinBox;
class TDBImageComboBox;
class TDBSpinEdit;
class TDBTextEdit;

namespace morvane::db {
class MemTable;
}

constexpr int ReportFilterDictionary = 17;

class TfrmReportFilterEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmReportFilterEdit(QWidget *parent = nullptr);

    TDBImageComboBox *cbFilterType = nullptr;
    TDBTextEdit *edCaption = nullptr;
    TDBTextEdit *edFieldName = nullptr;
    TDBSpinEdit *edOrder = nullptr;
    TDBSpinEdit *edGroup = nullptr;

    // The kind chosen by the user: its caption and condition template go into the row.
    void KindChosen();

private:
    bool m_loading = false;
};

class TdictReportFilter : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictReportFilter(QWidget *parent = nullptr);

    // The rows being edited, in memory until the caller stores them.
    morvane::db::DataSet *cdFilters = nullptr;

    void LoadRows(const morvane::db::MemTable &rows);
    morvane::db::MemTable Rows() const;
    // "  Фильтры в отчёте " and the report's name in quotes, in the interface language.
    void SetReportName(const QString &name);

    void RefreshKeepPosition() override {}

private:
    QString m_reportName;
    bool m_named = false;
};

// Registers the window as dictionary 17.
void RegisterReportFilterDictionary();
// Shows the window over the rows; true (the rows changed in place) on OK.
bool EditReportFilters(const QString &reportName, morvane::db::MemTable &rows);
