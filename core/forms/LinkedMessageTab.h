#pragma once

// The e-mail tab of companies, contacts and sales lists the messages linked to the record. The
// mail windows live above these sections, so the program sets the maker; without one the
// sections leave the tab out.

#include <QtGlobal>

#include <functional>

class QString;
class QWidget;

class ILinkedMessageTab
{
public:
    virtual ~ILinkedMessageTab() = default;
    // The frame to lay out on the tab sheet; the sheet owns it.
    virtual QWidget *Widget() = 0;
    // One of "xr_CompanyInMessage", "xr_ContactInMessage", "xr_SaleInMessage".
    virtual void SetLinkTable(const QString &name) = 0;
    virtual void LoadMessages(qint64 recordId) = 0;
};

using TLinkedMessageTabMaker = std::function<ILinkedMessageTab *(QWidget *sheet)>;
TLinkedMessageTabMaker &LinkedMessageTabMaker();
