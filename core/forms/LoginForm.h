#pragma once

#include "EditTemplate.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class TDBLookupComboBox;
class TPasswordVault;

namespace morvane::db {
class DataSet;
}

// The login: pick a worker, type the password. OK fills the session state, remembers the
// choice and closes with mrOk; a wrong password is refused and the dialog stays open.
class TfrmLogin : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // users: the workers (ID, Name, isAdmin, EMailAddress1, Company_id... ordered by Name,
    // without the password), on the connection the password is then read from. arguments: the
    // program's command line; vault: where the remembered password is kept.
    TfrmLogin(morvane::db::DataSet *users, QWidget *parent = nullptr, TPasswordVault *vault = nullptr,
              QStringList arguments = {});

    TDBLookupComboBox *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
    QCheckBox *chSavePassword = nullptr;
    morvane::db::DataSet *dxContactLookupTemp = nullptr; // one row; d1 holds the chosen user's id

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    void preselectUsers();
    bool passwordAccepted(const QVariant &userId);
    void fillSession();

    morvane::db::DataSet *m_users;
    TPasswordVault *m_vault;
    QStringList m_arguments;
    QLabel *m_userLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
};
