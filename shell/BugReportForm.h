#pragma once

#include "EditTemplate.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class TMapiControl;
class TWebStyleButton;
class TWebStyleLabel;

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

    // Makes the control the mail to support goes through; by default the desktop's mail program.
    std::function<TMapiControl *(QObject *owner)> CreateMailControl;
    // Opens an address in the user's browser.
    std::function<bool(const QString &url)> OpenUrl;

    void lblSupportClick();
    void lblwwwClick();
    void WebStyleButton1Click();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    void mailSupport(const QString &subject, const QString &body);

    QString m_settingsFile;
    QLabel *m_repeats = nullptr;
    QLabel *m_errorCaption = nullptr;
    QLabel *m_supportCaption = nullptr;
    QLabel *m_wwwCaption = nullptr;
    QLabel *m_describe = nullptr;
};
