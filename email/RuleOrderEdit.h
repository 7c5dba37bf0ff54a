#pragma once

// The execution order of the user's rules: moved up and down in a list, then numbered 1 to n.

#include "EditTemplate.h"

class QListWidget;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfrmRuleOrderEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmRuleOrderEdit(QWidget *parent = nullptr);

    QListWidget *lbRules = nullptr;
    TWebStyleButton *btnUp = nullptr;
    TWebStyleButton *btnDown = nullptr;

    // The rules of the list in its order, the first one selected.
    void LoadRules(morvane::db::DataSet &rules);
    void MoveUp();
    void MoveDown();
    // The rule ids in the order shown.
    QList<qint64> Order() const;
    // Gives each rule of the list its place in the order shown as execorder, all in one
    // transaction on the connection; false, with the list unchanged in the database, on a failure.
    bool StoreOrder(morvane::db::DataSet &rules, morvane::db::Connection &connection);

    void btnOKClick() override;

    // Set by whoever shows the dialog: the list and its connection.
    morvane::db::DataSet *Rules = nullptr;
    morvane::db::Connection *Database = nullptr;

protected:
    void Retranslate() override;

private:
    void move(int by);
};
