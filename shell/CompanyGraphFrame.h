#pragma once

#include "GraphFrameTemplate.h"

// The companies section's charts: companies counted by one attribute, largest group first.
class TfmCompanyGraph : public TfmGraphTemplate
{
    Q_OBJECT
public:
    // userId owns the private company groups the groups chart may count.
    TfmCompanyGraph(morvane::db::Connection &db, int userId, QWidget *parent = nullptr);

    // The picker's entries in their order.
    static const QStringList &GraphKeys();
    // The query of the entry at index with the condition text in place.
    QString GraphSql(int index) const;

    void BuildGraph() override;

private:
    int m_userId;
};
