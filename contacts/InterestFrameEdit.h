#pragma once

// The dialog of one product interest of a company or contact: the product group, a note and the
// period.

#include "EditTemplate.h"

class QLabel;
class TDBDateEdit;
class TDBMemo;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db
namespace morvane::grid {
class DataTreeList;
}

class TfrmInterestFrameEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmInterestFrameEdit(morvane::db::Connection &connection, QWidget *parent = nullptr);

    // Moves the tree to the group (the row's, before Edit and Copy).
    void LocateGroup(const QVariant &groupId);

    morvane::grid::DataTreeList *tlProductGroup = nullptr;
    morvane::db::DataSet *cdProductGroup = nullptr;
    TDBMemo *edtDescription = nullptr;
    TDBDateEdit *edtDateBegin = nullptr;
    TDBDateEdit *edtDateEnd = nullptr;

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    void openGroups();
    void takeGroup();

    QLabel *m_labels[4] = {};
    bool m_showing = false;
};
