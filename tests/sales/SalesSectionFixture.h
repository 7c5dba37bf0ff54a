/*
 * Sets up the data modules, rows, rights, clock and frame that the sales section tests share.
 * SetUp points the global module pointers at the fixture's own modules, fills the tables and makes
 * an administrator the current user. A test may then change the user, the clock or the rows before
 * it calls makeFrame, which wires the frame to its dialogs and loads the list. TearDown goes the
 * other way: frame and dialogs first, then the pointers. TDialogAnswers works apart from this,
 * closing modal dialogs from a timer while the test is blocked in them.
 */
#pragma once

// The sales section over a small database: users, a type with two stages, states, currencies
// and eight sales around the period 10-20 March 2026; dialogs answered by a script.

#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "EditTemplate.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "ReportDataModule.h"
#include "SaleFilterFrame.h"
#include "SalesDataModule.h"
#include "SalesFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace sales_test {

using namespace Qt::StringLiterals;

// Text that does not fit the format gives an invalid QDateTime instead of an error, so a bare date
// needs a time added first, as addSale does with " 00:00:00".
inline QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

// Answers the modal dialogs as they come up, in order: check runs on each first, then OK or Cancel.
class TDialogAnswers
{
public:
    struct Answer
    {
        bool accept;
        // Empty by default, so an answer can be written as just {true} or {false}; the timer tests
        // it before calling.
        std::function<void(QDialog *)> check = {};
    };
    explicit TDialogAnswers(std::vector<Answer> answers) : m_answers(std::move(answers))
    {
        // A modal dialog's exec() holds up the caller but runs an event loop of its own, so a
        // timer can still reach the dialog from inside it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // A tick does nothing when no dialog is up, when the active modal widget is not a
            // QDialog, or when the answers are used up.
            if (!dialog || !dialog->isVisible() || shown >= int(m_answers.size()))
                return;
            // The index moves on before check and the closing run, so an answer is used once.
            const Answer &answer = m_answers[std::size_t(shown++)];
            if (answer.check)
                answer.check(dialog);
            answer.accept ? dialog->accept() : dialog->reject();
        });
        m_timer.start(5);
    }
    // Number of dialogs answered so far, and also the index of the next answer. A test can compare
    // it with the number of dialogs it expects.
    int shown = 0;

private:
    std::vector<Answer> m_answers;
    // Declared after m_answers and so destroyed before it: no tick can reach answers that are
    // already gone.
    QTimer m_timer;
};

class SalesSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmInvoice = &invoices;
        dmReport = &reports;
        // Parents are inserted before the rows that refer to them, for example SaleType 1 before
        // its two stages. The ids are fixed because the tests name them as plain numbers. Anna (2)
        // belongs to group 10, Boris (3) to no group.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin, EMailAddress1, EMailAddress2) VALUES
  (2, 'Anna', 1, 0, 'anna@firm.test', ''), (3, 'Boris', 1, 0, 'boris@firm.test', 'b@home.test'),
  (5, 'Client Five', 0, 0, 'five@client.test', '');
INSERT INTO xr_Group (id, Name, IsRoot, IsPrivate) VALUES (10, 'Sales team', 0, 0);
INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (2, 10);
INSERT INTO xr_Company (id, Name) VALUES (1, 'Acme'), (2, 'Globex');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Project');
INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id, AverageDuration) VALUES
  (1, 'Talks', 1, 1, 3), (2, 'Contract', 2, 1, 2);
INSERT INTO xr_SaleState (id, Name, IsStart, IsFinish, Color) VALUES (1, 'Open', 1, 0, 255), (2, 'Won', 0, 1, 0);
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Ruble', 'RUB', 1), (2, 'Euro', 'EUR', 0);
INSERT INTO xr_Tax (id, Name, PercentAmount, FixedAmount) VALUES (1, 'VAT', 20, 0), (2, 'None', 0, 0);
INSERT INTO xr_Unit (id, Name, Code) VALUES (1, 'Piece', 'pc');
INSERT INTO xr_Product (id, Name, Price, Currency_id, DefaultUnit_id) VALUES (1, 'Pump', 10, 1, 1), (2, 'Valve', 5, 1, 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceState (id, Name) VALUES (1, 'Issued');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Transfer');
)"_s);
        // A sale belongs to the period when its span touches 10-20 March, and the span ends at the
        // actual close or, without one, at the planned close. Beta was planned to end on 5 March
        // but closed on the 12th, so it is in; Theta closed on the 8th, so it is out.
        addSale(1, "Alpha", "2026-03-01", "2026-03-15", nullptr, 1);      // runs at From
        addSale(2, "Beta", "2026-03-01", "2026-03-05", "2026-03-12", 2);  // closed late
        addSale(3, "Gamma", "2026-03-15", "2026-04-01", nullptr, 1);      // starts within
        addSale(4, "Delta", "2026-02-01", "2026-02-10", nullptr, 1);      // open, before
        addSale(5, "Epsilon", "2026-02-01", "2026-02-10", nullptr, 0);    // no state, before
        addSale(6, "Zeta", "2026-03-12", "2026-03-13", nullptr, 0);       // no state, within
        addSale(7, "Eta", "2026-03-25", "2026-04-01", nullptr, 2);        // won, after
        addSale(8, "Theta", "2026-03-01", "2026-03-05", "2026-03-08", 2); // closed before
        // Anna reads 1, 3 and 4 herself and 2 through her group; 5 to 8 are not hers.
        for (int sale : {1, 3, 4})
            grant(sale, 2, QVariant(), 0);
        grant(2, QVariant(), 10, 0);
        // The user is global state that useUser changes, so it is set again for each test.
        CurrentUserIsAdmin = true;
        CurrentUserId = 1;
    }
    void TearDown() override
    {
        // The frame holds a plain pointer to saleDialog and a callback that reaches stageDialog,
        // so it goes before both. All three go while the global module pointers are still set.
        frame.reset();
        saleDialog.reset();
        stageDialog.reset();
        dmReport = nullptr;
        dmInvoice = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    void addSale(int id, const char *name, const char *start, const char *closeBy, const char *actualClose,
                 int state, int responsible = 1, int company = 1)
    {
        // A null actualClose and a state of 0 are stored as NULL: sale 5 has neither a closing
        // date nor a state. The responsible person is also recorded as the creator.
        db().exec(u"INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, ActualCloseDate, SaleState_id, "
                  u"SaleType_id, CurrencyRate, Responsible_id, RecordCreator_id, Company_id, Probability) "
                  u"VALUES (:id, :name, :s, :c, :a, :state, 1, 1, :r, :r, :company, 50)"_s,
                  {{u"id"_s, id},
                   {u"name"_s, QString::fromLatin1(name)},
                   {u"s"_s, at((std::string(start) + " 00:00:00").c_str())},
                   {u"c"_s, at((std::string(closeBy) + " 00:00:00").c_str())},
                   {u"a"_s, actualClose ? QVariant(at((std::string(actualClose) + " 00:00:00").c_str()))
                                        : QVariant()},
                   {u"state"_s, state > 0 ? QVariant(state) : QVariant()},
                   {u"r"_s, responsible},
                   {u"company"_s, company}});
    }
    void grant(int sale, const QVariant &user, const QVariant &group, int write)
    {
        // The grant goes to a user or to a group, and the other argument is passed as an empty
        // QVariant. Reading is part of the grant in either case; write adds CanWrite.
        db().exec(u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) "
                  u"VALUES (:s, :u, :g, 1, :w)"_s,
                  {{u"s"_s, sale}, {u"u"_s, user}, {u"g"_s, group}, {u"w"_s, write}});
    }
    void useUser(int id, bool admin)
    {
        // This does not reload a frame that is already there, so tests choose the user before
        // makeFrame.
        CurrentUserId = id;
        CurrentUserIsAdmin = admin;
    }

    // The section as the program makes it, loaded for 10-20 March 2026.
    TfmSales &makeFrame()
    {
        // The old frame points at the dialogs replaced below, so it is destroyed first.
        frame.reset();
        auto *filter = new TfmSaleFilter(nullptr, &db());
        // The clock lambda reads the member when it is called, so a test can set now and the frame
        // follows.
        frame = std::make_unique<TfmSales>(nullptr, filter, [this] { return now; });
        saleDialog = std::make_unique<TfrmEditTemplate>();
        saleDialog->dsMainEdit->setDataSet(sales.cdSale);
        frame->EditDialog = saleDialog.get();
        frame->LastFilterPath = folder + u"/Logs/LastOpportunityFilter.flt"_s;
        stageDialog = std::make_unique<TfrmEditTemplate>();
        stageDialog->dsMainEdit->setDataSet(sales.cdSaleStageInSale);
        frame->StageDialog = [this] { return stageDialog.get(); };
        frame->resize(1000, 700);
        // The options of an earlier run stay in the registry.
        frame->dxShowAllNonComplete->setChecked(false);
        frame->dxShowFact->setChecked(false);
        // ReloadSales reads nothing while this flag is set, so it is cleared before the period is
        // set and the list loaded.
        frame->SuspendReload = false;
        frame->SetPeriod(QDate(2026, 3, 10), QDate(2026, 3, 20));
        frame->dsMain->setEnabled(true);
        frame->ReloadSales();
        return *frame;
    }

    std::set<int> listed()
    {
        // Rows are read by index instead of stepping through the list, and a closed list gives the
        // empty set. A set has no order, so tests compare which sales are listed, not how they are
        // sorted.
        std::set<int> ids;
        DataSet &list = *sales.cdSale;
        if (!list.isActive())
            return ids;
        for (int row = 0; row < list.recordCount(); ++row)
            ids.insert(list.valueAt(row, list.field(u"id"_s).index()).toInt());
        return ids;
    }
    // Selects the rows of these sales in the list, the first one focused.
    void selectSales(const std::vector<int> &ids)
    {
        morvane::grid::DataGrid *grid = frame->grdData;
        QList<QPersistentModelIndex> nodes;
        for (int id : ids) {
            // A failed ASSERT leaves this helper only; the calling test records the failure and
            // runs on.
            ASSERT_TRUE(grid->locate(id));
            nodes << QPersistentModelIndex(grid->focusedNode());
        }
        // The focus is placed before the selection is built, because locate may change what is
        // selected. ids must not be empty, since front() needs an element.
        ASSERT_TRUE(grid->locate(ids.front()));
        QItemSelectionModel *selection = grid->view()->selectionModel();
        selection->clearSelection();
        for (const QPersistentModelIndex &node : std::as_const(nodes))
            selection->select(QModelIndex(node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void addStage(int sale, int stage, const char *begin, const char *end, const char *actualBegin = nullptr,
                  const char *actualEnd = nullptr)
    {
        // A missing date becomes NULL, so a stage added without the last two arguments has planned
        // dates but no actual ones.
        const auto day = [](const char *d) {
            return d ? QVariant(at((std::string(d) + " 00:00:00").c_str())) : QVariant();
        };
        db().exec(
            u"INSERT INTO xr_SaleStageInSale (Sale_id, SaleStage_id, DateBegin, DateEnd, ActualDateBegin, "
            u"ActualDateEnd) VALUES (:s, :st, :b, :e, :ab, :ae)"_s,
            {{u"s"_s, sale},
             {u"st"_s, stage},
             {u"b"_s, day(begin)},
             {u"e"_s, day(end)},
             {u"ab"_s, day(actualBegin)},
             {u"ae"_s, day(actualEnd)}});
    }

    using DataSet = morvane::db::DataSet;
    // Order matters here: main and sales take admin in their constructors, so it is declared
    // before them. Destruction runs in reverse, so the frame and dialogs below go before the
    // modules.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmInvoice invoices{connection, modify};
    TdmReport reports{connection, modify};
    std::unique_ptr<TfrmEditTemplate> saleDialog, stageDialog;
    std::unique_ptr<TfmSales> frame;
    QDateTime now = at("2026-03-16 12:00:00");
};

} // namespace sales_test
