/*
 * Asks for a user and password and, when they match, fills the session globals. The combo box
 * writes to field d1 of a one-row scratch dataset, while its list comes from the users dataset
 * passed in. FormShow preselects from the remembered login; btnOKClick checks the password, fills
 * the session, stores the login choice and closes, in that order. The session is read from the
 * users dataset's current row, so that row must be the chosen user's.
 */
#include "LoginForm.h"

#include "Connection.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "PasswordVault.h"
#include "Passwords.h"
#include "PluginSwitch.h"
#include "RememberedLogin.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using morvane::db::DataSet;
using morvane::db::FieldType;
using morvane::i18n::msg;

namespace {
const QString kIdField = QStringLiteral("ID");
constexpr int kPasswordLength = 16;
} // namespace

// Without a vault the program's own is used, and without arguments those of the application. The
// users dataset may be null: the dialog is still built, but OK then does nothing.
TfrmLogin::TfrmLogin(DataSet *users, QWidget *parent, TPasswordVault *vault, QStringList arguments)
    : TfrmEditTemplate(parent), m_users(users), m_vault(vault ? vault : &ProgramPasswordVault()),
      m_arguments(arguments.isEmpty() ? QCoreApplication::arguments() : std::move(arguments))
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Morvane CRM"));

    dxContactLookupTemp = new DataSet(this);
    dxContactLookupTemp->setObjectName(QStringLiteral("dxContactLookupTemp"));
    dxContactLookupTemp->setConnection(users ? users->connection() : nullptr);
    // The query never returns a row; the dataset only gives the combo box a field to bind to. Its
    // one row is appended in preselectUsers.
    dxContactLookupTemp->setSql(QStringLiteral("SELECT NULL AS d1 WHERE 1 = 0"));
    dxContactLookupTemp->addField(QStringLiteral("d1"), FieldType::Integer);
    dsMainEdit->setDataSet(dxContactLookupTemp);

    m_userLabel = new QLabel(pnlControls);
    edtUser = new TDBLookupComboBox(pnlControls);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->SetDataSource(dsMainEdit);
    edtUser->SetDataField(QStringLiteral("d1"));
    edtUser->SetListSource(users, kIdField, QStringLiteral("Name"));
    m_passwordLabel = new QLabel(pnlControls);
    edtPassword = new QLineEdit(pnlControls);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(kPasswordLength);
    chSavePassword = new QCheckBox(pnlControls);
    chSavePassword->setObjectName(QStringLiteral("chSavePassword"));
    m_userLabel->setBuddy(edtUser);
    m_passwordLabel->setBuddy(edtPassword);

    auto *grid = new QGridLayout(pnlControls);
    grid->addWidget(m_userLabel, 0, 0);
    grid->addWidget(edtUser, 0, 1);
    grid->addWidget(m_passwordLabel, 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    grid->addWidget(chSavePassword, 2, 1);
    grid->setColumnStretch(1, 1);

    FocusControl = edtPassword;
    TfrmLogin::Retranslate();
}

void TfrmLogin::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // m_userLabel is made before the other two widgets, so while it is null there is nothing to
    // label yet.
    if (!m_userLabel)
        return;
    m_userLabel->setText(msg(QStringLiteral("User:")));
    m_passwordLabel->setText(msg(QStringLiteral("Password:")));
    chSavePassword->setText(msg(QStringLiteral("Save password")));
}

void TfrmLogin::FormShow()
{
    TfrmEditTemplate::FormShow();
    PluginsEnabled = PluginsEnabledByArguments(m_arguments);
    // The parts are joined without a separator, so ProgramFolder has to end in one.
    PluginFolder = ProgramFolder() + QStringLiteral("Plugins/");
    const QString caption = QStringLiteral("Morvane CRM");
    setWindowTitle(PluginsEnabled ? caption : caption + QStringLiteral(" (Plugins OFF)"));
    try {
        preselectUsers();
    } catch (const std::exception &e) {
        // A failure to read the users or the vault is reported and the dialog stays open.
        MessageDlgEx(QString::fromUtf8(e.what()), mtError, {mbOK}, 0, mbOK);
    }
}

void TfrmLogin::preselectUsers()
{
    // Closing and reopening drops the row of an earlier showing, so d1 belongs to one fresh row
    // each time.
    dxContactLookupTemp->close();
    dxContactLookupTemp->open();
    dxContactLookupTemp->append();
    if (!m_users)
        return;
    if (!m_users->isActive())
        m_users->open();
    auto &d1 = dxContactLookupTemp->field(QStringLiteral("d1"));
    if (!m_users->isEmpty()) {
        m_users->first();
        // The first user is only the default; a remembered user replaces it below.
        d1.setValue(m_users->field(kIdField).value());
    }
    const TRememberedLogin remembered = ReadRememberedLogin(*m_vault);
    if (remembered.savePassword)
        chSavePassword->setChecked(*remembered.savePassword);
    if (remembered.password)
        edtPassword->setText(*remembered.password);
    // The lookup returns null when the remembered user is no longer listed. If user 7 was
    // remembered but has gone, the first user stays selected.
    if (remembered.userId && !m_users->lookup(kIdField, {*remembered.userId}, kIdField).isNull())
        d1.setValue(*remembered.userId);
}

// The id goes in as a bound parameter. When no worker has that id, the result is empty and the
// answer is false before any comparison. The caller makes sure that m_users is set.
bool TfrmLogin::passwordAccepted(const QVariant &userId)
{
    // The password is read for the chosen worker alone and never kept in the users list.
    const auto rows = m_users->connection()->query(
        QStringLiteral("SELECT Passwd FROM xr_Contact WHERE ID = :id AND IsWorker = 1"),
        {{QStringLiteral("id"), userId}});
    return !rows.rows.empty() && PasswordMatches(edtPassword->text(), rows.rows.front().front());
}

// Reads the current row of m_users, which the locate call in btnOKClick has moved to the chosen
// user; call it only after that.
void TfrmLogin::fillSession()
{
    const auto &users = *m_users;
    CurrentUserId = users.field(kIdField).asInteger();
    CurrentUserIsAdmin = users.field(QStringLiteral("isAdmin")).asInteger() > 0;
    CurrentUserName = users.field(QStringLiteral("Name")).asString();
    CurrentUserEmail = users.field(QStringLiteral("EMailAddress1")).asString();
    CurrentUserCompanyId = users.field(QStringLiteral("Company_id")).asInteger();
}

void TfrmLogin::btnOKClick()
{
    const QVariant userId = edtUser->KeyValue();
    // With no user chosen or the users list not open, OK has no effect and the dialog stays.
    if (userId.isNull() || !m_users || !m_users->isActive())
        return;
    try {
        // The tests run left to right and stop at the first failure, so the password is queried
        // only for a user found in the list. An unknown user and a wrong password give the same
        // message.
        if (m_users->isEmpty() || !m_users->locate(kIdField, userId) || !passwordAccepted(userId)) {
            MessageDlgEx(msg(QStringLiteral("msgfrmLoginPasswordIncorrect")), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
        fillSession();
    } catch (const std::exception &e) {
        MessageDlgEx(QString::fromUtf8(e.what()), mtError, {mbOK}, 0, mbOK);
        return;
    }
    // A separate try, because the session is already filled: whatever goes wrong in storing the
    // choice, a message is shown and the dialog still closes with mrOk. CurrentUserId has its new
    // value only after fillSession.
    try {
        if (!WriteRememberedLogin(*m_vault, chSavePassword->isChecked(), edtPassword->text(), CurrentUserId))
            MessageDlgEx(msg(QStringLiteral("msgPasswordNotSaved")), mtWarning, {mbOK}, 0, mbOK);
    } catch (const std::exception &e) {
        // The login stands; only the choice is not remembered.
        MessageDlgEx(QString::fromUtf8(e.what()), mtError, {mbOK}, 0, mbOK);
    }
    done(mrOk);
}
