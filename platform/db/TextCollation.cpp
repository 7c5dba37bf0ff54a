/*
 * Opens the Russian case-insensitive order twice, as a raw ICU collator and as a QCollator, both
 * taking their language from one helper so that they cannot drift apart.
 */
#include "TextCollation.h"

#include <QLocale>

#include <unicode/ucol.h>

namespace morvane::db {

namespace {

QLocale textLocale()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

} // namespace

void CloseCollator::operator()(UCollator *collator) const noexcept
{
    ucol_close(collator);
}

TextCollator openTextCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = textLocale().bcp47Name().replace(u'-', u'_').toLatin1();
    TextCollator icu(ucol_open(name.constData(), &status));
    // ICU calls do nothing once status holds a failure, so a failed open runs through these lines
    // and is caught at the single check below.
    ucol_setAttribute(icu.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(icu.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(icu.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(icu.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        icu.reset();
    return icu;
}

QCollator textQCollator()
{
    QCollator collator(textLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace morvane::db
