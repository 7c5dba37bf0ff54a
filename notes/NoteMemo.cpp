/*
 * Limits what the user can add to a note's text and converts line breaks between the editor's LF
 * and the stored CR LF.
 */
#include "NoteMemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

using namespace Qt::StringLiterals;

QString TNoteMemo::noteText() const
{
    return toPlainText().replace(u'\n', u"\r\n"_s);
}

void TNoteMemo::setNoteText(const QString &text)
{
    setPlainText(QString(text).replace(u"\r\n"_s, u"\n"_s));
}

// Selected text counts as free because the input replaces it: a full text with 10 characters
// selected has room for 10.
int TNoteMemo::room() const
{
    return kMaxTyped - int(toPlainText().size()) + int(textCursor().selectedText().size());
}

void TNoteMemo::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool inserts = !text.isEmpty() && (text.at(0).isPrint() || event->key() == Qt::Key_Return ||
                                             event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab);
    // Only inserting keys are stopped, so deleting, cursor keys and shortcuts still work in a full
    // note.
    if (inserts && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && room() <= 0)
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void TNoteMemo::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    // May be negative, since setNoteText sets no limit.
    const int free = room();
    if (free > 0)
        textCursor().insertText(source->text().left(free));
}
