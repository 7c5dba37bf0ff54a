#pragma once

#include "EditTemplate.h"

#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class TMapiControl;
class TWebStyleLabel;

// The about dialog: the version caption and the support addresses of Settings.ini [Contacts].
// "email" or "url" of section "Contacts" in a Settings.ini; the built-in support address when the
// key is missing or empty.
QString SupportContact(const QString &settingsFile, const QString &key);

// Hands the control's mail to the mail program and frees the control once it has answered; a
// failed hand-off is told in a warning.
void SendSupportMail(TMapiControl *control);

class TfrmAbout : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // settingsFile: the Settings.ini to read; empty for the one in the program folder.
    explicit TfrmAbout(QWidget *parent = nullptr, QString settingsFile = {});

    QPlainTextEdit *edtVersion = nullptr;
    TWebStyleLabel *lblSupport = nullptr;
    TWebStyleLabel *lblwww = nullptr;

    // Opens the web-site section at an address; the main window sets it.
    std::function<void(const QString &url)> ShowSiteSection;
    // Makes the control the support mail goes through; by default the desktop's mail program.
    std::function<TMapiControl *(QObject *owner)> CreateMailControl;

    void lblSupportClick();
    void lblwwwClick();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QString m_settingsFile;
    QLabel *m_supportCaption = nullptr;
    QLabel *m_wwwCaption = nullptr;
};
