/*
 * Shows the version and the support contacts, and starts a mail or opens the web section from
 * them. The constructor builds the controls, FormShow fills in the texts, and the click handlers
 * read those shown texts back, so they depend on FormShow having run. The two outside actions go
 * through replaceable functions held by the dialog.
 */
#include "AboutForm.h"

#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MapiControl.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

using morvane::i18n::msg;

// Both outcomes are connected before Sendmail starts, so an answer given during that call is not
// lost. deleteLater is used because the control is still emitting its signal when the handlers
// run.
void SendSupportMail(TMapiControl *control)
{
    QObject::connect(control, &TMapiControl::OnSuccess, control, &QObject::deleteLater);
    QObject::connect(control, &TMapiControl::OnMapiError, control, [control](int) {
        control->deleteLater();
        MessageDlgEx(msg(QStringLiteral("msgMailProgramNotStarted")), mtWarning, {mbOK}, 0, mbOK);
    });
    control->Sendmail();
}

namespace {
// Used when Settings.ini has no [Contacts] entries.
const QString kDefaultEmail = QStringLiteral("support@morvane.example");
const QString kDefaultUrl = QStringLiteral("https://www.morvane.example/");
} // namespace

// The value is trimmed, so one made of spaces counts as empty. Keys other than "email" fall back
// to the web address.
QString SupportContact(const QString &settingsFile, const QString &key)
{
    // An empty value is an unset one: the built-in address shows.
    const QString value =
        morvane::ini::IniFile(settingsFile).readString(QStringLiteral("Contacts"), key, {}).trimmed();
    if (!value.isEmpty())
        return value;
    return key == QLatin1String("email") ? kDefaultEmail : kDefaultUrl;
}

TfrmAbout::TfrmAbout(QWidget *parent, QString settingsFile)
    : TfrmEditTemplate(parent),
      m_settingsFile(settingsFile.isEmpty() ? ProgramFolder() + QStringLiteral("Settings.ini")
                                            : std::move(settingsFile))
{
    setObjectName(QStringLiteral("frmAbout"));
    btnCancel->hide();

    edtVersion = new QPlainTextEdit(pnlControls);
    edtVersion->setObjectName(QStringLiteral("edtVersion"));
    edtVersion->setReadOnly(true);
    edtVersion->setFrameShape(QFrame::NoFrame);
    m_supportCaption = new QLabel(pnlControls);
    m_wwwCaption = new QLabel(pnlControls);
    lblSupport = new TWebStyleLabel(pnlControls);
    lblSupport->setObjectName(QStringLiteral("lblSupport"));
    lblwww = new TWebStyleLabel(pnlControls);
    lblwww->setObjectName(QStringLiteral("lblwww"));
    for (TWebStyleLabel *label : {lblSupport, lblwww}) {
        label->setAutoSize(true);
        label->loaded();
    }

    auto *grid = new QGridLayout(pnlControls);
    grid->addWidget(edtVersion, 0, 0, 1, 2);
    grid->addWidget(m_supportCaption, 1, 0);
    grid->addWidget(lblSupport, 1, 1);
    grid->addWidget(m_wwwCaption, 2, 0);
    grid->addWidget(lblwww, 2, 1);
    grid->setColumnStretch(1, 1);

    // This is only the starting value; a caller may set another factory before the support address
    // is clicked.
    CreateMailControl = CreateMapiControl;
    connect(lblSupport, &QAbstractButton::clicked, this, &TfrmAbout::lblSupportClick);
    connect(lblwww, &QAbstractButton::clicked, this, &TfrmAbout::lblwwwClick);
    // A virtual call made in the base constructor cannot reach this class's version, so the
    // captions are first set here, once the labels exist.
    TfrmAbout::Retranslate();
}

void TfrmAbout::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (!m_supportCaption)
        return;
    setWindowTitle(msg(QStringLiteral("About...")));
    m_supportCaption->setText(msg(QStringLiteral("Support service:")));
    m_wwwCaption->setText(msg(QStringLiteral("WWW:")));
}

void TfrmAbout::FormShow()
{
    TfrmEditTemplate::FormShow();
    // Only the first line is replaced: "old\nmore" becomes the caption followed by "more", and an
    // empty editor ends up with just the caption.
    const QStringList lines = edtVersion->toPlainText().split(QLatin1Char('\n'));
    edtVersion->setPlainText((QStringList{GetVersionCaption()} + lines.mid(1)).join(QLatin1Char('\n')));
    lblSupport->setText(SupportContact(m_settingsFile, QStringLiteral("email")));
    lblwww->setText(SupportContact(m_settingsFile, QStringLiteral("url")));
}

void TfrmAbout::lblSupportClick()
{
    // An unset factory, or one that returns null, makes the click do nothing.
    TMapiControl *mail = CreateMailControl ? CreateMailControl(this) : nullptr;
    if (!mail)
        return;
    // The recipient is the address on display, built-in fallback included, and the subject ends
    // with the first line of the version text.
    mail->Recipients = {lblSupport->text()};
    mail->Subject =
        QStringLiteral("Вопрос по Morvane CRM ") + edtVersion->toPlainText().section(QLatin1Char('\n'), 0, 0);
    SendSupportMail(mail);
}

void TfrmAbout::lblwwwClick()
{
    if (ShowSiteSection)
        ShowSiteSection(lblwww->text());
}
