#pragma once

// The administrator's runtime over the call-centre connection: the server's sub-objects, the
// captions and message boxes, and the lists whose rows keep their server object's reference string.

#include "CallCenter.h"
#include "CallCenterListeners.h"
#include "Messages.h"

#include <QString>

#include <functional>

class QBoxLayout;
class QDialog;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Messages of the main window.
constexpr int WM_CCSERVERERROR = 1524;
constexpr int WM_CCOPERATORSCHANGED = 1526;

// The role of column 0 that holds a row's reference string.
constexpr int ObjectReferenceRole = 0x0100 + 7;

// Each asks the server afresh; nil when any step fails.
Database_ptr GetDatabase();
Rules_ptr GetRules();
TranslateRules_ptr GetTranslateRules();
Lines_ptr GetLines();
Operators_ptr GetOperators();

QString OperatorStatusCaption(int status);
QString RuleActionTypeCaption(int type);

// The editors' bold heading and their ОК (the default) and Отмена buttons, which accept and reject.
void AddEditorHeading(QBoxLayout *layout, const QString &text, QWidget *parent);
void AddOkCancelButtons(QBoxLayout *layout, QDialog *dialog);

void ShowError(const QString &text);
void ShowWarning(const QString &text);
void ShowInfo(const QString &text);
bool AskConfirmation(const QString &text);

// The name of a contact group as the server's database gives it; empty without such a group.
QString GetGroupName(int groupId);

// Fills a new row from its object's reference string.
using FillListItem = std::function<void(QTreeWidgetItem *item, const QString &reference)>;

// Rebuilds the list from the container's items, with `updating` set meanwhile, and selects `select`.
void FillObjectListView(QTreeWidget *list, Container_ptr container, const FillListItem &fill, bool &updating,
                        ContainerItem_ptr select);
void SelectObjectInListView(QTreeWidget *list, ContainerItem_ptr object);

// A row's own object; nil for no row or a reference that cannot be narrowed.
ContainerItem_ptr ListItemContainerItem(QTreeWidgetItem *item);
Rule_ptr ListItemRule(QTreeWidgetItem *item);
RuleAction_ptr ListItemRuleAction(QTreeWidgetItem *item);
TranslateRule_ptr ListItemTranslateRule(QTreeWidgetItem *item);
Line_ptr ListItemLine(QTreeWidgetItem *item);

// The reference string's object, as the ORB of the connection converts it; nil on failure.
CORBA::Object_ptr ReferenceToObject(const QString &reference);

// Runs one step of a command; a failure of the server or of this program shows its text.
void RunStep(const std::function<void()> &step);

// A text the server handed over (UTF-8).
inline QString ServerText(const char *text)
{
    return QString::fromUtf8(text);
}

// The text of a failure caught at a step of the user interface.
QString FailureText(const std::exception &failure);
QString FailureText(const CORBA::Exception &failure);

// Posts its message to the window for each change of a container's items, the ID as wParam.
class TContainerEvents_Impl : public TContainerEvents_serv
{
public:
    explicit TContainerEvents_Impl(morvane::messages::MessageWindow *handle);
    TContainerEvents_Impl(morvane::messages::MessageWindow *handle, int addMessage, int deleteMessage,
                          int changeMessage);

    void DoItemAdd(CORBA::Long id) override;
    void DoItemDelete(CORBA::Long id) override;
    void DoItemChange(CORBA::Long id) override;

private:
    void post(int message, CORBA::Long id);

    morvane::messages::MessageWindow *m_handle;
    int m_addMessage;
    int m_deleteMessage;
    int m_changeMessage;
};
