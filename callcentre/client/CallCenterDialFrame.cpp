/*
 * Runs the tab from which a call is dialled. A radio button picks the dial kind (0 typed number, 1
 * employee, 2 contact, 3 company), and GetDialNumber() reads the number from the box of that kind.
 * For kinds 1 to 3 a subject is selected first, and LoadPhones() then fills the phone box with
 * that subject's numbers. Choices end in UpdateControls(), which decides whether Dial is enabled.
 * Dialling and cancelling go through the call processor's line, typed numbers are kept in the
 * registry, and one shared pointer names the current tab.
 */
#include "CallCenterDialFrame.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterDm.h"
#include "CallDetailsFrame.h"
#include "CallHandling.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "Registry.h"
#include "Translator.h"
#include "WebFlatPanel.h"
#include "WebPageControl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::translatedText;

const QString TfmCallCenterDial::HistoryKey =
    u"\\Software\\Morvane\\CRM\\Options\\CallCenter\\PhonesHystory"_s;

namespace {

// Returns a reference, so that callers can assign the pointer as well as read it. It does not own
// the frame: the destructor and ReleaseFrame() have to clear it.
TfmCallCenterDial *&current()
{
    static TfmCallCenterDial *frame = nullptr;
    return frame;
}

// The callback is optional and is skipped when unset. A null sheet says that there is no dial tab
// any more.
void SetDialSheet(TWebTabSheet *sheet)
{
    if (auto &set = CallCentreServices().SetDialSheet)
        set(sheet);
}

} // namespace

TfmCallCenterDial *TfmCallCenterDial::Current()
{
    return current();
}

TfmCallCenterDial::TfmCallCenterDial(TWebTabSheet *sheet) : TfmExtraTemplate(sheet)
{
    setObjectName(u"fmCallCenterDial"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 15, 5);
    layout->addWidget(pnlMessage);
    layout->addWidget(translatedText(new QLabel(this), u"Select call type"_s));
    auto *group = new QButtonGroup(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // clicked is emitted for the user's clicks and not for setChecked(), so code that checks a
    // button itself must call UpdateControls() afterwards.
    auto radio = [&](const char *name, const QString &caption) {
        auto *button = translatedText(new QRadioButton(this), caption);
        button->setObjectName(QString::fromLatin1(name));
        group->addButton(button);
        connect(button, &QRadioButton::clicked, this, [this] {
            UpdateControls();
            FocusKindBox();
        });
        return button;
    };
    auto box = [&](const char *name, bool editable) {
        auto *b = new QComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setEditable(editable);
        // Typed text must not enter the list by itself; SaveHistory() alone decides what is added
        // and in which order.
        b->setInsertPolicy(QComboBox::NoInsert);
        b->setMaxVisibleItems(10);
        return b;
    };
    auto subject = [&](const char *name) {
        auto *b = new TCallPickBox(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMaxVisibleItems(10);
        return b;
    };
    rbPhoneNumberDial = radio("rbPhoneNumberDial", u"ccPhoneNumberDial"_s);
    edPhoneNumber = box("edPhoneNumber", true);
    rbEmployeeDial = radio("rbEmployeeDial", u"ccEmployeeDial"_s);
    edEmployee = subject("edEmployee");
    edEmployeePhone = box("edEmployeePhone", false);
    rbContactDial = radio("rbContactDial", u"ccContactDial"_s);
    edContact = subject("edContact");
    edContactPhone = box("edContactPhone", false);
    rbCompanyDial = radio("rbCompanyDial", u"ccCompanyDial"_s);
    edCompany = subject("edCompany");
    edCompanyPhone = box("edCompanyPhone", false);
    // One button is checked from the start, and the group is exclusive, so GetDialKind() has a
    // definite answer from here on.
    rbPhoneNumberDial->setChecked(true);
    int row = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{
             rbPhoneNumberDial, edPhoneNumber, rbEmployeeDial, edEmployee, edEmployeePhone, rbContactDial,
             edContact, edContactPhone, rbCompanyDial, edCompany, edCompanyPhone})
        grid->addWidget(w, row++, 0);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnDial = translatedText(new QPushButton(this), u"Dial"_s);
    btnDial->setObjectName(u"btnDial"_s);
    btnDial->setDefault(true);
    btnCancel = translatedText(new QPushButton(this), u"Cancel"_s);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(btnDial);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(btnDial, &QPushButton::clicked, this, &TfmCallCenterDial::btnDialClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmCallCenterDial::btnCancelClick);
    // Kinds 1 to 3 have a subject box and a phone box. The subject list is queried when it drops
    // down, with the text typed so far as the filter, and the phones follow once a subject is
    // picked or the box is left.
    for (int kind = 1; kind <= 3; ++kind) {
        TCallPickBox *subjectBox = SubjectBox(kind);
        connect(subjectBox, &TCallPickBox::DroppedDown, this,
                [this, kind, subjectBox] { LoadSubjects(kind, subjectBox->currentText()); });
        connect(subjectBox, &QComboBox::activated, this, [this, kind] { LoadPhones(kind); });
        connect(subjectBox, &TCallPickBox::Exited, this, [this, kind] { LoadPhones(kind); });
        connect(PhoneBox(kind), &QComboBox::activated, this, &TfmCallCenterDial::UpdateControls);
    }
    connect(edPhoneNumber, &QComboBox::editTextChanged, this, &TfmCallCenterDial::UpdateControls);
    connect(edEmployeePhone, &QComboBox::currentIndexChanged, this, &TfmCallCenterDial::UpdateControls);
    connect(edCompanyPhone, &QComboBox::currentIndexChanged, this, &TfmCallCenterDial::UpdateControls);
    // Entering a box chooses its kind.
    for (QComboBox *b : {edPhoneNumber, static_cast<QComboBox *>(edEmployee), edEmployeePhone,
                         static_cast<QComboBox *>(edContact), edContactPhone,
                         static_cast<QComboBox *>(edCompany), edCompanyPhone}) {
        // The box and its line edit are both watched, so the kind changes whichever of the two
        // receives the focus event.
        b->installEventFilter(this);
        if (b->lineEdit())
            b->lineEdit()->installEventFilter(this);
    }
    current() = this;
    SetDialSheet(sheet);
}

TfmCallCenterDial::~TfmCallCenterDial()
{
    // After ReleaseFrame() a newer tab may already be registered. The test keeps the late
    // destruction of this one from clearing the newer tab's pointer and sheet.
    if (current() == this) {
        current() = nullptr;
        SetDialSheet(nullptr);
    }
}

void TfmCallCenterDial::InitTab()
{
    LoadHistory();
    UpdateControls();
}

void TfmCallCenterDial::ReleaseFrame()
{
    // The pointer goes before the base class releases the frame, so Current() no longer hands out
    // a tab that is closing. The destructor then finds nothing left to clear.
    if (current() == this) {
        current() = nullptr;
        SetDialSheet(nullptr);
    }
    TfmExtraTemplate::ReleaseFrame();
}

bool TfmCallCenterDial::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        QComboBox *owner = qobject_cast<QComboBox *>(widget);
        // The event may come from a combo box's inner line edit, whose parent is the combo box.
        if (!owner && widget)
            owner = qobject_cast<QComboBox *>(widget->parentWidget());
        const int kind = owner == edPhoneNumber                            ? 0
                         : owner == edEmployee || owner == edEmployeePhone ? 1
                         : owner == edContact || owner == edContactPhone   ? 2
                         : owner == edCompany || owner == edCompanyPhone   ? 3
                                                                           : -1;
        // setChecked() emits no clicked signal, so the controls are updated by hand.
        // FocusKindBox() is not called, which leaves the focus in the box the user has just
        // entered.
        if (kind >= 0 && kind != GetDialKind()) {
            (kind == 0   ? rbPhoneNumberDial
             : kind == 1 ? rbEmployeeDial
             : kind == 2 ? rbContactDial
                         : rbCompanyDial)
                ->setChecked(true);
            UpdateControls();
        }
    } else if (event->type() == QEvent::FocusOut &&
               (watched == edPhoneNumber || watched == edPhoneNumber->lineEdit())) {
        // Leaving the number box stores the typed number. SaveHistory() puts the shown text back,
        // so the user sees no change.
        SaveHistory();
    }
    return TfmExtraTemplate::eventFilter(watched, event);
}

// Kind 0 has no subject box and gives null, as it does in PhoneBox(), so callers that may hold
// kind 0 must test for it first.
TCallPickBox *TfmCallCenterDial::SubjectBox(int kind) const
{
    return kind == 1 ? edEmployee : kind == 2 ? edContact : kind == 3 ? edCompany : nullptr;
}

QComboBox *TfmCallCenterDial::PhoneBox(int kind) const
{
    return kind == 1 ? edEmployeePhone : kind == 2 ? edContactPhone : kind == 3 ? edCompanyPhone : nullptr;
}

int TfmCallCenterDial::GetDialKind() const
{
    if (rbEmployeeDial->isChecked())
        return 1;
    if (rbContactDial->isChecked())
        return 2;
    if (rbCompanyDial->isChecked())
        return 3;
    return 0;
}

// A kind outside 1 to 3 selects the typed number.
void TfmCallCenterDial::SetDialKind(int kind)
{
    (kind == 1   ? rbEmployeeDial
     : kind == 2 ? rbContactDial
     : kind == 3 ? rbCompanyDial
                 : rbPhoneNumberDial)
        ->setChecked(true);
    UpdateControls();
    FocusKindBox();
}

QString TfmCallCenterDial::GetDialNumber() const
{
    const int kind = GetDialKind();
    // For the other kinds the number is taken from the item's data, not its text: an item shown as
    // "123-45 [Work]" carries "12345". With no phone selected the result is empty, which keeps
    // Dial disabled.
    if (kind == 0)
        return edPhoneNumber->currentText().trimmed();
    QComboBox *phones = PhoneBox(kind);
    return phones->currentIndex() >= 0 ? phones->currentData().toString().trimmed() : QString();
}

// Works on the kind chosen at the moment, so the kind and its subject have to be set before the
// number.
void TfmCallCenterDial::SetNumber(const QString &number)
{
    const QString trimmed = number.trimmed();
    const int kind = GetDialKind();
    if (kind == 0) {
        edPhoneNumber->setEditText(trimmed);
    } else {
        edPhoneNumber->setEditText(QString());
        LoadPhones(kind);
        // findData() compares with the stored OptimizedPhone, so the number must come in that
        // form. One that the subject does not have gives -1 and leaves no phone selected.
        PhoneBox(kind)->setCurrentIndex(PhoneBox(kind)->findData(trimmed));
    }
    // Phones chosen earlier under the other kinds are deselected, so that switching the kind later
    // does not bring back an old number.
    for (int other = 1; other <= 3; ++other)
        if (other != kind)
            PhoneBox(other)->setCurrentIndex(-1);
    UpdateControls();
}

qint64 TfmCallCenterDial::SelectedSubjectId(int kind) const
{
    TCallPickBox *box = SubjectBox(kind);
    // -1 stands for no subject, both for kind 0 and for a box with nothing selected.
    if (!box)
        return -1;
    const int index = box->SelectedIndex();
    return index >= 0 ? box->itemData(index).toLongLong() : -1;
}

// Replaces the list with the rows found for this id. If the query returns no such subject, for
// example because the user may not read it, the box is left empty and LoadPhones() empties the
// phone box too.
void TfmCallCenterDial::SelectSubject(int kind, qint64 id)
{
    TCallPickBox *box = SubjectBox(kind);
    const auto rows = dmCallCenter->FindDialSubjects(kind, QString(), id);
    {
        // Refilling would emit change signals for states in between; LoadPhones() below brings the
        // phones and buttons up to date once.
        const QSignalBlocker blocker(box);
        box->clear();
        for (const TdmCallCenter::Match &row : rows)
            box->addItem(row.name, row.id);
        box->setCurrentIndex(box->findData(id));
        if (box->currentIndex() < 0)
            box->setEditText(QString());
    }
    LoadPhones(kind);
}

void TfmCallCenterDial::LoadSubjects(int kind, const QString &text)
{
    TCallPickBox *box = SubjectBox(kind);
    const bool withMessage = kind == 2 || kind == 3;
    if (withMessage) {
        SetMessageText(msg(kind == 2 ? u"Getting contacts list"_s : u"Getting companies list"_s));
        SetMessageKind(1);
        // The query below blocks the event loop, so the message is painted at once; otherwise it
        // would not appear until the wait was over.
        repaint();
    }
    // Read before clear(), which drops the selection.
    const qint64 selected = SelectedSubjectId(kind);
    try {
        const auto rows = dmCallCenter->FindDialSubjects(kind, text, -1);
        const QSignalBlocker blocker(box);
        box->clear();
        for (const TdmCallCenter::Match &row : rows)
            box->addItem(row.name, row.id);
        // An empty combo box selects the first item added to it. That is undone here and the typed
        // text put back, so opening the list does not choose a subject for the user.
        box->setCurrentIndex(-1);
        box->setEditText(text);
        // The earlier subject is selected again only if its name is still exactly the text in the
        // box. If "Smith" was selected and the text is now "Smi", the row may be listed but stays
        // unselected.
        if (const int again = selected != -1 ? box->findData(selected) : -1;
            again >= 0 && box->itemText(again) == text)
            box->setCurrentIndex(again);
    } catch (...) {
        // The waiting message has to go on failure too, before the error travels on to the caller.
        if (withMessage)
            SetMessageKind(0);
        throw;
    }
    if (withMessage)
        SetMessageKind(0);
}

// Works in three steps: remember the number now chosen, refill from the selected subject, then
// choose that number again or else the first one. Without a subject the box stays empty and the
// index is -1.
void TfmCallCenterDial::LoadPhones(int kind)
{
    QComboBox *box = PhoneBox(kind);
    const QString remembered = box->currentIndex() >= 0 ? box->currentData().toString() : QString();
    const QSignalBlocker blocker(box);
    box->clear();
    const qint64 owner = SelectedSubjectId(kind);
    if (owner != -1) {
        // Dial kinds and phone kinds are numbered differently: companies are dial kind 3 but phone
        // kind 1, while employees and contacts share phone kind 0.
        const TdmCallCenter::PhoneKind &names = dmCallCenter->Kind(kind == 3 ? 1 : 0);
        const morvane::db::ResultSet rows = dmConnection->ADOConnection().query(
            u"SELECT p.Phone AS Phone, t.Name AS TypeName, p.OptimizedPhone AS OptimizedPhone FROM %1 p "
            u"LEFT JOIN xr_PhoneType t ON t.id = p.PhoneType_id WHERE p.%2 = :Owner ORDER BY p.Phone, p.id"_s
                .arg(names.phoneTable, names.keyField),
            {{u"Owner"_s, owner}});
        for (size_t i = 0; i < rows.rows.size(); ++i) {
            const QString type = rows.value(i, u"TypeName"_s).toString();
            const QString phone = rows.value(i, u"Phone"_s).toString();
            box->addItem(type.isEmpty() ? phone : phone + u" ["_s + type + u']',
                         rows.value(i, u"OptimizedPhone"_s).toString());
        }
    }
    // If "200" was chosen and the new list has "100" and "200", "200" stays chosen; if the list
    // has "100" and "300", "100" is taken.
    int index = remembered.isEmpty() ? -1 : box->findData(remembered);
    if (index < 0 && box->count() > 0)
        index = 0;
    box->setCurrentIndex(index);
    // The box's signals are still blocked here, so the Dial button would otherwise keep the state
    // of the old number.
    UpdateControls();
}

void TfmCallCenterDial::FocusKindBox()
{
    if (!isVisible())
        return;
    const int kind = GetDialKind();
    if (kind == 0) {
        if (edPhoneNumber->isEnabled())
            edPhoneNumber->setFocus();
        return;
    }
    // A user who is already in the phone box stays there instead of being moved back to the
    // subject.
    if (!PhoneBox(kind)->hasFocus())
        SubjectBox(kind)->setFocus();
}

void TfmCallCenterDial::UpdateControls()
{
    const int kind = GetDialKind();
    const QList<QList<QComboBox *>> boxes = {{edPhoneNumber},
                                             {edEmployee, edEmployeePhone},
                                             {edContact, edContactPhone},
                                             {edCompany, edCompanyPhone}};
    for (int k = 0; k < boxes.size(); ++k)
        for (QComboBox *b : boxes[k]) {
            QPalette palette = b->palette();
            // Lists that take no typing paint their face with the button colour.
            const QColor colour = k == kind ? QPalette().color(QPalette::Base) : QColor(0xE4, 0xE4, 0xE4);
            palette.setColor(QPalette::Base, colour);
            palette.setColor(QPalette::Button, colour);
            b->setPalette(palette);
        }
    // The checks run from cheap to costly: the connection is asked about once there is a number
    // and no message of kind 2, and the line only if this tab already has a call.
    bool enabled = !GetDialNumber().isEmpty() && MessageKind != 2;
    TCallProcessor *processor = GetCallProcessor();
    if (enabled)
        enabled = processor->IsConnected(true);
    // Dial stays off while this tab's call is dialling, offering, busy or connected. If the state
    // cannot be read, the button is disabled too and the failure goes to the log.
    if (enabled && Call > 0) {
        try {
            Line_ptr line = processor->GetLine();
            enabled = !line->GetCallIsDialing(Call) && !line->GetCallIsOffering(Call) &&
                      !line->GetCallIsBusy(Call) && !line->GetCallIsConnected(Call);
        } catch (const CORBA::Exception &failure) {
            CallCenterLogError(u"Reading a call's state: "_s + CorbaFailureText(failure));
            enabled = false;
        }
    }
    btnDial->setEnabled(enabled);
    SetTabCaption(msg(u"Dialing"_s));
    SetTabImageIndex(1);
}

void TfmCallCenterDial::btnDialClick()
{
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->CheckConnected(true))
        return;
    try {
        Line_ptr line = processor->GetLine();
        // A waiting incoming call or another active call forbids dialling. This tab's own call is
        // let through, since Call then equals the active one.
        if (line->GetOfferingCall() > 0) {
            MessageDlgEx(msg(u"ccCanNotDialOfferingCallExists"_s), mtError, {mbOK}, 0, mbOK);
            return;
        }
        const CORBA::Long active = line->GetActiveCall();
        if (active > 0 && active != Call) {
            MessageDlgEx(msg(u"ccCanNotDialActiveCallExists"_s), mtError, {mbOK}, 0, mbOK);
            return;
        }
        const int kind = GetDialKind();
        const QString number = GetDialNumber();
        // The target is recorded before Dial() runs, so it is already in place when the line
        // starts the call. A typed number has no subject and passes -1.
        CallHandling().SetDialTarget(kind, kind == 0 ? -1 : SelectedSubjectId(kind), number);
        SaveHistory();
        // The call id goes to the line in a local variable and comes back in it. Call keeps its
        // old value if Dial() throws.
        CORBA::Long call = Call;
        line->Dial(call, number.toUtf8().constData());
        Call = call;
        // The call may already be gone when Dial() returns, so the task is attached only if it
        // still exists.
        if (line->GetIsCallExists(Call))
            SetCallTaskId(Call, TaskId);
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"Dialling: "_s + CorbaFailureText(failure));
    }
    UpdateControls();
}

// Closes the tab whatever happens to the call: when there is no connection, when the line fails
// and after a normal cancel.
void TfmCallCenterDial::btnCancelClick()
{
    CallHandling().ClearDialTarget();
    SaveHistory();
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->CheckConnected(true)) {
        ReleaseFrame();
        return;
    }
    try {
        Line_ptr line = processor->GetLine();
        // Looks for a call tab of hold type 2. If its call is held and this tab's call is not
        // busy, that call is taken off hold; otherwise this tab's dial is cancelled.
        TfmCallDetails *transfer = CallHandling().FindCallTabByHoldType({2});
        if (transfer && line->GetCallIsHeld(transfer->Call) && !line->GetCallIsBusy(Call))
            line->Unhold(transfer->Call); // back to the call being transferred
        else
            line->CancelDial(Call);
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"Cancelling a dial: "_s + CorbaFailureText(failure));
    }
    ReleaseFrame();
}

// Adds to the list without clearing it, so it is meant to run once for a tab. A registry failure
// is logged and the tab opens with the numbers read so far.
void TfmCallCenterDial::LoadHistory()
{
    try {
        morvane::registry::Registry registry;
        if (!registry.openKey(HistoryKey, true))
            return;
        const QStringList names = registry.valueNames();
        for (const QString &name : names) {
            const QString number = registry.readString(name).trimmed();
            if (!number.isEmpty())
                edPhoneNumber->addItem(number);
        }
    } catch (const std::exception &failure) {
        CallCenterLogError(u"Reading the dial history: "_s + QString::fromUtf8(failure.what()));
    }
    // The first item added was selected by the combo box; -1 leaves the number empty, so that Dial
    // does not start out on an old number.
    edPhoneNumber->setCurrentIndex(-1);
}

// Moves the current number to the front without duplicates: with "100" and "200" listed, typing
// "200" gives "200", "100". An empty text leaves the order as it was.
void TfmCallCenterDial::SaveHistory()
{
    const QString text = edPhoneNumber->currentText().trimmed();
    QStringList entries;
    for (int i = 0; i < edPhoneNumber->count(); ++i) {
        const QString entry = edPhoneNumber->itemText(i).trimmed();
        if (!entry.isEmpty() && entry.compare(text, Qt::CaseInsensitive) != 0)
            entries << entry;
    }
    if (!text.isEmpty())
        entries.prepend(text);
    {
        // clear() and setEditText() would otherwise run UpdateControls() on half-built states. The
        // text is kept untrimmed in shown, so that what the user typed does not change.
        const QSignalBlocker blocker(edPhoneNumber);
        const QString shown = edPhoneNumber->currentText();
        edPhoneNumber->clear();
        edPhoneNumber->addItems(entries);
        edPhoneNumber->setCurrentIndex(-1);
        edPhoneNumber->setEditText(shown);
    }
    try {
        morvane::registry::Registry registry;
        // The key is deleted first, so that values of an earlier, longer list do not survive
        // beside the new ones. Values are numbered from Phone_0, the most recent number.
        registry.deleteKey(HistoryKey);
        if (!registry.openKey(HistoryKey, true))
            return;
        for (int i = 0; i < entries.size(); ++i)
            registry.writeString(u"Phone_%1"_s.arg(i), entries[i]);
    } catch (const std::exception &failure) {
        CallCenterLogError(u"Writing the dial history: "_s + QString::fromUtf8(failure.what()));
    }
}
