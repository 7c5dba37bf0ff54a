#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace morvane::ini {

// A file that cannot be written, or a name or value that cannot be stored in a profile file.
class IniError : public morvane::Error
{
public:
    using Error::Error;
};

// A profile file ("[Section]" and "Key=Value" lines) edited in memory. Section and key names
// compare without regard to letter case, their order and spelling stay as in the file, values
// are kept raw apart from the blanks around them, and comment lines survive a rewrite.
// The file is UTF-8 (a byte-order mark is accepted and kept), or else the Windows code page
// of an older installation (Windows-1251), and is written back in the encoding it had.
// A missing file reads as empty.
class IniFile
{
public:
    enum class Encoding { Utf8, Windows1251 };

    IniFile() = default;
    explicit IniFile(const QString &fileName); // loads it at once

    QString fileName() const { return m_fileName; }
    Encoding encoding() const { return m_encoding; }

    void load(); // rereads the file; a missing file gives an empty one
    // Under a lock between programs, rereads the file, makes the changes made here since the
    // last load or save once more on what it now holds, and writes it through a temporary file
    // and a rename, so programs saving in turn keep each other's changes. Throws IniError.
    void save();

    void setContent(const QByteArray &bytes);
    QByteArray content() const; // the bytes save() writes

    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // Leading decimal digits with an optional sign; the default when there are none.
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    // Whether a key of that name can be written (and so read back as the same key).
    static bool isStorableKey(const QString &key);
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    void eraseSection(const QString &section); // every section of that name, with its lines
    void deleteKey(const QString &section, const QString &key);

private:
    struct Line
    {
        QString text;  // as written in the file
        QString key;   // empty for blank, comment and other lines
        QString value; // trimmed
    };
    struct Section
    {
        QString name;   // empty for the lines before the first section
        QString header; // the header line as written
        std::vector<Line> lines;
    };

    struct Change
    {
        enum Kind { Write, DeleteKey, EraseSection } kind;
        QString section, key, value;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Line *findKey(const QString &section, const QString &key) const;
    void apply(const Change &change);
    void checkEncodable(const QString &text) const;
    void readFile();
    void parse(const QByteArray &bytes);

    QString m_fileName;
    std::vector<Section> m_sections = std::vector<Section>(1);
    std::vector<Change> m_changes; // since the last load or save
    QByteArray m_eol = QByteArrayLiteral("\n");
    bool m_bom = false;
    Encoding m_encoding = Encoding::Utf8;
};

// One-shot reads and writes in the manner of the profile API: each call loads the file,
// and a write saves it back at once.
QString readProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &def = {});
int readProfileInteger(const QString &file, const QString &section, const QString &key, int def);
bool readProfileBool(const QString &file, const QString &section, const QString &key, bool def);
void writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value);
void writeProfileInteger(const QString &file, const QString &section, const QString &key, int value);
void writeProfileBool(const QString &file, const QString &section, const QString &key, bool value);

} // namespace morvane::ini
