/*
 * Edits one group's name, description and its private and dynamic flags. The editors are bound to
 * fields of the dataset behind dsMainEdit, and what is enabled depends on the OK button, the
 * user's administrator right and the IsPrivate field. Before OK goes on to the base form, a group
 * marked dynamic is checked for members and rights that rule this out, and a refusal keeps the
 * dialog open with a message.
 */
#include "GroupEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

#include <array>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TfrmGroupEdit::TfrmGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmGroupEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    lblName = new QLabel(pnlControls);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    lblDescription = new QLabel(pnlControls);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    chPrivate = BoundEditor<TDBCheckBox>("chPrivate", "IsPrivate");
    chDynamic = BoundEditor<TDBCheckBox>("chDynamic", "IsFiltered");
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(lblDescription, 1, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 1, 1);
    grid->addWidget(chPrivate, 2, 1);
    grid->addWidget(chDynamic, 3, 1);
    lblName->setBuddy(edtName);
    lblDescription->setBuddy(edtDescription);
    // The clicked signal comes from the user only, so filling the boxes from the dataset does not
    // run the handler.
    connect(chPrivate, &QCheckBox::clicked, this, &TfrmGroupEdit::chPrivateChange);
    connect(chDynamic, &QCheckBox::clicked, this, &TfrmGroupEdit::chPrivateChange);
    Retranslate();
}

void TfrmGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The lines below use the labels unchecked, so a call before they are created stops here.
    if (!lblName)
        return;
    lblName->setText(msg(u"eGroupName:"_s));
    lblDescription->setText(msg(u"eDescription:"_s));
    chPrivate->setText(msg(u"ePrivateGroup"_s));
    chDynamic->setText(msg(u"eDynamicGroup"_s));
}

// An administrator may edit any group, others only one whose IsPrivate field is 1. The value comes
// from the dataset, not the check box; a closed dataset, a missing field or null counts as not
// private.
bool TfrmGroupEdit::editable() const
{
    const morvane::db::DataSet *ds = dsMainEdit->dataSet();
    const morvane::db::Field *priv = ds && ds->isActive() ? ds->findField(u"IsPrivate"_s) : nullptr;
    return CurrentUserIsAdmin || (priv && !priv->isNull() && priv->asInteger() == 1);
}

void TfrmGroupEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // A dialog opened read-only (OK disabled) stays so.
    const bool writable = btnOK->isEnabled();
    // Only an administrator can switch the private flag; the other editors follow chPrivateChange.
    chPrivate->setEnabled(writable && CurrentUserIsAdmin);
    chPrivateChange();
}

void TfrmGroupEdit::chPrivateChange()
{
    const bool on = btnOK->isEnabled() && editable();
    edtName->setEnabled(on);
    edtDescription->setEnabled(on);
    chDynamic->setEnabled(on);
}

// Tells why the group can't be dynamic: a message key and, where the message names a section, that
// section's key. An empty key means no objection.
TfrmGroupEdit::TRefusal TfrmGroupEdit::DynamicGroupRefusal() const
{
    const morvane::db::DataSet *ds = dsMainEdit->dataSet();
    if (!ds || !dmMain)
        return {};
    const QVariant id = ds->field(u"id"_s).value();
    // The dataset being edited tells the kind of group: anything but the main module's cdGroup is
    // handled as a company group.
    if (dmMain->cdGroup != ds) {
        // A company group is only ever tested for members.
        if (dmMain->RecordExists(u"xr_CompanyInGroup"_s, u"CompanyGroup_id"_s, id) == 1)
            return {u"msgCantMakeDynamicGroup_GroupMustBeEmpty"_s, {}};
        return {};
    }
    // By the usage code: 1 members, 2 to 10 the rights tables in the order GetGroupUsage tests them.
    static const std::array<const char *, 11> sections = {"",
                                                          "",
                                                          "msgGroupSectionContact",
                                                          "msgGroupSectionCompany",
                                                          "",
                                                          "msgGroupSectionOrder",
                                                          "msgGroupSectionMarketing",
                                                          "msgGroupSectionEMail",
                                                          "msgGroupSectionProduct",
                                                          "msgGroupSectionOpportunity",
                                                          "msgGroupSectionTask"};
    // Codes 1 and 4 have messages of their own, so their table entries are blank. Code 5, for
    // example, gives msgSectionHasGroupRights with msgGroupSectionOrder.
    const int usage = dmMain->GetGroupUsage(id);
    if (usage == 1)
        return {u"msgCantMakeDynamicGroup_GroupMustBeEmpty"_s, {}};
    if (usage == 4)
        return {u"msgGroupHasDefaultRights"_s, {}};
    // These bounds also keep the index inside the 11 entries of the table.
    if (usage >= 2 && usage <= 10)
        return {u"msgSectionHasGroupRights"_s, QString::fromLatin1(sections[std::size_t(usage)])};
    return {};
}

void TfrmGroupEdit::btnOKClick()
{
    // Moving the focus to OK makes the editor in use lose it, and the pending events are handled
    // before the dataset is read below.
    if (isVisible()) {
        btnOK->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    const morvane::db::DataSet *ds = dsMainEdit->dataSet();
    const morvane::db::Field *filtered = ds && ds->isActive() ? ds->findField(u"IsFiltered"_s) : nullptr;
    // Only a group now marked dynamic is checked; a null or missing flag goes straight to the base
    // form.
    if (filtered && !filtered->isNull() && filtered->asInteger() == 1) {
        const TRefusal refusal = DynamicGroupRefusal();
        if (!refusal.key.isEmpty()) {
            const QString text = refusal.sectionKey.isEmpty()
                                     ? msg(refusal.key)
                                     : morvane::i18n::msgFormat(refusal.key, msg(refusal.sectionKey));
            MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
            // Returning before the base handler keeps the refused change from being accepted.
            return;
        }
    }
    TfrmEditTemplate::btnOKClick();
}
