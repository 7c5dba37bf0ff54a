#pragma once

// The campaign filter: fields on the campaign and its properties, each written as one condition
// on xr_MarketingEvent; the actual sales compare the paid sum of the campaign's invoices.

#include "FilterFrameTemplate.h"

#include <QList>

class TfmMarketingFilter : public TfmFilterTemplate
{
    Q_OBJECT
public:
    explicit TfmMarketingFilter(QWidget *owner, morvane::db::Connection *connection = nullptr);

    // Templates by placeholder key, with their empty and not-empty forms.
    struct TTemplate
    {
        QString key, sql, isNull, isNotNull;
    };
    static const QList<TTemplate> &Templates();

    void ApplyFilterTemplates() override;
    // Reopens the lookups whose tables changed since they were read.
    void PSCFltBoxMouseDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFields();
};
