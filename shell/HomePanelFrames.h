#pragma once

// The panels of the home page: the two bases and today's tasks, today's schedule, outstanding
// invoices, contact dates and nearest sales.

#include "HomePanelQueries.h"

#include <QDateTime>
#include <QFrame>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TRBTimeView;
class TWebPanel;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db
namespace morvane::grid {
class DataGrid;
}

// Where a click on a panel's row leads: the main window's sections. Empty members do nothing.
struct THomeNavigator
{
    std::function<void(qint64 taskId, qint64 responsibleId, const QDateTime &start, const QDateTime &end)>
        ShowTaskSection;
    std::function<void(qint64 contactId, int detailTab)> ShowContactSection;
    std::function<void(qint64 companyId)> ShowCompanySection;
    std::function<void(qint64 saleId)> ShowSaleSection;
    std::function<void(qint64 invoiceId, const QDate &from, const QDate &to)> ShowInvoiceSection;
    std::function<void(qint64 campaignId)> ShowCampaignSection;
    std::function<void(qint64 processId)> ShowProcessSection;
};
THomeNavigator &HomeNavigator();

class TfmHPTemplate : public QFrame
{
    Q_OBJECT
public:
    TfmHPTemplate(QWidget *parent, const QString &name, const QString &captionKey);
    virtual void RefreshData();
    QString Caption() const;

    TWebPanel *wpMain;

protected:
    QString m_captionKey;
};

class TfmHPGridTemplate : public TfmHPTemplate
{
    Q_OBJECT
public:
    TfmHPGridTemplate(QWidget *parent, const QString &name, const QString &captionKey,
                      morvane::db::Connection &db);
    ~TfmHPGridTemplate() override;

    // Reopens the panel's query; the grid keeps its layout.
    void RefreshData() override;

    QWidget *pnlDataCaption;
    QLabel *lblDataCaption;
    QToolButton *btnParams;
    QToolButton *btnColumns;
    morvane::grid::DataGrid *grdData;
    morvane::db::DataSet *qrMain;
    QMenu *pmGrid;

    // Runs the row click (the panel's main "Go to" command) on the current row.
    void RowClicked();
    // The menu items and whether each is enabled for the current row.
    QStringList MenuItems() const;
    QList<bool> MenuItemsEnabled() const;
    void RunMenuItem(int index);

protected:
    struct TGoTo
    {
        QString key;
        QString idField; // the related record's id; enabled while above 0
        std::function<void()> run;
    };
    // The panel's query with the current settings and its caption strip text.
    virtual THomeQuery BuildQuery(const THomeSettings &settings) = 0;
    virtual QString DataCaption(const THomeSettings &settings) const = 0;
    // Columns shown, in order, with their caption keys; the others stay hidden.
    virtual std::vector<std::pair<QString, QString>> Columns() const = 0;
    // Fields the row colours read (state colour, final flag, due date): hidden columns of the grid.
    virtual QStringList RowColorFields() const { return {}; }
    virtual void SetUpGrid() {}
    qint64 CurrentId(const QString &field) const;
    QVariant CurrentValue(const QString &field) const;

    std::vector<TGoTo> m_goTo; // [0] is the row click
    morvane::db::Connection &m_db;

private:
    void applyColumns();
    bool m_layoutRestored = false;
};

class TfmHPTask : public TfmHPGridTemplate
{
    Q_OBJECT
public:
    TfmHPTask(QWidget *parent, morvane::db::Connection &db);

protected:
    THomeQuery BuildQuery(const THomeSettings &settings) override;
    QString DataCaption(const THomeSettings &settings) const override;
    std::vector<std::pair<QString, QString>> Columns() const override;
    QStringList RowColorFields() const override;
    void SetUpGrid() override;
};

class TfmHPInvoice : public TfmHPGridTemplate
{
    Q_OBJECT
public:
    TfmHPInvoice(QWidget *parent, morvane::db::Connection &db);

protected:
    THomeQuery BuildQuery(const THomeSettings &settings) override;
    QString DataCaption(const THomeSettings &settings) const override;
    std::vector<std::pair<QString, QString>> Columns() const override;
    QStringList RowColorFields() const override;
    void SetUpGrid() override;
};

class TfmHPContactDate : public TfmHPGridTemplate
{
    Q_OBJECT
public:
    TfmHPContactDate(QWidget *parent, morvane::db::Connection &db);

protected:
    THomeQuery BuildQuery(const THomeSettings &settings) override;
    QString DataCaption(const THomeSettings &settings) const override;
    std::vector<std::pair<QString, QString>> Columns() const override;
    void SetUpGrid() override;
};

class TfmHPSales : public TfmHPGridTemplate
{
    Q_OBJECT
public:
    TfmHPSales(QWidget *parent, morvane::db::Connection &db);

protected:
    THomeQuery BuildQuery(const THomeSettings &settings) override;
    QString DataCaption(const THomeSettings &settings) const override;
    std::vector<std::pair<QString, QString>> Columns() const override;
    QStringList RowColorFields() const override;
    void SetUpGrid() override;
};

// Today's appointments on a one-day schedule.
class TfmHPSced : public TfmHPTemplate
{
    Q_OBJECT
public:
    TfmHPSced(QWidget *parent, morvane::db::Connection &db);
    void RefreshData() override;
    // "\Software\Morvane\CRM\HomePage\Sced", "Scale" (default 4).
    static int StoredScale();
    void SetScale(int index);
    // Opens the tasks section at the item's task.
    void ItemClicked(int taskId, const QDateTime &start, const QDateTime &end);

    QComboBox *cbScale;
    TRBTimeView *twTask;
    morvane::db::DataSet *qrMain;

private:
    morvane::db::Connection &m_db;
};
