#pragma once

#include "GraphFrameTemplate.h"

// The contacts section's charts: the section's contacts counted by one attribute, largest first.
class TfmContactGraph : public TfmGraphTemplate
{
    Q_OBJECT
public:
    // userId owns the private groups the groups chart may count.
    TfmContactGraph(morvane::db::Connection &db, int userId, QWidget *parent = nullptr);

    static const QStringList &GraphKeys();
    // The query of the entry at index with the condition text in place; empty when its tables are
    // not in the database.
    QString GraphSql(int index) const;

    void BuildGraph() override;

private:
    int m_userId;
};
