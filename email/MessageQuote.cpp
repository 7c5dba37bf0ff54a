/*
 * Builds the translated header block of an answered message as HTML and inserts it at the top of
 * an editor's document, leaving the caret above it.
 */
#include "MessageQuote.h"

#include "HtmlEditor.h"
#include "Translator.h"

#include <QTextCursor>
#include <QUrl>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

QString QuotedHeaderHtml(const TAnsweredMessage &message)
{
    const QString address = message.SenderAddress.trimmed();
    // The "@" is left readable; other reserved characters are encoded, so a "?" in the address
    // cannot start mailto: parameters.
    const QString mailto = u"mailto:"_s + QString::fromLatin1(QUrl::toPercentEncoding(address, "@"));
    QString to = message.To.trimmed();
    const QString copy = message.Copy.trimmed();
    // The Copy addresses join the To line: "a" and "b" show as "a;b", and either one alone shows
    // without a separator.
    if (!to.isEmpty() && !copy.isEmpty())
        to += u';' + copy;
    else if (to.isEmpty())
        to = copy;
    // "</br>" of older bodies is no line break to the editor: each line ends in "<br>".
    return u"<br><br>----- "_s + msg(u"Source message"_s).toHtmlEscaped() + u" -----<br>"_s +
           msg(u"From"_s).toHtmlEscaped() + u": "_s + message.SenderName.toHtmlEscaped() + u" [<a href=\""_s +
           mailto.toHtmlEscaped() + u"\">"_s + address.toHtmlEscaped() + u"</a>]<br>"_s +
           msg(u"Received"_s).toHtmlEscaped() + u": "_s +
           message.MessageDate.toString(u"dd.MM.yyyy hh:mm:ss"_s).toHtmlEscaped() + u"<br>"_s +
           msg(u"To"_s).toHtmlEscaped() + u": "_s + to.toHtmlEscaped() + u"<br>"_s +
           msg(u"Subject"_s).toHtmlEscaped() + u": "_s + message.Subject.toHtmlEscaped() + u"<br><br>"_s;
}

void QuoteAnsweredMessage(THtmlEditor &editor, const TAnsweredMessage &message)
{
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertHtml(QuotedHeaderHtml(message));
    // Inserting leaves the cursor behind the header, so it goes back to the start, where the
    // block's leading blank lines give room for the answer.
    cursor.movePosition(QTextCursor::Start);
    editor.setTextCursor(cursor);
}
