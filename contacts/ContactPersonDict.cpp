/*
 * Lets the user pick a contact from the lookup list, add a new one through the contacts section,
 * and edit one dated event of a contact. The picker shows dmMain->cdContactLookup, while adding
 * works on dmMain->cdContact, so AddRecord has to bring the section up first, then refresh the
 * lookup and move to the section's current row. The registration at the end supplies the two
 * callbacks the picker needs and readies the lookup for the window.
 */
#include "ContactPersonDict.h"

#include "ContactSection.h"
#include "DBEditors.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "ListColumns.h"
#include "ListRoutines.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

TdictContact::TdictContact(QWidget *parent) : TdictTemplate(u"dictContact"_s, parent)
{
    morvane::i18n::keepTranslated(this, u"Contacts"_s, [this](const QString &text) {
        setWindowTitle(text);
        lblTitle->setText(text);
    });
    for (TWebStyleButton *b : {btnEdit, btnCopy, btnDelete})
        b->hide();
    // Workers navy, contacts the user may not read grey.
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &info, morvane::grid::CellStyle &style) {
        // The stripe comes first, so the text colours below are set on top of it.
        GetGridStripeColor(info, style);
        const DataSet *ds = info.grid->dataSet();
        // Group rows have no record to test, and selected rows keep the colours they have.
        if (info.groupRow || !ds || info.sourceRow < 0 || info.selected)
            return;
        const morvane::db::Field *worker = ds->findField(u"isWorker"_s);
        const morvane::db::Field *access = ds->findField(u"AccessRights"_s);
        if (worker && ds->valueAt(info.sourceRow, worker->index()).toInt() == 1)
            style.textColor = QColor(0, 0, 128);
        // Tested after the worker flag, so a worker the user may not read ends up grey, not navy.
        if (access && ds->valueAt(info.sourceRow, access->index()).toString() == u"0"_s)
            style.textColor = QColor(128, 128, 128);
    });
}

void TdictContact::FormShow()
{
    TdictTemplate::FormShow();
    if (dmMain)
        dsMain->setDataSet(dmMain->cdContactLookup);
    if (!grdData->dataSet())
        return;
    TListLayout layout;
    layout.columns = {{u"Name", u"ContactName"},
                      {u"isWorker", u"eEmployee/user", TColumnShow::Flag},
                      {u"CompanyName", u"eCompany:"},
                      {u"DepartmentName", u"eDepartment:"},
                      {u"AccessRights", u"AccessRights", TColumnShow::Flag},
                      {u"Phone1", u"Phone"}};
    const auto mails = NumberedColumns(u"EMailAddress"_s, QString(), u"E-mail:", 2);
    layout.columns.insert(layout.columns.end(), mails.begin(), mails.end());
    layout.inner = {u"isAdmin"};
    layout.shownAtFirst = [](const QString &field) { return field == u"Name"_s || field == u"isWorker"_s; };
    ShowListColumns(*grdData, layout);
}

void TdictContact::UpdateButtons()
{
    // The base goes first, so whatever it decides, the three hidden buttons end up disabled.
    TdictTemplate::UpdateButtons();
    for (TWebStyleButton *b : {btnEdit, btnCopy, btnDelete})
        b->setEnabled(false);
}

bool TdictContact::AddRecord()
{
    if (!dmMain)
        return false;
    // Adding needs an active cdContact. The user is asked before the section is created, and the
    // state is tested again afterwards, because the callback may be unset or may not have opened
    // it.
    if (!dmMain->cdContact->isActive()) {
        if (MessageDlgEx(msg(u"msgContactPageIsNotActive"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
            mrYes)
            return false;
        if (EnsureContactSection)
            EnsureContactSection();
        if (!dmMain->cdContact->isActive()) {
            MessageDlgEx(msg(u"msgCantActivateContactPage"_s), mtWarning, {mbOK}, 0, mbOK);
            return false;
        }
    }
    // An unset callback counts as nothing added; the lookup is still refreshed below.
    const bool added = AddContact && AddContact();
    if (dmMain->cdContactLookup->isActive())
        RefreshLookupIfStale(*dmMain->cdContactLookup, dmMain->ContactChangeTick);
    else
        dmMain->Open(*dmMain->cdContactLookup);
    // The section's current contact becomes the lookup's current row, even when nothing was added.
    // An empty section skips this.
    const QVariant id = dmMain->cdContact->isEmpty() ? QVariant() : dmMain->cdContact->field(u"id"_s).value();
    if (id.isValid() && !id.isNull())
        dmMain->cdContactLookup->locate(u"id"_s, id);
    UpdateButtons();
    return added;
}

TfrmContactDateEdit::TfrmContactDateEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmContactDateEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    // The key stays on the label as a property, so Retranslate can look the text up again in
    // another language.
    const auto label = [this](const char *key) {
        auto *l = new QLabel(pnlControls);
        l->setProperty("key", QString::fromLatin1(key));
        m_labels << l;
        return l;
    };
    edtPersonDate = BoundEditor<TDBDateEdit>("edtPersonDate", "ContactDate");
    edtEvent = BoundEditor<TDBLookupComboBox>("edtEvent", "ContactDateType_id");
    if (dmMain)
        edtEvent->SetListSource(dmMain->cdContactDateType, u"id"_s, u"Name"_s);
    btnEvent = new QToolButton(pnlControls);
    btnEvent->setText(u"..."_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    grid->addWidget(label("eDate:"), 0, 0);
    grid->addWidget(edtPersonDate, 0, 1, 1, 2);
    grid->addWidget(label("eDateEvent:"), 1, 0);
    grid->addWidget(edtEvent, 1, 1);
    grid->addWidget(btnEvent, 1, 2);
    grid->addWidget(label("eDescription:"), 2, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(btnEvent, &QToolButton::clicked, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (!ds || !ds->isActive())
            return;
        // The current type id goes along to the picker, or 0 when none is set.
        const morvane::db::Field &type = ds->field(u"ContactDateType_id"_s);
        PickDictionaryRecord(11, ds, u"ContactDateType_id"_s, u"ContactDateTypeName"_s, true, false, true,
                             type.isNull() ? 0 : type.asInteger());
    });
    // The binding covers the id; the type's name is a separate field and has to be copied, or the
    // row would keep the old one. The activated signal comes from the user's choice, not from
    // loading a row.
    connect(edtEvent, &QComboBox::activated, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (ds && ds->state() != morvane::db::DataSetState::Browse)
            ds->field(u"ContactDateTypeName"_s).setValue(edtEvent->currentText());
    });
    FocusControl = edtPersonDate;
    resize(420, 240);
    // Named with its class because a virtual call in a constructor does not reach a derived
    // override. It comes last, once the labels exist.
    TfrmContactDateEdit::Retranslate();
}

void TfrmContactDateEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    for (QLabel *l : m_labels)
        l->setText(msg(l->property("key").toString()));
}

void TfrmContactDateEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    if (dmMain && !dmMain->cdContactDateType->isActive())
        dmMain->Open(*dmMain->cdContactDateType);
    FocusIfPossible(edtPersonDate);
}

void RegisterContactDictionary()
{
    TDictionaryRegistration r;
    r.createWindow = [](QWidget *owner) -> TdictTemplate * {
        auto *window = new TdictContact(owner);
        // The picker reaches the main window and the section through these callbacks alone, so it
        // can be created without either.
        window->EnsureContactSection = [] {
            if (frmMain)
                frmMain->EnsureSectionFrame(SectionId::Contacts);
        };
        window->AddContact = [] { return NewContact(); };
        return window;
    };
    // Reads dmMain when called, not when registered, so registration does not need the data module
    // yet.
    r.list = [] { return dmMain->cdContactLookup; };
    r.prepare = [](TdictTemplate &window) {
        if (!dmMain->cdContactLookup->isActive())
            dmMain->Open(*dmMain->cdContactLookup);
        else
            RefreshLookupIfStale(*dmMain->cdContactLookup, dmMain->ContactChangeTick);
        window.dsMain->setDataSet(dmMain->cdContactLookup);
    };
    RegisterDictionary(14, std::move(r));
}
