#pragma once

// The contacts section's filter: the contact's fields and properties, and conditions over its
// company, groups, sources, loyalty, interests, invoices and campaigns.

#include "FilterFrameTemplate.h"

#include <optional>

class TfmContactFilter : public TfmFilterTemplate
{
    Q_OBJECT
public:
    // connection: where lists are read; the program's when null.
    explicit TfmContactFilter(QWidget *owner, morvane::db::Connection *connection = nullptr);

    void ApplyFilterTemplates() override;
    void AddLookupFields() override;

private:
    void addFields();
    bool tableExists(const QString &table) const;
    const QStringList &databaseTables();

    // The tables as last listed, and the SQLite schema version they were listed at.
    QStringList m_tables;
    std::optional<qint64> m_tablesVersion;
};
