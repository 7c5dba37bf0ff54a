/*
 * Builds a one-line dialog bound to the Name field of whatever dataset is set on dsMainEdit, and
 * turns OK away for system folders before the base class handles it.
 */
#include "EmailGroupEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "Translator.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmMailGroupEdit::TfrmMailGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmMailGroupEdit"_s);
    auto *row = new QHBoxLayout(pnlControls);
    m_label = new QLabel(pnlControls);
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    m_label->setBuddy(edtName);
    row->addWidget(m_label);
    row->addWidget(edtName, 1);
    FocusControl = edtName;
    resize(360, 110);
    // Comes last because it writes the label's text.
    Retranslate();
}

void TfrmMailGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (m_label)
        m_label->setText(msg(u"eName:"_s));
}

void TfrmMailGroupEdit::btnOKClick()
{
    const morvane::db::DataSet *ds = dsMainEdit->dataSet();
    // Only a record in Edit state is checked. A dataset without SysCode goes straight to the base
    // class.
    if (ds && ds->state() == DataSetState::Edit && ds->findField(u"SysCode"_s) &&
        IsSystemFolderCode(ds->field(u"SysCode"_s).value())) {
        MessageDlgEx(msg(u"msgMailCantChangeSystemGroup"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
