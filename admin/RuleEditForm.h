#pragma once

// The routing-rule editor: the rule's fields, its actions and the lines that use it.

#include "CallCenter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmRuleEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRuleEdit(Rule_ptr rule, QWidget *parent = nullptr);

    void FillActionsList(ContainerItem_ptr select = ContainerItem::_nil());
    void FillLinesList();
    void AddAction();
    void EditAction();
    void DeleteAction();
    void MoveAction(bool up);
    void UpdateButtons();
    void accept() override;

    QLineEdit *edName;
    QPlainTextEdit *mmDescription;
    QCheckBox *cbEnabled;
    QTreeWidget *lvActions;
    QPushButton *btnAdd, *btnEdit, *btnDelete, *btnUp, *btnDown;
    QTreeWidget *lvLines;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Rule_var m_rule;
    bool m_updating = false;
};

// True when closed with OK; the actions' changes are on the server either way.
bool EditRule(Rule_ptr rule, QWidget *parent = nullptr);
