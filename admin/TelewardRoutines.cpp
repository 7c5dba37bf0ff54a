/*
 * Turns the server's reference strings into typed CORBA objects and gives the administrator's
 * windows their message boxes, captions and list filling. A lookup asks the environment for a
 * string, converts it through the ORB and narrows it, and yields nil when a step fails. List rows
 * store such a string and are converted back on demand. Calls made on the objects afterwards can
 * still throw, which is what RunStep is for. In the other direction, TContainerEvents_Impl passes
 * container changes on as window messages.
 */
#include "TelewardRoutines.h"

#include "CallCenterCommonRoutines.h"
#include "LocalizedDialogs.h"
#include "TeleveerRoutines.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using morvane::messages::MessageWindow;
using morvane::messages::PostMessage;

namespace {

// The untyped reference is released by its _var, while the narrowed one is new and belongs to the
// caller. _narrow may have to ask the server for the type, so it can throw; an object of another
// type gives nil.
template <class Interface> typename Interface::_ptr_type Narrowed(const QString &reference)
{
    CORBA::Object_var object = ReferenceToObject(reference);
    if (CORBA::is_nil(object))
        return Interface::_nil();
    try {
        return Interface::_narrow(object);
    } catch (const CORBA::Exception &) {
        LogIgnoredFailure("narrowing a reference");
        return Interface::_nil();
    }
}

// One sub-object of the environment: its reference string, then conversion and narrow.
template <class Interface, class Reference> typename Interface::_ptr_type SubObject(Reference reference)
{
    // Borrowed from the connection, so it is not released here.
    Environment_ptr environment = CallCenter().environment.in();
    if (CORBA::is_nil(environment))
        return Interface::_nil();
    try {
        // The _var frees the returned string once QString has copied it.
        CORBA::String_var text = reference(environment);
        return Narrowed<Interface>(QString::fromUtf8(text.in()));
    } catch (const CORBA::Exception &) {
        LogIgnoredFailure("asking the server for a reference");
        return Interface::_nil();
    }
}

// A row without a stored string yields an empty one, which ReferenceToObject answers with nil, so
// such rows need no test of their own.
template <class Interface> typename Interface::_ptr_type ItemObject(QTreeWidgetItem *item)
{
    if (!item)
        return Interface::_nil();
    return Narrowed<Interface>(item->data(0, ObjectReferenceRole).toString());
}

void Box(const QString &text, TMsgDlgType type)
{
    MessageDlgEx(text, type, {mbOK}, 0, mbOK);
}

} // namespace

// The caller owns the result. A malformed string makes the ORB throw, which is logged and answered
// with nil.
CORBA::Object_ptr ReferenceToObject(const QString &reference)
{
    CORBA::ORB_ptr orb = CallCenter().orb.in();
    if (reference.isEmpty() || CORBA::is_nil(orb))
        return CORBA::Object::_nil();
    try {
        return orb->string_to_object(reference.toUtf8().constData());
    } catch (const CORBA::Exception &) {
        LogIgnoredFailure("converting a reference string");
        return CORBA::Object::_nil();
    }
}

// The caller owns the returned reference and should hold it in a _var, as GetGroupName does. The
// same goes for the four functions below.
Database_ptr GetDatabase()
{
    return SubObject<Database>([](Environment_ptr e) { return e->GetDatabaseReference(); });
}

Rules_ptr GetRules()
{
    return SubObject<Rules>([](Environment_ptr e) { return e->GetRulesReference(); });
}

TranslateRules_ptr GetTranslateRules()
{
    return SubObject<TranslateRules>([](Environment_ptr e) { return e->GetTranslateRulesReference(); });
}

Lines_ptr GetLines()
{
    return SubObject<Lines>([](Environment_ptr e) { return e->GetLinesReference(); });
}

Operators_ptr GetOperators()
{
    return SubObject<Operators>([](Environment_ptr e) { return e->GetOperatorsReference(); });
}

QString OperatorStatusCaption(int status)
{
    switch (status) {
    case 0:
        return u"Готов"_s;
    case 1:
        return u"Занят"_s;
    case 2:
        return u"Пауза"_s;
    default:
        return u"Неизвестно"_s;
    }
}

// Unlike an unknown operator status, an unknown type gives an empty string.
QString RuleActionTypeCaption(int type)
{
    switch (type) {
    case Manager:
        return u"Переводить на ответственного менеджера"_s;
    case LastContact:
        return u"Переводить на последнего контактирующего"_s;
    case PhoneNumber:
        return u"Переводить на номер телефона"_s;
    case Group:
        return u"Переводить в группу операторов"_s;
    default:
        return {};
    }
}

void AddEditorHeading(QBoxLayout *layout, const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
}

void AddOkCancelButtons(QBoxLayout *layout, QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"ОК"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void ShowError(const QString &text)
{
    Box(text, mtError);
}

void ShowWarning(const QString &text)
{
    Box(text, mtWarning);
}

void ShowInfo(const QString &text)
{
    Box(text, mtInformation);
}

// Only Yes counts as consent; any other result gives false. Yes is also the default button.
bool AskConfirmation(const QString &text)
{
    return MessageDlgEx(text, mtInformation, {mbYes, mbNo}, 0, mbYes) == mrYes;
}

// For group 7 the query reads "select Name from xr_Group where ID = 7". A missing database gives
// an empty name, but an exception from GetFieldValue goes on to the caller.
QString GetGroupName(int groupId)
{
    Database_var database = GetDatabase();
    if (CORBA::is_nil(database))
        return {};
    // CORBA does not allow a null string as an inout argument. It must come from string_dup,
    // because the call may free and replace it.
    CORBA::String_var value = CORBA::string_dup("");
    const QString sql = u"select Name from xr_Group where ID = %1"_s.arg(groupId);
    if (!database->GetFieldValue(sql.toUtf8().constData(), "Name", value.inout()))
        return {};
    return QString::fromUtf8(value.in());
}

// Compares IDs, since two references to one object need not be equal. Each row tested costs calls
// to the server. Without a match the current row stays as it was.
void SelectObjectInListView(QTreeWidget *list, ContainerItem_ptr object)
{
    if (CORBA::is_nil(object))
        return;
    const CORBA::Long id = object->GetID();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = list->topLevelItem(row);
        ContainerItem_var rowObject = ListItemContainerItem(item);
        if (CORBA::is_nil(rowObject) || rowObject->GetID() != id)
            continue;
        list->setCurrentItem(item);
        list->scrollToItem(item);
        return;
    }
}

void FillObjectListView(QTreeWidget *list, Container_ptr container, const FillListItem &fill, bool &updating,
                        ContainerItem_ptr select)
{
    // Restores the state on each way out, the early return and exceptions included. The flag gets
    // back its former value, so a fill nested in another update does not clear it too soon.
    struct Guard
    {
        QTreeWidget *list;
        bool &updating;
        bool wasUpdating;
        ~Guard()
        {
            updating = wasUpdating;
            list->setUpdatesEnabled(true);
        }
    } guard{list, updating, updating};
    list->setUpdatesEnabled(false);
    // Raised before clear(), which can itself change the current row and emit signals.
    updating = true;
    list->clear();
    if (CORBA::is_nil(container))
        return;
    const CORBA::Long count = container->GetItemsCount();
    for (CORBA::Long index = 0; index < count; ++index) {
        CORBA::String_var reference = container->GetItemReference(index);
        const QString text = QString::fromUtf8(reference.in());
        // Rows can therefore be fewer than items: with three items and an empty second reference,
        // index 2 becomes row 1. A row number must not be used as a container index.
        if (text.isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(list);
        fill(item, text);
        // Stored after fill, so fill has to use the string it is passed and not the row's data.
        item->setData(0, ObjectReferenceRole, text);
    }
    // Still under the guard, so handlers of the selection change find the flag set.
    SelectObjectInListView(list, select);
}

ContainerItem_ptr ListItemContainerItem(QTreeWidgetItem *item)
{
    return ItemObject<ContainerItem>(item);
}

Rule_ptr ListItemRule(QTreeWidgetItem *item)
{
    return ItemObject<Rule>(item);
}

RuleAction_ptr ListItemRuleAction(QTreeWidgetItem *item)
{
    return ItemObject<RuleAction>(item);
}

TranslateRule_ptr ListItemTranslateRule(QTreeWidgetItem *item)
{
    return ItemObject<TranslateRule>(item);
}

Line_ptr ListItemLine(QTreeWidgetItem *item)
{
    return ItemObject<Line>(item);
}

// The CORBA handler stands apart because CORBA exceptions need not derive from std::exception. An
// exception of neither kind passes through to the caller.
void RunStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const CORBA::Exception &failure) {
        ShowError(FailureText(failure));
    } catch (const std::exception &failure) {
        ShowError(FailureText(failure));
    }
}

// The program's own errors carry their text as a QString; for others, what() is read as UTF-8.
QString FailureText(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const CallCenterError *>(&failure))
        return own->text();
    return QString::fromUtf8(failure.what());
}

QString FailureText(const CORBA::Exception &failure)
{
    return CorbaFailureText(failure);
}

// Passes -1 for all three messages, so such a listener posts nothing.
TContainerEvents_Impl::TContainerEvents_Impl(MessageWindow *handle)
    : TContainerEvents_Impl(handle, -1, -1, -1)
{}

TContainerEvents_Impl::TContainerEvents_Impl(MessageWindow *handle, int addMessage, int deleteMessage,
                                             int changeMessage)
    : m_handle(handle), m_addMessage(addMessage), m_deleteMessage(deleteMessage),
      m_changeMessage(changeMessage)
{}

// A message number of -1 switches off that kind of event.
void TContainerEvents_Impl::post(int message, CORBA::Long id)
{
    if (message != -1)
        PostMessage(m_handle, static_cast<quint32>(message), id, 0);
}

void TContainerEvents_Impl::DoItemAdd(CORBA::Long id)
{
    post(m_addMessage, id);
}

void TContainerEvents_Impl::DoItemDelete(CORBA::Long id)
{
    post(m_deleteMessage, id);
}

void TContainerEvents_Impl::DoItemChange(CORBA::Long id)
{
    post(m_changeMessage, id);
}
