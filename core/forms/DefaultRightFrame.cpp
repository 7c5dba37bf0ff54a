/*
 * Shows the default rights of one subject for one of eight sections at a time, on top of the
 * inherited rights grid. The picker's position gives the section code, which together with the
 * subject id fills the two parameters of the list query. Picking another section sets the same
 * subject again under the new code. The list, the write table and the rights check all use the
 * same table name.
 */
#include "DefaultRightFrame.h"

#include "AdminDataModule.h"
#include "DataSet.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

const QString kTable = u"xr_admDefaultRight"_s;

// By section code minus one.
const char *const kSections[] = {
    "msgDefRightSectionCompanies", "msgDefRightSectionContacts", "msgDefRightSectionOpportunities",
    "msgDefRightSectionTasks",     "msgDefRightSectionProducts", "msgDefRightSectionInvoices",
    "msgDefRightSectionCampaigns", "msgDefRightSectionMessages",
};

} // namespace

TfmDefaultRights::TfmDefaultRights(QWidget *parent) : TfmSubjectRights(parent)
{
    setObjectName(u"fmDefaultRights"_s);
    // No "Go to contact..." here: the menu stays empty.
    pmGrid->removeAction(btnGotoRightsContact);

    auto *picker = new QWidget(this);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    lblSectionBefore = new QLabel(picker);
    edtSection = new QComboBox(picker);
    edtSection->setObjectName(u"edtSection"_s);
    // The items start blank and Retranslate names them by index from kSections, so this count must
    // not exceed that array's eight entries.
    for (int i = 0; i < 8; ++i)
        edtSection->addItem(QString());
    lblSectionAfter = new QLabel(picker);
    row->addWidget(lblSectionBefore);
    row->addWidget(edtSection);
    row->addWidget(lblSectionAfter);
    row->addStretch(1);
    // The cast is unchecked: the inherited layout must be a box layout. Index 0 puts the picker
    // first in it.
    static_cast<QBoxLayout *>(layout())->insertWidget(0, picker);

    m_rightsTable = kTable;
    CanEdit = true;
    cdRight->setSql(ListSql());
    Retranslate();
    // Connected last, because adding the first item already moves the index from -1 to 0 and would
    // call SetSubject during construction.
    connect(edtSection, &QComboBox::currentIndexChanged, this, [this] { SetSubject(m_subjectId); });
}

void TfmDefaultRights::Retranslate()
{
    TfmSubjectRights::Retranslate();
    if (!edtSection)
        return;
    lblSectionBefore->setText(msg(u"When user create records in"_s));
    lblSectionAfter->setText(msg(u"section, set access rights to:"_s));
    for (int i = 0; i < edtSection->count(); ++i)
        edtSection->setItemText(i, msg(QString::fromLatin1(kSections[i])));
}

void TfmDefaultRights::ResetSection()
{
    // Sets the subject again only if another section was chosen; with the first one already
    // current, no signal comes.
    edtSection->setCurrentIndex(0);
}

int TfmDefaultRights::SectionCode() const
{
    // Index 0 gives code 1 and index 7 gives code 8; without a picker the code is 1.
    return edtSection ? edtSection->currentIndex() + 1 : 1;
}

QString TfmDefaultRights::WriteTable() const
{
    return kTable;
}

QString TfmDefaultRights::ListSql() const
{
    const QString &t = kTable;
    const QString columns = t + u".id, "_s + t + u".Contact_id, "_s + t + u".Group_id, "_s + t +
                            u".Subj_id, "_s + t + u".CanRead, "_s + t + u".CanWrite, "_s + t +
                            u".DataType, "_s;
    // Both halves of the union use this condition, so each named parameter occurs twice in the
    // statement.
    const QString where = u" WHERE ("_s + t + u".Subj_id = :Subj_id) and (DataType = :DataType)"_s;
    // One half lists groups, the other contacts; IsUser tells them apart. The inner joins drop a
    // row whose group or contact does not exist. Groups take their image index from IsPrivate,
    // contacts always 2.
    return u"SELECT "_s + columns +
           u"xr_Group.Name AS Name, '0' AS IsUser, xr_Group.IsPrivate AS ImageIndex FROM "_s + t +
           u" INNER JOIN xr_Group ON "_s + t + u".Group_id = xr_Group.id"_s + where + u" UNION SELECT "_s +
           columns + u"xr_Contact.Name AS Name, '1' AS IsUser, 2 AS ImageIndex FROM "_s + t +
           u" INNER JOIN xr_Contact ON "_s + t + u".Contact_id = xr_Contact.id"_s + where +
           u" ORDER BY Name"_s;
}

void TfmDefaultRights::SetListParams()
{
    // The names must match the placeholders in ListSql.
    cdRight->setParam(u"Subj_id"_s, m_subjectId);
    cdRight->setParam(u"DataType"_s, SectionCode());
}

int TfmDefaultRights::TargetRight(qint64 targetId) const
{
    // The target user's defaults may be changed by whom they name with write (or an administrator).
    return dmAdmin->GetRecordRight(kTable, targetId, CurrentUserId);
}
