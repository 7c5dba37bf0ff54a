/*
 * Reads, merges and writes tables of message keys with a Russian and an English text. Source
 * tables and the dictionary share one row parser; the dictionary only adds a header line, which is
 * checked and then skipped. Errors are collected as text with the file and line, and reading goes
 * on after a bad row, so one run reports them all. A result may therefore hold both rows and
 * errors, and callers must check ok() before using the table.
 */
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
            // A null character means that the letter after the backslash forms no known escape.
            const QChar plain = n == u't'    ? u'\t'
                                : n == u'n'  ? u'\n'
                                : n == u'r'  ? u'\r'
                                : n == u'\\' ? u'\\'
                                             : QChar();
            if (!plain.isNull()) {
                out += plain;
                // Steps over the escaped character, so that two backslashes followed by n give one
                // backslash and an n, not a line feed.
                ++i;
                continue;
            }
        }
        // Any other backslash is kept as it stands, so paths such as "\Software" need no doubling.
        out += c;
    }
    return out;
}

// The reverse of unescape. Every backslash is doubled, even where a reader would keep a single
// one, because a text holding a backslash followed by n would otherwise come back as a line feed.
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

// Takes one decoded line (number n, from 0) of a table or dictionary into the result. The program
// reads its dictionary at every start: nothing is formatted for a line that has no error.
void parseRow(QStringView line, qsizetype n, const QString &source, TableResult &result)
{
    // Lines are split at the line feed only, so a file with Windows line ends leaves a carriage
    // return here, which would end up in the English text.
    if (line.endsWith(u'\r'))
        line.chop(1);
    const auto where = [&] { return u"%1:%2: "_s.arg(source).arg(n + 1); };
    if (line.trimmed().isEmpty() || line.startsWith(u'#'))
        return;
    const qsizetype first = line.indexOf(u'\t');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
    // Exactly two tabs are required. A tab inside a text must be written as an escape, or it
    // counts as another column.
    if (second < 0 || line.indexOf(u'\t', second + 1) >= 0) {
        result.errors
            << where() +
                   u"expected key, Russian text and English text separated by tabs, found %1 column(s)"_s.arg(
                       line.count(u'\t') + 1);
        return;
    }
    // The key is trimmed before its escapes are resolved, so an escaped tab at its edge survives.
    // The texts are not trimmed, since blanks around them may matter.
    const QString key = unescape(line.first(first).trimmed());
    MessageTexts texts{unescape(line.sliced(first + 1, second - first - 1)),
                       unescape(line.sliced(second + 1))};
    if (key.isEmpty()) {
        result.errors << where() + u"empty key"_s;
        return;
    }
    if (texts.russian.isEmpty() || texts.english.isEmpty()) {
        result.errors << where() + u"key \"%1\" needs both a Russian and an English text"_s.arg(key);
        return;
    }
    // The first row with a key keeps its texts; the later one is only reported.
    if (result.table.texts.contains(key)) {
        result.errors << where() + u"duplicate key \"%1\""_s.arg(key);
        return;
    }
    result.table.texts.insert(key, std::move(texts));
    result.table.keys << key;
}

// Parses the lines of a table or dictionary after the first `skip` ones. Valid UTF-8 throughout is
// decoded at once; otherwise line by line, so that each bad line is named.
void parseRows(QByteArrayView data, qsizetype skip, const QString &source, TableResult &result)
{
    // The last line feed ends a line and does not start another, empty one.
    if (data.endsWith('\n'))
        data.chop(1);
    // Without the stateless flag, a character cut off at the end of the data would be held back
    // for a next call and not reported as an error.
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = whole(data);
    qsizetype n = 0;
    // Can be asked only after the conversion to QString above, which does the actual decoding.
    if (!whole.hasError()) {
        result.table.texts.reserve(text.count(u'\n') + 1 - skip);
        for (const QStringView line : QStringView(text).tokenize(u'\n')) {
            if (n >= skip)
                parseRow(line, n, source, result);
            // Skipped lines are counted too, so the numbers in error messages match the file.
            ++n;
        }
        return;
    }
    // The limit includes the size itself so that an empty last line is still visited. For "a\nb",
    // 3 bytes long, the start goes 0, 2, 4, and 4 ends the loop.
    for (qsizetype from = 0; from <= data.size(); ++n) {
        qsizetype to = data.indexOf('\n', from);
        if (to < 0)
            to = data.size();
        const QByteArrayView raw = data.sliced(from, to - from);
        from = to + 1;
        if (n >= skip) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString line = decoder(raw);
            if (decoder.hasError())
                result.errors << u"%1:%2: not valid UTF-8"_s.arg(source).arg(n + 1);
            else
                parseRow(line, n, source, result);
        }
    }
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
    // A UTF-8 byte order mark belongs to the file and not to the first key or comment line, so it
    // is removed before the rows are read.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    parseRows(data, 0, path, result);
    return result;
}

TableResult mergeMessageTables(const QStringList &paths)
{
    TableResult merged;
    // Remembers which file defined each key first, so that a clash can name both files. The first
    // file's texts are kept.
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
    // Follows the key list and not the hash, whose order can differ between runs; the same tables
    // thus give the same bytes.
    for (const QString &key : table.keys) {
        const MessageTexts &t = table.texts[key];
        out += escape(key) + u'\t' + escape(t.russian) + u'\t' + escape(t.english) + u'\n';
    }
    return out.toUtf8();
}

TableResult parseDictionary(const QByteArray &data, const QString &sourceName)
{
    TableResult result;
    const qsizetype end = data.indexOf('\n');
    const QByteArrayView header = QByteArrayView(data).first(end < 0 ? data.size() : end);
    // Trimming lets a header line with a Windows line end pass. A wrong header stops the reading
    // at once, before its rows can produce errors of their own.
    if (data.isEmpty() || QString::fromUtf8(header).trimmed() != kHeader) {
        result.errors << u"%1: not a message dictionary (header \"%2\" missing)"_s.arg(sourceName, kHeader);
        return result;
    }
    parseRows(data, 1, sourceName, result);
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
