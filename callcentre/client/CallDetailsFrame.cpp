/*
 * Builds the tab of one phone call and carries the call from its first details to the records made
 * of it. FillFromDetails takes in the call, its direction and its number, and the two pick boxes
 * are filled from the database. ResolveContact and ResolveCompany turn what is typed or picked
 * into ContactId and CompanyId, and GetDetails runs both again before the values go to the
 * completion. UpdateControls sets the buttons from the line's state and the caption from the
 * texts. Call is the handle used on the line; zero or less means there is no line call to act on.
 */
#include "CallDetailsFrame.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterDm.h"
#include "CallHandling.h"
#include "ClientRoutines.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebFlatPanel.h"
#include "WebPageControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::keepTranslated;
using morvane::i18n::msg;
using morvane::i18n::translatedText;

namespace {

// The virtual-key code of a key press, for the edit-key test.
quint16 VirtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Delete:
        return 46;
    default:
        break;
    }
    // The number pad and the digit row have separate codes: 5 on the pad gives 96 + 5 = 101, on
    // the row 48 + 5 = 53.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint16((event.modifiers() & Qt::KeypadModifier ? 96 : 48) + key - Qt::Key_0);
    // Qt numbers these keys like the ASCII capitals, 65 to 90, which are their virtual-key codes
    // too, so the value passes through with or without Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint16(key);
    // Letters of other alphabets sit on the letter keys.
    if (!event.text().isEmpty() && event.text()[0].isPrint())
        return 65;
    // Zero stands for a key with no mapping, an arrow for instance, which carries no text.
    return 0;
}

// Ticks a check box when its separate caption is clicked.
class TCaptionClick : public QObject
{
public:
    // The filter is owned by its parent, here the caption, and is deleted with it; the box is
    // merely pointed at.
    TCaptionClick(QCheckBox *box, QObject *parent) : QObject(parent), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
            // click() raises the box's signals as a user's click would. Returning true ends the
            // event here, before the label handles it.
            m_box->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox *m_box;
};

// Returns the first text that holds more than white space, untrimmed, or an empty string when
// there is none. The order of the list is the order of preference: "  ", "Ann", "555" gives "Ann".
QString firstNonBlank(std::initializer_list<QString> texts)
{
    for (const QString &text : texts)
        if (!text.trimmed().isEmpty())
            return text;
    return {};
}

} // namespace

TCallPickBox::TCallPickBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Without this, Enter would add the typed text to the list as an entry with no record id
    // behind it.
    setInsertPolicy(QComboBox::NoInsert);
}

void TCallPickBox::showPopup()
{
    // Raised before the list opens, so that a directly connected handler can refill it in time to
    // be shown.
    emit DroppedDown();
    QComboBox::showPopup();
}

// The index of the chosen entry, or -1 once the text no longer matches it. An editable box can
// keep its index while the user types: with "Ann" chosen and "Anna" typed, currentIndex() still
// points at "Ann", and taking its id would give the wrong record.
int TCallPickBox::SelectedIndex() const
{
    const int index = currentIndex();
    return index >= 0 && itemText(index) == currentText() ? index : -1;
}

void TCallPickBox::keyPressEvent(QKeyEvent *event)
{
    // Announced before the base class changes the text, so a handler that reads the box here still
    // sees the old text.
    if (isEditable() && IsEditKey(VirtualKey(*event)))
        emit EditKeyPressed();
    QComboBox::keyPressEvent(event);
}

void TCallPickBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Its own list dropping down is no leaving.
    if (event->reason() != Qt::PopupFocusReason)
        emit Exited();
}

// The call tabs that exist now, in the order they were made. The constructor adds a frame and the
// destructor takes it out; the list does not own them.
QList<TfmCallDetails *> &TfmCallDetails::Frames()
{
    static QList<TfmCallDetails *> frames;
    return frames;
}

TfmCallDetails::TfmCallDetails(TWebTabSheet *sheet) : TfmExtraTemplate(sheet)
{
    setObjectName(u"fmCallDetails"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(pnlMessage);

    pnlAddPhone = new QWidget(this);
    pnlAddPhone->setObjectName(u"pnlAddPhone"_s);
    auto *addPhoneLayout = new QHBoxLayout(pnlAddPhone);
    addPhoneLayout->setContentsMargins(0, 0, 0, 0);
    chkAddPhone = new QCheckBox(pnlAddPhone);
    chkAddPhone->setObjectName(u"chkAddPhone"_s);
    chkAddPhone->setChecked(true);
    // The caption wraps onto a second line in the narrow panel instead of being cut off; a click on it
    // ticks the box as the box's own caption would.
    lblAddPhone = translatedText(new QLabel(pnlAddPhone), u"Add phone to contacts, if not added"_s);
    lblAddPhone->setObjectName(u"lblAddPhone"_s);
    lblAddPhone->setWordWrap(true);
    lblAddPhone->setBuddy(chkAddPhone);
    lblAddPhone->installEventFilter(new TCaptionClick(chkAddPhone, lblAddPhone));
    addPhoneLayout->addWidget(chkAddPhone, 0, Qt::AlignTop);
    addPhoneLayout->addWidget(lblAddPhone, 1);

    auto *pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(u"pnlButtons"_s);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(pnlButtons);
        b->setObjectName(QString::fromLatin1(name));
        keepTranslated(b, hint, [b](const QString &text) { b->setToolTip(text); });
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        buttons->addWidget(b);
        return b;
    };
    btnConnect = button("btnConnect", u"ccConnect"_s, QStyle::SP_DialogYesButton);
    btnCompleteAndCreate =
        button("btnCompleteAndCreate", u"ccCompleteAndCreate"_s, QStyle::SP_DialogSaveButton);
    btnHold = button("btnHold", u"ccHoldUnhold"_s, QStyle::SP_MediaPause);
    btnTransfer = button("btnTransfer", u"ccTransfer"_s, QStyle::SP_ArrowForward);
    btnComplete = button("btnComplete", u"ccComplete"_s, QStyle::SP_DialogNoButton);
    // A click flips a checkable button at once, before the hold type has changed; UpdateButtons
    // then sets the pressed look from the call's real hold type.
    btnHold->setCheckable(true);
    btnTransfer->setCheckable(true);
    buttons->addStretch(1);

    auto *pnlPhoneNumber = new QWidget(this);
    pnlPhoneNumber->setObjectName(u"pnlPhoneNumber"_s);
    auto *numberLayout = new QHBoxLayout(pnlPhoneNumber);
    numberLayout->setContentsMargins(0, 0, 0, 0);
    numberLayout->addWidget(translatedText(new QLabel(pnlPhoneNumber), u"Phone number:"_s));
    lblPhoneNumber = new QLabel(pnlPhoneNumber);
    lblPhoneNumber->setObjectName(u"lblPhoneNumber"_s);
    QFont bold = lblPhoneNumber->font();
    bold.setBold(true);
    lblPhoneNumber->setFont(bold);
    numberLayout->addWidget(lblPhoneNumber, 1);

    auto *pnlCall = new QWidget(this);
    pnlCall->setObjectName(u"pnlCall"_s);
    auto *grid = new QGridLayout(pnlCall);
    grid->setContentsMargins(0, 0, 0, 0);
    // Lays out one pick box over three grid rows: caption, box with its two buttons, create box.
    // The contact therefore starts at row 0, the company at row 3 and the subject at row 6;
    // another row in here would shift them all. The widgets are handed back through the reference
    // parameters.
    auto pickRow = [&](int row, const QString &caption, TCallPickBox *&box, QPushButton *&pick,
                       QPushButton *&go, QCheckBox *&create, const QString &createCaption,
                       const char *names[4]) {
        grid->addWidget(translatedText(new QLabel(pnlCall), caption), row, 0, 1, 3);
        box = new TCallPickBox(pnlCall);
        box->setObjectName(QString::fromLatin1(names[0]));
        box->setMaxVisibleItems(8);
        pick = new QPushButton(u"..."_s, pnlCall);
        pick->setObjectName(QString::fromLatin1(names[1]));
        go = new QPushButton(u">"_s, pnlCall);
        go->setObjectName(QString::fromLatin1(names[2]));
        for (QPushButton *b : {pick, go}) {
            b->setFixedWidth(24);
            // A click on these buttons leaves the focus in the pick box, so the click itself does
            // not raise Exited.
            b->setFocusPolicy(Qt::NoFocus);
        }
        grid->addWidget(box, row + 1, 0);
        grid->addWidget(pick, row + 1, 1);
        grid->addWidget(go, row + 1, 2);
        create = translatedText(new QCheckBox(pnlCall), createCaption);
        create->setObjectName(QString::fromLatin1(names[3]));
        grid->addWidget(create, row + 2, 0, 1, 3);
    };
    const char *contactNames[4] = {"edtContact", "btnContact", "btnGoToContact", "chkCreateContact"};
    const char *companyNames[4] = {"edtCompany", "btnCompany", "btnGoToCompany", "chkCreateCompany"};
    pickRow(0, u"Contact:"_s, edtContact, btnContact, btnGoToContact, chkCreateContact,
            u"Create new contact"_s, contactNames);
    pickRow(3, u"Company:"_s, edtCompany, btnCompany, btnGoToCompany, chkCreateCompany,
            u"Create new company"_s, companyNames);
    grid->addWidget(translatedText(new QLabel(pnlCall), u"Subject:"_s), 6, 0, 1, 3);
    edtSubject = new QLineEdit(pnlCall);
    edtSubject->setObjectName(u"edtSubject"_s);
    grid->addWidget(edtSubject, 7, 0, 1, 3);
    grid->addWidget(translatedText(new QLabel(pnlCall), u"Content:"_s), 8, 0, 1, 3);
    edtContent = new QTextEdit(pnlCall);
    edtContent->setObjectName(u"edtContent"_s);
    edtContent->setLineWrapMode(QTextEdit::NoWrap);
    edtContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtContent->setMinimumHeight(80);
    grid->addWidget(edtContent, 9, 0, 1, 3);
    grid->setColumnStretch(0, 1);

    layout->addWidget(pnlAddPhone);
    layout->addWidget(pnlButtons);
    layout->addWidget(pnlPhoneNumber);
    layout->addWidget(pnlCall);
    // With no maker registered, AddInfo keeps its empty functions, which is why each later use
    // tests them before the call.
    if (auto &make = CallCentreServices().CreateAddInfoEditor) {
        AddInfo = make(pnlCall);
        if (AddInfo.widget)
            grid->addWidget(AddInfo.widget, 10, 0, 1, 3);
    }
    // Spare height goes to the row of the additional-information editor, whether or not an editor
    // is there.
    grid->setRowStretch(10, 1);

    pmnuCaption = new QMenu(this);
    pmnuCaption->setObjectName(u"pmnuCaption"_s);
    miComplete = pmnuCaption->addAction(msg(u"ccComplete"_s));
    // The main window translates the actions under it by their names, so they are named by key.
    miComplete->setObjectName(u"ccComplete"_s);
    TabMenu = pmnuCaption;
    auto action = [&](const QString &caption, const QKeySequence &keys) {
        auto *a = new QAction(msg(caption), this);
        a->setObjectName(caption);
        a->setShortcut(keys);
        // Each call tab has its own actions with the same keys. Limiting them to the focus inside
        // this frame keeps several open tabs from competing for one shortcut.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    acnConnect = action(u"ccConnect"_s, QKeySequence(Qt::CTRL | Qt::Key_K));
    acnCompleteAndCreate = action(u"ccCompleteAndCreate"_s, QKeySequence(Qt::CTRL | Qt::Key_O));
    acnComplete = action(u"ccComplete"_s, QKeySequence(Qt::CTRL | Qt::Key_B));
    acnHold = action(u"ccHold"_s, QKeySequence(Qt::CTRL | Qt::Key_H));
    acnTransfer = action(u"ccTransfer"_s, QKeySequence(Qt::CTRL | Qt::Key_T));

    connect(btnConnect, &QToolButton::clicked, this, &TfmCallDetails::btnConnectClick);
    connect(acnConnect, &QAction::triggered, this, &TfmCallDetails::btnConnectClick);
    // The number is the hold type the button switches: 1 puts the call on hold, 2 marks it for
    // transfer.
    connect(btnHold, &QToolButton::clicked, this, [this] { btnHoldClick(1); });
    connect(acnHold, &QAction::triggered, this, [this] { btnHoldClick(1); });
    connect(btnTransfer, &QToolButton::clicked, this, [this] { btnHoldClick(2); });
    connect(acnTransfer, &QAction::triggered, this, [this] { btnHoldClick(2); });
    // The keyboard's complete-and-create makes the records as the button does.
    connect(btnCompleteAndCreate, &QToolButton::clicked, this, [this] { btnCompleteAndCreateClick(1); });
    connect(acnCompleteAndCreate, &QAction::triggered, this, [this] { btnCompleteAndCreateClick(1); });
    connect(btnComplete, &QToolButton::clicked, this, [this] { btnCompleteAndCreateClick(0); });
    connect(acnComplete, &QAction::triggered, this, [this] { btnCompleteAndCreateClick(0); });
    connect(miComplete, &QAction::triggered, this, [this] { btnCompleteAndCreateClick(0); });
    connect(btnContact, &QPushButton::clicked, this, &TfmCallDetails::btnContactClick);
    connect(btnCompany, &QPushButton::clicked, this, &TfmCallDetails::btnCompanyClick);
    connect(btnGoToContact, &QPushButton::clicked, this, &TfmCallDetails::btnGoToContactClick);
    connect(btnGoToCompany, &QPushButton::clicked, this, &TfmCallDetails::btnGoToCompanyClick);

    // Picking an entry also brings in the contact's company; merely leaving the box does not, so a
    // company already entered is kept.
    connect(edtContact, &QComboBox::activated, this, [this] { ResolveContact(true); });
    connect(edtContact, &TCallPickBox::Exited, this, [this] { ResolveContact(false); });
    // The list is searched again just when it opens after typing, which spares a database query at
    // every key.
    connect(edtContact, &TCallPickBox::DroppedDown, this, [this] {
        if (ContactListDirty)
            LoadByName(edtContact, 0, edtContact->currentText());
    });
    connect(edtContact, &TCallPickBox::EditKeyPressed, this, [this] { ContactListDirty = true; });
    connect(edtCompany, &QComboBox::activated, this, &TfmCallDetails::ResolveCompany);
    connect(edtCompany, &TCallPickBox::Exited, this, &TfmCallDetails::ResolveCompany);
    connect(edtCompany, &TCallPickBox::DroppedDown, this, [this] {
        if (CompanyListDirty)
            LoadByName(edtCompany, 1, edtCompany->currentText());
    });
    connect(edtCompany, &TCallPickBox::EditKeyPressed, this, [this] { CompanyListDirty = true; });
    // The caption shows these texts, so it follows the typing. UpdateControls also asks a
    // connected line for the call's state, so that happens at each edit here and in the two fields
    // below.
    for (TCallPickBox *box : {edtContact, edtCompany})
        connect(box, &QComboBox::editTextChanged, this, &TfmCallDetails::UpdateControls);
    connect(edtSubject, &QLineEdit::textChanged, this, &TfmCallDetails::UpdateControls);
    connect(edtContent, &QTextEdit::textChanged, this, &TfmCallDetails::UpdateControls);

    // The start time is that of the tab's creation; GetDetails takes the end time when it is
    // called.
    StartedAt = QDateTime::currentDateTime();
    Frames().append(this);
}

TfmCallDetails::~TfmCallDetails()
{
    // Code that walks Frames() would otherwise meet a pointer to a deleted tab.
    Frames().removeAll(this);
}

void TfmCallDetails::InitTab()
{
    // A provisional caption: UpdateCaption replaces it with the real direction and the caller's
    // name or number.
    SetTabCaption(msg(u"Incoming call"_s));
    SetTabImageIndex(1);
}

// Loads a call into the tab. The order matters: Call comes first because SetDirection looks up its
// task, and the number's matches come before an explicit contact or company so that the explicit
// one wins.
void TfmCallDetails::FillFromDetails(const TCallDetails &details)
{
    BeginBusy();
    SetMessageText(msg(u"Initialization. Please wait..."_s));
    SetMessageKind(1);
    // The lookups below run without returning to the event loop, so the message has to be painted
    // now to be seen.
    repaint();
    try {
        Call = details.Call;
        SetDirection(details.Direction);
        SetNumber(details.Number);
        // A contact brings its own company along, so the company given is used just when there is
        // no contact.
        if (details.ContactId > 0)
            SetContactById(details.ContactId);
        else if (details.CompanyId > 0)
            SetCompanyById(details.CompanyId);
        edtSubject->setText(details.Subject);
        if (Qt::mightBeRichText(details.Content))
            edtContent->setHtml(details.Content);
        else
            edtContent->setPlainText(details.Content);
        // The values follow SetDirection, which has told the editor which information type they
        // belong to.
        if (AddInfo.SetValues)
            AddInfo.SetValues(details.AddInfoValues);
        // A call that already has a task shows the task's name and description, replacing the
        // subject and content set above.
        const qint64 taskId = GetCallTaskId(Call);
        QVariantList task;
        if (taskId > 0 && TaskExists(taskId) && ReadTaskValues(taskId, {u"Name"_s, u"Description"_s}, task)) {
            edtSubject->setText(task[0].toString());
            edtContent->setHtml(task[1].toString());
        }
        edtContact->lineEdit()->setModified(false);
        edtCompany->lineEdit()->setModified(false);
        UpdateControls();
    } catch (...) {
        // The message and the busy state are undone on failure as well, or the tab would stay in
        // its waiting look.
        SetMessageKind(0);
        EndBusy();
        throw;
    }
    SetMessageKind(0);
    EndBusy();
}

TCallDetails TfmCallDetails::GetDetails()
{
    // A shortcut can complete the call while the focus is still in a box, before its text has been
    // looked up. Passing false keeps the contact's company from replacing the one entered.
    ResolveContact(false);
    ResolveCompany();
    TCallDetails details;
    details.Call = Call;
    details.Direction = Direction;
    details.Number = Number;
    // isHidden() tells whether the panel itself was hidden for lack of a number. isVisible() would
    // also be false when the whole tab is in the background.
    details.AddPhone = !pnlAddPhone->isHidden() && chkAddPhone->isChecked();
    details.ContactId = ContactId > 0 ? ContactId : -1;
    details.ContactName = edtContact->currentText();
    details.CreateContact = chkCreateContact->isChecked();
    details.CompanyId = CompanyId > 0 ? CompanyId : -1;
    details.CompanyName = edtCompany->currentText();
    details.CreateCompany = chkCreateCompany->isChecked();
    details.Subject = edtSubject->text();
    details.Content = edtContent->toHtml();
    if (AddInfo.GetValues)
        details.AddInfoValues = AddInfo.GetValues();
    details.StartedAt = StartedAt;
    details.EndedAt = QDateTime::currentDateTime();
    return details;
}

void TfmCallDetails::SetNumber(const QString &number)
{
    // A number of blanks counts as not detected: the text turns red and the offer to add the phone
    // disappears.
    Number = number.trimmed();
    const bool known = !Number.isEmpty();
    lblPhoneNumber->setText(known ? Number : msg(u"Not detected"_s));
    lblPhoneNumber->setStyleSheet(known ? u"color: #008000"_s : u"color: #800000"_s);
    pnlAddPhone->setVisible(known);
    LoadByNumber(edtContact, 0);
    LoadByNumber(edtCompany, 1);
    UpdateControls();
}

void TfmCallDetails::SetDirection(quint8 direction)
{
    Direction = direction;
    // The task type comes from the settings, entry 1 for direction 0 and entry 7 otherwise, unless
    // the call already has a task. Then the task's own type is used and the editor is given that
    // task instead of -1.
    int typeId = GetCallProcessor()->Settings().dictionaryIds[direction == 0 ? 1 : 7];
    qint64 subject = -1;
    const qint64 taskId = GetCallTaskId(Call);
    QVariantList task;
    if (taskId > 0 && ReadTaskValues(taskId, {u"Type_id"_s}, task) && task[0].isValid()) {
        typeId = task[0].toInt();
        subject = taskId;
    }
    if (AddInfo.SetTypeAndSubject)
        AddInfo.SetTypeAndSubject(typeId, subject);
}

// Refills the box with the records found for the text and leaves the visible text as it was.
// Signals are blocked meanwhile, so the steps in between do not set off UpdateControls.
void TfmCallDetails::LoadByName(TCallPickBox *box, int kind, const QString &text)
{
    const QVariant selected = box->SelectedIndex() >= 0 ? box->itemData(box->SelectedIndex()) : QVariant();
    const QString kept = box->currentText();
    const auto matches = dmCallCenter->FindByName(kind, text);
    const QSignalBlocker blocker(box);
    box->clear();
    for (const TdmCallCenter::Match &match : matches)
        box->addItem(match.name, match.id);
    // Adding to an empty combo box selects the first entry and puts its name in the edit field.
    // The selection is dropped first and the kept text written back after, since dropping it
    // clears the field.
    box->setCurrentIndex(-1);
    box->setEditText(kept);
    // The entry chosen before stays chosen while the text is still its name.
    const int again = selected.isValid() ? box->findData(selected) : -1;
    if (again >= 0 && box->itemText(again) == kept)
        box->setCurrentIndex(again);
}

// Fills the box with the records that have the call's number and shows the first of them. When
// there are none, it falls back to a search by the text already there. The id fields are left to
// ResolveContact and ResolveCompany.
void TfmCallDetails::LoadByNumber(TCallPickBox *box, int kind)
{
    const auto matches = dmCallCenter->FindCallers(kind, Number);
    if (matches.empty()) {
        LoadByName(box, kind, box->currentText());
        return;
    }
    const QSignalBlocker blocker(box);
    box->clear();
    for (const TdmCallCenter::Match &match : matches)
        box->addItem(match.name, match.id);
    box->setCurrentIndex(0);
}

// Expects trimmed text and returns the matching record's id, or -1. The chosen entry goes first
// because names can repeat: with "Ann" as 5 and "Ann" as 9, choosing the second gives 9, while
// typing "ann" gives 5, the first match regardless of case.
qint64 TfmCallDetails::FindId(TCallPickBox *box, const QString &text) const
{
    if (const int selected = box->SelectedIndex(); selected >= 0)
        return box->itemData(selected).toLongLong();
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).trimmed().compare(text, Qt::CaseInsensitive) == 0)
            return box->itemData(i).toLongLong();
    return -1;
}

void TfmCallDetails::ResolveContact(bool withCompany)
{
    const QString text = edtContact->currentText().trimmed();
    if (text.isEmpty()) {
        ContactId = -1;
    } else {
        if (ContactListDirty || edtContact->SelectedIndex() < 0)
            LoadByName(edtContact, 0, text);
        ContactId = FindId(edtContact, text);
        ContactListDirty = true;
    }
    // Text that names no known contact is taken as a new one; an empty box or a found contact
    // clears the tick.
    chkCreateContact->setChecked(ContactId <= 0 && !text.isEmpty());
    if (withCompany && ContactId > 0) {
        // A contact without a company reads as 0 here, and the company box then keeps what it has.
        const qint64 company =
            dmConnection->ADOConnection()
                .scalar(u"SELECT Company_id FROM xr_Contact WHERE id = :Id"_s, {{u"Id"_s, ContactId}})
                .toLongLong();
        if (company > 0) {
            CompanyListDirty = true;
            SetCompanyById(company);
        }
    }
    UpdateControls();
}

// Turns the company text into CompanyId: -1 for an empty box or an unknown name, the record's id
// otherwise. The create box is ticked for the unknown name alone.
void TfmCallDetails::ResolveCompany()
{
    const QString text = edtCompany->currentText().trimmed();
    if (text.isEmpty()) {
        CompanyId = -1;
    } else {
        if (CompanyListDirty || edtCompany->SelectedIndex() < 0)
            LoadByName(edtCompany, 1, text);
        CompanyId = FindId(edtCompany, text);
        CompanyListDirty = false;
    }
    chkCreateCompany->setChecked(CompanyId <= 0 && !text.isEmpty());
    UpdateControls();
}

// Shows the record with this id in the box, for kind 0 a contact and for kind 1 a company. The
// table name comes from the kind, because SQL parameters can carry values but not table names.
void TfmCallDetails::SetById(TCallPickBox *box, int kind, qint64 id)
{
    const QString name =
        dmConnection->ADOConnection()
            .scalar(u"SELECT Name FROM %1 WHERE id = :Id"_s.arg(dmCallCenter->Kind(kind).ownerTable),
                    {{u"Id"_s, id}})
            .toString();
    {
        const QSignalBlocker blocker(box);
        // Written before the test below, so an id with no record empties the box and the resolving
        // that follows sets the id to -1.
        box->setEditText(name);
    }
    if (name.isEmpty())
        return;
    LoadByName(box, kind, name);
    // The record asked for, even when others share its name.
    if (const int index = box->findData(id); index >= 0)
        box->setCurrentIndex(index);
}

void TfmCallDetails::SetContactById(qint64 id)
{
    SetById(edtContact, 0, id);
    ContactListDirty = false;
    ResolveContact(true);
}

void TfmCallDetails::SetCompanyById(qint64 id)
{
    SetById(edtCompany, 1, id);
    // SetById has just loaded the list and chosen the entry, so ResolveCompany can take the id
    // from it without another search.
    CompanyListDirty = false;
    ResolveCompany();
}

int TfmCallDetails::GetHoldType()
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::GetHoldType(Call);
}

void TfmCallDetails::SetHoldType(int holdType)
{
    CallHandling().ChangeCallHold(Call, holdType);
}

void TfmCallDetails::UpdateControls()
{
    UpdateButtons();
    UpdateCaption();
}

// Starts from the state of a call that is not on the line and fills in what the line reports.
// Disconnected or typed-in calls thus keep Connect off and both completion buttons on, so their
// tab can still be finished.
void TfmCallDetails::UpdateButtons()
{
    bool alive = false, offering = false, active = false, distributed = false;
    int hold = 0;
    TCallProcessor *processor = GetCallProcessor();
    // Without a connection nothing is asked; a typed-in call (negative handle) has no line call.
    if (processor->IsConnected(true)) {
        try {
            Environment_var environment = GetCallCenterEnvironment();
            distributed = !CORBA::is_nil(environment) && environment->GetServerType() == Distributed;
            if (Call > 0) {
                Line_ptr line = processor->GetLine();
                alive = line->GetCallIsAlive(Call);
                offering = line->GetCallIsOffering(Call);
                active = line->GetCallIsActive(Call);
                hold = GetHoldType();
            }
        } catch (const CORBA::Exception &failure) {
            // A failed query is logged and the buttons are set from whatever was read before it,
            // with the starting values for the rest.
            CallCenterLogError(u"Reading a call's state: "_s + CorbaFailureText(failure));
        }
    }
    btnConnect->setEnabled(alive && Direction == 0 && offering);
    btnCompleteAndCreate->setEnabled(!offering);
    btnComplete->setEnabled(!offering);
    // Hold and transfer are offered just with a distributed server; their shortcuts stay and end
    // up in btnHoldClick all the same.
    btnHold->setVisible(distributed);
    btnTransfer->setVisible(distributed);
    // Each button works from the free state or from its own state. With hold type 2, Hold is
    // disabled and Transfer is shown pressed, so the call must leave one state before entering the
    // other.
    btnHold->setEnabled(alive && !offering && (hold == 0 || hold == 1));
    btnHold->setChecked(hold == 1);
    btnTransfer->setEnabled(alive && !offering && (hold == 0 || hold == 2));
    btnTransfer->setChecked(hold == 2);
    SetTabHighlighted(active);
    // Images: 2 when the call is not alive, whatever its hold type, 3 on hold, 4 marked for
    // transfer, 1 for any other live call.
    SetTabImageIndex(!alive ? 2 : hold == 1 ? 3 : hold == 2 ? 4 : 1);
}

void TfmCallDetails::UpdateCaption()
{
    // Names the other party by the best text there is: contact, company, number, then a general
    // wording. A call from 555 with both boxes empty reads "Incoming call - 555".
    SetTabCaption(msg(Direction == 1 ? u"Outgoing call"_s : u"Incoming call"_s) + u" - "_s +
                  firstNonBlank({edtContact->currentText(), edtCompany->currentText(), Number,
                                 msg(u"Call details"_s)}));
    TabMenu = pmnuCaption;
}

void TfmCallDetails::AskRegisterCall()
{
    // A completion under way can let in the event that leads here; asking then would start a
    // second completion inside the first.
    if (Completing)
        return;
    const int answer =
        MessageDlgEx(msg(u"Register call in system?"_s), mtConfirmation, {mbYes, mbNo, mbCancel}, 0, mbYes);
    // Yes makes the records and No just ends the call; Cancel does nothing, so the tab stays open.
    if (answer == mrYes)
        btnCompleteAndCreateClick(1);
    else if (answer == mrNo)
        btnCompleteAndCreateClick(0);
}

void TfmCallDetails::btnContactClick()
{
    const int id = PickDictionaryRecord(14, nullptr, QString(), QString(), true, false, false, ContactId);
    // Without a positive id the box and its resolved record stay as they were.
    if (id > 0)
        SetContactById(id);
}

void TfmCallDetails::btnCompanyClick()
{
    const int id = PickDictionaryRecord(1, nullptr, QString(), QString(), true, false, false, CompanyId);
    if (id > 0)
        SetCompanyById(id);
}

void TfmCallDetails::btnGoToContactClick()
{
    // This tests the id from the last lookup, not the text, so a name that is still to be created
    // has no record to go to.
    if (ContactId < 1) {
        MessageDlgEx(msg(u"Contact not exists."_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    if (auto &show = CallCentreServices().ShowContactSection)
        show(ContactId);
}

void TfmCallDetails::btnGoToCompanyClick()
{
    if (CompanyId < 1) {
        MessageDlgEx(msg(u"Company not exists."_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    if (auto &show = CallCentreServices().ShowCompanySection)
        show(CompanyId);
}

void TfmCallDetails::btnConnectClick()
{
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->CheckConnected(true))
        return;
    try {
        // A typed-in call has nothing to answer, and the click then just refreshes the controls.
        if (Call > 0)
            processor->GetLine()->Answer(Call);
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"Answering a call: "_s + CorbaFailureText(failure));
    }
    UpdateControls();
}

void TfmCallDetails::btnHoldClick(int tag)
{
    if (!GetCallProcessor()->CheckConnected(true) || Call <= 0)
        return;
    // Choosing the state the call is in releases it: type 1 with tag 1 gives 0, while type 0 with
    // tag 1 gives 1.
    SetHoldType(GetHoldType() == tag ? 0 : tag);
}

// Ends the call on the line and, with tag 1, makes its records. The tab closes at the end unless
// the user keeps the active call or the completion returns false.
void TfmCallDetails::btnCompleteAndCreateClick(int tag)
{
    TCallProcessor *processor = GetCallProcessor();
    // A call typed in by the user has no call on the line.
    const bool lineCall = Call > 0;
    // A typed-in call counts as connected, since nothing has to be asked of the line and no
    // connection is needed to finish it.
    const bool connected = !lineCall || processor->CheckConnected(true);
    // Without the connection the records asked for are still made; only the line is left alone.
    if (!connected && tag != 1) {
        ReleaseFrame();
        return;
    }
    if (connected && lineCall) {
        try {
            Line_ptr line = processor->GetLine();
            if (line->GetCallIsActive(Call) &&
                MessageDlgEx(msg(u"Current call is active. Are you sure you want to break the call?"_s),
                             mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
                return;
            // If a call is waiting for transfer, it is joined with this one first; CancelDial
            // comes after, because the transfer still needs this call's handle on the line.
            if (TfmCallDetails *transfer = CallHandling().FindCallTabByHoldType({2}))
                line->CompleteTransfer(transfer->Call, Call, false);
            line->CancelDial(Call);
        } catch (const CORBA::Exception &failure) {
            // A line failure is logged and does not stop the completion, so the records below are
            // still made.
            CallCenterLogError(u"Ending a call: "_s + CorbaFailureText(failure));
        }
    }
    bool result = true;
    if (tag == 1) {
        // The dialogs of the completion let the line's events in, the end of this call among them.
        Completing = true;
        BeginBusy();
        try {
            // GetDetails runs inside the try as well, since its lookups can throw and the flag and
            // busy state must be reset then too.
            result = CallHandling().CompleteCall(GetDetails());
        } catch (...) {
            Completing = false;
            EndBusy();
            throw;
        }
        Completing = false;
        EndBusy();
    }
    // A false result leaves the tab open with its entries, so the completion can be tried again.
    if (result)
        ReleaseFrame();
}
