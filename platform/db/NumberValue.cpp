/*
 * Decides by a variant's type whether it counts as a number, with the options settling Booleans,
 * non-finite floats and other convertible types.
 */
#include "NumberValue.h"

#include "Money.h"

#include <cmath>

namespace morvane::db {

bool isNumber(const QVariant &v, const NumberOptions &options)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return options.nonFiniteIsNumber || std::isfinite(v.toDouble());
    case QMetaType::Bool:
        return options.boolIsNumber;
    default:
        // Text needs excluding by type because canConvert asks only whether the type can convert,
        // not whether this value would.
        if (options.anyConvertible)
            return v.canConvert<double>() && v.typeId() != QMetaType::QString &&
                   v.typeId() != QMetaType::QDateTime && v.typeId() != QMetaType::QDate && !v.isNull();
        return isMoney(v);
    }
}

} // namespace morvane::db
