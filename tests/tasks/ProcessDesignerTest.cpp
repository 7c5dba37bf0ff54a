/*
 * Tests the process designer: its chart, the step and link dialogs it opens, and the rows they
 * leave in the database. The fixture gives each test a fresh database with two task types, one
 * result for each and an administrator as the current user; twoSteps then adds a process and
 * openDesigner shows it. The dialogs block the call that opens them, so whenShown must be set up
 * before the click, mouse drag or call that brings one up. Message boxes are recorded in boxes and
 * answered from boxAnswers. Results are read from the chart and, through rows and count, from the
 * tables.
 */
#include "ProcessEdit.h"
#include "ProcessFrame.h"
#include "ProcessItemEdit.h"

#include "AdminDataModule.h"
#include "ChartReportLink.h"
#include "ContactPersonDict.h"
#include "CoreDictionaries.h"
#include "DBEditors.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DbError.h"
#include "DictionaryTemplate.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TaskDictionaries.h"
#include "WebButton.h"
#include "WebFlowChart.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Runs act on the next modal dialog once it is shown.
void whenShown(std::function<void(QWidget &)> act)
{
    // A modal dialog runs its own event loop inside the call that opened it, and a timer of
    // interval 0 fires in that loop. Until a modal window is there the timer just tries again. act
    // often holds references to the caller's locals, so the dialog must be opened and closed
    // before those go out of scope.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Stopped before act runs, because act may open a further dialog whose event loop would
        // fire this timer a second time. deleteLater is used since the timer's own signal is still
        // being handled.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

TEST(ProcessItemMinutes, ShowsTheLargestUnitThatDividesExactly)
{
    struct Case
    {
        int minutes;
        QString number;
        int unit;
    };
    // Units count up from minutes at 0 to months at 4. 2880 minutes are 2 days of 1440 and 20160
    // are 2 weeks of 10080. 90 is not a whole number of hours and stays in minutes; 43800 is 730
    // hours, a twelfth of a 365-day year, and shows as 1 month. Zero, which every unit divides, is
    // expected in minutes.
    const Case cases[] = {{2880, u"2"_s, 2}, {90, u"90"_s, 0}, {43800, u"1"_s, 4},
                          {0, u"0"_s, 0},    {120, u"2"_s, 1}, {20160, u"2"_s, 3}};
    QComboBox number, unit;
    // The box has no items, so it can show a number as its current text only when it is editable.
    number.setEditable(true);
    unit.addItems({u"m"_s, u"h"_s, u"d"_s, u"w"_s, u"M"_s});
    for (const Case &c : cases) {
        ShowMinutesAsUnit(&number, &unit, c.minutes);
        EXPECT_EQ(number.currentText(), c.number) << c.minutes;
        EXPECT_EQ(unit.currentIndex(), c.unit) << c.minutes;
    }
}

// Adds to the database fixture the data modules the designer works with, the global pointers to
// them, sample types and results, and scripted answers for message boxes. Tests use the ids kept
// here instead of fixed numbers.
class ProcessDesignerTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // Comes first because it opens the database the inserts below need; it also sets the
        // current user to 1 without administrator rights, which is replaced further down.
        DataModuleDatabaseTest::SetUp();
        // The globals point at members of this fixture, so TearDown must clear them before the
        // members go.
        dmMain = &main;
        dmSales = &sales;
        dmMarketing = &marketing;
        dmTask = &tasks;
        CurrentUserId =
            int(insert(u"INSERT INTO xr_Contact (Name, IsWorker, IsAdmin) VALUES ('Ivanov', 1, 1)"_s));
        CurrentUserIsAdmin = true;
        visit = insert(u"INSERT INTO xr_TaskType (Name) VALUES ('Visit')"_s);
        call = insert(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
        // Agreed belongs to Visit and Reached to Call. Several tests rest on this: a link may
        // carry only a result of its start step's type.
        agreed = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Agreed', "_s +
                        QString::number(visit) + u")"_s);
        reached = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Reached', "_s +
                         QString::number(call) + u")"_s);
        // The rows above were written by plain SQL, so the lookups are refreshed and the lists
        // opened after them.
        main.RefreshLookups();
        for (DataSet *list : {tasks.cdTaskType, tasks.cdTaskResult, tasks.cdProcess})
            tasks.Open(*list);
        GuardProcessWrites();
        // Replaces the answerer of the base fixture, which records and says OK each time. The one
        // returned here need not be kept, since the base TearDown puts back the one from before
        // the test.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            if (boxAnswers.empty())
                return int(mrOk);
            // Answers are used front first, one for each box; boxes after the last answer get OK.
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        // The designer goes while the data modules and the global pointers to them are still
        // valid; only then are the pointers cleared.
        designer.reset();
        dmTask = nullptr;
        dmMarketing = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Returns the new row's id, so nothing else may be inserted on this connection between the two
    // calls.
    qint64 insert(const QString &sql)
    {
        db().exec(sql);
        return db().identity();
    }
    // Adds a stored step, isNew 0, with 60 minutes' duration and no delay. Only x varies: the box
    // is 100 by 60 at y 20, so x 200 gives the rectangle (200, 20, 100, 60).
    qint64 step(qint64 processId, const QString &name, qint64 type, int x)
    {
        return insert(
            u"INSERT INTO xr_ProcessItem (Name, TaskType_id, duration, TaskDelay, Process_id, X, Y, W, H, "
            u"isNew) VALUES ('"_s +
            name + u"', "_s + QString::number(type) + u", 60, 0, "_s + QString::number(processId) + u", "_s +
            QString::number(x) + u", 20, 100, 60, 0)"_s);
    }
    // Process A -> B through Agreed.
    void twoSteps()
    {
        // A spans x 20 to 120 and B 200 to 300, which leaves a gap of 80 between them. A is a
        // visit and B a call, and the one link runs from A, so A has an outgoing link and B has
        // none.
        process = insert(u"INSERT INTO xr_Process (Name) VALUES ('Sale cycle')"_s);
        a = step(process, u"A"_s, visit, 20);
        b = step(process, u"B"_s, call, 200);
        link =
            insert(u"INSERT INTO xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, StartPoint, "
                   u"EndPoint) VALUES ("_s +
                   QString::number(a) + u", "_s + QString::number(b) + u", "_s + QString::number(agreed) +
                   u", 6, 14)"_s);
        // cdProcess was opened in SetUp, before this process existed, and has to be read again
        // before openDesigner can locate it.
        tasks.cdProcess->refresh();
    }
    // The designer shown on the process, as the section's edit opens it.
    void openDesigner(qint64 processId)
    {
        designer = std::make_unique<TfrmProcessEdit>();
        // The process row must be the current one and in edit state before the form is shown.
        ASSERT_TRUE(tasks.cdProcess->locate(u"id"_s, processId));
        tasks.cdProcess->edit();
        // A modal designer would itself be the active modal widget, and whenShown would take it
        // for the dialog a test is waiting for.
        designer->setModal(false);
        designer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
    }
    // The step dialog filled and left with OK.
    static void answerStep(const QString &name)
    {
        // name is captured by value because the dialog opens after this function has returned. The
        // cast relies on the step dialog being the next modal window.
        whenShown([name](QWidget &dialog) {
            auto *edit = static_cast<TfrmProcessItemEdit *>(&dialog);
            edit->edtName->setText(name);
            // Filling the line edit from code is not typing and sends no textEdited, so the field
            // is set directly as well.
            edit->dsMainEdit->dataSet()->field(u"Name"_s).setValue(name);
            edit->lcbTaskType->setCurrentIndex(edit->lcbTaskType->findText(u"Visit"_s));
            edit->btnOK->click();
        });
    }
    // The rows as "a,b;c,d": the columns of expr joined by commas, the rows by semicolons.
    QString rows(const QString &expr, const QString &from)
    {
        // For the columns X and Y of one row, expr is "X||','||Y" and the result looks like
        // "40,30". The inner SELECT carries the ORDER BY, so the rows are joined in that order. A
        // NULL column makes the whole row NULL and group_concat skips it; wrap such columns in
        // COALESCE.
        return db()
            .scalar(u"SELECT group_concat(r, ';') FROM (SELECT "_s + expr + u" AS r "_s + from + u")"_s)
            .toString();
    }

    // The order matters: each module takes references to ones declared above it. designer comes
    // after them and is therefore destroyed before them.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
    std::unique_ptr<TfrmProcessEdit> designer;
    std::deque<int> boxAnswers;
    qint64 visit = 0, call = 0, agreed = 0, reached = 0, process = 0, a = 0, b = 0, link = 0;
};

TEST_F(ProcessDesignerTest, ChartShowsTheStepsAndLinksOfTheProcess)
{
    twoSteps();
    openDesigner(process);
    ASSERT_EQ(designer->Chart->GetObjectCount(), 2);
    ASSERT_EQ(designer->Chart->GetConnectionCount(), 1);
    // Objects and connections are read by index, A as 0 and B as 1. A box's Tag holds the id of
    // its step, which ties the drawing to the rows.
    TWebStyleFcConnection *arrow = designer->Chart->GetConnectionValue(0);
    EXPECT_EQ(arrow->Text(), u"Agreed"_s);
    EXPECT_EQ(arrow->PointSource(), 6);
    EXPECT_EQ(arrow->PointDest(), 14);
    EXPECT_EQ(arrow->ObjectSource()->Tag, int(a));
    EXPECT_EQ(designer->Chart->GetObjectValue(1)->BoundsRect(), QRect(200, 20, 100, 60));
    EXPECT_EQ(designer->Chart->GetObjectValue(0)->BkColor(), QColor(0xF0, 0xF0, 0xFF));
}

TEST_F(ProcessDesignerTest, AStepWithOutgoingLinksKeepsItsType)
{
    twoSteps();
    openDesigner(process);
    for (const bool outgoing : {true, false}) {
        // The start values are the opposite of what is expected, so the checks also fail when the
        // dialog never opens.
        bool typeEnabled = outgoing, panelShown = !outgoing;
        whenShown([&](QWidget &dialog) {
            auto &edit = static_cast<TfrmProcessItemEdit &>(dialog);
            typeEnabled = edit.lcbTaskType->isEnabled();
            EXPECT_EQ(edit.btnTaskType->isEnabled(), typeEnabled);
            panelShown = edit.pnlTypeLocked->isVisible();
            // Closes without saving, so the second pass finds the same process.
            edit.reject();
        });
        designer->EditProcessItem(designer->Chart->GetObjectValue(outgoing ? 0 : 1));
        EXPECT_EQ(typeEnabled, !outgoing);
        EXPECT_EQ(panelShown, outgoing);
    }
}

TEST_F(ProcessDesignerTest, ALinkTakesTheNearestPointsAndADuplicateResultDrawsNothing)
{
    twoSteps();
    const qint64 declined = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Declined', "_s +
                                   QString::number(visit) + u")"_s);
    // The list was opened in SetUp and has to be read again to offer the new result.
    tasks.cdTaskResult->refresh();
    openDesigner(process);
    QWidget *view = designer->Chart->viewport();
    // The boxes are 100 wide, so 48 beside the centre lies just inside A's right edge and, below,
    // just inside B's left edge. The nearest connection points there are 6 and 14.
    const QPoint from =
        designer->Chart->DisplayRect(designer->Chart->GetObjectValue(0)).center() + QPoint(48, 0);
    const QPoint to =
        designer->Chart->DisplayRect(designer->Chart->GetObjectValue(1)).center() - QPoint(48, 0);
    // Declined is new between these steps and makes a link. Agreed is already taken by the link
    // from twoSteps, so the second pass must bring a message and leave no row.
    for (const QString &result : {u"Declined"_s, u"Agreed"_s}) {
        designer->btnCreateConnect->click();
        whenShown([result](QWidget &dialog) {
            auto &edit = static_cast<TfrmProcessItemLinkEdit &>(dialog);
            edit.lcbResult->setCurrentIndex(edit.lcbResult->findText(result));
            edit.btnOK->click();
        });
        // The link dialog comes up during the drag, so its answer is set up above, before the
        // button is pressed.
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    EXPECT_EQ(
        rows(u"r.Name||','||StartPoint||','||EndPoint"_s,
             u"FROM xr_ProcessItemLink l JOIN xr_TaskResult r ON r.id = l.TaskResult_id ORDER BY l.id"_s),
        u"Agreed,6,14;Declined,6,14"_s);
    // Two, not three: the refused link must not stay on the drawing either.
    EXPECT_EQ(designer->Chart->GetConnectionCount(), 2);
    EXPECT_TRUE(boxes.contains(u"This step already has a link with the same result."_s))
        << boxes.join(u'\n').toStdString();
    Q_UNUSED(declined);
}

TEST_F(ProcessDesignerTest, AStepThatATaskCarriesIsRefusedAndStays)
{
    twoSteps();
    const qint64 state =
        insert(u"INSERT INTO xr_TaskState (Name, isStart, isFinish) VALUES ('Open', 1, 0)"_s);
    const qint64 priority = insert(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Low', 1)"_s);
    // A task that refers to step A is what makes its deletion fail.
    db().exec(
        u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, Process_id, ProcessItem_id) VALUES ('Visit', :t, :st, :pr, :m, '2026-01-30 10:00:00', "
        u"'2026-01-30 11:00:00', :p, :s)"_s,
        {{u"t"_s, visit},
         {u"st"_s, state},
         {u"pr"_s, priority},
         {u"m"_s, CurrentUserId},
         {u"p"_s, process},
         {u"s"_s, a}});
    openDesigner(process);
    // Answers the question whether to delete. The refusal shown after it finds no answer left and
    // gets OK.
    boxAnswers = {mrYes};
    designer->Chart->DeleteObject(designer->Chart->GetObjectValue(0));
    EXPECT_TRUE(boxes.join(u'\n').contains(u"Cannot delete the process step: it is in use."_s))
        << boxes.join(u'\n').toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 1);
    // The steps and the link have to be on the chart again as well as in the tables. QTRY_COMPARE
    // keeps events running until the counts match or its time is up.
    QTRY_COMPARE(designer->Chart->GetObjectCount(), 2);
    QTRY_COMPARE(designer->Chart->GetConnectionCount(), 1);
}

TEST_F(ProcessDesignerTest, ABadNumberIsRefusedAndCancelPutsTheStoredOneBack)
{
    twoSteps();
    openDesigner(process);
    bool refusedOpen = false;
    QString number, unit;
    whenShown([&](QWidget &dialog) {
        auto &edit = static_cast<TfrmProcessItemEdit &>(dialog);
        // setEditText does not send editingFinished as leaving the field would, so the signal is
        // sent by hand in the next step.
        edit.cbInTime->setEditText(u"abc"_s);
        emit edit.cbInTime->lineEdit()->editingFinished();
        // With the bad number still in place reject() must leave the dialog open; refusedOpen
        // notes that before the Cancel button closes it.
        edit.reject();
        refusedOpen = edit.isVisible();
        edit.btnCancel->click();
        // Read after Cancel, when the box must show the stored value again: 60 minutes, as 1 in
        // hours.
        number = edit.cbInTime->currentText();
        unit = edit.cbInTimeUnit->currentText();
    });
    designer->EditProcessItem(designer->Chart->GetObjectValue(0));
    EXPECT_TRUE(refusedOpen);
    // Compares the whole list, so a further message or another order fails as well.
    EXPECT_EQ(boxes, (QStringList{u"\"abc\" is not a number."_s,
                                  u"Enter whole numbers for the duration and the delay."_s}));
    EXPECT_EQ(number, u"1"_s);
    EXPECT_EQ(unit, u"hour(s)"_s);
    EXPECT_EQ(count(u"SELECT duration FROM xr_ProcessItem WHERE id = "_s + QString::number(a)), 60);
}

TEST_F(ProcessDesignerTest, StepsDrawnEitherWayAreStoredInTens)
{
    process = insert(u"INSERT INTO xr_Process (Name) VALUES ('P')"_s);
    tasks.cdProcess->refresh();
    openDesigner(process);
    QWidget *view = designer->Chart->viewport();
    // The first two drags cover the same area in opposite directions. The third does not move at
    // all and checks the smallest size.
    const std::pair<QPoint, QPoint> drags[] = {
        {{13, 27}, {58, 95}}, {{58, 95}, {13, 27}}, {{150, 150}, {150, 150}}};
    for (const auto &[from, to] : drags) {
        designer->btnCreateObject->click();
        answerStep(u"Step"_s);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    // Values are cut down to tens: x 13 gives 10, y 27 gives 20, the width 58 - 13 = 45 gives 40
    // and the height 95 - 27 = 68 gives 60. The click without a move becomes a 20 by 20 box. isNew
    // is 1 as long as the designer has not been confirmed.
    EXPECT_EQ(rows(u"X||','||Y||','||W||','||H||','||isNew"_s, u"FROM xr_ProcessItem ORDER BY id"_s),
              u"10,20,40,60,1;10,20,40,60,1;150,150,20,20,1"_s);
    EXPECT_EQ(designer->Chart->GetObjectCount(), 3);
    // Links the first new step to the last, so that leaving the designer has a link to clear away
    // too.
    db().exec(
        u"INSERT INTO xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, StartPoint, EndPoint) "
        u"SELECT MIN(id), MAX(id), :r, 6, 14 FROM xr_ProcessItem"_s,
        {{u"r"_s, agreed}});
    // Left without OK: the steps added meanwhile go, and their links with them.
    designer->reject();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 0);
}

TEST_F(ProcessDesignerTest, OkKeepsAddedStepsAndAMoveStaysAfterCancel)
{
    twoSteps();
    openDesigner(process);
    // Each value is cut down to a ten: 47, 33, 95 and 61 become 40, 30, 90 and 60. The row is
    // checked while the designer is still open, so a move is stored at once.
    designer->Chart->GetObjectValue(0)->SetBounds(47, 33, 95, 61);
    EXPECT_EQ(rows(u"X||','||Y||','||W||','||H"_s, u"FROM xr_ProcessItem WHERE id = "_s + QString::number(a)),
              u"40,30,90,60"_s);
    // The box on the chart takes the stored values, not the ones it was given.
    EXPECT_EQ(designer->Chart->GetObjectValue(0)->BoundsRect(), QRect(40, 30, 90, 60));
    // Leaving without OK removes steps that are still new. This one was stored before, so it stays
    // and keeps its new place.
    designer->reject();
    EXPECT_EQ(rows(u"X||','||Y"_s, u"FROM xr_ProcessItem WHERE id = "_s + QString::number(a)), u"40,30"_s);
}

TEST_F(ProcessDesignerTest, StepsAndLinksAddedAndConfirmedWithOkStay)
{
    process = insert(u"INSERT INTO xr_Process (Name) VALUES ('P')"_s);
    tasks.cdProcess->refresh();
    openDesigner(process);
    QWidget *view = designer->Chart->viewport();
    // Two boxes side by side, x 20 to 120 and 220 to 320, both y 20 to 80.
    for (const auto &[from, to] :
         {std::pair{QPoint(20, 20), QPoint(120, 80)}, {QPoint(220, 20), QPoint(320, 80)}}) {
        designer->btnCreateObject->click();
        answerStep(u"Step"_s);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    designer->btnCreateConnect->click();
    // Works through the base dialog and writes the result's id and name straight into the data
    // set, without the combo box.
    whenShown([this](QWidget &dialog) {
        auto &edit = static_cast<TfrmEditTemplate &>(dialog);
        edit.dsMainEdit->dataSet()->field(u"TaskResult_id"_s).setValue(agreed);
        edit.dsMainEdit->dataSet()->field(u"TaskResultName"_s).setValue(u"Agreed"_s);
        edit.btnOK->click();
    });
    // From the centre of the first box, (70, 50), to the centre of the second, (270, 50).
    QTest::mousePress(view, Qt::LeftButton, {}, {70, 50});
    QTest::mouseMove(view, {270, 50});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {270, 50});
    ASSERT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 1);
    designer->btnOK->click();
    EXPECT_FALSE(designer->isVisible());
    // OK sets isNew back to 0, so a later cancel of the designer no longer takes these steps for
    // unconfirmed ones.
    EXPECT_EQ(rows(u"Name||','||isNew"_s, u"FROM xr_ProcessItem ORDER BY id"_s), u"Step,0;Step,0"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 1);
}

TEST_F(ProcessDesignerTest, DeletingAStepAsksAndTakesItsLinksAlong)
{
    twoSteps();
    openDesigner(process);
    TWebStyleFcObject *first = designer->Chart->GetObjectValue(0);
    // With No, DeleteObject returns false and the tables keep both steps. The answer is used up by
    // that one box, so Yes is set anew below.
    boxAnswers = {mrNo};
    EXPECT_FALSE(designer->Chart->DeleteObject(first));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s), 2);
    boxAnswers = {mrYes};
    EXPECT_TRUE(designer->Chart->DeleteObject(first));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s), 1);
    // The only link started at the deleted step, so none may be left.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 0);
    QTRY_COMPARE(designer->Chart->GetObjectCount(), 1);
    EXPECT_EQ(designer->Chart->GetConnectionCount(), 0);
}

TEST_F(ProcessDesignerTest, ReattachingToAStepOfAnotherTypeIsUndone)
{
    twoSteps();
    // A third step of type Call, so the process holds two steps that the result Agreed cannot
    // start from.
    const qint64 c = step(process, u"C"_s, call, 400);
    openDesigner(process);
    TWebStyleFcConnection *arrow = designer->Chart->GetConnectionValue(0);
    // From B (a call) the visit's result cannot lead.
    arrow->SetObjectSource(designer->Chart->GetObjectValue(1), 2);
    // The connection is fetched from the chart on each try instead of going on with arrow, since
    // undoing the change may replace the objects drawn.
    QTRY_COMPARE(designer->Chart->GetConnectionValue(0)->ObjectSource()->Tag, int(a));
    // The table must still hold the link from A to B.
    EXPECT_EQ(rows(u"StartItem_id||','||FinishItem_id"_s, u"FROM xr_ProcessItemLink"_s),
              QString::number(a) + u","_s + QString::number(b));
    EXPECT_TRUE(
        boxes.contains(u"The result of this link does not belong to the task type of its start step."_s))
        << boxes.join(u'\n').toStdString();
    Q_UNUSED(c);
}

TEST_F(ProcessDesignerTest, CopyCarriesStepsAndLinksAndACancelledCopyLeavesNothing)
{
    twoSteps();
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s);
    // The first pass confirms its copy and the second cancels, so the second one's counts include
    // the copy kept before.
    for (const bool keep : {true, false}) {
        ASSERT_TRUE(tasks.cdProcess->locate(u"id"_s, process));
        // Both statics are set before the form is made, and CopyMode is put back right after it is
        // shown so that it does not reach a later designer.
        TfrmProcessEdit::CopyMode = true;
        TfrmProcessEdit::CopiedProcessId = process;
        tasks.cdProcess->append();
        tasks.cdProcess->field(u"Name"_s).setValue(u"Copy"_s);
        designer = std::make_unique<TfrmProcessEdit>();
        designer->setModal(false);
        designer->show();
        TfrmProcessEdit::CopyMode = false;
        // By now the new process has an id of its own, which the checks below use to tell the copy
        // from the source.
        const qint64 copy = tasks.cdProcess->field(u"id"_s).value().toLongLong();
        ASSERT_NE(copy, process);
        EXPECT_EQ(designer->Chart->GetConnectionCount(), 1);
        if (keep) {
            designer->btnOK->click();
            // The joins go from the copied link to the copied steps, so this also shows that the
            // link was moved over to the new ids and does not point at the source's steps.
            EXPECT_EQ(rows(u"s.Name||','||f.Name||','||r.Name||','||s.isNew||','||f.isNew"_s,
                           u"FROM xr_ProcessItemLink l JOIN xr_ProcessItem s ON s.id = l.StartItem_id "
                           u"JOIN xr_ProcessItem f ON f.id = l.FinishItem_id JOIN xr_TaskResult r ON r.id = "
                           u"l.TaskResult_id WHERE s.Process_id = "_s +
                               QString::number(copy)),
                      u"A,B,Agreed,0,0"_s);
            tasks.cdProcess->checkBrowseMode();
        } else {
            designer->reject();
            tasks.cdProcess->checkBrowseMode();
            // Cancelling the designer leaves the new process row itself in the list; it is deleted
            // here before the counts are taken.
            ASSERT_TRUE(tasks.cdProcess->locate(u"id"_s, copy));
            tasks.cdProcess->remove();
            EXPECT_EQ(
                count(u"SELECT COUNT(*) FROM xr_ProcessItem WHERE Process_id = "_s + QString::number(copy)),
                0);
            // The source has 2 steps and the kept copy 2 more, so 4 in all, with one link each;
            // the cancelled copy adds nothing.
            EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItem"_s), before * 2);
            EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s), 2);
        }
        // Frees the form now; assigning the next one in the loop would make the new form while the
        // old one still exists.
        designer.reset();
    }
}

TEST_F(ProcessDesignerTest, ANonAdministratorLooksButCannotWrite)
{
    twoSteps();
    // Must come before the designer is opened, which sets its buttons and chart options by these
    // rights.
    CurrentUserIsAdmin = false;
    openDesigner(process);
    EXPECT_EQ(designer->Chart->Options(), fcoCanSelect | fcoHideSelection);
    EXPECT_FALSE(designer->btnCreateObject->isEnabled());
    EXPECT_FALSE(designer->btnCreateConnect->isEnabled());
    designer->reject();
    // Goes past the form and writes through the data set itself: post must throw Abort even though
    // no button is involved.
    DataSet &list = *tasks.cdProcessItem;
    ASSERT_TRUE(list.locate(u"id"_s, a));
    list.edit();
    list.field(u"Name"_s).setValue(u"Changed"_s);
    EXPECT_THROW(list.post(), morvane::db::Abort);
    // The refused post leaves the row in edit state, so the change is dropped by hand.
    list.cancel();
    EXPECT_EQ(db().scalar(u"SELECT Name FROM xr_ProcessItem WHERE id = "_s + QString::number(a)).toString(),
              u"A"_s);
    TfmProcess section(nullptr, nullptr);
    EXPECT_FALSE(section.btnNew->isEnabled());
    EXPECT_FALSE(section.btnCopy->isEnabled());
}

// The "..." of the step dialog pick through the program's dictionaries; Delete clears a looked-up
// value but the type.
TEST_F(ProcessDesignerTest, TheStepDialogsPickersFillTheStepAndDeleteClearsAllButTheType)
{
    // Petrov is a worker and Client is not, which the list of responsibles is checked for below.
    // The ids are fixed so that the cases can name them.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (40, 'Petrov', 1), (41, 'Client', 0);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');
INSERT INTO xr_SaleState (id, Name) VALUES (1, 'Talks'), (2, 'Won');
INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id) VALUES (1, 'Meet', 1, 1), (2, 'Offer', 2, 1);
)"_s);
    RegisterCoreDictionaries();
    RegisterTaskDictionaries();
    RegisterContactDictionary();
    // A guard, so that the registrations are cleared even when a failed ASSERT leaves the test
    // early.
    const auto unregister = qScopeGuard([] { ClearDictionaryRegistrations(); });
    // The script's rows came after the refresh in SetUp, so the lookups need another one.
    main.RefreshLookups();
    twoSteps();
    openDesigner(process);
    struct Case
    {
        // A pointer to member, because the table is written before there is a dialog; the loop
        // applies it to the open one.
        QToolButton *TfrmProcessItemEdit::*button;
        qint64 id;
        const char *idField, *nameField, *name;
    };
    const Case cases[] = {
        {&TfrmProcessItemEdit::btnResponsible, 40, "responsible_id", "ResponsibleName", "Petrov"},
        {&TfrmProcessItemEdit::btnTaskType, qint64(-1), "TaskType_id", "TaskTypeName", "Visit"},
        {&TfrmProcessItemEdit::btnSaleState, 2, "SaleState_id", "SaleStateName", "Won"},
        {&TfrmProcessItemEdit::btnStartStage, 1, "SaleStage_id", "SaleStageName", "Meet"},
        {&TfrmProcessItemEdit::btnFinishStage, 2, "StopStage_id", "StopStageName", "Offer"},
    };
    QStringList picked;
    whenShown([&](QWidget &dialog) {
        auto &edit = static_cast<TfrmProcessItemEdit &>(dialog);
        for (const Case &c : cases) {
            // -1 in the table stands for the id of Visit.
            const qint64 id = c.id < 0 ? visit : c.id; // B is a call
            // Set up inside the step dialog, which is itself modal. No events run before the
            // click, so the timer first fires when the dictionary has become the active window.
            whenShown([&](QWidget &window) {
                auto &dictionary = static_cast<TdictTemplate &>(window);
                EXPECT_TRUE(dictionary.dsMain->dataSet()->locate(u"id"_s, id)) << c.idField;
                dictionary.accept();
            });
            (edit.*c.button)->click();
            DataSet &row = *edit.dsMainEdit->dataSet();
            // Both the id and the shown name are noted, since a pick must fill the two fields
            // together.
            picked << row.field(QString::fromLatin1(c.idField)).value().toString() + u' ' +
                          row.field(QString::fromLatin1(c.nameField)).asString();
        }
        edit.btnOK->click();
    });
    // B has no outgoing link, so its type may be changed; on A the type button would be disabled.
    designer->EditProcessItem(designer->Chart->GetObjectValue(1));
    EXPECT_EQ(picked, (QStringList{u"40 Petrov"_s, QString::number(visit) + u" Visit"_s, u"2 Won"_s,
                                   u"1 Meet"_s, u"2 Offer"_s}));
    // The columns may be NULL, and joining with NULL gives NULL; COALESCE turns them into "-" so
    // that the row stays readable.
    const QString stored = u"COALESCE(responsible_id, '-')||','||TaskType_id||','||COALESCE(SaleState_id, "
                           u"'-')||','||COALESCE(SaleStage_id, '-')||','||COALESCE(StopStage_id, '-')"_s;
    const QString stepB = u"FROM xr_ProcessItem WHERE id = "_s + QString::number(b);
    EXPECT_EQ(rows(stored, stepB), u"40,"_s + QString::number(visit) + u",2,1,2"_s);

    // The stored responsible shows among the workers.
    QString responsible;
    // Starts at 0 so that the expected -1 can come only from the search in the open dialog.
    int clientIndex = 0;
    whenShown([&](QWidget &dialog) {
        auto &edit = static_cast<TfrmProcessItemEdit &>(dialog);
        responsible = edit.lcbResponsible->currentText();
        clientIndex = edit.lcbResponsible->findText(u"Client"_s);
        for (TDBLookupComboBox *lookup : {edit.lcbResponsible, edit.lcbTaskType, edit.lcbSaleState,
                                          edit.lcbStartStage, edit.lcbFinishStage})
            QTest::keyClick(lookup, Qt::Key_Delete);
        edit.btnOK->click();
    });
    designer->EditProcessItem(designer->Chart->GetObjectValue(1));
    EXPECT_EQ(responsible, u"Petrov"_s);
    EXPECT_EQ(clientIndex, -1);
    // Four values are cleared and the type stays Visit, because a step must keep a task type.
    EXPECT_EQ(rows(stored, stepB), u"-,"_s + QString::number(visit) + u",-,-,-"_s);
}

// The link dialog's "..." offers the results of the start step's type.
TEST_F(ProcessDesignerTest, TheLinkDialogsPickerOffersTheResultsOfTheStartStepsType)
{
    RegisterTaskDictionaries();
    const auto unregister = qScopeGuard([] { ClearDictionaryRegistrations(); });
    twoSteps();
    // A second result of Visit; with just one, the test could not tell a pick from the value
    // already there.
    const qint64 declined = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Declined', "_s +
                                   QString::number(visit) + u")"_s);
    tasks.cdTaskResult->refresh();
    openDesigner(process);
    QStringList offered;
    whenShown([&](QWidget &dialog) {
        auto &edit = static_cast<TfrmProcessItemLinkEdit &>(dialog);
        // The dictionary opens from within the link dialog, so its handler is set up there, before
        // the click.
        whenShown([&](QWidget &window) {
            auto &dictionary = static_cast<TdictTemplate &>(window);
            DataSet &list = *dictionary.dsMain->dataSet();
            // The whole list is read before a row is chosen. Reached belongs to Call and must not
            // be among the names, as the link starts at a visit.
            for (list.first(); !list.eof(); list.next())
                offered << list.field(u"Name"_s).asString();
            EXPECT_TRUE(list.locate(u"id"_s, declined));
            dictionary.accept();
        });
        edit.btnResult->click();
        edit.btnOK->click();
    });
    designer->EditProcessLink(designer->Chart->GetConnectionValue(0));
    EXPECT_EQ(offered, (QStringList{u"Agreed"_s, u"Declined"_s}));
    EXPECT_EQ(count(u"SELECT TaskResult_id FROM xr_ProcessItemLink WHERE id = "_s + QString::number(link)),
              declined);
    // The arrow's text has to follow the new result without the designer being opened again.
    EXPECT_EQ(designer->Chart->GetConnectionValue(0)->Text(), u"Declined"_s);
}

TEST_F(ProcessDesignerTest, PrintsTheProcessWithItsNameAsTitle)
{
    twoSteps();
    openDesigner(process);
    // This local link hides the fixture's link id for the rest of the test.
    TWebStyleFlowChartReportLink link(designer->Chart);
    link.ReportTitleText = designer->PrintTitle();
    EXPECT_EQ(link.ReportTitleText, u"Sale cycle"_s);
    const QString pdf = folder + u"/process.pdf"_s;
    QString error;
    ASSERT_TRUE(link.PrintToPdf(pdf, error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks just at the mark a PDF file begins with, not at what is drawn on the page.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

TEST_F(ProcessDesignerTest, CaptionNamesTypeResponsibleTimesAndSaleMarks)
{
    twoSteps();
    openDesigner(process);
    DataSet &list = *tasks.cdProcessItem;
    ASSERT_TRUE(list.locate(u"id"_s, a));
    // 60 minutes show as one hour. A delay of 0 leaves out the "after" part, while the line for
    // the responsible stays even when it is empty. The line ends are compared exactly, "\r\n"
    // after the type and "\n\r" further on.
    EXPECT_EQ(BuildProcessItemCaption(list), u"Visit: A\r\nResp.: \n\r(1 ч.)"_s);
    list.edit();
    // 2880 minutes are 2 days. The fields are changed but not posted, so the caption is built from
    // the values being edited.
    list.field(u"TaskDelay"_s).setValue(2880);
    list.field(u"ResponsibleName"_s).setValue(u"Ivanov"_s);
    list.field(u"SaleStateName"_s).setValue(u"Won"_s);
    list.field(u"StopStageName"_s).setValue(u"Offer"_s);
    // No start stage was set, so the sale part has lines for the state and the end stage alone.
    EXPECT_EQ(
        BuildProcessItemCaption(list),
        u"Visit: A\r\nResp.: Ivanov\n\r(1 ч. after 2 дн.)\n\rChange opportunity state to \"Won\"\n\rEnd "
        u"stage \"Offer\"\n\r"_s);
    // Drops the edits, so the stored step stays as twoSteps made it.
    list.cancel();
}

} // namespace
