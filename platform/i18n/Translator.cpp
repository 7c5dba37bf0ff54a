/*
 * Looks up message texts in the chosen language and fills in their arguments. The dictionary can
 * be read on another thread before it is needed: the reader leaves a future in a shared slot, and
 * load takes it from there if the path matches, or reads the file itself. A mutex guards that slot
 * alone; the table and language of a translator have no lock.
 */
#include "Translator.h"

#include <QFile>
#include <QThread>

#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

namespace morvane::i18n {

namespace {

TableResult readDictionary(const QString &mldPath)
{
    QFile file(mldPath);
    if (!file.open(QIODevice::ReadOnly)) {
        TableResult failed;
        failed.errors << u"%1: cannot read: %2"_s.arg(mldPath, file.errorString());
        return failed;
    }
    return parseDictionary(file.readAll(), mldPath);
}

struct Ahead
{
    QString path;
    std::future<TableResult> result;
};

std::mutex aheadMutex;
Ahead ahead;

} // namespace

void readDictionaryAhead(const QString &mldPath)
{
    // Qt takes the first thread that touches an object for its main thread: before the application
    // exists, the reader's file would make the reader that thread, and the program's own event loop
    // would refuse to run.
    QThread::currentThread();
    const std::lock_guard lock(aheadMutex);
    // Waits with the mutex held, so a load on another thread waits here too until the earlier read
    // has finished.
    if (ahead.result.valid())
        ahead.result.wait(); // one at a time
    ahead.path = mldPath;
    // The path is captured by value, because the reader can outlive the caller's string.
    ahead.result = std::async(std::launch::async, [mldPath] { return readDictionary(mldPath); });
}

Translator::Translator(QObject *parent) : QObject(parent) {}

bool Translator::load(const QString &mldPath, QString *error)
{
    std::future<TableResult> readAhead;
    {
        const std::lock_guard lock(aheadMutex);
        // Moving the future out empties the slot, so a second load of the same path reads the file
        // again. A read of another path is left where it is.
        if (ahead.result.valid() && ahead.path == mldPath)
            readAhead = std::move(ahead.result);
    }
    // Waits for the reader outside the lock, and passes on an exception thrown in it.
    TableResult parsed = readAhead.valid() ? readAhead.get() : readDictionary(mldPath);
    // On failure the old table stays in use, as it is replaced only after this check.
    if (!parsed.ok()) {
        if (error)
            *error = parsed.errors.join(u'\n');
        return false;
    }
    m_table = std::move(parsed.table);
    return true;
}

void Translator::setTable(MessageTable table)
{
    m_table = std::move(table);
}

bool Translator::setLanguage(int language)
{
    // Checks the number before the cast, so neither an unknown value nor Initial can be set this
    // way.
    if (language != int(Language::English) && language != int(Language::Russian))
        return false;
    setLanguage(Language(language));
    return true;
}

void Translator::setLanguage(Language language)
{
    if (language == m_language)
        return;
    // Set before the signal, so that slots which fetch their texts again get the new language.
    m_language = language;
    emit languageChanged(language);
}

QString Translator::text(const QString &key) const
{
    auto it = m_table.texts.constFind(key);
    // The table keeps its keys without surrounding blanks; a key written with them is the same key.
    if (it == m_table.texts.constEnd())
        it = m_table.texts.constFind(key.trimmed());
    // An unknown key is returned as written, with its blanks, so a plain text can be passed as a
    // key.
    if (it == m_table.texts.constEnd())
        return key;
    return m_language == Language::English ? it->english : it->russian;
}

QStringList Translator::texts(const QString &key) const
{
    auto it = m_table.texts.constFind(key);
    if (it == m_table.texts.constEnd())
        it = m_table.texts.constFind(key.trimmed());
    if (it == m_table.texts.constEnd())
        return {key};
    return {it->russian, it->english};
}

// Tells whether two strings are the key or a text of one entry, so a Russian text matches its
// English one. It walks the whole table, as the hash finds entries by key only.
bool Translator::sameMessage(const QString &a, const QString &b) const
{
    if (a == b)
        return true;
    auto forms = [](const QString &key, const MessageTexts &t) {
        return QStringList{key, t.russian, t.english};
    };
    for (auto it = m_table.texts.constBegin(); it != m_table.texts.constEnd(); ++it) {
        const QStringList f = forms(it.key(), it.value());
        if (f.contains(a) && f.contains(b))
            return true;
    }
    return false;
}

QString Translator::format(const QString &key, const QVariantList &args) const
{
    return formatString(text(key), args);
}

Translator &translator()
{
    // Created at the first call; C++ makes this safe when several threads arrive at once.
    static Translator instance;
    return instance;
}

} // namespace morvane::i18n
