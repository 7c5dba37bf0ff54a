/*
 * Edits a routing rule through its CORBA object: name, description and enabled flag, the ordered
 * list of actions, and the lines that use it. Work on actions goes to the server at once: adding,
 * editing, deleting, moving and ticking each act on the live objects, and all but ticking then
 * refill the list. The rule's own fields and the ticks on lines wait for accept. Window and column
 * layout is loaded on show and saved on hide, under the same keys.
 */
#include "RuleEditForm.h"

#include "RuleActionEditForm.h"
#include "StorageLib.h"
#include "TelewardRoutines.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a flat list whose texts cannot be edited in place. Check boxes still respond, since they
// do not depend on the edit triggers.
QTreeWidget *CheckList(const QStringList &columns, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsClickable(false);
    return list;
}

void Shortcut(QWidget *list, const QKeySequence &keys, QPushButton *button)
{
    auto *shortcut = new QShortcut(keys, list);
    // The keys work only while the list itself has focus, so Delete pressed in the name or
    // description field still deletes text there.
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->click();
    });
}

// Adds the target to the caption of the two types that have one: a phone action for 100 ends in :
// "100", and a group action ends in the group's name. Other types show the bare caption.
QString ActionCaption(RuleAction_ptr action)
{
    const RuleActionType type = action->GetActionType();
    QString caption = RuleActionTypeCaption(static_cast<int>(type));
    if (type == PhoneNumber) {
        CORBA::String_var phone = action->GetPhoneNumber();
        caption += u": \"%1\""_s.arg(ServerText(phone.in()));
    } else if (type == Group) {
        caption += u": \"%1\""_s.arg(GetGroupName(action->GetGroupID()));
    }
    return caption;
}

} // namespace

TfrmRuleEdit::TfrmRuleEdit(Rule_ptr rule, QWidget *parent) : QDialog(parent), m_rule(Rule::_duplicate(rule))
{
    setObjectName(u"frmRuleEdit"_s);
    setWindowTitle(u"Редактировние правила"_s);
    setSizeGripEnabled(true);
    resize(560, 580);
    auto *layout = new QVBoxLayout(this);
    AddEditorHeading(layout, u"Правило приема звонка"_s, this);
    auto *fields = new QFormLayout;
    edName = new QLineEdit(this);
    mmDescription = new QPlainTextEdit(this);
    mmDescription->setMaximumHeight(60);
    fields->addRow(u"Наименование:"_s, edName);
    fields->addRow(u"Описание:"_s, mmDescription);
    layout->addLayout(fields);
    cbEnabled = new QCheckBox(u"Правило активно"_s, this);
    layout->addWidget(cbEnabled);

    layout->addWidget(new QLabel(u"Выполнять следуюшие действия при выполнении правила"_s, this));
    auto *actions = new QHBoxLayout;
    lvActions = CheckList({u"Действие"_s}, this);
    lvActions->setObjectName(u"lvActions"_s);
    actions->addWidget(lvActions, 1);
    auto *actionButtons = new QVBoxLayout;
    const auto button = [this](const QString &text) {
        auto *result = new TWebStyleButton(this);
        result->setText(text);
        result->setMinimumWidth(100);
        return result;
    };
    btnAdd = button(u"Добавить..."_s);
    btnEdit = button(u"Изменить..."_s);
    btnDelete = button(u"Удалить"_s);
    btnUp = button(u"Вверх"_s);
    btnDown = button(u"Вниз"_s);
    for (QPushButton *each : {btnAdd, btnEdit, btnDelete, btnUp, btnDown})
        actionButtons->addWidget(each);
    actionButtons->addStretch(1);
    actions->addLayout(actionButtons);
    layout->addLayout(actions, 1);

    layout->addWidget(new QLabel(u"Список линий для которых действует правило"_s, this));
    lvLines = CheckList({u"Наименование"_s, u"Использует правило"_s}, this);
    lvLines->setObjectName(u"lvLines"_s);
    lvLines->setColumnWidth(0, 220);
    layout->addWidget(lvLines, 1);

    AddOkCancelButtons(layout, this);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmRuleEdit::AddAction);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmRuleEdit::EditAction);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmRuleEdit::DeleteAction);
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveAction(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveAction(false); });
    connect(lvActions, &QTreeWidget::itemDoubleClicked, this, [this] { EditAction(); });
    connect(lvActions, &QTreeWidget::currentItemChanged, this, &TfrmRuleEdit::UpdateButtons);
    // Setting a check state from code also emits this signal. m_updating, which the fill methods
    // pass to FillObjectListView, keeps those changes from being sent back as if the user had
    // clicked.
    connect(lvActions, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (m_updating || column != 0)
            return;
        // The tick takes effect on the server straight away, so closing the editor with Cancel
        // does not undo it.
        RunStep([&] {
            RuleAction_var action = ListItemRuleAction(item);
            if (!CORBA::is_nil(action))
                action->SetEnabled(item->checkState(0) == Qt::Checked);
        });
    });
    Shortcut(lvActions, Qt::Key_Insert, btnAdd);
    Shortcut(lvActions, Qt::Key_F4, btnEdit);
    Shortcut(lvActions, Qt::Key_Delete, btnDelete);
    Shortcut(lvActions, Qt::CTRL | Qt::Key_Up, btnUp);
    Shortcut(lvActions, Qt::CTRL | Qt::Key_Down, btnDown);

    CORBA::String_var name = m_rule->GetObjectName();
    CORBA::String_var description = m_rule->GetDescription();
    edName->setText(ServerText(name.in()));
    mmDescription->setPlainText(ServerText(description.in()));
    cbEnabled->setChecked(m_rule->GetEnabled());
    FillActionsList();
    FillLinesList();
}

void TfrmRuleEdit::FillActionsList(ContainerItem_ptr select)
{
    // Sorting comes before the refill so that the rows follow the order MoveAction has just
    // changed.
    m_rule->SortByOrder();
    FillObjectListView(
        lvActions, m_rule,
        [](QTreeWidgetItem *item, const QString &reference) {
            // _narrow returns a new reference, owned by the RuleAction_var, while the temporary
            // Object_var releases the one it was made from. Without that temporary the first
            // reference would leak.
            RuleAction_var action = RuleAction::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(action))
                return;
            item->setText(0, ActionCaption(action));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, action->GetEnabled() ? Qt::Checked : Qt::Unchecked);
        },
        m_updating, select);
    // Whether an action can move depends on its place in the list, so the buttons are worked out
    // again after each refill.
    UpdateButtons();
}

// Shows each line with the rule it uses now. Sorting is skipped for a nil list, because calling a
// method on a nil reference is not allowed.
void TfrmRuleEdit::FillLinesList()
{
    Lines_var lines = GetLines();
    if (!CORBA::is_nil(lines))
        lines->SortByName();
    const CORBA::Long ruleId = m_rule->GetID();
    FillObjectListView(
        lvLines, lines,
        [ruleId](QTreeWidgetItem *item, const QString &reference) {
            Line_var line = Line::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(line))
                return;
            CORBA::String_var name = line->GetObjectName();
            // Read once and kept, so that the text, tick and colour of a row agree even if the
            // line's rule changes on the server in between.
            const CORBA::Long lineRule = line->GetRuleID();
            item->setText(0, ServerText(name.in()));
            if (lineRule == -1) {
                item->setText(1, u" "_s);
            } else {
                CORBA::String_var ruleName = line->GetRuleName();
                item->setText(1, ServerText(ruleName.in()));
            }
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, lineRule == ruleId ? Qt::Checked : Qt::Unchecked);
            // With this rule's id being 7, a line with rule -1 is green and free, one with 7 is
            // blue and ticked, and one with 3 is grey and belongs to another rule.
            const QColor colour = lineRule == -1       ? QColor(Qt::darkGreen)
                                  : lineRule == ruleId ? QColor(Qt::blue)
                                                       : QColor(Qt::gray);
            item->setForeground(0, colour);
            item->setForeground(1, colour);
        },
        m_updating, ContainerItem::_nil());
}

// Runs on each change of the current row and after each refill. All three flags start false, so
// with no action selected only Add stays enabled.
void TfrmRuleEdit::UpdateButtons()
{
    bool selected = false, canUp = false, canDown = false;
    try {
        RuleAction_var action = ListItemRuleAction(lvActions->currentItem());
        selected = !CORBA::is_nil(action);
        if (selected) {
            canUp = action->GetCanMoveUp();
            canDown = action->GetCanMoveDown();
        }
    } catch (const CORBA::Exception &failure) {
        ShowError(FailureText(failure));
    }
    btnEdit->setEnabled(selected);
    btnDelete->setEnabled(selected);
    btnUp->setEnabled(canUp);
    btnDown->setEnabled(canDown);
}

void TfrmRuleEdit::AddAction()
{
    RunStep([this] {
        // The action is created in the rule before its editor opens, because the editor needs a
        // live object to write to. That is why cancelling has to delete it again.
        CORBA::String_var reference = m_rule->CreateItemReference(true);
        RuleAction_var action =
            RuleAction::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(reference.in()))));
        if (CORBA::is_nil(action))
            return;
        if (EditRuleAction(action, this))
            FillActionsList(action);
        else
            m_rule->DeleteItem(action);
    });
}

void TfrmRuleEdit::EditAction()
{
    RunStep([this] {
        RuleAction_var action = ListItemRuleAction(lvActions->currentItem());
        // The nil test comes first, so with no row selected the editor does not open; the list is
        // refilled only after OK.
        if (!CORBA::is_nil(action) && EditRuleAction(action, this))
            FillActionsList(action);
    });
}

void TfrmRuleEdit::DeleteAction()
{
    RunStep([this] {
        RuleAction_var action = ListItemRuleAction(lvActions->currentItem());
        if (CORBA::is_nil(action))
            return;
        // The neighbour has to be asked for while the action is still in the rule. It is then
        // passed to the refill in place of the deleted row.
        CORBA::String_var nearestReference = action->GetNearestItemReference();
        ContainerItem_var nearest =
            ContainerItem::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(nearestReference.in()))));
        m_rule->DeleteItem(action);
        FillActionsList(nearest);
    });
}

void TfrmRuleEdit::MoveAction(bool up)
{
    RunStep([&] {
        RuleAction_var action = ListItemRuleAction(lvActions->currentItem());
        if (CORBA::is_nil(action))
            return;
        if (up)
            action->MoveUp();
        else
            action->MoveDown();
        // The same action is passed to the refill, so that repeated moves can go on working on it.
        FillActionsList(action);
    });
}

// Only an empty name stops the dialog; the description may be blank and the rule may have no
// actions or lines.
void TfrmRuleEdit::accept()
{
    if (edName->text().isEmpty()) {
        ShowWarning(u"Необходимо указать наименование правила."_s);
        edName->setFocus();
        return;
    }
    // Becomes true only once every line has been handled. A failure on the way keeps the dialog
    // open, but what was already sent is not rolled back.
    bool written = false;
    RunStep([&] {
        m_rule->SetObjectName(edName->text().toUtf8().constData());
        m_rule->SetDescription(mmDescription->toPlainText().toUtf8().constData());
        m_rule->SetEnabled(cbEnabled->isChecked());
        const CORBA::Long ruleId = m_rule->GetID();
        for (int row = 0; row < lvLines->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = lvLines->topLevelItem(row);
            Line_var line = ListItemLine(item);
            // Rows that no longer lead to a line object are skipped, so one of them does not stop
            // the others from being saved.
            if (CORBA::is_nil(line))
                continue;
            if (item->checkState(0) == Qt::Checked)
                line->SetRuleID(ruleId);
            else if (line->GetRuleID() == ruleId)
                line->SetRule(Rule::_nil());
        }
        written = true;
    });
    if (written)
        QDialog::accept();
}

void TfrmRuleEdit::showEvent(QShowEvent *event)
{
    // Spontaneous events, such as restoring a minimized window, are skipped; loading then would
    // throw away the size and columns the user has set since opening.
    if (!event->spontaneous()) {
        TStorage *storage = GetStorage();
        storage->LoadFormPlacement(this, u"RuleEditForm"_s);
        storage->LoadListLayout(lvActions, u"RuleEditFormActionsList"_s);
        storage->LoadListLayout(lvLines, u"RuleEditFormLinesList"_s);
    }
    QDialog::showEvent(event);
}

// Hiding happens on both OK and Cancel, so the layout is saved however the dialog is closed. The
// three keys must match those in showEvent, or the saved layout will not be found next time.
void TfrmRuleEdit::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        TStorage *storage = GetStorage();
        storage->SaveFormPlacement(this, u"RuleEditForm"_s);
        storage->SaveListLayout(lvActions, u"RuleEditFormActionsList"_s);
        storage->SaveListLayout(lvLines, u"RuleEditFormLinesList"_s);
    }
    QDialog::hideEvent(event);
}

bool EditRule(Rule_ptr rule, QWidget *parent)
{
    // The dialog lives on the stack and holds its own reference to the rule, so the caller's
    // reference is neither used up nor released.
    TfrmRuleEdit form(rule, parent);
    return form.exec() == QDialog::Accepted;
}
