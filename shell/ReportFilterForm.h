#pragma once

// The filter dialog of a report run: one page per filter row, date ranges and pick lists.

#include "DataSet.h"
#include "EditTemplate.h"
#include "ReportRunner.h"
#include "WebPageControl.h"

#include <QList>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QCheckBox;
class QLabel;

// The search text of a list's type-ahead: a key more than 999 ms after the previous one starts
// a new text; Backspace takes the last character off.
struct TTypeAhead
{
    QString text;
    qint64 lastKeyMs = -100000;
    const QString &key(const QString &typed, bool backspace, qint64 nowMs);
};

class TCustomFilterPage : public TWebTabSheet
{
    Q_OBJECT
public:
    explicit TCustomFilterPage(QWidget *parent = nullptr);

    QString Caption;
    QString FieldSQLName;
    int Group = 1;
    QCheckBox *chkInUse = nullptr; // the in-use mark, never shown
    QLabel *lblTitle = nullptr;

    virtual bool IsSet() const { return true; }
    // prefix keeps the placeholder names of this page apart from the other pages'.
    virtual morvane::report::SqlCondition GetCondition(const QString &prefix) const;
    virtual QString GetDescription() const;
    virtual void Init() {}
    void SetInUse(bool inUse);
    bool InUse() const;

protected:
    QWidget *m_body = nullptr;
};

class TDateFilterPage : public TCustomFilterPage
{
    Q_OBJECT
public:
    explicit TDateFilterPage(QWidget *parent = nullptr);
    bool IsSet() const override;
    morvane::report::SqlCondition GetCondition(const QString &prefix) const override;
    QString GetDescription() const override;
    void Init() override;
    void ApplyPreset(int row);
    TDateChoice Choice() const;

    QLineEdit *edFrom = nullptr;
    QLineEdit *edTo = nullptr;
    QListWidget *lbPresets = nullptr;
    // Today for the presets; the clock by default.
    std::function<QDate()> Today;
};

struct TLookupItem
{
    qint64 id = 0;
    QString name;
};

// The rows a pick-list page of this kind offers from its list (fields ID and Name): employees
// only for the employee kind, and no dynamic groups of companies or contacts.
QList<TLookupItem> LookupItems(morvane::db::DataSet &list, const TFilterRec &kind);

class TDataSetFilterPage : public TCustomFilterPage
{
    Q_OBJECT
public:
    explicit TDataSetFilterPage(QWidget *parent = nullptr);
    bool IsSet() const override;
    morvane::report::SqlCondition GetCondition(const QString &prefix) const override;
    QString GetDescription() const override;
    void Init() override;

    // The rows the page offers; allSelected puts them into "Selected".
    QList<TLookupItem> Items;
    bool SelectAll = false;

    QListWidget *lbAvailable = nullptr;
    QListWidget *lbSelected = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnAddAll = nullptr;
    QPushButton *btnRemoveAll = nullptr;
    TTypeAhead TypeAhead;

    void Move(QListWidget *from, QListWidget *to, bool all);
    // The type-ahead on one of the lists: selects the first item that begins with the text.
    void TypeAheadKey(QListWidget *list, const QString &typed, bool backspace, qint64 nowMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();
    TListChoice choice() const;
};

class TfrmReportFilter : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmReportFilter(QWidget *parent = nullptr);

    TWebPageControl *pcFilters = nullptr;
    QPushButton *btnClearFilter = nullptr;

    // Frees the pages of the previous report and builds one per page definition; items gives a list's rows.
    void BuildPages(const std::vector<TFilterPageDef> &pages,
                    const std::function<QList<TLookupItem>(const TFilterRec &)> &items, bool selectAll);
    QList<TCustomFilterPage *> Pages() const { return m_pages; }
    // What the pages with their in-use mark set give.
    std::vector<TPageFilter> Filters() const;
    void ClearFilters();

private:
    QList<TCustomFilterPage *> m_pages;
};
