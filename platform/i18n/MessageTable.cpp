#include "MessageTable.h"

#include "AtomicSave.h"

#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace morvane::i18n {

namespace {

constexpr auto kHeader = "MorvaneCRM.mld\t1"_L1;

QString unescape(QStringView text)
{
    // Most texts hold no escape at all.
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            const QChar plain = n == u't'    ? u'\t'
                                : n == u'n'  ? u'\n'
                                : n == u'r'  ? u'\r'
                                : n == u'\\' ? u'\\'
                                             : QChar();
            if (!plain.isNull()) {
                out += plain;
                ++i;
                continue;
            }
        }
        // Any other backslash is kept as it stands, so paths such as "\Software" need no doubling.
        out += c;
    }
    return out;
}

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\')
            out += "\\\\"_L1;
        else if (c == u'\t')
            out += "\\t"_L1;
        else if (c == u'\n')
            out += "\\n"_L1;
        else if (c == u'\r')
            out += "\\r"_L1;
        else
            out += c;
    }
    return out;
}

// Parses the body lines of a table or dictionary from line index `from` on. The program reads its
// dictionary at every start: nothing is formatted for a line that has no error.
void parseRows(const QList<QByteArray> &lines, qsizetype from, const QString &source, TableResult &result)
{
    result.table.texts.reserve(lines.size() - from);
    for (qsizetype n = from; n < lines.size(); ++n) {
        QByteArrayView raw = lines.at(n);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const auto where = [&] { return u"%1:%2: "_s.arg(source).arg(n + 1); };
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(raw);
        if (decoder.hasError()) {
            result.errors << where() + u"not valid UTF-8"_s;
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> cols = QStringView(line).split(u'\t');
        if (cols.size() != 3) {
            result.errors
                << where() +
                       u"expected key, Russian text and English text separated by tabs, found %1 column(s)"_s
                           .arg(cols.size());
            continue;
        }
        const QString key = unescape(cols.at(0).trimmed());
        MessageTexts texts{unescape(cols.at(1)), unescape(cols.at(2))};
        if (key.isEmpty()) {
            result.errors << where() + u"empty key"_s;
            continue;
        }
        if (texts.russian.isEmpty() || texts.english.isEmpty()) {
            result.errors << where() + u"key \"%1\" needs both a Russian and an English text"_s.arg(key);
            continue;
        }
        if (result.table.texts.contains(key)) {
            result.errors << where() + u"duplicate key \"%1\""_s.arg(key);
            continue;
        }
        result.table.texts.insert(key, std::move(texts));
        result.table.keys << key;
    }
}

QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TableResult readMessageTable(const QString &path)
{
    TableResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errors << u"%1: cannot read: %2"_s.arg(path, file.errorString());
        return result;
    }
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    parseRows(splitLines(data), 0, path, result);
    return result;
}

TableResult mergeMessageTables(const QStringList &paths)
{
    TableResult merged;
    QHash<QString, QString> origin;
    for (const QString &path : paths) {
        const TableResult one = readMessageTable(path);
        merged.errors << one.errors;
        for (const QString &key : one.table.keys) {
            if (origin.contains(key)) {
                merged.errors << u"duplicate key \"%1\" in %2 and %3"_s.arg(key, origin.value(key), path);
                continue;
            }
            origin.insert(key, path);
            merged.table.keys << key;
            merged.table.texts.insert(key, one.table.texts.value(key));
        }
    }
    return merged;
}

QByteArray serializeDictionary(const MessageTable &table)
{
    QString out = kHeader + u'\n';
    for (const QString &key : table.keys) {
        const MessageTexts &t = table.texts[key];
        out += escape(key) + u'\t' + escape(t.russian) + u'\t' + escape(t.english) + u'\n';
    }
    return out.toUtf8();
}

TableResult parseDictionary(const QByteArray &data, const QString &sourceName)
{
    TableResult result;
    const QList<QByteArray> lines = splitLines(data);
    if (lines.isEmpty() || QString::fromUtf8(lines.first()).trimmed() != kHeader) {
        result.errors << u"%1: not a message dictionary (header \"%2\" missing)"_s.arg(sourceName, kHeader);
        return result;
    }
    parseRows(lines, 1, sourceName, result);
    return result;
}

bool writeDictionary(const MessageTable &table, const QString &path, QString *error)
{
    QString why;
    if (!files::saveAtomically(path, serializeDictionary(table), &why)) {
        if (error)
            *error = u"%1: cannot write: %2"_s.arg(path, why);
        return false;
    }
    return true;
}

} // namespace morvane::i18n
