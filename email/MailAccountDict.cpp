/*
 * Adapts the general dictionary window to mail accounts. On show it sets out the grid's columns,
 * provided the grid has a data set by then; adding, editing and copying run the base operation,
 * refresh the list and hand back the base result.
 */
#include "MailAccountDict.h"

#include "DataGrid.h"
#include "ListColumns.h"
#include "Translator.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TdictMailAcount::TdictMailAcount(QWidget *parent) : TdictTemplate(u"dictMailAcount"_s, parent)
{
    // A virtual call made in the base constructor cannot reach this override, so the texts are set
    // here.
    Retranslate();
}

void TdictMailAcount::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"E-mail accounts"_s));
    lblTitle->setText(windowTitle());
    Label3->setText(msg(u"dictMailAcountDescription"_s));
}

void TdictMailAcount::FormShow()
{
    TdictTemplate::FormShow();
    if (!grdData->dataSet())
        return;
    TListLayout layout;
    layout.columns = {{u"address", u"ESenderAddr:"},
                      {u"sendername", u"eSenderName:"},
                      {u"isdefault", u"eUseAccountByDefault", TColumnShow::Flag},
                      {u"Description", u"Description:"}};
    // The passwords' column values are never shown, not even as markers.
    layout.inner = {u"pop3password", u"smtppassword"};
    // Field names are compared without regard to case, so "Address" from the data set still
    // matches.
    layout.shownAtFirst = [](const QString &field) {
        for (const char16_t *shown : {u"address", u"sendername", u"isdefault", u"Description"})
            if (field.compare(shown, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    layout.inListedOrder = true;
    ShowListColumns(*grdData, layout);
}

bool TdictMailAcount::AddRecord()
{
    const bool posted = TdictTemplate::AddRecord();
    // The refresh does not depend on posted: it also runs when the base operation saved nothing.
    RefreshKeepPosition();
    return posted;
}

bool TdictMailAcount::EditRecord()
{
    const bool posted = TdictTemplate::EditRecord();
    RefreshKeepPosition();
    return posted;
}

bool TdictMailAcount::CopyRecord()
{
    const bool posted = TdictTemplate::CopyRecord();
    RefreshKeepPosition();
    return posted;
}
