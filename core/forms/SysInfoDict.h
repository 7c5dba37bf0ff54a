#pragma once

// The shared settings in their tree of groups. Only administrators change them: among them are
// the switches that decide what other users may do.

#include "TreeDictionaryTemplate.h"

class TfrmSysInfoEdit;
class TfrmSysInfoGroupEdit;

class TdictSysInfo : public TdictTreeTemplate
{
    Q_OBJECT
public:
    // Shows dmAddInfo's settings and their groups.
    explicit TdictSysInfo(QWidget *parent = nullptr);

    TfrmSysInfoEdit *ValueDialog = nullptr;
    TfrmSysInfoGroupEdit *GroupDialog = nullptr;

    void ShowGroupItems(const QVariant &groupId, const QVariant &isRoot) override;
    void MoveItemToGroup(const QVariant &itemId, const QVariant &groupId) override;

protected:
    void FormShow() override;
    void Retranslate() override;
};
