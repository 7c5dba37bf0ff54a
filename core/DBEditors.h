#pragma once

// Editors bound to one field of a dataset through a DataSource (set with SetDataSource and
// SetDataField). Each shows the field of the current row and writes what the user enters,
// an empty entry as null.

#include "FieldDataLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class TDBTextEdit : public QLineEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBTextEdit(QWidget *parent = nullptr);

private:
    void readField();
};

// A date without a time; null shows as an empty box.
class TDBDateEdit : public QDateEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);

private:
    void readField();
};

// Picks a key value from a list dataset and shows its list field.
class TDBLookupComboBox : public QComboBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget *parent = nullptr);

    void SetListSource(morvane::db::DataSet *list, const QString &keyField, const QString &listField);
    // The key of the chosen list row; null when none.
    QVariant KeyValue() const;

private:
    void rebuildList();
    void readField();

    morvane::db::DataSource *m_listSource;
    QString m_keyField;
    QString m_listField;
    bool m_rebuilding = false;
};

class TDBMemo : public QPlainTextEdit, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);

private:
    void readField();
};

// A number with buttons and keyboard entry; integer fields get whole numbers, amounts four
// decimals. Null shows empty.
class TDBSpinEdit : public QDoubleSpinBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBSpinEdit(QWidget *parent = nullptr);

private:
    void readField();
};

// Checked for a value other than 0; writes 1 or 0. Not one of the editors that field-name
// focus looks for.
class TDBCheckBox : public QCheckBox, public TDBEditor
{
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    bool InFocusEditorSet() const override { return false; }

private:
    void readField();
};
