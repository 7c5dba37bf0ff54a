#pragma once

// The sales filter: fields on the sale, its product lines, its invoices and its company, each
// written as one condition on xr_Sale.

#include "FilterFrameTemplate.h"

#include <QList>

class TfmSaleFilter : public TfmFilterTemplate
{
    Q_OBJECT
public:
    explicit TfmSaleFilter(QWidget *owner, morvane::db::Connection *connection = nullptr);

    // Templates by placeholder key, in the order they are applied.
    static const QList<std::pair<QString, QString>> &Templates();
    // The workers a user may pick as responsible; the groups of companies he sees.
    static QString ResponsibleListSql(bool admin);
    static QString CompanyGroupListSql();

    void ApplyFilterTemplates() override;
    void AddLookupFields() override;
    // Reopens the lookups whose tables changed since they were read.
    void PSCFltBoxMouseDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFields();
};
