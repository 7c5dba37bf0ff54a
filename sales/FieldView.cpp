/*
 * Turns one field of the current row into text, again on each of the four DataSource signals it
 * listens to. The constructor does not call Refresh, so the box stays empty until a signal or a
 * caller does.
 */
#include "FieldView.h"

#include "DataSource.h"
#include "Field.h"
#include "Money.h"

TFieldView::TFieldView(morvane::db::DataSource *source, const QString &field, QWidget *parent)
    : QLineEdit(parent), m_source(source), m_field(field)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignRight);
    using morvane::db::DataSource;
    connect(source, &DataSource::dataSetChanged, this, &TFieldView::Refresh);
    connect(source, &DataSource::recordChanged, this, &TFieldView::Refresh);
    connect(source, &DataSource::stateChanged, this, &TFieldView::Refresh);
    connect(source, &DataSource::scrolled, this, &TFieldView::Refresh);
}

void TFieldView::Refresh()
{
    // A destroyed source, a closed data set, an unknown field and a null value all end in an empty
    // box.
    const morvane::db::DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const morvane::db::Field *f = ds && ds->isActive() ? ds->findField(m_field) : nullptr;
    QString shown;
    if (f && !f->isNull()) {
        if (f->dataType() == morvane::db::FieldType::DateTime) {
            shown = f->asDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        } else if (const auto amount = morvane::db::Money::tryFromVariant(f->value())) {
            // Cents as the writer stores them (halves to even), so the dialog shows what is kept.
            shown = amount->roundedToEven(2).toString(2);
        } else {
            shown = f->asString();
        }
    }
    // Setting a text drops the user's selection in the box, so an unchanged one is left alone.
    if (shown != text())
        setText(shown);
}
