/*
 * Asks whether to open an attachment or save it, and only records the answer. The caller sets the
 * name with SetFileName, runs the dialog and then reads OpenChosen; opening or saving the file is
 * left to the caller.
 */
#include "AttachWarningForm.h"

#include "Translator.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

TfrmAttachWarning::TfrmAttachWarning(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmAttachWarning"_s);
    lblWarning = new QLabel(pnlControls);
    lblWarning->setObjectName(u"lblWarning"_s);
    lblWarning->setWordWrap(true);
    lblQuestion = new QLabel(pnlControls);
    lblQuestion->setObjectName(u"lblQuestion"_s);
    lblFileName = new QLabel(pnlControls);
    lblFileName->setObjectName(u"lblFileName"_s);
    // The name is the mail's own text.
    lblFileName->setTextFormat(Qt::PlainText);
    QFont bold = lblFileName->font();
    bold.setBold(true);
    lblFileName->setFont(bold);
    // The two radio buttons share one parent, which makes them exclusive: checking one unchecks
    // the other, so OpenChosen needs to look at just one.
    rbOpenFile = new QRadioButton(pnlControls);
    rbOpenFile->setObjectName(u"rbOpenFile"_s);
    rbSaveFile = new QRadioButton(pnlControls);
    rbSaveFile->setObjectName(u"rbSaveFile"_s);
    rbSaveFile->setChecked(true);
    auto *layout = new QVBoxLayout(pnlControls);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(lblWarning);
    layout->addWidget(lblFileName);
    layout->addWidget(lblQuestion);
    layout->addWidget(rbOpenFile);
    layout->addWidget(rbSaveFile);
    // Has to come after the labels and buttons are created, because Retranslate uses them without
    // a null test.
    Retranslate();
    resize(380, 230);
}

void TfrmAttachWarning::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Warning"_s));
    lblWarning->setText(msg(u"eAttachWarningForm"_s));
    lblQuestion->setText(msg(u"eWhatToDoWithFile"_s));
    rbOpenFile->setText(msg(u"eOpenFile"_s));
    rbSaveFile->setText(msg(u"eSaveFileToDisk"_s));
}

void TfrmAttachWarning::SetFileName(const QString &fileName)
{
    lblFileName->setText(fileName);
}

bool TfrmAttachWarning::OpenChosen() const
{
    // False stands for saving, and it is also the answer when the user cancels without touching
    // the choice, so the dialog's own result has to be checked first.
    return rbOpenFile->isChecked();
}
