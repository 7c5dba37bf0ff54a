#pragma once

// The action links of the report windows' side panels: a column of labels inside a scroll area's
// widget, pushed to the top.

#include <QString>

class QScrollArea;
class QWidget;
class TWebStyleLabel;

// The area's widget, given the column's layout.
QWidget *ReportLabelBox(QScrollArea *area);
TWebStyleLabel *AddReportActionLabel(QWidget *box, const QString &name);
// Keeps the labels at the top of the box.
void FinishReportLabels(QWidget *box);
