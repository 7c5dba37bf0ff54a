/*
 * Fills message patterns in one pass, handing out the arguments from left to right. Inserted text
 * is not scanned again, so a percent sign inside an argument stays as it is.
 */
#include "FormatString.h"

namespace morvane::i18n {

namespace {

bool integerText(const QVariant &arg, QString &out)
{
    switch (arg.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        // %d takes integers only; text or fractions are refused, not rounded.
        return false;
    default:
        break;
    }
    // Other types pass if QVariant can convert them to a 64-bit integer; an empty variant fails
    // and is refused.
    bool ok = false;
    const qlonglong value = arg.toLongLong(&ok);
    if (!ok)
        return false;
    out = QString::number(value);
    return true;
}

} // namespace

QString formatString(const QString &pattern, const QVariantList &args)
{
    QString result;
    result.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A percent sign at the very end has no conversion letter and is copied.
        if (c != u'%' || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar conversion = pattern.at(i + 1);
        if (conversion == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        const QChar lower = conversion.toLower();
        // Copies the percent sign alone; the next turn of the loop handles the character after it.
        if (lower != u's' && lower != u'd') {
            result += c;
            continue;
        }
        ++i;
        if (next >= args.size()) {
            result += c;
            result += conversion;
            continue;
        }
        // The argument is used up even when it does not fit, so later conversions keep their own:
        // "%d of %s" with "x" and "y" gives "%d of y".
        const QVariant &arg = args.at(next++);
        if (lower == u's') {
            result += arg.toString();
        } else {
            QString number;
            if (integerText(arg, number)) {
                result += number;
            } else {
                result += c;
                result += conversion;
            }
        }
    }
    return result;
}

} // namespace morvane::i18n
