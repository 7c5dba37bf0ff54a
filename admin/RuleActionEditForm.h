#pragma once

// The editor of one action of a routing rule.

#include "CallCenter.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmRuleActionEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRuleActionEdit(RuleAction_ptr action, QWidget *parent = nullptr);

    // The fields from the action; the timer started on show runs it once.
    void LoadFields();
    bool FieldsLoaded() const { return m_loaded; }
    void SelectGroup();
    void UpdateColors();
    int GroupID() const { return m_groupId; }
    void accept() override;

    QRadioButton *rbManager, *rbLastContact, *rbPhoneNumber, *rbGroup;
    QLineEdit *edPhoneNumber, *edGroup;
    QPushButton *btnSelectGroup;
    QCheckBox *cbEnabled;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RuleAction_var m_action;
    int m_groupId = -1;
    bool m_loaded = false;
    QTimer m_timer;
};

bool EditRuleAction(RuleAction_ptr action, QWidget *parent = nullptr);
