/*
 * Edits a process as a flow chart in which objects are rows of steps() and connections are rows of
 * links(), tied together by the row id in each item's Tag. LoadProcessChart draws the rows; after
 * that, the chart's callbacks write user changes back, and a refused change is undone by redrawing
 * from the rows. TrackChanges, CreatingItem and SuppressDeleteQuestions tell those callbacks
 * whether the user or the form itself is acting, so code that touches the chart must set them
 * first. New steps are stored at once with isNew = 1, then confirmed by btnOKClick or deleted by
 * FormClose.
 */
#include "ProcessEdit.h"

#include "ChartReportLink.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DbError.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ProcessItemEdit.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "UserQuestions.h"
#include "WebFlowChart.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

const QColor stepColor(0xF0, 0xF0, 0xFF);
const QColor linkColor(0x80, 0x80, 0x80);

// Cuts a coordinate to the grid of ten by integer division, which goes toward zero: 47 gives 40,
// and -15 gives -10.
int tens(int v)
{
    return v / 10 * 10;
}

// Keeps a step visible however small it was drawn: 73 gives 70 and 15 gives 10, but 7 is cut to 0
// and becomes 20.
int sizeOfStep(int v)
{
    const int cut = tens(v);
    return cut <= 0 ? 20 : cut;
}

// Tells the scope guards whether a row is still unposted, so they cancel after a refused dialog or
// a failed post and leave a posted row alone.
bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// A magnifier with a plus or a minus: the zoom cursors.
QCursor zoomCursor(bool in)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(2, 2, 18, 18));
    p.drawLine(QPoint(17, 17), QPoint(29, 29));
    p.drawLine(QPoint(7, 11), QPoint(15, 11));
    if (in)
        p.drawLine(QPoint(11, 7), QPoint(11, 15));
    // The painter has to let go of the pixmap before the cursor is made from it. The hot spot 11,
    // 11 is about the middle of the lens, not of the whole picture.
    p.end();
    return QCursor(pixmap, 11, 11);
}

DataSet &steps()
{
    return *dmTask->cdProcessItem;
}

DataSet &links()
{
    return *dmTask->cdProcessItemLink;
}

} // namespace

TfrmProcessEdit::TfrmProcessEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProcessEdit"_s);
    auto *layout = new QVBoxLayout(pnlControls);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    memDescription = BoundEditor<TDBMemo>("memDescription", "Description");
    memDescription->setMaximumHeight(60);
    auto *nameLabel = new QLabel(pnlControls);
    nameLabel->setObjectName(u"lblName"_s);
    auto *descriptionLabel = new QLabel(pnlControls);
    descriptionLabel->setObjectName(u"lblDescription"_s);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(descriptionLabel, 1, 0);
    grid->addWidget(memDescription, 1, 1);

    auto *tools = new QHBoxLayout;
    layout->addLayout(tools);
    auto tool = [this, tools](const char *name, bool checkable) {
        auto *button = new QToolButton(pnlControls);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(checkable);
        tools->addWidget(button);
        return button;
    };
    btnCreateObject = tool("btnCreateObject", true);
    btnCreateConnect = tool("btnCreateConnect", true);
    sbZoom = tool("sbZoom", true);
    sbFit = tool("sbFit", true);
    btnPrint = tool("btnPrint", false);
    btnEdit = tool("btnEdit", false);
    btnDelete = tool("btnDelete", false);
    tools->addStretch();

    Chart = new TWebStyleFlowChart(pnlControls);
    Chart->setObjectName(u"Chart"_s);
    Chart->setMinimumSize(500, 300);
    Chart->SetColor(Qt::white);
    layout->addWidget(Chart, 1);
    // Both are watched because painting and double clicks arrive at the viewport, while keys and
    // focus changes are handled on the chart itself.
    Chart->viewport()->installEventFilter(this);
    Chart->installEventFilter(this);

    // The two creation modes exclude each other, as chartMouseDown and chartMouseUp act on one of
    // them. setChecked does not emit clicked, so the two handlers do not call each other.
    connect(btnCreateObject, &QToolButton::clicked, this, [this] {
        if (btnCreateObject->isChecked())
            btnCreateConnect->setChecked(false);
    });
    connect(btnCreateConnect, &QToolButton::clicked, this, [this] {
        if (btnCreateConnect->isChecked())
            btnCreateObject->setChecked(false);
    });
    connect(sbZoom, &QToolButton::clicked, this, [this] { sbZoomClick(); });
    connect(sbFit, &QToolButton::clicked, this, [this] { sbFitClick(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnEdit, &QToolButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });

    // Only the designer itself makes items; the chart has no creation of its own to refuse.
    Chart->OnCreateItem = [this](TWebStyleFcItem *) { Q_ASSERT(CreatingItem); };
    Chart->OnDeletion = [this](TWebStyleFcItem *item) { return chartDeletion(item); };
    // Changes the form makes itself are ignored while TrackChanges is off; otherwise drawing a row
    // would write it back to the store.
    Chart->OnChange = [this](TWebStyleFcItem *item) {
        if (!TrackChanges)
            return;
        if (item->IsObject())
            UpdateStepFromChart(static_cast<TWebStyleFcObject *>(item));
        else
            UpdateLinkFromChart(static_cast<TWebStyleFcConnection *>(item));
    };
    Chart->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
        chartMouseDown(button, mods, at);
    };
    Chart->OnMouseMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint at) {
        chartMouseMove(buttons, at);
    };
    Chart->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) {
        chartMouseUp(button, at);
    };
    if (dmTask)
        dsMainEdit->setDataSet(dmTask->cdProcess);
    resize(800, 600);
    Retranslate();
}

void TfrmProcessEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels and buttons are made before the chart in the constructor, so a chart that exists
    // means that they can be given their texts.
    if (!Chart)
        return;
    findChild<QLabel *>(u"lblName"_s)->setText(msg(u"eName:"_s));
    findChild<QLabel *>(u"lblDescription"_s)->setText(msg(u"eDescription:"_s));
    btnCreateObject->setText(msg(u"eTask"_s));
    btnCreateConnect->setText(msg(u"eLink"_s));
    sbZoom->setText(msg(u"Zoom"_s));
    sbFit->setText(msg(u"Fit"_s));
    btnPrint->setText(msg(u"Print"_s));
    btnEdit->setText(msg(u"Edit..."_s));
    btnDelete->setText(msg(u"Delete..."_s));
}

// The dialog is made on first use, kept for later calls and owned by the form. It is bound to the
// same data set as steps(), so it edits whatever row the caller has just appended or put into edit
// state.
TfrmProcessItemEdit *TfrmProcessEdit::ItemDialog()
{
    if (!m_itemDialog) {
        m_itemDialog = new TfrmProcessItemEdit(this);
        m_itemDialog->dsMainEdit->setDataSet(dmTask->cdProcessItem);
    }
    return m_itemDialog;
}

TfrmProcessItemLinkEdit *TfrmProcessEdit::LinkDialog()
{
    if (!m_linkDialog)
        m_linkDialog = new TfrmProcessItemLinkEdit(this);
    return m_linkDialog;
}

qint64 TfrmProcessEdit::processId() const
{
    return dmTask->cdProcess->field(u"id"_s).value().toLongLong();
}

QString TfrmProcessEdit::PrintTitle() const
{
    return dmTask->cdProcess->field(u"Name"_s).value().toString();
}

// Copies the steps and links of one process to another inside one transaction, so a failure leaves
// no partial copy. The copied steps get new ids, and isNew holds the old id for a while to
// translate the links. If step 7 is copied as 31 and step 9 as 32, their isNew values are 7 and 9,
// and the link from 7 to 9 is inserted as 31 to 32.
void TfrmProcessEdit::copySteps(qint64 oldId, qint64 newId)
{
    morvane::db::Connection &db = *dmTask->cdProcess->connection();
    const morvane::db::Params ids = {{u"new"_s, newId}, {u"old"_s, oldId}};
    db.begin();
    try {
        db.exec(u"insert into xr_ProcessItem (Name, TaskType_id, duration, responsible_id, Process_id, X, Y, "
                u"W, H, "
                u"isNew, TaskDelay, SaleState_id, SaleStage_id, StopStage_id) select Name, TaskType_id, "
                u"duration, "
                u"responsible_id, :new, X, Y, W, H, id, TaskDelay, SaleState_id, SaleStage_id, StopStage_id "
                u"from xr_ProcessItem where process_id = :old"_s,
                ids);
        // Needs the copied steps with their old ids in isNew. Both ends are joined to steps of the
        // new process, so a link with an end outside the copied process is left out.
        db.exec(
            u"insert into xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, StartPoint, "
            u"EndPoint) select xr_ProcessItem1.id as StartItem_id, xr_ProcessItem2.id as FinishItem_id, "
            u"TaskResult_id, StartPoint, EndPoint from ((xr_ProcessItemLink inner join xr_ProcessItem as "
            u"xr_ProcessItem1 on xr_ProcessItemLink.StartItem_id = xr_ProcessItem1.isnew) inner join "
            u"xr_ProcessItem as xr_ProcessItem2 on xr_ProcessItemLink.FinishItem_id = xr_ProcessItem2.isnew) "
            u"where xr_ProcessItem1.Process_id = :new and xr_ProcessItem2.Process_id = :new"_s,
            {{u"new"_s, newId}});
        // isNew gets its usual meaning back before the commit. A copy of step 1 would otherwise
        // carry isNew = 1 and be deleted by FormClose as an unconfirmed step.
        db.exec(u"update xr_ProcessItem set isnew = 0 where Process_id = :new"_s, {{u"new"_s, newId}});
        db.commit();
    } catch (...) {
        // The error goes on to the caller after the rollback, so FormShow stops before it opens
        // the lists.
        db.rollback();
        throw;
    }
}

void TfrmProcessEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    DataSet &process = *dmTask->cdProcess;
    // The new process is posted first so that its row exists and processId() gives the id the
    // copied steps belong to. Afterwards it goes back to edit state for the form's editors.
    if (CopyMode) {
        const qint64 oldId = CopiedProcessId;
        process.post();
        copySteps(oldId, processId());
        process.edit();
    }
    // The sales lists are opened just when that data module exists; the designer works without it.
    if (dmSales)
        for (DataSet *list : {dmSales->cdSaleState, dmSales->cdSaleStage})
            if (!list->isActive())
                dmSales->Open(*list);
    btnPrint->setEnabled(true);
    // FormClose leaves the delete questions suppressed and tracking off, so a form shown again has
    // to set its flags anew. Tracking stays off until the chart is filled.
    SuppressDeleteQuestions = false;
    CreatingItem = false;
    TrackChanges = false;
    // Both lists are closed before their parameter changes and then opened again, so they hold the
    // rows of this process and not of the one shown before.
    for (DataSet *list : {&steps(), &links()}) {
        list->close();
        list->setParam(u"Process_id"_s, processId());
        dmTask->Open(*list);
    }
    LoadProcessChart();
    TrackChanges = true;
    DropNewStepsOnClose = true;
    sbFit->setEnabled(true);
    sbZoom->setEnabled(true);
    Chart->setEnabled(true);
    const bool admin = CurrentUserIsAdmin;
    // The option values are bits joined into one mask. A user who is no administrator can select
    // items but neither drag nor delete them.
    Chart->SetOptions(admin ? (fcoCanDelete | fcoCanDrag | fcoCanSelect | fcoMultiSelect | fcoHideSelection)
                            : (fcoCanSelect | fcoHideSelection));
    btnCreateObject->setEnabled(admin);
    btnCreateConnect->setEnabled(admin);
    UpdateEditButtons();
}

// Edit and Delete need exactly one selected item, a step or a link: one step together with one
// link disables both. The enabled state of btnCreateObject stands for administrator rights here,
// so FormShow sets that button before it calls this.
void TfrmProcessEdit::UpdateEditButtons()
{
    const bool one = (Chart->SelectedObjects().size() == 1 && Chart->SelectedConnections().empty()) ||
                     (Chart->SelectedObjects().empty() && Chart->SelectedConnections().size() == 1);
    btnEdit->setEnabled(btnCreateObject->isEnabled() && one);
    btnDelete->setEnabled(btnCreateObject->isEnabled() && one);
}

void TfrmProcessEdit::styleConnection(TWebStyleFcConnection *connection)
{
    connection->SetColor(linkColor);
    connection->ArrowSource.SetArrowType(2);
    connection->ArrowDest.SetArrowType(1);
    for (TWebStyleFcConnectionArrow *arrow : {&connection->ArrowSource, &connection->ArrowDest}) {
        arrow->SetHeight(10);
        arrow->SetWidth(10);
    }
}

// Redraws the whole chart from the rows, which also serves as the undo for changes the store
// refused. Steps come first because a connection needs both of its objects. The walk moves the
// cursors of both lists, so callers have to locate their row again afterwards.
void TfrmProcessEdit::LoadProcessChart()
{
    Chart->BeginUpdate();
    SuppressDeleteQuestions = true;
    // Clearing the chart raises OnDeletion, which must neither ask nor remove rows here. The guard
    // turns the questions on again on every way out, and this is also what ends the suppression
    // begun in chartDeletion.
    const auto resume = qScopeGuard([this] {
        Chart->EndUpdate();
        SuppressDeleteQuestions = false;
    });
    Chart->Clear();
    for (steps().first(); !steps().eof(); steps().next()) {
        // OnCreateItem asserts this flag, so each creation of an item is enclosed by setting and
        // clearing it.
        CreatingItem = true;
        TWebStyleFcObject *object = Chart->CreateObject(0, 0, 20, 20, fcsRectangle);
        CreatingItem = false;
        object->SetBkColor(stepColor);
        // The Tag is the sole tie between the drawn item and its row; the update, edit and delete
        // methods locate by it.
        object->Tag = steps().field(u"id"_s).value().toInt();
        ShowStepOnChart(object);
    }
    auto objectOf = [this](int stepId) -> TWebStyleFcObject * {
        for (int i = 0; i < Chart->GetObjectCount(); ++i)
            if (Chart->GetObjectValue(i)->Tag == stepId)
                return Chart->GetObjectValue(i);
        return nullptr;
    };
    for (links().first(); !links().eof(); links().next()) {
        TWebStyleFcObject *start = objectOf(links().field(u"StartItem_id"_s).value().toInt());
        TWebStyleFcObject *finish = objectOf(links().field(u"FinishItem_id"_s).value().toInt());
        // A link whose start or finish step is not on the chart cannot be drawn and is passed
        // over; its row stays as it is.
        if (!start || !finish)
            continue;
        CreatingItem = true;
        // Stored link points are forced into the range 0 to 15 before the chart gets them: 20
        // becomes 15, and a null value reads as 0.
        TWebStyleFcConnection *connection = Chart->CreateConnection(
            start, finish, qBound(0, links().field(u"StartPoint"_s).value().toInt(), 15),
            qBound(0, links().field(u"EndPoint"_s).value().toInt(), 15));
        CreatingItem = false;
        styleConnection(connection);
        connection->SetText(links().field(u"TaskResultName"_s).value().toString());
        connection->Tag = links().field(u"id"_s).value().toInt();
    }
}

// Draws the current row of steps(), so the caller must have placed the cursor on the object's row.
void TfrmProcessEdit::ShowStepOnChart(TWebStyleFcObject *object)
{
    // The former value is put back instead of true, because this also runs while FormShow loads
    // the chart with tracking off.
    const bool track = TrackChanges;
    TrackChanges = false;
    object->SetBounds(steps().field(u"X"_s).value().toInt(), steps().field(u"Y"_s).value().toInt(),
                      steps().field(u"W"_s).value().toInt(), steps().field(u"H"_s).value().toInt());
    object->SetText(BuildProcessItemCaption(steps()));
    TrackChanges = track;
}

// Appends a step, asks for its details and draws it once it is posted. Position and size come from
// the band the user drew. A band from (61, 42) to (134, 88) on an unscrolled chart is stored as X
// 60, Y 40, W 70 and H 40.
void TfrmProcessEdit::AddProcessItem(int x, int y, int width, int height)
{
    TrackChanges = false;
    DropNewStepsOnClose = true;
    // Runs on every way out: a row the user did not confirm, or whose post failed, is cancelled,
    // and tracking is switched on again.
    const auto resume = qScopeGuard([this] {
        if (editing(steps()))
            steps().cancel();
        TrackChanges = true;
    });
    if (dmMain)
        dmMain->RefreshLookups(); // the responsible's list
    TfrmProcessItemEdit *dialog = ItemDialog();
    dialog->setWindowTitle(msg(u"Add process item"_s));
    dialog->SetTypeEditable(true);
    // The row is appended before the dialog opens because the dialog edits the current row of this
    // data set.
    steps().append();
    steps().field(u"Process_id"_s).setValue(processId());
    if (dialog->exec() != mrOk)
        return;
    steps().field(u"W"_s).setValue(sizeOfStep(width));
    steps().field(u"H"_s).setValue(sizeOfStep(height));
    steps().field(u"X"_s).setValue(tens(x));
    steps().field(u"Y"_s).setValue(tens(y));
    // Marks the step as not yet confirmed. It is in the database from here on, and FormClose
    // deletes it by this mark unless the process is closed with OK.
    steps().field(u"isNew"_s).setValue(1);
    steps().post();
    CreatingItem = true;
    TWebStyleFcObject *object = Chart->CreateObject(0, 0, 20, 20, fcsRectangle);
    CreatingItem = false;
    object->SetBkColor(stepColor);
    // The id is read after the post, when the stored row has it.
    object->Tag = steps().field(u"id"_s).value().toInt();
    ShowStepOnChart(object);
}

void TfrmProcessEdit::EditProcessItem(TWebStyleFcObject *object)
{
    if (dmMain)
        dmMain->RefreshLookups(); // the responsible's list
    // A step whose row is gone is not edited. The locate comes before the guard, so nothing has to
    // be undone on this way out.
    if (!steps().locate(u"id"_s, object->Tag))
        return;
    TrackChanges = false;
    const auto resume = qScopeGuard([this] {
        if (editing(steps()))
            steps().cancel();
        TrackChanges = true;
    });
    TfrmProcessItemEdit *dialog = ItemDialog();
    dialog->setWindowTitle(msg(u"Edit process item"_s));
    // A link's result belongs to the task type of its start step. Once a link leaves the step its
    // type is locked: if the type went from 3 to 4, a result of type 3 would no longer fit, and
    // UpdateLinkFromChart would refuse the link.
    bool hasOutgoing = false;
    for (int i = 0; i < object->GetLinkCount(); ++i)
        hasOutgoing = hasOutgoing || object->GetLink(i)->ObjectSource() == object;
    steps().edit();
    dialog->SetTypeEditable(!hasOutgoing);
    if (dialog->exec() != mrOk)
        return;
    steps().post();
    ShowStepOnChart(object);
}

// Stores a step the user has moved or resized. Values are cut to the grid first, so an object
// dragged to left 47 is stored at 40.
void TfrmProcessEdit::UpdateStepFromChart(TWebStyleFcObject *object)
{
    if (!steps().locate(u"id"_s, object->Tag))
        return;
    steps().edit();
    steps().field(u"W"_s).setValue(sizeOfStep(object->Width()));
    steps().field(u"H"_s).setValue(sizeOfStep(object->Height()));
    steps().field(u"X"_s).setValue(tens(object->Left()));
    steps().field(u"Y"_s).setValue(tens(object->Top()));
    try {
        steps().post();
    } catch (...) {
        // Takes the row out of edit state before the error goes on, so later calls do not meet a
        // half-edited step.
        steps().cancel();
        throw;
    }
    // The object is moved to the values that were stored, which may differ from where it was
    // dropped. Tracking is off meanwhile, as this SetBounds would otherwise lead back into this
    // method.
    TrackChanges = false;
    object->SetBounds(steps().field(u"X"_s).value().toInt(), steps().field(u"Y"_s).value().toInt(),
                      steps().field(u"W"_s).value().toInt(), steps().field(u"H"_s).value().toInt());
    TrackChanges = true;
}

void TfrmProcessEdit::AddProcessLink(TWebStyleFcObject *start, TWebStyleFcObject *finish, int startPoint,
                                     int finishPoint)
{
    TrackChanges = false;
    DataSet &results = *dmTask->cdTaskResult;
    // Besides cancelling an unposted link, the guard removes the filter from the shared result
    // list. UpdateLinkFromChart looks results up there for steps of other types.
    const auto resume = qScopeGuard([this, &results] {
        if (editing(links()))
            links().cancel();
        TrackChanges = true;
        results.setFiltered(false);
    });
    TfrmProcessItemLinkEdit *dialog = LinkDialog();
    dialog->setWindowTitle(msg(u"Add process link"_s));
    // The start step has to be the current row, since the filter below takes its task type. With
    // type 3 the dialog is offered the results matching "TaskType_id=3".
    if (!steps().locate(u"id"_s, start->Tag))
        return;
    results.setFilter(u"TaskType_id="_s +
                      QString::number(steps().field(u"TaskType_id"_s).value().toLongLong()));
    results.setFiltered(true);
    links().append();
    links().field(u"StartItem_id"_s).setValue(start->Tag);
    links().field(u"FinishItem_id"_s).setValue(finish->Tag);
    links().field(u"Process_id"_s).setValue(processId());
    if (dialog->exec() != mrOk)
        return;
    // The link points are known from the mouse and not from the dialog, so they are added after
    // OK.
    links().field(u"StartPoint"_s).setValue(startPoint);
    links().field(u"EndPoint"_s).setValue(finishPoint);
    try {
        links().post();
    } catch (const morvane::db::Abort &) {
        // The duplicate result was shown by the store; nothing is drawn.
        return;
    }
    CreatingItem = true;
    TWebStyleFcConnection *connection = Chart->CreateConnection(start, finish, startPoint, finishPoint);
    CreatingItem = false;
    styleConnection(connection);
    // The result's name and the id are read from the posted row, which is still the current one.
    connection->SetText(links().field(u"TaskResultName"_s).value().toString());
    connection->Tag = links().field(u"id"_s).value().toInt();
}

void TfrmProcessEdit::EditProcessLink(TWebStyleFcConnection *connection)
{
    if (!links().locate(u"id"_s, connection->Tag))
        return;
    TrackChanges = false;
    DataSet &results = *dmTask->cdTaskResult;
    const auto resume = qScopeGuard([this, &results] {
        if (editing(links()))
            links().cancel();
        TrackChanges = true;
        results.setFiltered(false);
    });
    TfrmProcessItemLinkEdit *dialog = LinkDialog();
    dialog->setWindowTitle(msg(u"Edit process link"_s));
    // The task type that limits the results comes from the start step, so a connection without a
    // source or without a stored source step is not edited.
    if (!connection->ObjectSource() || !steps().locate(u"id"_s, connection->ObjectSource()->Tag))
        return;
    results.setFilter(u"TaskType_id="_s +
                      QString::number(steps().field(u"TaskType_id"_s).value().toLongLong()));
    results.setFiltered(true);
    links().edit();
    if (dialog->exec() != mrOk)
        return;
    try {
        links().post();
    } catch (const morvane::db::Abort &) {
        // The post was refused, so the connection keeps its former text and the guard cancels the
        // edit.
        return;
    }
    connection->SetText(links().field(u"TaskResultName"_s).value().toString());
}

// Stores a connection the user has attached elsewhere. This is allowed while the link's result
// still belongs to the task type of its start step. Moving the finish end keeps that true; moving
// the start from a step of type 3 to one of type 4 does not, and the chart is then redrawn from
// the rows.
void TfrmProcessEdit::UpdateLinkFromChart(TWebStyleFcConnection *connection)
{
    TWebStyleFcObject *start = connection->ObjectSource();
    TWebStyleFcObject *finish = connection->ObjectDest();
    if (!start || !finish || !links().locate(u"id"_s, connection->Tag) ||
        !steps().locate(u"id"_s, start->Tag))
        return;
    const QVariant startType = steps().field(u"TaskType_id"_s).value();
    const QVariant resultType =
        dmTask->cdTaskResult->lookup(u"ID"_s, {links().field(u"TaskResult_id"_s).value()}, u"TaskType_id"_s);
    bool stored = false;
    // A result that the list does not find gives null and counts as not matching.
    if (!resultType.isNull() && resultType.toLongLong() == startType.toLongLong()) {
        links().edit();
        links().field(u"StartItem_id"_s).setValue(start->Tag);
        links().field(u"FinishItem_id"_s).setValue(finish->Tag);
        links().field(u"StartPoint"_s).setValue(connection->PointSource());
        links().field(u"EndPoint"_s).setValue(connection->PointDest());
        try {
            links().post();
            stored = true;
        } catch (const morvane::db::Abort &) {
            // Refused as a duplicate (shown by the store): the chart goes back to the rows.
            stored = false;
        }
        if (stored)
            return;
        // Queued because this runs inside the chart's own change event, and the reload deletes the
        // very connection that raised it.
        QMetaObject::invokeMethod(
            this, [this] { LoadProcessChart(); }, Qt::QueuedConnection);
        return;
    }
    // Run after the chart's event has returned: the chart is rebuilt under its own feet otherwise.
    QMetaObject::invokeMethod(
        this,
        [this] {
            MessageDlgEx(msg(u"msgCantCreateLinkForTask"_s), mtWarning, {mbOK}, 0, mbOK);
            LoadProcessChart();
        },
        Qt::QueuedConnection);
}

// Answers the chart's request to delete an item and removes its row too. Returning false keeps the
// item. While questions are suppressed the answer is yes and no row is touched, which is what
// clearing the chart relies on.
bool TfrmProcessEdit::chartDeletion(TWebStyleFcItem *item)
{
    if (SuppressDeleteQuestions)
        return true;
    const bool step = item->IsObject();
    const QString question = msg(step ? u"msgDoYouWantToDeleteTask"_s : u"msgDoYouWantToDelLink"_s);
    if (MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return false;
    // Stays set after this method returns, so deletions that follow before the queued rebuild
    // raise no question. LoadProcessChart clears it at its end.
    SuppressDeleteQuestions = true;
    DataSet &list = step ? steps() : links();
    const int tag =
        step ? static_cast<TWebStyleFcObject *>(item)->Tag : static_cast<TWebStyleFcConnection *>(item)->Tag;
    try {
        if (list.locate(u"id"_s, tag))
            list.remove();
    } catch (const morvane::db::Abort &) {
        // Refused by the store (a task still carries it): the rebuild shows it again.
        steps().refresh();
    }
    // The rebuild waits until the chart has finished deleting. The links are read again first, so
    // that the chart is drawn from what the store holds after the removal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            links().refresh();
            LoadProcessChart();
        },
        Qt::QueuedConnection);
    return true;
}

void TfrmProcessEdit::btnEditClick()
{
    if (TWebStyleFcObject *object = Chart->GetSelectedObject())
        EditProcessItem(object);
    else if (TWebStyleFcConnection *connection = Chart->GetSelectedConnection())
        EditProcessLink(connection);
}

void TfrmProcessEdit::btnDeleteClick()
{
    if (!CurrentUserIsAdmin)
        return;
    // No row is removed here; that is the part of chartDeletion, which also asks the user.
    if (TWebStyleFcObject *object = Chart->GetSelectedObject())
        Chart->DeleteObject(object);
    else if (TWebStyleFcConnection *connection = Chart->GetSelectedConnection())
        Chart->DeleteConnection(connection);
    UpdateEditButtons();
}

void TfrmProcessEdit::btnPrintClick()
{
    TWebStyleFlowChartReportLink link(Chart);
    link.ReportTitleText = PrintTitle();
    link.Preview(this);
}

void TfrmProcessEdit::sbZoomClick()
{
    if (sbZoom->isChecked()) {
        // In zoom mode a click changes the scale and does not pick items, so the selection is
        // dropped. The cursor starts with the plus, and eventFilter changes it to the minus while
        // Alt is held.
        Chart->ClearSelection();
        Chart->viewport()->setCursor(zoomCursor(true));
    } else {
        Chart->viewport()->unsetCursor();
    }
}

void TfrmProcessEdit::sbFitClick()
{
    if (sbFit->isChecked()) {
        // setChecked does not run sbZoomClick, so the zoom cursor has to be removed here as well.
        // Zoom stays disabled while the chart is fitted, and leaving the fit returns to 100, not
        // to the scale used before.
        sbZoom->setChecked(false);
        sbZoom->setEnabled(false);
        Chart->viewport()->unsetCursor();
        Chart->SetZoom(0);
    } else {
        sbZoom->setEnabled(true);
        Chart->SetZoom(100);
    }
}

void TfrmProcessEdit::chartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at)
{
    if (sbZoom->isChecked()) {
        // Each click changes the scale by 10, up or, with Alt, down. Starting from 100, the tests
        // keep it between 20 and 490.
        if ((mods & Qt::AltModifier) && Chart->Zoom() > 20)
            Chart->SetZoom(Chart->Zoom() - 10);
        else if (!(mods & Qt::AltModifier) && Chart->Zoom() < 490)
            Chart->SetZoom(Chart->Zoom() + 10);
        return;
    }
    // The ends of the selected link are remembered before the chart can move them, so chartMouseUp
    // can put them back after a failed drag.
    m_pressSource = nullptr;
    m_pressDest = nullptr;
    if (TWebStyleFcConnection *selected = Chart->GetSelectedConnection()) {
        m_pressSource = selected->ObjectSource();
        m_pressDest = selected->ObjectDest();
    }
    const bool placing = btnCreateObject->isChecked() || btnCreateConnect->isChecked();
    if (placing && button == Qt::LeftButton)
        Chart->ClearSelection();
    const int flags = Chart->HitTest(at.x(), at.y());
    // A press on an item belongs to the chart, which may drag it, so no band is shown. Link mode
    // is the exception, as a link has to begin on an object.
    m_bandOff = (flags & (htOnObject | htConnectionFlags)) && !btnCreateConnect->isChecked();
    if (button == Qt::LeftButton) {
        // 1 is the band of a new step, 2 the line of a new link and 3 the dotted selection band; 0
        // means that none is being drawn.
        m_bandKind = btnCreateObject->isChecked() ? 1 : btnCreateConnect->isChecked() ? 2 : 3;
        m_bandStart = m_bandEnd = at;
    }
    UpdateEditButtons();
}

void TfrmProcessEdit::chartMouseMove(Qt::MouseButtons buttons, QPoint at)
{
    if (sbZoom->isChecked() || !(buttons & Qt::LeftButton) || m_bandOff || m_bandKind == 0)
        return;
    m_bandEnd = at;
    Chart->viewport()->update();
}

void TfrmProcessEdit::chartMouseUp(Qt::MouseButton button, QPoint at)
{
    if (sbZoom->isChecked() || button != Qt::LeftButton)
        return;
    const QPoint start = m_bandStart;
    // The band is ended before a dialog opens below, so repaints behind the dialog no longer draw
    // it.
    m_bandKind = 0;
    Chart->viewport()->update();
    if (btnCreateObject->isChecked()) {
        // Each creation mode serves for one item and is switched off before its dialog, whatever
        // the user answers there.
        btnCreateObject->setChecked(false);
        // The band's top-left corner, whichever way it was drawn.
        const QRect band = QRect(start, at).normalized();
        // The edges of the visible part are added to turn viewport positions into chart positions.
        // The size is taken from the points because a QRect made of two corners includes both:
        // from 10 to 30 it is 21 wide.
        AddProcessItem(band.left() + Chart->LeftEdge(), band.top() + Chart->TopEdge(),
                       std::abs(start.x() - at.x()), std::abs(start.y() - at.y()));
    } else if (btnCreateConnect->isChecked()) {
        btnCreateConnect->setChecked(false);
        TWebStyleFcObject *from = Chart->GetObjectAt(start.x(), start.y());
        TWebStyleFcObject *to = Chart->GetObjectAt(at.x(), at.y());
        // Both ends of the drawn line must lie on objects; otherwise no link is made and no
        // message is shown.
        if (from && to)
            AddProcessLink(from, to, from->GetNearestLinkPoint(start.x(), start.y()),
                           to->GetNearestLinkPoint(at.x(), at.y()));
    }
    if (TWebStyleFcConnection *selected = Chart->GetSelectedConnection()) {
        // A link dropped with a loose end, or with both ends on the same step, gets back the two
        // objects it had at the press.
        if (!selected->ObjectSource() || !selected->ObjectDest() ||
            selected->ObjectSource() == selected->ObjectDest()) {
            if (m_pressSource && m_pressDest) {
                selected->SetObjectSource(m_pressSource, 0);
                selected->SetObjectDest(m_pressDest, 0);
            }
        }
    }
    UpdateEditButtons();
}

bool TfrmProcessEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (!Chart)
        return TfrmEditTemplate::eventFilter(watched, event);
    if (watched == Chart->viewport() && event->type() == QEvent::Paint && m_bandKind != 0 && !m_bandOff) {
        // The chart paints first; the band goes over it.
        Chart->viewport()->removeEventFilter(this);
        QApplication::sendEvent(Chart->viewport(), event);
        Chart->viewport()->installEventFilter(this);
        QPainter p(Chart->viewport());
        p.setPen(QPen(Qt::black, 1, m_bandKind == 3 ? Qt::DotLine : Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        // The band is drawn on the grid of ten, close to the place a new step will be stored at.
        const QPoint a(tens(m_bandStart.x()), tens(m_bandStart.y()));
        const QPoint b(tens(m_bandEnd.x()), tens(m_bandEnd.y()));
        if (m_bandKind == 2)
            p.drawLine(a, b);
        else
            p.drawRect(QRect(a, b).normalized());
        return true;
    }
    if (watched == Chart->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Editing opens a modal dialog, so it waits until the double click has been dealt with.
        // The event is swallowed for other users and in zoom mode too.
        if (CurrentUserIsAdmin && !sbZoom->isChecked())
            QMetaObject::invokeMethod(
                this, [this] { btnEditClick(); }, Qt::QueuedConnection);
        return true;
    }
    if (watched == Chart && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        sbZoom->isChecked() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt) {
        // Pressing Alt shows the minus and releasing it the plus, matching the direction
        // chartMouseDown takes.
        Chart->viewport()->setCursor(zoomCursor(event->type() == QEvent::KeyRelease));
    }
    if (watched == Chart && event->type() == QEvent::FocusOut)
        UpdateEditButtons();
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmProcessEdit::btnOKClick()
{
    // The base's OK closes the dialog, and closing drops the steps still marked new: they are
    // kept through the close and confirmed once it has happened.
    const bool dropNew = std::exchange(DropNewStepsOnClose, false);
    const bool wasVisible = isVisible();
    TfrmEditTemplate::btnOKClick();
    // The close may have been refused, in which case the dialog is still visible. The flag is then
    // restored, so that a later Cancel still drops the new steps. A form that was not visible
    // before is judged by its result alone.
    if (result() != mrOk || (wasVisible && isVisible())) {
        DropNewStepsOnClose = dropNew;
        return;
    }
    dmTask->cdProcess->connection()->exec(u"UPDATE xr_ProcessItem SET isNew = 0 WHERE Process_id = :id"_s,
                                          {{u"id"_s, processId()}});
}

void TfrmProcessEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    // Clearing the chart must neither write to the rows nor ask about each item, so both flags are
    // set before it.
    TrackChanges = false;
    SuppressDeleteQuestions = true;
    Chart->Clear();
    // Reached with the flag set when the form closes without OK: steps added since it was shown
    // are deleted. Clearing the flag keeps a second close from repeating this.
    if (DropNewStepsOnClose) {
        dmTask->cdProcess->connection()->exec(
            u"DELETE FROM xr_ProcessItem WHERE isNew = 1 AND Process_id = :id"_s, {{u"id"_s, processId()}});
        DropNewStepsOnClose = false;
    }
}

// Puts an administrator check before the post and delete handlers of the three process data sets.
// It has to run after those handlers are assigned, since a later assignment would replace the
// check.
void GuardProcessWrites()
{
    for (DataSet *list : {dmTask->cdProcess, dmTask->cdProcessItem, dmTask->cdProcessItemLink}) {
        for (DataSet::Handler *handler : {&list->beforePost, &list->beforeDelete}) {
            // The former handler is copied into the new one because its slot is overwritten on the
            // next line. It runs after the check has passed, and an empty one is skipped.
            DataSet::Handler inner = *handler;
            *handler = [inner](DataSet &ds) {
                if (!CurrentUserIsAdmin) {
                    AskUser(msg(u"msgOnlyAdminCanChangeProcess"_s), mtWarning, {mbOK}, 0, mbOK);
                    // Abort stops the post or delete once the message has been shown.
                    throw morvane::db::Abort();
                }
                if (inner)
                    inner(ds);
            };
        }
    }
}
