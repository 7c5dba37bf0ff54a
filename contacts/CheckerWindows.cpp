/*
 * Builds the two windows that list found look-alike records, with the rights on the selected one
 * below the grid. The shared base turns the dictionary window into a three-way question: the
 * buttons for changing records are hidden and one that returns mrGoToRecord is added. Moving
 * through the rows of dsMain runs rowChanged, which updates that button and points the rights
 * frame at the new record. The contact and company classes supply the query, columns, texts and
 * compared attributes. A query must already have its AccessRights field when its window is
 * constructed, because the field's index is taken then.
 */
#include "CheckerWindows.h"

#include "CheckerDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "ListColumns.h"
#include "RightsFrame.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

const QColor kNoAccessText(0x80, 0x80, 0x80);
const QColor kWorkerText(0x00, 0x00, 0x80);

} // namespace

TdictCheckTemplate::TdictCheckTemplate(const QString &name, DataSet &query, const QString &rightsTable,
                                       QWidget *parent)
    : TdictTemplate(name, parent), m_query(query), m_rightsTable(rightsTable)
{
    btnGoTo = new TWebStyleButton(pnlButtons);
    btnGoTo->setObjectName(u"btnGoTo"_s);
    static_cast<QHBoxLayout *>(pnlButtons->layout())->insertWidget(0, btnGoTo);
    for (QWidget *hidden : {static_cast<QWidget *>(btnNew), static_cast<QWidget *>(btnEdit),
                            static_cast<QWidget *>(btnCopy), static_cast<QWidget *>(btnDelete)})
        hidden->hide();
    grdData->setGroupPanelVisible(false);
    connect(btnGoTo, &QAbstractButton::clicked, this, [this] { done(mrGoToRecord); });

    pnlRights = new QWidget(pnlMain);
    pnlRights->setObjectName(u"pnlRights"_s);
    auto *rights = new QVBoxLayout(pnlRights);
    rights->setContentsMargins(0, 0, 0, 0);
    lblRights = new QLabel(pnlRights);
    rights->addWidget(lblRights);
    auto *main = static_cast<QVBoxLayout *>(pnlMain->layout());
    // Inserted at the index of pnlButtons, so the rights panel lands between the grid and the
    // button row.
    main->insertWidget(main->indexOf(pnlButtons), pnlRights);
    pnlRights->setMaximumHeight(170);

    // Both indexes are looked up once and captured by the style hook, so the query's field order
    // must stay the same while the window lives. IsWorker is optional: without it the index is -1
    // and no row gets the worker colour.
    const int access = query.field(u"AccessRights"_s).index();
    const int worker = query.findField(u"IsWorker"_s) ? query.field(u"IsWorker"_s).index() : -1;
    grdData->setCellStyleHook(
        [this, access, worker](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            GetGridStripeColor(cell, style);
            // Group rows have no source row to read values from and keep the plain stripe.
            if (cell.groupRow || cell.sourceRow < 0)
                return;
            // No access is tested before the worker mark, so a worker with AccessRights "0" is
            // drawn grey, not navy.
            if (m_query.valueAt(cell.sourceRow, access).toString() == u"0"_s)
                style.textColor = kNoAccessText;
            else if (PaintWorkers() && worker >= 0 && m_query.valueAt(cell.sourceRow, worker).toInt() == 1)
                style.textColor = kWorkerText;
        });
    connect(dsMain, &morvane::db::DataSource::scrolled, this, &TdictCheckTemplate::rowChanged);
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, &TdictCheckTemplate::rowChanged);
    // Two lines of its own, a third when the attribute list wraps.
    Label3->setMinimumHeight(Label3->fontMetrics().lineSpacing() * 3);
    resize(820, 520);
}

// Widens each button to its text plus 24 pixels, but to no less than 75: a text 40 pixels wide
// gives 75, one of 100 gives 124. It must run again whenever the texts change.
void TdictCheckTemplate::fitButtons()
{
    // The relabelled buttons carry longer texts than the base's.
    for (TWebStyleButton *b : {btnGoTo, btnOK, btnCancel})
        if (b)
            b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance(b->text()) + 24));
}

void TdictCheckTemplate::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    if (!btnGoTo)
        return;
    // Only a record the user may read can be opened.
    btnGoTo->setEnabled(m_query.isActive() && !m_query.isEmpty() &&
                        m_query.field(u"AccessRights"_s).asString() == u"1"_s);
}

// Runs on a move to another row and on a change of the data set. The button is updated before the
// early return, so an empty result still disables it; the rights frame is neither created nor
// changed in that case.
void TdictCheckTemplate::rowChanged()
{
    UpdateButtons();
    if (!m_query.isActive() || m_query.isEmpty())
        return;
    if (!fmRights) {
        fmRights = new TfmSubjectRights(pnlRights);
        fmRights->SetRightsTable(m_rightsTable);
        pnlRights->layout()->addWidget(fmRights);
    }
    // Cleared before the subject is set, since the rights are shown here for reading and not for
    // editing.
    fmRights->CanEdit = false;
    fmRights->SetSubject(m_query.field(u"id"_s).asInteger());
}

QString TdictCheckTemplate::Description() const
{
    // In Russian the text the help pages quote; in English its translation.
    return DescriptionStart() + Attributes().join(u", "_s) + u"\n\r"_s + msg(u"chkChangeInOptions"_s);
}

// Fills the description for the first time; until then Label3 is empty, which RetranslateTexts
// uses as its sign that the window has not been shown. The explicit rowChanged brings the button
// and the rights into line with the current row without waiting for a signal.
void TdictCheckTemplate::FormShow()
{
    TdictTemplate::FormShow();
    Label3->setText(Description());
    rowChanged();
}

TdictCheckContact::TdictCheckContact(TdmChecker &checker, QWidget *parent)
    : TdictCheckTemplate(u"dictCheckContact"_s, *checker.qrCheckContact, u"xr_admContactRight"_s, parent)
{
    DataSet &query = *checker.qrCheckContact;
    // Called from this constructor because a virtual call made in the base constructor would not
    // reach this class's override.
    Retranslate();
    dsMain->setDataSet(&query);
    TListLayout layout;
    const auto phones = NumberedColumns(u"Phone"_s, QString(), u"Phone", 4);
    layout.columns = {{u"Name", u"CheckerFullName"},
                      {u"CompanyName", u"eCompany:"},
                      {u"DepartmentName", u"eDepartment:"},
                      {u"EMailAddress1", u"EMail"},
                      phones[0],
                      {u"AccessRights", u"AccessRights", TColumnShow::Flag},
                      {u"EMailAddress2", u"EMail2"},
                      {u"IsWorker", u"eEmployee/user", TColumnShow::Flag}};
    // The first phone stands among the main columns and the other three go to the end, after
    // IsWorker.
    layout.columns.insert(layout.columns.end(), phones.begin() + 1, phones.end());
    layout.inListedOrder = true;
    // Names the columns that start hidden; a column added to the layout later starts visible
    // unless it is listed here.
    layout.shownAtFirst = [](const QString &field) {
        return field != u"IsWorker"_s && field != u"EMailAddress2"_s && field != u"Phone2"_s &&
               field != u"Phone3"_s && field != u"Phone4"_s;
    };
    ShowListColumns(*grdData, layout);
    grdData->sortBy(u"CompanyName"_s);
}

// Sets the texts common to both windows from message keys. The Go to button and the rights label
// are tested for null, so the call is harmless before they exist.
void TdictCheckTemplate::RetranslateTexts(const QString &title, const QString &addNew, const QString &goTo,
                                          const QString &rights)
{
    setWindowTitle(msg(title));
    lblTitle->setText(msg(title));
    btnOK->setText(msg(addNew));
    btnCancel->setText(msg(u"Continue editing"_s));
    if (btnGoTo)
        btnGoTo->setText(msg(goTo));
    if (lblRights)
        lblRights->setText(msg(rights));
    // Shown once already: the description follows the language as well.
    if (!Label3->text().isEmpty())
        Label3->setText(Description());
    // Comes last because the widths are measured from the texts just set.
    fitButtons();
}

void TdictCheckContact::Retranslate()
{
    TdictTemplate::Retranslate();
    RetranslateTexts(u"Dublicate contacts found"_s, u"Add new contact"_s, u"Go to contact"_s,
                     u"This users have rights for read (or write) selected contact:"_s);
}

// Reads the switches anew on each call, so the description follows the settings at the time it is
// built. With only Name and EMail on, the list has two items and Description joins them with a
// comma.
QStringList TdictCheckContact::Attributes() const
{
    const TCheckerSwitches s = ReadCheckerSwitches();
    QStringList items;
    if (s.Name)
        items << msg(u"chkContactName"_s);
    if (s.Phone)
        items << msg(u"chkPhoneNumber"_s);
    if (s.EMail)
        items << u"E-mail"_s;
    return items;
}

QString TdictCheckContact::DescriptionStart() const
{
    return msg(u"chkContactsAreLookedForBy"_s);
}

TdictCheckCompany::TdictCheckCompany(TdmChecker &checker, QWidget *parent)
    : TdictCheckTemplate(u"dictCheckCompany"_s, *checker.qrCheckCompany, u"xr_admCompanyRight"_s, parent)
{
    DataSet &query = *checker.qrCheckCompany;
    Retranslate();
    dsMain->setDataSet(&query);
    TListLayout layout;
    const auto phones = NumberedColumns(u"Phone"_s, QString(), u"Phone", 3);
    layout.columns = {{u"Name", u"eCompanyName:"},
                      phones[0],
                      {u"EmailAddress", u"E-mail:"},
                      phones[1],
                      phones[2],
                      {u"AccessRights", u"AccessRights", TColumnShow::Flag}};
    layout.inListedOrder = true;
    // Names the columns that start visible, the reverse of the contact window: Phone2, Phone3,
    // AccessRights and columns added later start hidden.
    layout.shownAtFirst = [](const QString &field) {
        return field == u"Name"_s || field == u"Phone1"_s || field == u"EmailAddress"_s;
    };
    ShowListColumns(*grdData, layout);
}

void TdictCheckCompany::Retranslate()
{
    TdictTemplate::Retranslate();
    RetranslateTexts(u"Dublicate companies found"_s, u"Add new company"_s, u"Go to company"_s,
                     u"This users have rights for read (or write) selected company:"_s);
}

QStringList TdictCheckCompany::Attributes() const
{
    const TCheckerSwitches s = ReadCheckerSwitches();
    QStringList items;
    if (s.CompanyName)
        items << msg(u"chkCompanyName"_s);
    if (s.CompanyPhone)
        items << msg(u"chkPhoneNumber"_s);
    if (s.CompanyEMail)
        items << u"E-mail"_s;
    return items;
}

QString TdictCheckCompany::DescriptionStart() const
{
    return msg(u"chkCompaniesAreLookedForBy"_s);
}
