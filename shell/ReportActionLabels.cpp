#include "ReportActionLabels.h"

#include "WebLabel.h"

#include <QScrollArea>
#include <QVBoxLayout>

QWidget *ReportLabelBox(QScrollArea *area)
{
    QWidget *box = area->widget();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(2);
    return box;
}

TWebStyleLabel *AddReportActionLabel(QWidget *box, const QString &name)
{
    auto *label = new TWebStyleLabel(box);
    label->setObjectName(name);
    // Sized by its caption, so the section's actions area widens to show it whole.
    label->setAutoSize(true);
    box->layout()->addWidget(label);
    return label;
}

void FinishReportLabels(QWidget *box)
{
    static_cast<QVBoxLayout *>(box->layout())->addStretch(1);
}
