#pragma once

// A read-only box that shows one field of the row a DataSource points at: amounts with two
// decimals, dates as the day. It follows every change of the row.

#include <QLineEdit>
#include <QPointer>

namespace morvane::db {
class DataSource;
}

class TFieldView : public QLineEdit
{
    Q_OBJECT
public:
    TFieldView(morvane::db::DataSource *source, const QString &field, QWidget *parent = nullptr);

    void Refresh();

private:
    QPointer<morvane::db::DataSource> m_source;
    QString m_field;
};
