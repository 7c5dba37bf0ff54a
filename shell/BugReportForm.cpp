/*
 * Builds the error dialog, fills in the support addresses and turns clicks into mails or a browser
 * call. The constructor makes the widgets and connects the clicks, Retranslate supplies the
 * captions and FormShow the two addresses. Both mail paths meet in mailSupport, which takes its
 * recipient from the text of lblSupport, so the dialog has to be shown before a mail can have an
 * address.
 */
#include "BugReportForm.h"

#include "AboutForm.h"
#include "MapiControl.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>

using morvane::i18n::msg;

TfrmBugReport::TfrmBugReport(QWidget *parent, QString settingsFile)
    : TfrmEditTemplate(parent), m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("frmBugReport"));
    // The hints are masked out after the others are added, so those already set by the base are
    // cleared too. Qt needs CustomizeWindowHint to let single title bar buttons be turned off.
    setWindowFlags((windowFlags() | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    btnCancel->hide();

    m_repeats = new QLabel(pnlControls);
    m_repeats->setWordWrap(true);
    m_errorCaption = new QLabel(pnlControls);
    edtErrorText = new QPlainTextEdit(pnlControls);
    edtErrorText->setObjectName(QStringLiteral("edtErrorText"));
    edtErrorText->setReadOnly(true);
    edtErrorText->setFrameShape(QFrame::NoFrame);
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
    m_describe = new QLabel(pnlControls);
    m_describe->setWordWrap(true);
    btnSendErrorMessage = new TWebStyleButton(pnlControls);
    btnSendErrorMessage->setObjectName(QStringLiteral("btnSendErrorMessage"));

    auto *grid = new QGridLayout(pnlControls);
    grid->addWidget(m_repeats, 0, 0, 1, 2);
    grid->addWidget(m_errorCaption, 1, 0, 1, 2);
    grid->addWidget(edtErrorText, 2, 0, 1, 2);
    grid->addWidget(m_supportCaption, 3, 0);
    grid->addWidget(lblSupport, 3, 1);
    grid->addWidget(m_wwwCaption, 4, 0);
    grid->addWidget(lblwww, 4, 1);
    grid->addWidget(m_describe, 5, 0, 1, 2);
    grid->addWidget(btnSendErrorMessage, 6, 0, 1, 2, Qt::AlignLeft);
    // Only the address column stretches, so the captions in column 0 keep their natural width.
    grid->setColumnStretch(1, 1);

    // Both hooks are looked up at the moment of a click, so a replacement set after construction
    // takes effect.
    CreateMailControl = CreateMapiControl;
    OpenUrl = [](const QString &url) { return QDesktopServices::openUrl(QUrl(url)); };
    connect(lblSupport, &QAbstractButton::clicked, this, &TfrmBugReport::lblSupportClick);
    connect(lblwww, &QAbstractButton::clicked, this, &TfrmBugReport::lblwwwClick);
    connect(btnSendErrorMessage, &QAbstractButton::clicked, this, &TfrmBugReport::WebStyleButton1Click);
    TfrmBugReport::Retranslate();
}

void TfrmBugReport::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels are null until the constructor has made them; before that only the base's texts
    // can be set.
    if (!m_repeats)
        return;
    setWindowTitle(msg(QStringLiteral("Error")));
    m_repeats->setText(msg(QStringLiteral("eErrorRepeatsMessage")));
    m_errorCaption->setText(msg(QStringLiteral("eErrorMsg:")));
    m_supportCaption->setText(msg(QStringLiteral("eSupportAddr:")));
    m_wwwCaption->setText(msg(QStringLiteral("WWW:")));
    m_describe->setText(msg(QStringLiteral("eSendSendErrorAndDescribe")));
    btnSendErrorMessage->setText(msg(QStringLiteral("eSendErrorMessage")));
}

// Fills the addresses on every show rather than in the constructor, because the same dialog is
// shown again for later errors.
void TfrmBugReport::FormShow()
{
    TfrmEditTemplate::FormShow();
    lblSupport->setText(SupportContact(m_settingsFile, QStringLiteral("email")));
    lblwww->setText(SupportContact(m_settingsFile, QStringLiteral("url")));
}

void TfrmBugReport::lblSupportClick()
{
    mailSupport(QStringLiteral("Вопрос по Morvane CRM ") + GetVersionCaption(), {});
}

void TfrmBugReport::lblwwwClick()
{
    if (OpenUrl)
        OpenUrl(lblwww->text());
}

void TfrmBugReport::WebStyleButton1Click()
{
    mailSupport(QStringLiteral("Ошибка в Morvane CRM ") + GetVersionCaption(),
                QStringLiteral("Текст ошибки:\n") + edtErrorText->toPlainText());
}

// Shared end of both mail paths: the control is made for this one mail with the dialog as owner,
// and without a control nothing is sent. The fields are filled before SendSupportMail, which gets
// nothing but the control.
void TfrmBugReport::mailSupport(const QString &subject, const QString &body)
{
    TMapiControl *mail = CreateMailControl ? CreateMailControl(this) : nullptr;
    if (!mail)
        return;
    mail->Recipients = {lblSupport->text()};
    mail->Subject = subject;
    mail->Body = body;
    SendSupportMail(mail);
}
