#pragma once

// A drop-down of fixed choices, each a description shown for a stored value (a data type, a
// section, a dictionary number). An unknown or null value shows nothing.

#include "FieldDataLink.h"

#include <QComboBox>

#include <utility>
#include <vector>

class TDBImageComboBox : public QComboBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBImageComboBox(QWidget *parent = nullptr);

    // Descriptions by value, in the order shown.
    void SetChoices(const std::vector<std::pair<QVariant, QString>> &choices);
    QVariant Value() const;

private:
    void readField();
};
