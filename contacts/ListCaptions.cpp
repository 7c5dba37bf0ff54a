/*
 * Gives each listed column a function that builds its heading from a message key, not a fixed
 * text.
 */
#include "ListCaptions.h"

#include "DataSet.h"
#include "Field.h"
#include "Translator.h"

namespace {

QString caption(const QString &key)
{
    QString text = morvane::i18n::msg(key);
    // Drops one colon at most: "Phone:" becomes "Phone".
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

} // namespace

void LabelListColumns(morvane::db::DataSet &list, std::initializer_list<TColumnCaption> captions)
{
    // The key is copied into the function, so the caller's caption list may be gone when it runs.
    for (const TColumnCaption &c : captions)
        list.field(QString::fromUtf16(c.field)).setTranslatedLabel([key = QString::fromUtf16(c.key)] {
            return caption(key);
        });
}

void LabelNumberedColumns(morvane::db::DataSet &list, const QString &prefix, const QString &suffix,
                          const QString &key, int count)
{
    for (int i = 1; i <= count; ++i)
        list.field(prefix + QString::number(i) + suffix).setTranslatedLabel([key, i] {
            return caption(key) + u' ' + QString::number(i);
        });
}
