/*
 * Judges from a message's headers whether rules may answer or forward it, and replaces file: URLs
 * in HTML. Both checks refuse mail marked as automatic; the reply check also looks at the return
 * path, the precedence and the sender. NeutraliseFileUrls goes over attributes first and style
 * url() values second, comparing the form that schemeText returns.
 */
#include "AutoAnswer.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// "no" is the one value that says a person sent it.
bool autoSubmitted(const QString &value)
{
    // A missing or blank header counts as not automatic, " No " does too, and "auto-replied"
    // counts as automatic.
    const QString v = value.trimmed();
    return !v.isEmpty() && v.compare(u"no"_s, Qt::CaseInsensitive) != 0;
}

} // namespace

bool MayForwardAutomatically(const TAutoAnswerFacts &message)
{
    return !autoSubmitted(message.AutoSubmitted);
}

bool MayReplyAutomatically(const TAutoAnswerFacts &message, const QStringList &ownAddresses)
{
    if (autoSubmitted(message.AutoSubmitted) || message.NullReturnPath)
        return false;
    const QString precedence = message.Precedence.trimmed();
    for (const QString &bulk : {u"bulk"_s, u"junk"_s, u"list"_s})
        if (precedence.compare(bulk, Qt::CaseInsensitive) == 0)
            return false;
    // Without a sender there is nobody to answer. Past this test a blank entry among the own
    // addresses cannot match either.
    const QString sender = message.SenderAddress.trimmed();
    if (sender.isEmpty())
        return false;
    for (const QString &own : ownAddresses)
        if (sender.compare(own.trimmed(), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

namespace {

// Entities and blanks that a browser drops or decodes before it reads a URL's scheme.
QString schemeText(const QString &value)
{
    static const QRegularExpression entity(u"&#(x[0-9a-f]+|[0-9]+);?"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    QString decoded;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        decoded += value.mid(from, m.capturedStart() - from);
        const QString code = m.captured(1);
        bool ok = false;
        const uint c =
            code.startsWith(u'x', Qt::CaseInsensitive) ? code.mid(1).toUInt(&ok, 16) : code.toUInt(&ok);
        // Both "&#102;" and "&#x66;" give 102, the letter f. A number that overflows or lies
        // beyond Unicode adds nothing, so its entity simply disappears.
        if (ok && c < 0x110000)
            decoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        from = m.capturedEnd();
    }
    decoded += value.mid(from);
    decoded.replace(u"&colon;"_s, u":"_s, Qt::CaseInsensitive);
    QString out;
    // Attribute values arrive with their quotes, which must go before the start can be compared:
    // "&#70;ile:x" in quotes with a leading blank comes out as file:x.
    for (const QChar ch : decoded)
        if (ch.unicode() > 0x20 && ch != u'"' && ch != u'\'')
            out += ch;
    return out.toLower();
}

} // namespace

QString NeutraliseFileUrls(const QString &html)
{
    static const QRegularExpression attribute(u"(\\b[a-z-]+\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s>\"']+)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styleUrl(u"(url\\(\\s*)([\"']?)([^)\"']*)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = attribute.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        QString value = m.captured(2);
        if (schemeText(value).startsWith(u"file:"_s))
            value = u"\"about:blank\""_s;
        // The name and equals sign are kept; a replaced value brings its own double quotes,
        // whatever quoting it had.
        out += m.captured(1) + value;
        from = m.capturedEnd();
    }
    out += html.mid(from);
    QString result;
    from = 0;
    // Works on the result of the first pass, so it also reaches inside style attributes:
    // style="background:url(file:x)" does not start with file: and passes the first loop, then
    // becomes url(about:blank) here.
    for (auto it = styleUrl.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        result += out.mid(from, m.capturedStart() - from);
        result += m.captured(1) + m.captured(2);
        result += schemeText(m.captured(3)).startsWith(u"file:"_s) ? u"about:blank"_s : m.captured(3);
        from = m.capturedEnd();
    }
    result += out.mid(from);
    return result;
}
