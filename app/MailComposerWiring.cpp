/*
 * Makes the e-mail data module the program's mail composer. Construction puts this object in as
 * the current composer, keeps the one it replaces and fills the module's compose hooks. Calls from
 * the sections then go through the overrides to the module, which comes back through the hooks for
 * a contact choice, an editor, a send run or the desktop's mail program. Destruction restores the
 * former composer and empties the hooks, so composers must be destroyed in the reverse order of
 * their making, and the module must outlive this object.
 */
#include "MailComposerWiring.h"

#include "EmailDataModule.h"
#include "LocalizedDialogs.h"
#include "MailWindowRoutines.h"
#include "MapiControl.h"
#include "MessageEditorHost.h"
#include "OptionValues.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

constexpr int kContactsDictionary = 14;

// Takes the trimmed folder of the options, or the default one when there are no options or the
// entry is blank. The result ends with a slash so that a file name can be appended: "/tmp/mail"
// becomes "/tmp/mail/".
QString tempFolder()
{
    const auto *options = morvane::core::CurrentOptions();
    QString folder = options && !options->tempPath.trimmed().isEmpty() ? options->tempPath.trimmed()
                                                                       : DefaultTempFolder(nullptr);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // Makes missing parent folders too and accepts a folder that exists, so it can run on each
    // call.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TMailComposerWiring::TMailComposerWiring(TdmEmail &email, QWidget *owner)
    : m_email(email), m_previous(morvane::core::SetMailComposer(this))
{
    TdmEmail::TComposeHooks &hooks = email.ComposeHooks;
    hooks.PickContact = [](const QString &) -> std::optional<qint64> {
        const int picked = PickDictionaryRecord(kContactsDictionary, nullptr, {}, {}, true, false, false, 0);
        // No choice comes back as 0 or less and becomes an empty optional, so the module cannot
        // mistake it for a contact id.
        if (picked <= 0)
            return std::nullopt;
        return picked;
    };
    hooks.OpenEditor = [](qint64 messageId, bool modal) {
        IMessageEditorWindow *window = OpenMessageEditor(messageId, 0, false, emOpen, modal);
        // A modal window has been closed by now and goes.
        if (window && modal) {
            // The window leaves the list of open editors before it is deleted, so the list does
            // not keep a dangling pointer. A window that is not modal is still in use here and
            // stays.
            ForgetMessageEditor(window);
            delete window;
        }
    };
    hooks.StartSilentSend = [] { StartSendReceive(true, false, true); };
    hooks.TempFolder = tempFolder;
    // The hook can outlast the owner widget. The guarded pointer is then null and the control is
    // made without a parent.
    QPointer<QWidget> parent(owner);
    hooks.HandToMailProgram = [parent](const TdmEmail::TMailHandOff &mail) {
        // The control lives until xdg-email has answered; its failure is told then.
        auto *control = new TMapiControl(parent.data());
        control->FromName = mail.FromName;
        control->FromAdress = mail.FromAddress;
        control->Recipients = mail.Recipients;
        control->Subject = mail.Subject;
        control->Body = mail.Body;
        control->AttachedFiles = mail.Files;
        control->ShowDialog = mail.ShowDialog;
        // The control is the sender of both signals, so it is deleted later from the event loop
        // and not while its own code is still running.
        QObject::connect(control, &TMapiControl::OnSuccess, control, &QObject::deleteLater);
        QObject::connect(control, &TMapiControl::OnMapiError, control, [control](int) {
            control->deleteLater();
            MessageDlgEx(msg(u"msgMailProgramNotStarted"_s), mtWarning, {mbOK}, 0, mbOK);
        });
        control->Sendmail();
        // True means only that the hand-off was started; its outcome is not known yet.
        return true;
    };
}

TMailComposerWiring::~TMailComposerWiring()
{
    morvane::core::SetMailComposer(m_previous);
    m_email.ComposeHooks = {};
}

bool TMailComposerWiring::CheckDefaultAccount()
{
    return m_email.CheckDefaultAccount();
}

qint64 TMailComposerWiring::ComposeMessage(const QString &recipients, const QString &subject,
                                           const QString &htmlText, const QString &plainText,
                                           const morvane::core::MacroValues &macros,
                                           const QStringList &attachments, bool edit, bool modal)
{
    return m_email.ComposeMessage(recipients, subject, htmlText, plainText, &macros, attachments, edit,
                                  modal);
}

qint64 TMailComposerWiring::ComposeTemplateMessage(const QString &recipients, const QString &subject,
                                                   qint64 templateId,
                                                   const morvane::core::MacroValues &macros,
                                                   const QStringList &attachments, bool edit, bool modal)
{
    return m_email.ComposeTemplateMessage(recipients, subject, templateId, &macros, attachments, edit, modal);
}
