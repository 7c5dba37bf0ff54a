#pragma once

#include "FormatString.h"
#include "MessageTable.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace morvane::i18n {

// Dictionary languages as the main window numbers them; Initial is the dictionary's own language
// before any is chosen, and shows the Russian texts.
enum class Language { Initial = 0, English = 1, Russian = 2 };

// Translates message keys from the dictionary file beside the program.
class Translator : public QObject
{
    Q_OBJECT
public:
    explicit Translator(QObject *parent = nullptr);

    // Replaces the dictionary with the file's; on failure the loaded one stays and `error` says why.
    bool load(const QString &mldPath, QString *error = nullptr);
    void setTable(MessageTable table);

    // 1 English, 2 Russian; any other number is refused and changes nothing.
    bool setLanguage(int language);
    void setLanguage(Language language);
    Language language() const { return m_language; }

    // The key's text in the current language; a key the dictionary lacks shows as itself.
    QString text(const QString &key) const;
    // The key's texts in both languages, Russian first; a key the dictionary lacks gives itself.
    QStringList texts(const QString &key) const;
    bool contains(const QString &key) const
    {
        return m_table.texts.contains(key) || m_table.texts.contains(key.trimmed());
    }
    // Whether the texts are equal or are one key's texts in the two languages (or a key and
    // one of its texts): a caption stored in one language still matches after a switch.
    bool sameMessage(const QString &a, const QString &b) const;

    QString format(const QString &key, const QVariantList &args) const;
    template <typename... Args> QString format(const QString &key, const Args &...args) const
    {
        return format(key, QVariantList{QVariant::fromValue(args)...});
    }

signals:
    // Emitted once for each change of language, so that open windows retranslate.
    void languageChanged(morvane::i18n::Language language);

private:
    MessageTable m_table;
    Language m_language = Language::Initial;
};

// The program's one translator.
Translator &translator();

// Reads and parses a dictionary file on a thread of its own, for a start-up that has other work
// meanwhile; the next Translator::load of the same path takes what it read.
void readDictionaryAhead(const QString &mldPath);

// Short forms for the program's code: msg(u"msgErrorDBType"_s), msgFormat(u"msgErrorDBType"_s, a, b).
inline QString msg(const QString &key)
{
    return translator().text(key);
}

template <typename... Args> QString msgFormat(const QString &key, const Args &...args)
{
    return translator().format(key, args...);
}

// The key's text in the language current when it is asked for (a column label that follows a switch).
inline std::function<QString()> translation(const QString &key)
{
    return [key] { return msg(key); };
}

// Gives the key's text to `set` now and after every change of language, while `owner` lives.
template <typename Set> void keepTranslated(QObject *owner, const QString &key, Set set)
{
    set(msg(key));
    QObject::connect(&translator(), &Translator::languageChanged, owner, [key, set] { set(msg(key)); });
}

// A widget whose text (a label's, a button's) is the key's text in the current language.
template <typename W> W *translatedText(W *widget, const QString &key)
{
    keepTranslated(widget, key, [widget](const QString &text) { widget->setText(text); });
    return widget;
}

// A widget whose title (a group box's) is the key's text in the current language.
template <typename W> W *translatedTitle(W *widget, const QString &key)
{
    keepTranslated(widget, key, [widget](const QString &text) { widget->setTitle(text); });
    return widget;
}

// Adds the keys' texts to a list of choices (a combo box) and keeps them in the current language.
template <typename List> List *translatedItems(List *list, const QStringList &keys)
{
    const int first = list->count();
    for (const QString &key : keys)
        list->addItem(msg(key));
    QObject::connect(&translator(), &Translator::languageChanged, list, [list, keys, first] {
        for (int i = 0; i < keys.size(); ++i)
            list->setItemText(first + i, msg(keys[i]));
    });
    return list;
}

} // namespace morvane::i18n
