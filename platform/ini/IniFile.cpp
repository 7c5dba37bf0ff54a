/*
 * Holds a profile file as a list of sections, each a list of lines that keep their original text
 * beside the parsed key and value, so lookups use the parsed form and a rewrite gives back the
 * rest as it stood. Entry 0 of m_sections is a nameless section for the lines before the first
 * header; it stays in place through parsing and erasing, which is why searches start at begin() +
 * 1. A write, erase or delete is put in m_changes and applied to the sections at once. save()
 * reads the file again and replays that list, while load() and setContent() drop it.
 */
#include "IniFile.h"

#include "AtomicSave.h"
#include "FileLock.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace morvane::ini {

namespace {

constexpr const char *Windows1251Name = "windows-1251";
constexpr int LockWaitMs = 10'000;

// Qt folds case by Unicode here, whatever the locale, so Cyrillic names match without regard to
// case as well as Latin ones.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Refuses names that parse() would read back differently: it ends a name at the first ']' and
// trims it, so "a]b" would return as "a" and " a" as "a".
void checkSectionName(const QString &section)
{
    if (section.trimmed().isEmpty() || section.trimmed() != section || section.contains(u']') ||
        hasLineBreak(section))
        throw IniError("Invalid ini section name \"" + section.toStdString() + '"');
}

void checkKeyName(const QString &key)
{
    if (!IniFile::isStorableKey(key))
        throw IniError("Invalid ini key name \"" + key.toStdString() + '"');
}

// Leading digits after an optional sign, as the profile API reads numbers.
bool parseLeadingInteger(const QString &text, int &result)
{
    // "12abc" gives 12 and "-5" gives -5; "abc" and a lone "+" fail. On failure `result` is left
    // untouched.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    const qsizetype first = i;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked after every digit, so `value` never nears the 64-bit limit however long the
        // digits run. One more than the int maximum passes here because "-2147483648" needs it;
        // the range check after the sign refuses it when positive.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (i == first)
        return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    result = int(value);
    return true;
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

void IniFile::load()
{
    readFile();
    // Cleared only once the read has worked: if readFile() throws, the pending changes are still
    // listed.
    m_changes.clear();
}

// Replaces the sections but leaves m_changes alone, because save() replays that list on what is
// read here.
void IniFile::readFile()
{
    QFile file(m_fileName);
    if (!file.exists()) {
        parse({});
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw IniError("Cannot read the file " + m_fileName.toStdString() + ": " +
                       file.errorString().toStdString());
    parse(file.readAll());
}

// Feeds lookups and content(); save() starts again from the file on disk.
void IniFile::setContent(const QByteArray &bytes)
{
    parse(bytes);
    m_changes.clear();
}

void IniFile::parse(const QByteArray &bytes)
{
    m_sections.clear();
    m_sections.push_back({});
    m_bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = m_bom ? bytes.mid(3) : bytes;

    // Stateless makes a sequence cut off at the end count as an error, so code page text whose
    // last byte looks like the start of a UTF-8 character is still recognised as not UTF-8.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    m_encoding = Encoding::Utf8;
    // A byte-order mark settles the encoding: with one, the text stays UTF-8 even if some bytes do
    // not decode.
    if (decoder.hasError() && !m_bom) {
        // Not UTF-8: a file carried over from a Windows installation, in its code page.
        auto ansi = QStringDecoder(Windows1251Name, QStringDecoder::Flag::Stateless);
        if (!ansi.isValid())
            throw IniError("Cannot read the file " + m_fileName.toStdString() +
                           ": it is not UTF-8 and the Windows-1251 code page is not available");
        text = ansi(body);
        m_encoding = Encoding::Windows1251;
    }

    // The first line break decides for the whole file: "a\r\nb\n" is written back with "\r\n"
    // after both lines.
    const qsizetype firstBreak = body.indexOf('\n');
    m_eol =
        firstBreak > 0 && body[firstBreak - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    QStringList rows = text.split(u'\n');
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast(); // the break that ends the last line
    for (QString &row : rows) {
        // Every carriage return before the break goes, so a rewritten file reads the same again.
        while (row.endsWith(u'\r'))
            row.chop(1);
        const QString trimmed = row.trimmed();
        const qsizetype close = trimmed.indexOf(u']');
        // Text after the bracket stays in the header line but not in the name: "[ Main ] ; note"
        // is the section "Main". A repeated header makes another section, and lookups use the
        // first.
        if (trimmed.startsWith(u'[') && close > 0) {
            m_sections.push_back({trimmed.mid(1, close - 1).trimmed(), row, {}});
            continue;
        }
        Line line{row, {}, {}};
        const qsizetype eq = trimmed.indexOf(u'=');
        // Only the first '=' separates, so "Path = a=b" has the key "Path" and the value "a=b".
        // Comments, lines starting with '=' and lines before the first header get no key and are
        // carried by their text alone.
        if (!trimmed.startsWith(u';') && eq > 0 && m_sections.size() > 1) {
            line.key = trimmed.left(eq).trimmed();
            line.value = trimmed.mid(eq + 1).trimmed();
        }
        m_sections.back().lines.push_back(std::move(line));
    }
}

// Each line gets a break after it, the last one too, so a file that ended without one gains it.
QByteArray IniFile::content() const
{
    const QString eol = QString::fromLatin1(m_eol);
    QString text;
    for (const Section &section : m_sections) {
        // Only the nameless first section has a null header; an empty line for it would otherwise
        // be added at the top on every rewrite.
        if (!section.header.isNull())
            text += section.header + eol;
        for (const Line &line : section.lines)
            text += line.text + eol;
    }
    if (m_encoding == Encoding::Utf8)
        return m_bom ? "\xEF\xBB\xBF" + text.toUtf8() : text.toUtf8();
    auto encoder = QStringEncoder(Windows1251Name, QStringEncoder::Flag::Stateless);
    // The conversion runs when the encoder's result becomes a QByteArray, so hasError() means
    // something only after this line.
    QByteArray bytes = encoder(text);
    if (!encoder.isValid() || encoder.hasError())
        throw IniError("Cannot write the file " + m_fileName.toStdString() +
                       ": it holds text that its Windows-1251 code page cannot hold");
    return bytes;
}

void IniFile::checkEncodable(const QString &text) const
{
    if (m_encoding == Encoding::Utf8)
        return;
    // Calling the encoder gives only a proxy; the discarded QByteArray below is what makes it
    // convert and set the error state.
    auto encoder = QStringEncoder(Windows1251Name, QStringEncoder::Flag::Stateless);
    (void)QByteArray(encoder(text));
    if (!encoder.isValid() || encoder.hasError())
        throw IniError("The text \"" + text.toStdString() + "\" cannot be written to " +
                       m_fileName.toStdString() +
                       ": the file is in the Windows-1251 code page, which lacks some of its characters");
}

void IniFile::save()
{
    const auto fail = [this](const QString &why) {
        return IniError("Cannot write the file " + m_fileName.toStdString() + ": " + why.toStdString());
    };
    if (m_fileName.isEmpty())
        throw IniError("Cannot save an ini file that has no file name");
    // Taken before the reread and needed until the write is done, or a save by another program in
    // between would be overwritten. It has a name of its own because saving puts a new file under
    // m_fileName.
    files::FileLock lock(m_fileName + u".lock"_s);
    QString why;
    switch (lock.lock(LockWaitMs, &why)) {
    case files::FileLock::Result::Locked:
        break;
    case files::FileLock::Result::Busy:
        throw fail(u"another program holds its lock"_s);
    case files::FileLock::Result::Failed:
        throw fail(u"cannot make its lock file ("_s + why + u')');
    }
    // Another program may have saved since this one read the file: build on what it holds now.
    readFile();
    // Replayed in the order made, as a delete after a write of the same key must win. If this
    // object set A=1 and another program has since saved B=2, the result holds both; for the same
    // key the value set here wins.
    for (const Change &change : m_changes)
        apply(change);
    if (!files::saveAtomically(m_fileName, content(), &why))
        throw fail(why);
    // Reached only after a successful write, so after an exception the changes are still there for
    // another save().
    m_changes.clear();
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto it = std::find_if(m_sections.begin() + 1, m_sections.end(),
                                 [&](const Section &s) { return sameName(s.name, name); });
    return it == m_sections.end() ? nullptr : &*it;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

// Searches only the first section of that name. The pointer leads into the section's vector, so a
// later change or reload can invalidate it.
const IniFile::Line *IniFile::findKey(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = std::find_if(s->lines.begin(), s->lines.end(),
                                 [&](const Line &l) { return !l.key.isEmpty() && sameName(l.key, key); });
    return it == s->lines.end() ? nullptr : &*it;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (auto it = m_sections.begin() + 1; it != m_sections.end(); ++it)
        if (!names.contains(it->name, Qt::CaseInsensitive))
            names << it->name;
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section))
        for (const Line &line : s->lines)
            if (!line.key.isEmpty() && !names.contains(line.key, Qt::CaseInsensitive))
                names << line.key;
    return names;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::keyExists(const QString &section, const QString &key) const
{
    return findKey(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *line = findKey(section, key);
    // A key that is present with nothing after its '=' gives the empty text, not the default.
    return line ? line->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int value = 0;
    const Line *line = findKey(section, key);
    // The default also stands in for a number that does not fit an int.
    return line && parseLeadingInteger(line->value, value) ? value : def;
}

// Any number but 0 is true; words such as "yes" have no leading digits and give the default.
bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

// Each condition answers a rule of parse(): "a=b" would return as the key "a", ";a" as a comment,
// and "[a" could be taken for a header.
bool IniFile::isStorableKey(const QString &key)
{
    return !key.trimmed().isEmpty() && key.trimmed() == key && !key.contains(u'=') && !key.startsWith(u';') &&
           !key.startsWith(u'[') && !hasLineBreak(key);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    checkSectionName(section);
    checkKeyName(key);
    // Lines end at a line feed only, so a carriage return inside a value reads back as it was.
    if (value.contains(u'\n'))
        throw IniError("The value of the ini key \"" + key.toStdString() + "\" holds a line break");
    // Every check comes before the change is recorded, since a recorded change is replayed by each
    // save() until one succeeds.
    checkEncodable(section);
    checkEncodable(key);
    checkEncodable(value);
    m_changes.push_back({Change::Write, section, key, value});
    apply(m_changes.back());
}

// Serves both the first edit and the replay in save(), where the file may have changed, so
// deleting something that is not there does nothing.
void IniFile::apply(const Change &change)
{
    const QString &section = change.section, &key = change.key;
    if (change.kind == Change::EraseSection) {
        m_sections.erase(std::remove_if(m_sections.begin() + 1, m_sections.end(),
                                        [&](const Section &s) { return sameName(s.name, section); }),
                         m_sections.end());
        return;
    }
    Section *s = findSection(section);
    if (change.kind == Change::DeleteKey) {
        if (s)
            s->lines.erase(
                std::remove_if(s->lines.begin(), s->lines.end(),
                               [&](const Line &l) { return !l.key.isEmpty() && sameName(l.key, key); }),
                s->lines.end());
        return;
    }
    const QString &value = change.value;
    if (!s) {
        // A new section goes to the end, set off from the one before by a blank line.
        Section &last = m_sections.back();
        const bool empty = m_sections.size() == 1 && last.lines.empty();
        // Looks at the last line of the file, which is the header itself when the last section has
        // no lines; a blank one there already separates the sections.
        if (!empty && !(last.lines.empty() ? last.header : last.lines.back().text).trimmed().isEmpty())
            last.lines.push_back({});
        // Adding a section may move the others in memory, so `last` must not be used after this
        // and `s` is taken afresh.
        m_sections.push_back({section, u'[' + section + u']', {}});
        s = &m_sections.back();
    }
    auto it = std::find_if(s->lines.begin(), s->lines.end(),
                           [&](const Line &l) { return !l.key.isEmpty() && sameName(l.key, key); });
    const QString trimmed = value.trimmed();
    if (it != s->lines.end()) {
        // An equal value leaves the line as written, spacing included. Otherwise the key keeps the
        // file's spelling: writing "path" over "Path = 1" gives "Path=2".
        if (it->value != trimmed) {
            it->text = it->key + u'=' + value;
            it->value = trimmed;
        }
        return;
    }
    // After the last line that is not blank, so the blank lines before the next section stay.
    auto pos = s->lines.end();
    // With the lines "A=1", "", "" the new key lands straight after "A=1"; in a section of blank
    // lines only, right under the header.
    while (pos != s->lines.begin() && std::prev(pos)->text.trimmed().isEmpty())
        --pos;
    s->lines.insert(pos, Line{key + u'=' + value, key, trimmed});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? u"1"_s : u"0"_s);
}

// Recorded even if the section is absent here, as another program may have added it by the time
// save() rereads the file.
void IniFile::eraseSection(const QString &section)
{
    m_changes.push_back({Change::EraseSection, section, {}, {}});
    apply(m_changes.back());
}

// An empty key deletes nothing, because apply() passes over lines without a key; comments and
// blank lines stay.
void IniFile::deleteKey(const QString &section, const QString &key)
{
    m_changes.push_back({Change::DeleteKey, section, key, {}});
    apply(m_changes.back());
}

QString readProfileString(const QString &file, const QString &section, const QString &key, const QString &def)
{
    return IniFile(file).readString(section, key, def);
}

int readProfileInteger(const QString &file, const QString &section, const QString &key, int def)
{
    return IniFile(file).readInteger(section, key, def);
}

bool readProfileBool(const QString &file, const QString &section, const QString &key, bool def)
{
    return IniFile(file).readBool(section, key, def);
}

void writeProfileString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // The first load finds the file's encoding, which writeString() checks the text against;
    // save() then reads the file again under its lock.
    IniFile ini(file);
    ini.writeString(section, key, value);
    ini.save();
}

void writeProfileInteger(const QString &file, const QString &section, const QString &key, int value)
{
    writeProfileString(file, section, key, QString::number(value));
}

void writeProfileBool(const QString &file, const QString &section, const QString &key, bool value)
{
    writeProfileString(file, section, key, value ? u"1"_s : u"0"_s);
}

} // namespace morvane::ini
