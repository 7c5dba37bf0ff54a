/*
 * Shows companies that resemble each other and lets the user go to one or delete it. The
 * constructor reshapes the base window: it adds a button, hides those for adding, editing, copying
 * and accepting, opens the list and lays out its columns. GoToCompany takes the id of the current
 * row and hands it to the callback in DuplicateNavigation.
 */
#include "DuplicateCompanyDict.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DuplicateDataModule.h"
#include "DuplicateDict.h"
#include "Field.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TdictDuplicateCompany::TdictDuplicateCompany(QWidget *parent)
    : TdictTemplate(u"dictDuplicateCompany"_s, parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    btnCompany = new TWebStyleButton(pnlButtons);
    btnCompany->setObjectName(u"btnCompany"_s);
    // The cast relies on the base constructor having given pnlButtons a QHBoxLayout; position 0
    // puts the button at the far left.
    static_cast<QHBoxLayout *>(pnlButtons->layout())->insertWidget(0, btnCompany);
    for (QWidget *hidden : {static_cast<QWidget *>(btnNew), static_cast<QWidget *>(btnEdit),
                            static_cast<QWidget *>(btnCopy), static_cast<QWidget *>(btnOK)})
        hidden->hide();
    grdData->setGroupPanelVisible(false);
    connect(btnCompany, &QAbstractButton::clicked, this, &TdictDuplicateCompany::GoToCompany);
    // Drops the base handler, which would click the hidden but possibly enabled btnEdit, so a
    // double click does nothing but go to the company.
    disconnect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, nullptr);
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this,
            &TdictDuplicateCompany::GoToCompany);
    Retranslate();

    morvane::db::DataSet *list = dmDuplicate->cdDuplicateCompany;
    // Opened before it is bound, so dataSetAssigned finds the columns there when it restores the
    // layout.
    dmDuplicate->OpenCompanies();
    dsMain->setDataSet(list);
    TListLayout layout;
    layout.columns = {{u"DblName"},
                      {u"Name", u"CompanyName"},
                      {u"EmailAddress"},
                      {u"CityName", u"eCity:"},
                      {u"CountryName", u"eCountry:"},
                      {u"Address", u"eAddress:"}};
    const auto phones = NumberedColumns(u"Phone"_s, QString(), u"Phone", 3);
    layout.columns.insert(layout.columns.end(), phones.begin(), phones.end());
    layout.inner = {u"FullName", u"PostCode"};
    // City, country and address start hidden; the other listed columns, the phones among them,
    // start visible.
    layout.shownAtFirst = [](const QString &field) {
        return field != u"CityName"_s && field != u"CountryName"_s && field != u"Address"_s;
    };
    ShowListColumns(*grdData, layout);
    grdData->sortBy(u"DblName"_s);
}

void TdictDuplicateCompany::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Dublicated companies found"_s));
    lblTitle->setText(msg(u"Dublicated companies found"_s));
    Label3->setText(msg(u"dictCheckDublicateCompaniesDescription"_s));
    // The button is null until the constructor has created it.
    if (btnCompany)
        btnCompany->setText(msg(u"Go to company..."_s));
}

// Runs after the base version, which sets the base buttons but knows nothing of btnCompany. With
// no rows there is no company to go to.
void TdictDuplicateCompany::FormShow()
{
    TdictTemplate::FormShow();
    const morvane::db::DataSet *list = grdData->dataSet();
    if (!list || !list->isActive() || list->isEmpty())
        btnCompany->setEnabled(false);
}

void TdictDuplicateCompany::GoToCompany()
{
    morvane::db::DataSet *list = dmDuplicate->cdDuplicateCompany;
    // Without a current row the id is 0, and the callback is still called with it, so it has to
    // cope with 0.
    const qint64 id = list->isActive() && !list->isEmpty() ? list->field(u"id"_s).asInteger() : 0;
    // Calling an empty std::function throws, so until the main window has set the callback the
    // click does nothing.
    if (DuplicateNavigation().ShowCompanySection)
        DuplicateNavigation().ShowCompanySection(id);
}
