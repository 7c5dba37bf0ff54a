#pragma once

#include "EditTemplate.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class TWebStyleButton;
class TWebStyleLabel;

// A mailto: address with every character of the subject and body outside the unreserved set
// percent-encoded, and every line break of the body as CR LF; nothing is ever attached.
QString BuildMailto(const QString &address, const QString &subject, const QString &body);

// The error dialog: the error text and the support addresses, from which the user can mail
// the error to support. Made once and shown again for every later error.
class TfrmBugReport : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // settingsFile: the Settings.ini that holds the support addresses.
    explicit TfrmBugReport(QWidget *parent, QString settingsFile);

    QPlainTextEdit *edtErrorText = nullptr;
    TWebStyleLabel *lblSupport = nullptr;
    TWebStyleLabel *lblwww = nullptr;
    TWebStyleButton *btnSendErrorMessage = nullptr;

    // Starts the mail client on a mailto: address; by default xdg-email, without a shell.
    std::function<bool(const QString &mailto)> StartMailClient;
    // Opens an address in the user's browser.
    std::function<bool(const QString &url)> OpenUrl;

    void lblSupportClick();
    void lblwwwClick();
    void WebStyleButton1Click();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QString m_settingsFile;
    QLabel *m_repeats = nullptr;
    QLabel *m_errorCaption = nullptr;
    QLabel *m_supportCaption = nullptr;
    QLabel *m_wwwCaption = nullptr;
    QLabel *m_describe = nullptr;
};
