/*
 * Edits the current row of cdMarketingEventGroup and works out which of its fields are open to the
 * user. The constructor binds the editors to the row; showing the form sets the private box and
 * then runs chPrivateChange for the other editors, as a click on that box does later. Both rest on
 * the state of btnOK, so they come after the base class's FormShow. OK first checks the row and
 * then hands over to the base class.
 */
#include "MarketingGroupEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

bool flagOn(const morvane::db::DataSet *ds, const QString &name)
{
    // A closed data set, an unknown field and a null value all count as off.
    const morvane::db::Field *f = ds && ds->isActive() ? ds->findField(name) : nullptr;
    return f && !f->isNull() && f->asInteger() == 1;
}

} // namespace

TfrmMarketingGroupEdit::TfrmMarketingGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmMarketingGroupEdit"_s);
    dsMainEdit->setDataSet(dmMarketing->cdMarketingEventGroup);
    auto *grid = new QGridLayout(pnlControls);
    m_name = new QLabel(pnlControls);
    m_target = new QLabel(pnlControls);
    m_segment = new QLabel(pnlControls);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtTarget = BoundEditor<TDBMemo>("edtTarget", "Target");
    edtTargetSegment = BoundEditor<TDBMemo>("edtTargetSegment", "TargetSegment");
    chPrivate = BoundEditor<TDBCheckBox>("chPrivate", "IsPrivate");
    chDynamic = BoundEditor<TDBCheckBox>("chDynamic", "IsFiltered");
    grid->addWidget(m_name, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(m_target, 1, 0, Qt::AlignTop);
    grid->addWidget(edtTarget, 1, 1);
    grid->addWidget(m_segment, 2, 0, Qt::AlignTop);
    grid->addWidget(edtTargetSegment, 2, 1);
    grid->addWidget(chPrivate, 3, 1);
    grid->addWidget(chDynamic, 4, 1);
    connect(chPrivate, &QCheckBox::clicked, this, &TfrmMarketingGroupEdit::chPrivateChange);
    TfrmMarketingGroupEdit::Retranslate();
    resize(420, 300);
}

void TfrmMarketingGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"msgEditGroup"_s));
    m_name->setText(msg(u"eName:"_s));
    m_target->setText(msg(u"eTarget:"_s));
    m_segment->setText(msg(u"eTargetAuditory:"_s));
    chPrivate->setText(msg(u"ePersonalGroup"_s));
    chDynamic->setText(msg(u"eDynamicGroup"_s));
}

void TfrmMarketingGroupEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // A dialog opened read-only (OK disabled) stays so.
    chPrivate->setEnabled(btnOK->isEnabled() && CurrentUserIsAdmin);
    chPrivateChange();
}

void TfrmMarketingGroupEdit::chPrivateChange()
{
    // For users who aren't administrators the row's IsPrivate decides: 1 opens the name, goal,
    // audience and dynamic box, 0 keeps them locked.
    const bool on =
        btnOK->isEnabled() && (CurrentUserIsAdmin || flagOn(dsMainEdit->dataSet(), u"IsPrivate"_s));
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, edtTarget, edtTargetSegment, chDynamic})
        w->setEnabled(on);
}

void TfrmMarketingGroupEdit::btnOKClick()
{
    if (isVisible()) {
        // Taking the focus away from the current editor lets a value still being entered reach the
        // row before IsFiltered is read below.
        btnOK->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    const morvane::db::DataSet *ds = dsMainEdit->dataSet();
    // Memberships are looked for just when the row is marked dynamic. If one is found, the base
    // class isn't called, so nothing is posted from here.
    if (flagOn(ds, u"IsFiltered"_s) &&
        dmMain->RecordExists(u"xr_EventInGroup"_s, u"MarketingGroup_id"_s, ds->field(u"id"_s).value()) == 1) {
        MessageDlgEx(msg(u"msgCantMakeDynamicGroup_GroupMustBeEmpty"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
