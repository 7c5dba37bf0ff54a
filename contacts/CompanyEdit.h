#pragma once

// The edit dialogs of a company (with its phones, addresses, bank details and additional
// fields) and of one of its activities. Neither writes: the caller posts the row on OK.

#include "EditTemplate.h"

#include <functional>

class QLabel;
class QToolButton;
class TDBLookupComboBox;
class TDBMemo;
class TDBTextEdit;
class TfmAddInfoInner;

namespace morvane::db {
class Connection;
}

class TfrmCompanyEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // connection: where the additional fields are read and written; the program's when null.
    explicit TfrmCompanyEdit(QWidget *parent = nullptr, morvane::db::Connection *connection = nullptr);

    TDBTextEdit *edtName, *edtFullName, *edtCode;
    TDBTextEdit *edtPhone[3];
    TDBLookupComboBox *edtPhoneDesc[3];
    QToolButton *btnPhoneDesc[3];
    TDBTextEdit *edtEmail, *edtwww;
    TDBLookupComboBox *edtCountry, *edtRegion, *edtCity, *edtBank, *edtAcountManager;
    QToolButton *btnCountry, *btnRegion, *btnCity, *btnBank, *btnAccountManager;
    TDBTextEdit *edtIndex, *edtAccountNumber;
    TDBMemo *edtAdress;
    TfmAddInfoInner *AddInfo;

    // The full name follows the short name while set.
    bool MirrorName = false;

    // Opens a mailto: or http(s): address; replaceable by tests.
    using UrlOpener = std::function<void(const QString &url)>;
    UrlOpener OpenUrl;
    // The URL Ctrl+click opens for the text; empty when the text makes no safe address.
    static QString MailUrl(const QString &text);
    static QString WebUrl(const QString &text);

    void btnOKClick() override;
    void edtNameChange();
    void edtCountryChange();
    void PickLookup(int number, const QString &idField, const QString &nameField);
    void ValidatePhone(int index);

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lookupChanged(TDBLookupComboBox *editor, const QString &nameField);
    void filterCities();
    void applyPhoneMask();

    struct Label
    {
        QLabel *label;
        const char *key;
    };
    QList<Label> m_labels;
};

class TfrmCompanyActivityEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmCompanyActivityEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtIndustry, *edtActivityType;
    QToolButton *btnIndustry, *btnActivityType;
    TDBMemo *edtDescription;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_industry, *m_activityType, *m_description;
};
