#pragma once

// The operators registered on the call-centre server, with their status and line.

#include "EditTemplate.h"

class QTreeWidget;
class TWebStyleButton;

class TfrmCallCenterOperators : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmCallCenterOperators(QWidget *parent = nullptr);

    QTreeWidget *grdData = nullptr;
    TWebStyleButton *btnRefresh = nullptr;
    bool Filling = false;

    // Rebuilds the rows from the server while the processor is connected.
    void Refresh();
    // The id of the current row; -1 for an empty list.
    qint64 GetSelectedOperatorId() const;

protected:
    void Retranslate() override;
};
