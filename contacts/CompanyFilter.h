#pragma once

// The companies' filter: fields on the company, on its sales, invoices, campaigns, interests and
// groups, each written as one condition on xr_Company.

#include "FilterFrameTemplate.h"

#include <QMap>

class TfmCompanyFilter : public TfmFilterTemplate
{
    Q_OBJECT
public:
    explicit TfmCompanyFilter(QWidget *owner, morvane::db::Connection *connection = nullptr);

    // Value lists of other subsystems by name ("cdTaskType", "cdInvoiceState", "cdInvoicePaymentType",
    // "cdEventLookup"), given by the program; a field whose list is missing is not offered.
    static QMap<QString, morvane::db::DataSet *> &OtherLists();
    // Templates by placeholder key, in the order they are applied.
    static const QList<std::pair<QString, QString>> &Templates();

    void ApplyFilterTemplates() override;
    void AddLookupFields() override;
    // Reopens the lookups whose tables changed since they were read.
    void PSCFltBoxMouseDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFields();
    bool tableExists(const QString &table) const;
};
