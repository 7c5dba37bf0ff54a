#pragma once

// The contact dialog: name and salutation, company (with the offer to fill the contact from it),
// department, position, responsible worker, address, four phones, e-mail and web addresses and
// the contact's additional fields; administrators reach the user properties from it.

#include "EditTemplate.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class TDBLookupComboBox;
class TDBMemo;
class TDBPickEdit;
class TDBTextEdit;
class TfmAddInfoInner;
class TfrmUserProperty;
class TWebStyleButton;

namespace morvane::db {
class Connection;
}

class TfrmContactEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmContactEdit(morvane::db::Connection &connection, QWidget *parent = nullptr);

    TDBTextEdit *edtName, *edtDear, *edtCode, *edtFullPositionName, *edtPostCode;
    TDBPickEdit *edtSex;
    TDBLookupComboBox *edtCompany, *edtDivision, *edtPosition, *edtAcountManager;
    TDBLookupComboBox *edtCountry, *edtRegion, *edtCity;
    TDBLookupComboBox *edtPhoneDesc[4];
    TDBTextEdit *edtPhone[4];
    TDBTextEdit *edtEmail1, *edtEmail2, *edtWWW;
    TDBMemo *edtAddress;
    QToolButton *btnCompany;
    TWebStyleButton *btnUserProperties;
    QLabel *pnlSupervisor;
    TfmAddInfoInner *AddInfo;
    TfrmUserProperty *UserProperty;

    bool DearFollowsName = false;
    bool FullPositionFollowsPosition = false;
    bool OfferCompanyFill = false;
    bool FilledFromCompany = false;
    // The password typed in the user properties this showing; none keeps the stored one.
    std::optional<QString> NewPassword;

    // Stand-ins replaceable by tests: the user-properties dialog's modal run, the similar-contact
    // check and the opening of the web address.
    std::function<int(TfrmUserProperty &)> ShowUserProperty;
    std::function<bool(QDialog *, const QString &name, const QStringList &phones, const QString &mail1,
                       const QString &mail2)>
        CheckSimilar;
    std::function<void(const QString &url)> OpenUrl;

    // Copies the company's address, phones 1-3 and mail into the contact after the question.
    void FillFromCompany(const QVariant &companyId);
    void UserPropertiesClick();
    void OpenWebAddress();
    void NameEdited(const QString &text);
    void PositionChanged();
    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    morvane::db::Connection &m_connection;
    QList<QLabel *> m_labels;
};

// Whether the contact is a worker and an administrator, and a new password.
class TfrmUserProperty : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmUserProperty(QWidget *parent = nullptr);

    class TDBCheckBox *chWorker, *chAdmin;
    QLabel *lblPassword, *lblPassword2;
    class QLineEdit *edtPassword, *edtPassword2;
    // Set by the contact dialog: whether the flags may be changed (an administrator editing a
    // contact other than the special user), and whether the password may.
    bool FlagsEditable = false;
    bool PasswordEditable = false;
    // The password boxes were typed in this showing.
    bool PasswordTouched = false;

    void UpdateStates();
    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;
};
