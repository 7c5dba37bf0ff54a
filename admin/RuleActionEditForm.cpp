/*
 * Edits one routing action held as a CORBA object: its type, phone number, group and enabled flag.
 * Showing the dialog starts a short timer, and LoadFields then copies the action into the widgets.
 * The radio buttons hold the chosen type, and focusing a value field switches to the type it
 * belongs to. Nothing is written back until accept, which checks the fields and sends them all in
 * one step.
 */
#include "RuleActionEditForm.h"

#include "ContactGroupForm.h"
#include "TelewardRoutines.h"
#include "WebButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The face of a value field whose action type is not chosen (0x00BBGGRR 15000804).
const QColor InactiveFieldColor(0xE4, 0xE4, 0xE4);

// Starts from the field's own palette and changes only the background. The active colour comes
// from the application palette, so it follows the current theme.
void Paint(QLineEdit *field, bool active)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base,
                     active ? QApplication::palette().color(QPalette::Base) : InactiveFieldColor);
    field->setPalette(palette);
}

} // namespace

// _duplicate takes a reference of the dialog's own, which m_action releases when the dialog is
// destroyed; the caller keeps its own.
TfrmRuleActionEdit::TfrmRuleActionEdit(RuleAction_ptr action, QWidget *parent)
    : QDialog(parent), m_action(RuleAction::_duplicate(action))
{
    setObjectName(u"frmRuleActionEdit"_s);
    setWindowTitle(u"Редактирование действия"_s);
    auto *layout = new QVBoxLayout(this);
    AddEditorHeading(layout, u"Выберите тип действия:"_s, this);
    auto *grid = new QGridLayout;
    rbManager = new QRadioButton(RuleActionTypeCaption(Manager), this);
    rbLastContact = new QRadioButton(RuleActionTypeCaption(LastContact), this);
    rbPhoneNumber = new QRadioButton(RuleActionTypeCaption(PhoneNumber), this);
    rbGroup = new QRadioButton(RuleActionTypeCaption(Group), this);
    rbManager->setChecked(true);
    edPhoneNumber = new QLineEdit(this);
    edGroup = new QLineEdit(this);
    // The field only shows the group's name. The id that gets saved is in m_groupId, so typing
    // here would change nothing that accept sends.
    edGroup->setReadOnly(true);
    auto *select = new TWebStyleButton(this);
    select->setText(u"..."_s);
    select->setFixedWidth(30);
    btnSelectGroup = select;
    grid->addWidget(rbManager, 0, 0, 1, 3);
    grid->addWidget(rbLastContact, 1, 0, 1, 3);
    grid->addWidget(rbPhoneNumber, 2, 0, 1, 3);
    grid->addWidget(edPhoneNumber, 3, 1, 1, 2);
    grid->addWidget(rbGroup, 4, 0, 1, 3);
    grid->addWidget(edGroup, 5, 1);
    grid->addWidget(btnSelectGroup, 5, 2);
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    cbEnabled = new QCheckBox(u"Действие активно"_s, this);
    layout->addWidget(cbEnabled);
    AddOkCancelButtons(layout, this);
    resize(420, sizeHint().height());

    for (QRadioButton *type : {rbManager, rbLastContact, rbPhoneNumber, rbGroup})
        connect(type, &QRadioButton::toggled, this, &TfrmRuleActionEdit::UpdateColors);
    connect(cbEnabled, &QCheckBox::toggled, this, &TfrmRuleActionEdit::UpdateColors);
    connect(btnSelectGroup, &QPushButton::clicked, this, &TfrmRuleActionEdit::SelectGroup);
    // These filters are what let eventFilter see focus entering the two fields.
    edPhoneNumber->installEventFilter(this);
    edGroup->installEventFilter(this);

    // One shot, 200 ms after the dialog is shown, so the window can appear before the calls to the
    // action are made.
    m_timer.setSingleShot(true);
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &TfrmRuleActionEdit::LoadFields);
    UpdateColors();
}

void TfrmRuleActionEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimized window is
    // restored. Together with m_loaded, this keeps a later show from loading again over the user's
    // edits.
    if (!m_loaded && !event->spontaneous())
        m_timer.start();
}

bool TfrmRuleActionEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only the radio button is changed; the event is still passed on, so the field takes focus as
    // usual.
    if (event->type() == QEvent::FocusIn) {
        if (watched == edPhoneNumber)
            rbPhoneNumber->setChecked(true);
        else if (watched == edGroup)
            rbGroup->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmRuleActionEdit::LoadFields()
{
    // If LoadFields is called directly before the timer fires, the pending run is cancelled and
    // cannot overwrite what is typed in the meantime.
    m_timer.stop();
    RunStep([this] {
        cbEnabled->setChecked(m_action->GetEnabled());
        CORBA::String_var phone = m_action->GetPhoneNumber();
        edPhoneNumber->setText(QString::fromUtf8(phone.in()));
        m_groupId = m_action->GetGroupID();
        edGroup->setText(GetGroupName(m_groupId));
        switch (m_action->GetActionType()) {
        case LastContact:
            rbLastContact->setChecked(true);
            break;
        case PhoneNumber:
            rbPhoneNumber->setChecked(true);
            edPhoneNumber->setFocus();
            break;
        case Group:
            rbGroup->setChecked(true);
            edGroup->setFocus();
            break;
        // Takes in Manager and any type value without a case above.
        default:
            rbManager->setChecked(true);
            break;
        }
    });
    m_loaded = true;
    UpdateColors();
}

void TfrmRuleActionEdit::UpdateColors()
{
    Paint(edPhoneNumber, rbPhoneNumber->isChecked());
    Paint(edGroup, rbGroup->isChecked());
}

void TfrmRuleActionEdit::SelectGroup()
{
    RunStep([this] {
        Database_var database = GetDatabase();
        if (CORBA::is_nil(database))
            return;
        CORBA::String_var connection = database->GetConnectionString();
        // The picker works on a copy, so cancelling it keeps the present group. After OK, the id,
        // the shown name and the radio button are updated together.
        int chosen = m_groupId;
        if (!SelectContactGroup(QString::fromUtf8(connection.in()), chosen, this))
            return;
        m_groupId = chosen;
        edGroup->setText(GetGroupName(m_groupId));
        rbGroup->setChecked(true);
    });
}

void TfrmRuleActionEdit::accept()
{
    if (rbPhoneNumber->isChecked() && edPhoneNumber->text().trimmed().isEmpty()) {
        ShowWarning(u"Необходимо указать номер телефона."_s);
        edPhoneNumber->setFocus();
        return;
    }
    // An id of -1 means no group. Focus goes to the select button because the field itself is
    // read-only.
    if (rbGroup->isChecked() && m_groupId == -1) {
        ShowWarning(u"Необходимо указать группу операторов."_s);
        btnSelectGroup->setFocus();
        return;
    }
    // With none of the other three checked, the type falls through to Manager.
    const RuleActionType type = rbLastContact->isChecked()   ? LastContact
                                : rbPhoneNumber->isChecked() ? PhoneNumber
                                : rbGroup->isChecked()       ? Group
                                                             : Manager;
    // Set only after the last call has succeeded, so a failure part way keeps the dialog open;
    // values already sent by then stay on the action.
    bool written = false;
    RunStep([&] {
        m_action->SetEnabled(cbEnabled->isChecked());
        m_action->SetActionType(type);
        // Phone number and group are sent whatever the type, so switching type does not lose the
        // other value.
        m_action->SetPhoneNumber(edPhoneNumber->text().toUtf8().constData());
        m_action->SetGroupID(m_groupId);
        written = true;
    });
    if (written)
        QDialog::accept();
}

bool EditRuleAction(RuleAction_ptr action, QWidget *parent)
{
    TfrmRuleActionEdit form(action, parent);
    return form.exec() == QDialog::Accepted;
}
