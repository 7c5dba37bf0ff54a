#pragma once

// The mail account dialog: sender, POP3 and SMTP servers with their security and logins, the
// signature template and the account's switches. The passwords go to the keyring when the row
// is posted; without a keyring a typed password keeps the dialog open with the reason.

#include "EditTemplate.h"

#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TDBCheckBox;
class TDBImageComboBox;
class TDBLookupComboBox;
class TDBMemo;
class TDBSpinEdit;
class TDBTextEdit;
class TPasswordVault;

class TfrmMailAcountEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmMailAcountEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtSenderName = nullptr;
    TDBTextEdit *edtSenderAddr = nullptr;
    QGroupBox *gbPOP3 = nullptr;
    TDBTextEdit *edtPOP3Server = nullptr;
    TDBSpinEdit *edtPOP3Port = nullptr;
    TDBImageComboBox *cbPOP3Security = nullptr;
    TDBTextEdit *edtPOP3User = nullptr;
    QLineEdit *edtPOP3Password = nullptr;
    TDBCheckBox *chDeleteMessages = nullptr;
    QGroupBox *gbSMTP = nullptr;
    TDBTextEdit *edtSMTPServer = nullptr;
    TDBSpinEdit *edtSMTPPort = nullptr;
    TDBImageComboBox *cbSMTPSecurity = nullptr;
    TDBTextEdit *edtDomain = nullptr;
    TDBCheckBox *chUseSMTPAuth = nullptr;
    TDBCheckBox *chMD5Auth = nullptr;
    TDBTextEdit *edtSMTPUser = nullptr;
    QLineEdit *edtSMTPPassword = nullptr;
    TDBLookupComboBox *cbSignature = nullptr;
    QToolButton *btnSignature = nullptr;
    TDBCheckBox *chUseAccountByDefault = nullptr;
    TDBCheckBox *chQuickSend = nullptr;
    TDBMemo *mmDescription = nullptr;

    // The keyring the dialog checks before a typed password is accepted; the data module's when unset.
    TPasswordVault *Vault = nullptr;

    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    void updateAuthControls();
    void loadPassword(QLineEdit *edit, const char *field);
    void passwordEdited(QLineEdit *edit, const char *field, const QString &text);
    bool passwordTyped(const char *field) const;
    void pickSignature();

    QLabel *m_labels[13] = {};
};
