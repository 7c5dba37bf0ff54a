#pragma once

#include "FilterBuilder.h"

#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace morvane::filter {

// The condition list over a filter builder: one row per condition (join, field, operator and
// value editors chosen by the field's category, indented by its level), then the line that adds a
// condition. Every edit changes the builder's conditions at once and emits changed().
class FilterBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit FilterBox(FilterBuilder &builder, QWidget *parent = nullptr);

    // The text of the line that adds a condition.
    void setAddText(const QString &text);
    // Captions of operators and joins; the builder's names when not set.
    void setOperatorCaption(std::function<QString(Operator)> caption)
    {
        m_operatorCaption = std::move(caption);
    }

    void setJoinCaptions(const QString &andText, const QString &orText)
    {
        m_joinCaptions = {andText, orText};
    }

    int current() const { return m_current; } // -1 without conditions
    void setCurrent(int index);

    void addCondition();
    void deleteCurrent();
    void clear();
    void indent();
    void outdent();
    void saveToMemory();
    bool loadFromMemory();
    bool hasMemory() const { return !m_memory.isEmpty(); }

    // Rebuilds the rows from the builder (after the fields or the conditions changed outside).
    void rebuild();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeRow(int index);
    QWidget *makeValueEditor(int index, int valueIndex, const Field &field);
    QWidget *makeListEditor(int index, const Field &field);
    void edited(bool rebuildRows);
    QString operatorCaption(Operator op) const;

    FilterBuilder &m_builder;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QString m_addText;
    int m_current = -1;
    QByteArray m_memory;
    std::function<QString(Operator)> m_operatorCaption;
    QStringList m_joinCaptions{QStringLiteral("and"), QStringLiteral("or")};
};

// A value of the field's kind read from text, invalid when it does not fit.
QVariant parseValue(Category category, const QString &text);

} // namespace morvane::filter
