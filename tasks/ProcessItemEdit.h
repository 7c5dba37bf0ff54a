#pragma once

// The dialogs of one step and of one link of a business process, and the texts of a step.

#include "EditTemplate.h"

#include <QString>

class QComboBox;
class QLabel;
class QToolButton;
class TDBLookupComboBox;
class TDBTextEdit;

namespace morvane::db {
class DataSet;
class Field;
} // namespace morvane::db

// Shows minutes in the largest unit (month, week, day, hour) that divides them exactly, else as
// minutes. The unit list holds minutes, hours, days, weeks and months in that order.
void ShowMinutesAsUnit(QComboBox *number, QComboBox *unit, int minutes);
// The number times the unit into field; a text that is not an integer is refused with a
// warning and the field keeps its value (false).
bool StoreMinutesFromUnit(QComboBox *number, QComboBox *unit, morvane::db::Field &field);
// The chart caption of the current step row.
QString BuildProcessItemCaption(const morvane::db::DataSet &step);

class TfrmProcessItemEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmProcessItemEdit(QWidget *parent = nullptr);

    QLabel *pnlTypeLocked = nullptr;
    TDBTextEdit *edtName = nullptr;
    TDBLookupComboBox *lcbResponsible = nullptr, *lcbTaskType = nullptr, *lcbSaleState = nullptr,
                      *lcbStartStage = nullptr, *lcbFinishStage = nullptr;
    QComboBox *cbInTime = nullptr, *cbInTimeUnit = nullptr, *cbDoAfter = nullptr, *cbDoAfterUnit = nullptr;
    // The "..." buttons: the contacts (14), task types (18), sale states (13) and stages (12).
    QToolButton *btnResponsible = nullptr, *btnTaskType = nullptr, *btnSaleState = nullptr,
                *btnStartStage = nullptr, *btnFinishStage = nullptr;

    // A step with outgoing links keeps its type: the type lookup and its "..." are off and the
    // panel says why.
    void SetTypeEditable(bool editable);
    void btnCancelClick();
    // Closing is refused while a number is not an integer.
    void reject() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void btnOKClick() override;
    void Retranslate() override;
    // Delete clears a looked-up value (all but the type).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dictionary's pick into the step's id and name fields of the lookup.
    void pick(int dictionary, TDBLookupComboBox *lookup, const QString &idField, const QString &nameField);
    bool numbersValid() const;
    void storeNumber(QComboBox *number, QComboBox *unit, const char *field);
    QLabel *m_labels[8] = {};
    bool m_showing = false;
    bool m_typeEditable = true;
};

class TfrmProcessItemLinkEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmProcessItemLinkEdit(QWidget *parent = nullptr);
    TDBLookupComboBox *lcbResult = nullptr;
    QToolButton *btnResult = nullptr; // the task results (19), as filtered for the start step

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_label = nullptr;
};
