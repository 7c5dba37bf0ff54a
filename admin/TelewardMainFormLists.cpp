/*
 * Fills the window's lists from the server's containers and carries out the edits made in them. A
 * fill walks the object references of a container and turns each into a row. Ticks and the add,
 * edit, delete and move commands act on the server's objects directly, then refill the list where
 * needed and mark the window, so that apply saves the result and discard reloads the old one.
 * m_updating, shared by the fills and ListItemChanged, separates changes made by code from the
 * user's.
 */
#include "TelewardMainForm.h"
#include "TelewardMainFormParts.h"

#include "CallCenterCommonRoutines.h"
#include "RuleEditForm.h"
#include "TelewardRoutines.h"
#include "TranslateRuleEditForm.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Draws a circle of 10 pixels with a margin of 3 on each side: 3 + 10 + 3 = 16. The pixmap must be
// filled first, since a new one has undefined contents.
QIcon Dot(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker());
    painter.drawEllipse(3, 3, 10, 10);
    return QIcon(pixmap);
}

// Setting the state makes the list report a changed item, just as a click does. ListItemChanged
// tells the two apart by m_updating, the flag the fills hand to FillObjectListView.
void SetCheck(QTreeWidgetItem *item, bool checked)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// The images of the operators' states (0, 1, 2) and of an error (3).
QIcon ListImage(int index)
{
    switch (index) {
    case 0:
        return Dot(QColor(0x2E, 0xA0, 0x43));
    case 1:
        return Dot(QColor(0xC8, 0x32, 0x32));
    case 2:
        return Dot(QColor(0xE6, 0xB4, 0x1E));
    // Takes in 3 and any number without a dot of its own, so an operator with an unknown state
    // gets the warning sign too.
    default:
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
}

// The container is sorted on the server before it is read, so the rows come in the order of the
// names. The tick in the first column means an outer line.
void TfrmTelewardMain::FillLinesList(ContainerItem_ptr select)
{
    Lines_var lines = GetLines();
    if (!CORBA::is_nil(lines))
        lines->SortByName();
    FillObjectListView(
        lvLines, lines,
        [](QTreeWidgetItem *item, const QString &reference) {
            // The reference text is turned into an object and narrowed to the expected type. The
            // result is nil if the object is of another type, and the row is then left without
            // texts.
            Line_var line = Line::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(line))
                return;
            CORBA::String_var name = line->GetObjectName();
            CORBA::String_var phone = line->GetDevicePhoneNumber();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(phone.in()));
            const bool outer = line->GetIsOuter();
            SetCheck(item, outer);
            // Outer lines are green and the others blue; ListItemChanged uses the same pair when
            // the tick changes.
            const QColor colour = outer ? QColor(Qt::darkGreen) : QColor(Qt::blue);
            item->setForeground(0, colour);
            item->setForeground(1, colour);
        },
        m_updating, select);
}

// The order of the rules has a meaning, so the server sorts by it and the rows are not sorted
// again here.
void TfrmTelewardMain::FillRulesList(ContainerItem_ptr select)
{
    Rules_var rules = GetRules();
    if (!CORBA::is_nil(rules))
        rules->SortByOrder();
    FillObjectListView(
        lvRules, rules,
        [](QTreeWidgetItem *item, const QString &reference) {
            Rule_var rule = Rule::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(rule))
                return;
            CORBA::String_var name = rule->GetObjectName();
            CORBA::String_var description = rule->GetDescription();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(description.in()));
            SetCheck(item, rule->GetEnabled());
        },
        m_updating, select);
}

// Works like FillRulesList, with the old and new masks as columns. MoveTranslateRule relies on the
// sorting by order to show a rule in its new place.
void TfrmTelewardMain::FillTranslateRulesList(ContainerItem_ptr select)
{
    TranslateRules_var rules = GetTranslateRules();
    if (!CORBA::is_nil(rules))
        rules->SortByOrder();
    FillObjectListView(
        lvTranslateRules, rules,
        [](QTreeWidgetItem *item, const QString &reference) {
            TranslateRule_var rule = TranslateRule::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(rule))
                return;
            CORBA::String_var name = rule->GetObjectName();
            CORBA::String_var oldMask = rule->GetOldMask();
            CORBA::String_var newMask = rule->GetNewMask();
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(oldMask.in()));
            item->setText(2, ServerText(newMask.in()));
            SetCheck(item, rule->GetEnabled());
        },
        m_updating, select);
}

// Takes no item to select, and passes nil. Unlike the other lists, this one is sorted in the
// window, by its first column, the operator's name.
void TfrmTelewardMain::FillOperatorsList()
{
    Operators_var operators = GetOperators();
    FillObjectListView(
        lvOperators, operators,
        [](QTreeWidgetItem *item, const QString &reference) {
            Operator_var person = Operator::_narrow(CORBA::Object_var(ReferenceToObject(reference)));
            if (CORBA::is_nil(person))
                return;
            CORBA::String_var name = person->GetObjectName();
            CORBA::String_var computer = person->GetComputerName();
            CORBA::String_var line = person->GetLineName();
            CORBA::String_var phone = person->GetLinePhoneNumber();
            // The state's number serves both as the caption's key and as the index of the image.
            const int status = static_cast<int>(person->GetStatus());
            item->setText(0, ServerText(name.in()));
            item->setText(1, ServerText(computer.in()));
            item->setText(2, ServerText(line.in()));
            item->setText(3, ServerText(phone.in()));
            item->setText(4, OperatorStatusCaption(status));
            // Shows the time of day alone; the date of the login is left out.
            item->setText(5, ServerDateTimeToDateTime(person->GetLoginTime()).time().toString(u"hh:mm:ss"_s));
            item->setIcon(0, ListImage(status));
        },
        m_updating, ContainerItem::_nil());
    lvOperators->sortItems(0, Qt::AscendingOrder);
}

// Carries a tick over to the server's object at once; the server's files are written later, by
// ApplySettings. The signal also comes for changes other than ticks, so the tick is compared with
// the server's value and an equal one neither writes nor marks the window.
void TfrmTelewardMain::ListItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_updating || column != 0)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    RunStep([&] {
        if (item->treeWidget() == lvLines) {
            Line_var line = ListItemLine(item);
            if (!CORBA::is_nil(line) && line->GetIsOuter() != checked) {
                line->SetIsOuter(checked);
                const QColor colour = checked ? QColor(Qt::darkGreen) : QColor(Qt::blue);
                const bool updating = m_updating;
                // Changing the colours reports the item as changed again. The flag makes those
                // nested calls return at once, and the earlier value is put back afterwards.
                m_updating = true;
                item->setForeground(0, colour);
                item->setForeground(1, colour);
                m_updating = updating;
                SetModified();
            }
            return;
        }
        // Rules and translation rules need no separate branches, as both are container items with
        // an enabled state.
        ContainerItem_var object = ListItemContainerItem(item);
        if (!CORBA::is_nil(object) && object->GetEnabled() != checked) {
            object->SetEnabled(checked);
            SetModified();
        }
    });
}

// The rule is created on the server first, because the editor works on an existing object. If the
// user cancels, it is deleted again and the window is not marked.
void TfrmTelewardMain::AddRule()
{
    RunStep([this] {
        Rules_var rules = GetRules();
        if (CORBA::is_nil(rules))
            return;
        CORBA::String_var reference = rules->CreateItemReference(true);
        Rule_var rule = Rule::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(reference.in()))));
        if (CORBA::is_nil(rule))
            return;
        // The leading :: picks the free function that opens the editor; without it the name would
        // mean this class's own method.
        if (::EditRule(rule, this)) {
            FillRulesList(rule);
            SetModified();
        } else {
            rules->DeleteItem(rule);
        }
    });
    // Stands outside the step, since a refill or a new selection can change which buttons apply.
    UpdateControlStates();
}

void TfrmTelewardMain::EditRule()
{
    RunStep([this] {
        Rule_var rule = ListItemRule(lvRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (::EditRule(rule, this)) {
            // The whole list is refilled with the edited rule selected, so that the row shows the
            // server's values.
            FillRulesList(rule);
            SetModified();
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::DeleteRule()
{
    RunStep([this] {
        QTreeWidgetItem *item = lvRules->currentItem();
        Rule_var rule = ListItemRule(item);
        if (CORBA::is_nil(rule))
            return;
        CORBA::String_var name = rule->GetObjectName();
        if (!AskConfirmation(u"Вы действительно хотите удалить правило \"%1\"?"_s.arg(ServerText(name.in()))))
            return;
        // The neighbour must be asked for before the deletion, while the rule still has a place in
        // the container. It becomes the selected row afterwards, so the user can go on from the
        // same spot.
        CORBA::String_var nearestReference = rule->GetNearestItemReference();
        ContainerItem_var nearest =
            ContainerItem::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(nearestReference.in()))));
        Rules_var rules = GetRules();
        rules->DeleteItem(rule);
        FillRulesList(nearest);
        SetModified();
    });
    UpdateControlStates();
}

// Same course as AddRule: create, edit, and delete again on cancel.
void TfrmTelewardMain::AddTranslateRule()
{
    RunStep([this] {
        TranslateRules_var rules = GetTranslateRules();
        if (CORBA::is_nil(rules))
            return;
        CORBA::String_var reference = rules->CreateItemReference(true);
        TranslateRule_var rule =
            TranslateRule::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(reference.in()))));
        if (CORBA::is_nil(rule))
            return;
        if (::EditTranslateRule(rule, this)) {
            FillTranslateRulesList(rule);
            SetModified();
        } else {
            rules->DeleteItem(rule);
        }
    });
    UpdateControlStates();
}

void TfrmTelewardMain::EditTranslateRule()
{
    RunStep([this] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (::EditTranslateRule(rule, this)) {
            FillTranslateRulesList(rule);
            SetModified();
        }
    });
    UpdateControlStates();
}

// Asks first, then takes the neighbour's reference while the rule still exists, deletes the rule
// and selects that neighbour.
void TfrmTelewardMain::DeleteTranslateRule()
{
    RunStep([this] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule) || !AskConfirmation(u"Вы действительно хотите удалить правило?"_s))
            return;
        CORBA::String_var nearestReference = rule->GetNearestItemReference();
        ContainerItem_var nearest =
            ContainerItem::_narrow(CORBA::Object_var(ReferenceToObject(ServerText(nearestReference.in()))));
        TranslateRules_var rules = GetTranslateRules();
        rules->DeleteItem(rule);
        FillTranslateRulesList(nearest);
        SetModified();
    });
    UpdateControlStates();
}

// The server changes the order and the list is read anew. Selecting the moved rule again lets the
// user press the button repeatedly for the same rule.
void TfrmTelewardMain::MoveTranslateRule(bool up)
{
    RunStep([&] {
        TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
        if (CORBA::is_nil(rule))
            return;
        if (up)
            rule->MoveUp();
        else
            rule->MoveDown();
        FillTranslateRulesList(rule);
        SetModified();
    });
    // Asks the server again whether the rule can move, so a button goes off once the rule can go
    // no further that way.
    UpdateControlStates();
}
