#pragma once

#include "GraphFrameTemplate.h"

class QRadioButton;

// The sales section's charts: sales or their product lines by one attribute, counted, or summed as
// amounts with the potentials beside them.
class TfmSaleGraph : public TfmGraphTemplate
{
    Q_OBJECT
public:
    explicit TfmSaleGraph(morvane::db::Connection &db, QWidget *parent = nullptr);

    static const QStringList &GraphKeys();
    // The query of the entry at index for one value expression, with the condition in place.
    QString GraphSql(int index, const QString &value) const;
    // The value expressions of an entry: count mode one, amount mode amount and potential.
    static QStringList GraphValues(int index, bool amountMode);

    void BuildGraph() override;

    QRadioButton *rbCount = nullptr;
    QRadioButton *rbAmount = nullptr;
};
