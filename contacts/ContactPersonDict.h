#pragma once

// The contacts picker (dictionary 14) and the dialog of one contact date.

#include "DictionaryTemplate.h"
#include "EditTemplate.h"

#include <functional>

class QToolButton;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;

class TdictContact : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictContact(QWidget *parent = nullptr);

    // Makes the contacts section when it was never opened (the main window does it).
    std::function<void()> EnsureContactSection;
    // The section's Add; true when a contact was saved.
    std::function<bool()> AddContact;

    bool AddRecord() override;
    void UpdateButtons() override;

protected:
    void FormShow() override;
};

class TfrmContactDateEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmContactDateEdit(QWidget *parent = nullptr);

    TDBDateEdit *edtPersonDate;
    TDBLookupComboBox *edtEvent;
    QToolButton *btnEvent;
    TDBMemo *edtDescription;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QList<class QLabel *> m_labels;
};

// Registers dictionary 14.
void RegisterContactDictionary();
