/*
 * Shows contacts that resemble each other, and holds the navigation callbacks that this window and
 * the companies window share. The main window fills the callbacks in, and GoToContact passes the
 * current contact's id to one of them. The constructor assigns no dataset, so whoever opens the
 * window has to give dsMain its list.
 */
#include "DuplicateDict.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DuplicateDataModule.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TDuplicateNavigation &DuplicateNavigation()
{
    // One instance for the whole program, created at the first call, so a callback set in one
    // place is seen by both windows.
    static TDuplicateNavigation navigation;
    return navigation;
}

TdictDuplicate::TdictDuplicate(QWidget *parent) : TdictTemplate(u"dictDuplicate"_s, parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    btnContact = new TWebStyleButton(pnlButtons);
    btnContact->setObjectName(u"btnContact"_s);
    static_cast<QHBoxLayout *>(pnlButtons->layout())->insertWidget(0, btnContact);
    // Hides the buttons for adding, editing, copying and accepting; Delete and Cancel of the base
    // window stay in view.
    for (QWidget *hidden : {static_cast<QWidget *>(btnNew), static_cast<QWidget *>(btnEdit),
                            static_cast<QWidget *>(btnCopy), static_cast<QWidget *>(btnOK)})
        hidden->hide();
    grdData->setGroupPanelVisible(true);
    connect(btnContact, &QAbstractButton::clicked, this, &TdictDuplicate::GoToContact);
    // The double click goes to the contact whether or not the button is enabled.
    disconnect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, nullptr);
    connect(grdData, &morvane::grid::GridControl::nodeDoubleClicked, this, &TdictDuplicate::GoToContact);
    // The base constructor could not reach this override, so the window's own captions are set
    // here, after btnContact exists.
    Retranslate();
}

void TdictDuplicate::Retranslate()
{
    TdictTemplate::Retranslate();
    setWindowTitle(msg(u"Dublicate contacts found"_s));
    lblTitle->setText(msg(u"Dublicate contacts found"_s));
    Label3->setText(msg(u"dictCheckDublicateContactDescription"_s));
    if (btnContact)
        btnContact->setText(msg(u"Go to contact..."_s));
}

void TdictDuplicate::FormShow()
{
    TdictTemplate::FormShow();
    const morvane::db::DataSet *list = grdData->dataSet();
    // The base version has just updated its own buttons; btnContact is not among them and must be
    // switched off here for an empty list.
    if (!list || !list->isActive() || list->isEmpty())
        btnContact->setEnabled(false);
}

void TdictDuplicate::GoToContact()
{
    qint64 id = 0;
    // The id is read from the data module and not through the grid. With no module, a closed list
    // or an empty one it stays 0, and the callback still runs.
    if (dmDuplicate && dmDuplicate->cdDuplicate->isActive() && !dmDuplicate->cdDuplicate->isEmpty())
        id = dmDuplicate->cdDuplicate->field(u"id"_s).asInteger();
    if (DuplicateNavigation().ShowContactSection)
        DuplicateNavigation().ShowContactSection(id, 0);
}
