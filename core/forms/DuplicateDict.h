#pragma once

// The windows that list contacts and companies resembling others, kept above the program's
// windows; from the companies window the user goes to a company or deletes it.

#include "DictionaryTemplate.h"

#include <functional>

// The main window shows a section on a record; it sets these at start-up.
struct TDuplicateNavigation
{
    std::function<void(qint64 contactId, int detailPage)> ShowContactSection;
    std::function<void(qint64 companyId)> ShowCompanySection;
};
TDuplicateNavigation &DuplicateNavigation();

class TdictDuplicate : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictDuplicate(QWidget *parent = nullptr);

    TWebStyleButton *btnContact = nullptr;
    void GoToContact();

protected:
    void FormShow() override;
    void Retranslate() override;
};
