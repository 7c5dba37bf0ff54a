/*
 * Reshapes mail text: plain bodies to HTML, line ends, separated lists, numbers and references
 * inside HTML. PlainTextToHtml breaks lines at CR LF pairs alone, so text with lone CR or LF has
 * to pass through ToCrlfLineEnds first. ReplaceLocalPictures puts in the folder macro that
 * LoadTemplateDocument later swaps for a real folder.
 */
#include "MailRoutines.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString PlainTextToHtml(const QString &text)
{
    // The angle brackets are escaped before "<br>" goes in; the other way round the new tags would
    // be escaped too.
    QString html = text;
    html.replace(u'<', u"&lt;"_s);
    html.replace(u'>', u"&gt;"_s);
    html.replace(u"\r\n"_s, u"<br>"_s);
    return html;
}

bool IsHtmlText(const QString &text)
{
    return text.contains(u"<HTML"_s, Qt::CaseInsensitive);
}

QString ToCrlfLineEnds(const QString &text)
{
    // Mostly the text has CR LF pairs only already.
    bool paired = true;
    // The comma expression steps over the LF of a pair, which would otherwise be taken for a lone
    // LF on the next turn.
    for (qsizetype i = 0; paired && i < text.size(); ++i) {
        if (text.at(i) == u'\r')
            paired = i + 1 < text.size() && text.at(i + 1) == u'\n' && (++i, true);
        else if (text.at(i) == u'\n')
            paired = false;
    }
    if (paired)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 16);
    // A pair, a lone CR and a lone LF each give one CR LF: "a\nb\r" becomes "a\r\nb\r\n".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u"\r\n"_s;
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n"_s;
        } else {
            out += c;
        }
    }
    return out;
}

bool SplitText(const QString &text, const QString &separator, QStringList *list)
{
    if (!list)
        return false;
    list->clear();
    if (text.isEmpty())
        return true;
    // An empty separator would be found at `from` itself and the loop below would never move on,
    // so the whole text is one piece.
    if (separator.isEmpty()) {
        list->append(text);
        return true;
    }
    qsizetype from = 0;
    // With ";" the text "a;;b;" gives "a", "" and "b": inner empty pieces stay, and the loop ends
    // once `from` reaches the size.
    while (from < text.size()) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list->append(text.mid(from));
            break;
        }
        list->append(text.mid(from, at - from));
        from = at + separator.size();
    }
    return true;
}

QString JoinText(const QStringList &list, const QString &separator)
{
    return list.join(separator);
}

bool IsNotBlank(const QString &text)
{
    return !text.trimmed().isEmpty();
}

void SplitRecipients(const QString &text, QStringList &list)
{
    list.clear();
    for (const QString &piece : text.split(u';')) {
        const QString address = piece.trimmed();
        if (!address.isEmpty() && !list.contains(address))
            list.append(address);
    }
}

QString FormatThousands(qint64 value)
{
    // The sign is kept apart from the digits, or -123 would come out as "- 123".
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    // Going from right to left leaves the positions still to come valid: 1234567 gets blanks at 4,
    // then at 1. Stopping at 0 keeps 123 without a leading blank.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u' ');
    return negative ? u'-' + digits : digits;
}

qint64 GetFileSizeBytes(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString ReplaceLocalPictures(const QString &html)
{
    // Group 1 holds a source in double quotes, group 2 one in single quotes.
    static const QRegularExpression picture(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    const QString &tempPath = kTempPathMacro;
    QStringList sources;
    for (auto it = picture.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sources << (match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2));
    }
    QString result = html;
    for (const QString &source : std::as_const(sources)) {
        if (!source.toLower().contains(QStringLiteral("file://")))
            continue;
        const QString path = source.mid(7);
        const QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            continue;
        if (result.contains(path))
            result.replace(path, tempPath + name);
        else
            result.replace(u'"' + name + u'"', u'"' + tempPath + name + u'"');
    }
    return result;
}

QString ReplaceContentIdReferences(const QString &html, const QString &contentId, const QString &with)
{
    if (contentId.isEmpty())
        return html;
    // The reference ends where its quote, a blank, the tag or a CSS url() does.
    const QRegularExpression reference(u"cid:"_s + QRegularExpression::escape(contentId) +
                                           u"(?![^\"'\\s>)])"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    // The result is pieced together by hand so that `with` goes in literally; Qt's own regular
    // expression replace would read "\1" in it as a group.
    QString result;
    qsizetype done = 0;
    for (auto it = reference.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(html).sliced(done, match.capturedStart() - done);
        result += with;
        done = match.capturedEnd();
    }
    result += QStringView(html).sliced(done);
    return result;
}
