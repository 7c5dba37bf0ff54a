/*
 * Builds the dialog for a template group from two editors bound to the fields "Name" and
 * "Description", on the control panel of the base dialog.
 */
#include "MailTemplateGroupEdit.h"

#include "DBEditors.h"
#include "Translator.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TfrmMailTemplateGroupEdit::TfrmMailTemplateGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmMailTemplateGroupEdit"_s);
    m_nameLabel = new QLabel(pnlControls);
    m_descriptionLabel = new QLabel(pnlControls);
    // Qt's default tab order follows creation, so the name comes before the description.
    eName = BoundEditor<TDBTextEdit>("eName", "Name");
    eDescription = BoundEditor<TDBMemo>("eDescription", "Description");
    m_nameLabel->setBuddy(eName);
    m_descriptionLabel->setBuddy(eDescription);
    auto *grid = new QGridLayout(pnlControls);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(m_descriptionLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(eDescription, 1, 1);
    grid->setColumnStretch(1, 1);
    FocusControl = eName;
    resize(400, 220);
    // The labels have no text until this call, which therefore comes after they are made.
    Retranslate();
}

void TfrmMailTemplateGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The labels are null until the constructor makes them; an earlier call stops here.
    if (!m_nameLabel)
        return;
    m_nameLabel->setText(msg(u"eName:"_s));
    m_descriptionLabel->setText(msg(u"eDescription:"_s));
}
