#pragma once

#include <QPlainTextEdit>

// The text area of a note: typing and pasting stop at a length limit, while a longer text
// given to it is shown whole.
class TNoteMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMaxTyped = 3072;

    using QPlainTextEdit::QPlainTextEdit;

    // The text with its lines separated by CR LF, as notes keep it.
    QString noteText() const;
    void setNoteText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int room() const;
};
