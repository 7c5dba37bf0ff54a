#pragma once

#include "EditTemplate.h"

#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class TWebStyleLabel;

// The about dialog: the version caption and the support addresses of Settings.ini [Contacts].
// "email" or "url" of section "Contacts" in a Settings.ini; the built-in support address when the
// key is missing or empty.
QString SupportContact(const QString &settingsFile, const QString &key);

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
    // Starts the mail client on a mailto: address; by default xdg-email, without a shell.
    std::function<bool(const QString &mailto)> StartMailClient;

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
