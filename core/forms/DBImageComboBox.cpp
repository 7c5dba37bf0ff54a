/*
 * Keeps a combo box and its bound field in step: a pick by the user goes out through the data
 * link, and reading the field selects the item whose stored value matches it.
 */
#include "DBImageComboBox.h"

#include "Field.h"

TDBImageComboBox::TDBImageComboBox(QWidget *parent) : QComboBox(parent), TDBEditor(this)
{
    DataBinding().onRead = [this] { readField(); };
    // Qt emits activated only for a user's choice, so the setCurrentIndex in readField does not
    // write back to the field.
    connect(this, &QComboBox::activated, this, [this](int index) { DataBinding().edited(itemData(index)); });
    readField();
}

void TDBImageComboBox::SetChoices(const std::vector<std::pair<QVariant, QString>> &choices)
{
    clear();
    for (const auto &[value, text] : choices)
        addItem(text, value);
    readField();
}

QVariant TDBImageComboBox::Value() const
{
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex());
}

void TDBImageComboBox::readField()
{
    const morvane::db::Field *f = DataBinding().field();
    int index = -1;
    if (f && !f->isNull()) {
        for (int i = 0; i < count(); ++i) {
            // Compared as text, so a field holding the number 2 finds a choice stored as "2".
            if (itemData(i).toString() == f->value().toString()) {
                index = i;
                break;
            }
        }
    }
    setCurrentIndex(index);
}
