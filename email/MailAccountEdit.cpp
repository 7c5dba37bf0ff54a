/*
 * Edits one mail account row through bound controls, except for the two password edits, which are
 * filled and written back by hand. FormShow fills missing defaults and loads the passwords; a
 * "kept" property on each password edit records that it shows the stored value, and an event
 * filter empties such an edit at the first key that types or erases. What the user types then
 * reaches the row through passwordEdited. OK tries the keyring first when a password was typed and
 * goes on to the base class if that works. Data source signals keep the SMTP login controls
 * enabled or disabled to match the row.
 */
#include "MailAccountEdit.h"

#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "PasswordVault.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The template list of the signature drop-down and picker.
constexpr int kTemplateDictionary = 54;

// Null counts as not editing, so callers can pass dsMainEdit->dataSet() untested and use the
// fields once this returns true.
bool editing(const DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Typing into an edit that shows a kept password replaces it as a whole: a kept password is never
// edited in part, and its marker never mixes with what is typed.
class KeptPasswordGuard : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast relies on the filter being installed on nothing but the QLineEdits made by the
        // password lambda in the constructor.
        auto *edit = static_cast<QLineEdit *>(watched);
        if (event->type() == QEvent::KeyPress && edit->property("kept").toBool()) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool erases = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
            // Keys without text, such as the arrows or Shift, leave the kept value in place.
            if (erases || !key->text().isEmpty()) {
                edit->clear();
                edit->setProperty("kept", false);
                // clear() does not emit textEdited, so the signal is sent by hand; it makes
                // passwordEdited set the field to NULL.
                emit edit->textEdited(QString());
                // An erasing key has done its work and stops here. Any other key goes on to the
                // emptied edit: typing x over a kept value sets the field to NULL first and then
                // to "x".
                if (erases)
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Delete or Backspace on the signature drop-down leaves the account without a signature.
class SignatureClear : public QObject
{
public:
    SignatureClear(QObject *parent, std::function<void()> clear) : QObject(parent), m_clear(std::move(clear))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                // The callback decides whether the row may be changed. The key is swallowed either
                // way, so the combo box does not act on it.
                m_clear();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_clear;
};

} // namespace

TfrmMailAcountEdit::TfrmMailAcountEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmMailAcountEdit"_s);
    auto *layout = new QVBoxLayout(pnlControls);
    auto *top = new QGridLayout;
    layout->addLayout(top);
    // The labels start without text. Retranslate fills them by index, so the numbers used in the
    // layouts below have to match the order of its key list.
    for (QLabel *&label : m_labels)
        label = new QLabel(pnlControls);

    edtSenderName = BoundEditor<TDBTextEdit>("edtSenderName", "sendername");
    edtSenderAddr = BoundEditor<TDBTextEdit>("edtSenderAddr", "address");
    top->addWidget(m_labels[0], 0, 0);
    top->addWidget(edtSenderName, 0, 1);
    top->addWidget(m_labels[1], 1, 0);
    top->addWidget(edtSenderAddr, 1, 1);

    // The stored values are 0, 1 and 2; their captions stay blank until Retranslate sets them.
    auto securityChoices = [this](const char *name, const char *field) {
        auto *combo = BoundEditor<TDBImageComboBox>(name, field);
        combo->SetChoices({{0, {}}, {1, {}}, {2, {}}});
        return combo;
    };
    auto port = [this](const char *name, const char *field) {
        auto *spin = BoundEditor<TDBSpinEdit>(name, field);
        // These are the usable TCP port numbers; 0 cannot be entered.
        spin->setRange(1, 65535);
        return spin;
    };
    auto *guard = new KeptPasswordGuard(this);
    // A plain QLineEdit instead of a bound editor: the row changes through passwordEdited alone,
    // and the edit can tell a kept value from a typed one.
    auto password = [this, guard](const char *name, const char *field) {
        auto *edit = new QLineEdit(pnlControls);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(255);
        edit->installEventFilter(guard);
        // textEdited does not fire for setText, so loadPassword can fill the edit without changing
        // the row. The lambda keeps the field pointer itself, so callers must pass a string that
        // outlives the dialog, as the literals below do.
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit, field](const QString &text) { passwordEdited(edit, field, text); });
        return edit;
    };

    gbPOP3 = new QGroupBox(pnlControls);
    gbPOP3->setObjectName(u"gbPOP3"_s);
    auto *pop3 = new QGridLayout(gbPOP3);
    edtPOP3Server = BoundEditor<TDBTextEdit>("edtPOP3Server", "pop3server");
    edtPOP3Port = port("edtPOP3Port", "pop3port");
    cbPOP3Security = securityChoices("cbPOP3Security", "pop3security");
    edtPOP3User = BoundEditor<TDBTextEdit>("edtPOP3User", "pop3username");
    edtPOP3Password = password("edtPOP3Password", "pop3password");
    chDeleteMessages = BoundEditor<TDBCheckBox>("chDeleteMessages", "pop3deleteflag");
    for (QWidget *w : std::initializer_list<QWidget *>{edtPOP3Server, edtPOP3Port, cbPOP3Security,
                                                       edtPOP3User, edtPOP3Password, chDeleteMessages})
        w->setParent(gbPOP3);
    pop3->addWidget(m_labels[2], 0, 0);
    pop3->addWidget(edtPOP3Server, 0, 1);
    pop3->addWidget(m_labels[3], 0, 2);
    pop3->addWidget(edtPOP3Port, 0, 3);
    pop3->addWidget(m_labels[4], 1, 0);
    pop3->addWidget(cbPOP3Security, 1, 1, 1, 3);
    pop3->addWidget(m_labels[5], 2, 0);
    pop3->addWidget(edtPOP3User, 2, 1, 1, 3);
    pop3->addWidget(m_labels[6], 3, 0);
    pop3->addWidget(edtPOP3Password, 3, 1, 1, 3);
    pop3->addWidget(chDeleteMessages, 4, 1, 1, 3);
    pop3->setColumnStretch(1, 1);
    layout->addWidget(gbPOP3);

    gbSMTP = new QGroupBox(pnlControls);
    gbSMTP->setObjectName(u"gbSMTP"_s);
    auto *smtp = new QGridLayout(gbSMTP);
    edtSMTPServer = BoundEditor<TDBTextEdit>("edtSMTPServer", "smtpserver");
    edtSMTPPort = port("edtSMTPPort", "smtpport");
    cbSMTPSecurity = securityChoices("cbSMTPSecurity", "smtpsecurity");
    edtDomain = BoundEditor<TDBTextEdit>("edtDomain", "defaultdomain");
    chUseSMTPAuth = BoundEditor<TDBCheckBox>("chUseSMTPAuth", "smtpauth");
    chMD5Auth = BoundEditor<TDBCheckBox>("chMD5Auth", "md5");
    edtSMTPUser = BoundEditor<TDBTextEdit>("edtSMTPUser", "smtpusername");
    edtSMTPPassword = password("edtSMTPPassword", "smtppassword");
    for (QWidget *w :
         std::initializer_list<QWidget *>{edtSMTPServer, edtSMTPPort, cbSMTPSecurity, edtDomain,
                                          chUseSMTPAuth, chMD5Auth, edtSMTPUser, edtSMTPPassword})
        w->setParent(gbSMTP);
    smtp->addWidget(m_labels[7], 0, 0);
    smtp->addWidget(edtSMTPServer, 0, 1);
    smtp->addWidget(m_labels[8], 0, 2);
    smtp->addWidget(edtSMTPPort, 0, 3);
    smtp->addWidget(m_labels[9], 1, 0);
    smtp->addWidget(cbSMTPSecurity, 1, 1, 1, 3);
    smtp->addWidget(m_labels[10], 2, 0);
    smtp->addWidget(edtDomain, 2, 1, 1, 3);
    smtp->addWidget(chUseSMTPAuth, 3, 1);
    smtp->addWidget(chMD5Auth, 3, 2, 1, 2);
    smtp->addWidget(m_labels[11], 4, 0);
    smtp->addWidget(edtSMTPUser, 4, 1, 1, 3);
    smtp->addWidget(m_labels[12], 5, 0);
    smtp->addWidget(edtSMTPPassword, 5, 1, 1, 3);
    smtp->setColumnStretch(1, 1);
    layout->addWidget(gbSMTP);

    auto *bottom = new QGridLayout;
    layout->addLayout(bottom);
    cbSignature = BoundEditor<TDBLookupComboBox>("cbSignature", "Signature_id");
    btnSignature = PickerButton(pnlControls, u"btnSignature"_s);
    chUseAccountByDefault = BoundEditor<TDBCheckBox>("chUseAccountByDefault", "isdefault");
    chQuickSend = BoundEditor<TDBCheckBox>("chQuickSend", "issent");
    mmDescription = BoundEditor<TDBMemo>("mmDescription", "Description");
    mmDescription->setMaximumHeight(60);
    auto *signatureLabel = new QLabel(pnlControls);
    signatureLabel->setObjectName(u"lblSignature"_s);
    auto *descriptionLabel = new QLabel(pnlControls);
    descriptionLabel->setObjectName(u"lblDescription"_s);
    bottom->addWidget(signatureLabel, 0, 0);
    bottom->addWidget(EditorRow(pnlControls, {cbSignature, btnSignature}), 0, 1);
    bottom->addWidget(chUseAccountByDefault, 1, 1);
    bottom->addWidget(chQuickSend, 2, 1);
    bottom->addWidget(descriptionLabel, 3, 0, Qt::AlignTop);
    bottom->addWidget(mmDescription, 3, 1);
    bottom->setColumnStretch(1, 1);

    for (TDBCheckBox *check : {chUseSMTPAuth, chQuickSend, chMD5Auth})
        connect(check, &QCheckBox::toggled, this, &TfrmMailAcountEdit::updateAuthControls);
    // After the editors, which reread their state from the row on every change.
    connect(dsMainEdit, &morvane::db::DataSource::dataSetChanged, this,
            &TfrmMailAcountEdit::updateAuthControls);
    connect(dsMainEdit, &morvane::db::DataSource::recordChanged, this,
            &TfrmMailAcountEdit::updateAuthControls);
    connect(dsMainEdit, &morvane::db::DataSource::stateChanged, this,
            &TfrmMailAcountEdit::updateAuthControls);
    connect(dsMainEdit, &morvane::db::DataSource::rowChanged, this, &TfrmMailAcountEdit::updateAuthControls);
    connect(dsMainEdit, &morvane::db::DataSource::scrolled, this, &TfrmMailAcountEdit::updateAuthControls);
    // The row holds the template's name beside its key, so choosing an entry copies the shown text
    // too. A null key is left alone here; otherwise an index change without a selection could
    // write a stray caption as the name.
    connect(cbSignature, &QComboBox::currentIndexChanged, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (editing(ds) && !cbSignature->KeyValue().isNull())
            ds->field(u"Signature"_s).setValue(cbSignature->currentText());
    });
    connect(btnSignature, &QToolButton::clicked, this, &TfrmMailAcountEdit::pickSignature);
    // Key and name are cleared together, so the row does not keep the name of a signature it no
    // longer has. The filter is a child of the dialog and is deleted with it.
    cbSignature->installEventFilter(new SignatureClear(this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (!editing(ds))
            return;
        ds->field(u"Signature_id"_s).setValue(QVariant());
        ds->field(u"Signature"_s).setValue(QVariant());
    }));
    FocusControl = edtSenderName;
    // This comes last because Retranslate uses the group boxes, combo boxes and named labels built
    // above.
    Retranslate();
}

void TfrmMailAcountEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The control pointers are null until the constructor has built them; a call before that sets
    // no more than the base class's texts.
    if (!mmDescription)
        return;
    // The order is that of m_labels: 0 and 1 for the sender, 2 to 6 for POP3, 7 to 12 for SMTP.
    // "eSecurity:" therefore appears twice, at 4 and at 9. A new label needs a place here, in the
    // array size and in the loop's limit.
    const char *keys[] = {"eSenderName:", "ESenderAddr:",   "ePOP3Server:",  "ePOP3Port:", "eSecurity:",
                          "ePOP3User:",   "ePOP3Password:", "eSMTPServer:",  "eSMTPPort:", "eSecurity:",
                          "eDomain:",     "eSMTPUser:",     "eSMTPPassword:"};
    for (int i = 0; i < 13; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    gbPOP3->setTitle(msg(u"Incoming server (POP3)"_s));
    gbSMTP->setTitle(msg(u"Outgoing server (SMTP)"_s));
    // Item positions follow the order given to SetChoices, so position and stored value agree:
    // value 0 shows the STARTTLS caption, 1 the TLS caption and 2 the one for no security.
    for (TDBImageComboBox *combo : {cbPOP3Security, cbSMTPSecurity}) {
        combo->setItemText(0, msg(u"msgMailSecuritySTARTTLS"_s));
        combo->setItemText(1, msg(u"msgMailSecurityTLS"_s));
        combo->setItemText(2, msg(u"msgMailSecurityNone"_s));
    }
    chDeleteMessages->setText(msg(u"eDeleteMessagesAfterReceive"_s));
    chUseSMTPAuth->setText(msg(u"eUseSMTPAuth"_s));
    chMD5Auth->setText(msg(u"eMD5Auth"_s));
    chUseAccountByDefault->setText(msg(u"eUseAccountByDefault"_s));
    chQuickSend->setText(msg(u"eQuickSend"_s));
    findChild<QLabel *>(u"lblSignature"_s)->setText(msg(u"eSignature:"_s));
    findChild<QLabel *>(u"lblDescription"_s)->setText(msg(u"Description:"_s));
}

void TfrmMailAcountEdit::FormShow()
{
    DataSet *ds = dsMainEdit->dataSet();
    // The signature list is opened on first need, before the drop-down gets it as its source.
    // Without the data module the drop-down is left without a list.
    if (dmEmail && dmEmail->cdMailTemplate && !dmEmail->cdMailTemplate->isActive())
        dmEmail->OpenTemplates();
    if (dmEmail)
        cbSignature->SetListSource(dmEmail->cdMailTemplate, u"id"_s, u"Name"_s);
    // Defaults are written to the row itself, so they need a row that is being edited or inserted.
    if (editing(ds)) {
        const std::pair<const char16_t *, int> defaults[] = {
            {u"pop3port", 110}, {u"smtpport", 25}, {u"pop3deleteflag", 1}};
        // A new row gets a default just where the field is null. If it arrives with smtpport 587
        // and no pop3port, it keeps 587 and gets 110 for POP3. An existing row with an empty port
        // is left as it is.
        if (ds->state() == DataSetState::Insert)
            for (const auto &[field, value] : defaults)
                if (ds->field(QString::fromUtf16(field)).isNull())
                    ds->field(QString::fromUtf16(field)).setValue(value);
        // An account of an older database has no security yet: STARTTLS.
        for (const char16_t *field : {u"pop3security", u"smtpsecurity"})
            if (ds->field(QString::fromUtf16(field)).isNull())
                ds->field(QString::fromUtf16(field)).setValue(0);
    }
    // No data source signal refreshes these unbound edits, so they are loaded here when the dialog
    // is shown.
    loadPassword(edtPOP3Password, "pop3password");
    loadPassword(edtSMTPPassword, "smtppassword");
    TfrmEditTemplate::FormShow();
    // The result depends on btnOK, so this waits until the base class's FormShow has run.
    updateAuthControls();
    FocusIfPossible(edtSenderName);
}

void TfrmMailAcountEdit::loadPassword(QLineEdit *edit, const char *field)
{
    const DataSet *ds = dsMainEdit->dataSet();
    // Without an active data set the edit is shown empty and is not marked as kept.
    const QVariant value = ds && ds->isActive() ? ds->field(QString::fromLatin1(field)).value() : QVariant();
    edit->setText(value.toString());
    // Any non-empty value counts as kept, so the first typed character replaces it as a whole.
    edit->setProperty("kept", !value.toString().isEmpty());
}

void TfrmMailAcountEdit::passwordEdited(QLineEdit *edit, const char *field, const QString &text)
{
    // The edit now holds the user's own text. With the mark gone, the next keys extend it instead
    // of clearing it again.
    edit->setProperty("kept", false);
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds || !ds->isActive())
        return;
    // A row that is merely being browsed is switched to edit state before its field is set.
    if (!editing(ds))
        ds->edit();
    // An emptied edit is stored as NULL, which passwordTyped reads as nothing typed.
    ds->field(QString::fromLatin1(field)).setValue(text.isEmpty() ? QVariant() : QVariant(text));
}

bool TfrmMailAcountEdit::passwordTyped(const char *field) const
{
    const DataSet *ds = dsMainEdit->dataSet();
    if (!ds || !ds->isActive())
        return false;
    // The field can hold nothing, a marker for a password kept elsewhere, or text the user has
    // entered. Just the last counts as typed, so saving an account with an untouched password does
    // not involve the keyring check.
    const QVariant value = ds->field(QString::fromLatin1(field)).value();
    return !value.toString().isEmpty() && !TdmEmail::IsPasswordMarker(value);
}

void TfrmMailAcountEdit::updateAuthControls()
{
    const DataSet *ds = dsMainEdit->dataSet();
    // An enabled OK button is taken as a sign that the row may be changed. With authentication
    // ticked but OK disabled, the user name, password and MD5 controls stay disabled; with OK
    // enabled and authentication unticked they do too.
    const bool writable = editing(ds) && btnOK->isEnabled();
    const bool auth = chUseSMTPAuth->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{edtSMTPUser, edtSMTPPassword, chMD5Auth})
        w->setEnabled(auth && writable);
}

void TfrmMailAcountEdit::pickSignature()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds))
        return;
    // 0 stands for "no signature yet" when the picker is told the current record.
    const qint64 current =
        ds->field(u"Signature_id"_s).isNull() ? 0 : ds->field(u"Signature_id"_s).asLargeInt();
    PickDictionaryRecord(kTemplateDictionary, ds, u"Signature_id"_s, u"Signature"_s, true, false, false,
                         current);
}

void TfrmMailAcountEdit::btnOKClick()
{
    // A typed password only goes into the keyring; without one the account is not saved with it,
    // and the user learns why before anything is written.
    if (passwordTyped("pop3password") || passwordTyped("smtppassword")) {
        // The first one present wins: the dialog's own Vault, then the data module's, then the
        // program-wide one.
        TPasswordVault &vault = Vault                       ? *Vault
                                : dmEmail && dmEmail->Vault ? *dmEmail->Vault
                                                            : ProgramPasswordVault();
        const QString probe = u"mail:probe"_s;
        // Writing a throwaway entry shows whether the keyring accepts passwords without touching
        // the account's stored ones. On failure the method returns before the base class is
        // called, so the dialog stays open with the typed text.
        if (!vault.WritePassword(probe, u"probe"_s)) {
            MessageDlgEx(msg(u"msgMailPasswordNotStored"_s), mtWarning, {mbOK}, 0, mbOK);
            // If both passwords were typed, the focus goes to the POP3 one.
            FocusIfPossible(passwordTyped("pop3password") ? edtPOP3Password : edtSMTPPassword);
            return;
        }
        // The trial entry has served its purpose and must not stay behind in the keyring.
        vault.ErasePassword(probe);
    }
    // Reached when the trial write worked or no password was typed, so changing just the sender
    // name needs no keyring.
    TfrmEditTemplate::btnOKClick();
}
