/*
 * Turns rows that hold a code, a value type and one column per type into a filled TSharedSettings.
 * ReadSharedSettings walks a table of codes and member pointers and picks a typed reader from the
 * member's type. The typed readers all go through ReadSysInfoValue, which finds the row and takes
 * the column its type names, and they then convert the result. The initial values of the structure
 * serve as the defaults passed down this path, so a missing row changes nothing.
 * MarkObligatoryFields works apart from this and applies a '#'-separated list to the fields of
 * another dataset.
 */
#include "SharedSettings.h"

#include "DataSet.h"
#include "Field.h"

#include <variant>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

TSharedSettings SharedSettings;

void ReadSysInfoValue(DataSet *dataSet, const QString &code, const QVariant &defaultValue, QVariant &value)
{
    // The default is stored before any check, so the early return and an unknown type both leave a
    // usable value.
    value = defaultValue;
    // A null or closed dataset counts the same as a missing code.
    if (!dataSet || !dataSet->isActive() || !dataSet->locate(u"Code"_s, code))
        return;
    const auto column = [&](const char *name) -> const morvane::db::Field & {
        return dataSet->field(QString::fromLatin1(name));
    };
    switch (dataSet->field(u"FieldDataType"_s).asInteger()) {
    case sdtString:
        value = column("StringValue").asString();
        break;
    case sdtInteger:
    // Booleans share IntValue with integers, which is why ReadSysInfoFlag compares a number with
    // 1.
    case sdtBoolean:
        value = column("IntValue").asInteger();
        break;
    case sdtFloat:
        value = column("FloatValue").asFloat();
        break;
    case sdtDate:
        value = column("DateValue").asDateTime();
        break;
    default:
        break;
    }
}

namespace {

// The row's FieldDataType decides what arrives here, and convert then tries the type the caller
// wants. With ReadSysInfoInt a text row "12" gives 12, while "abc" or an empty text fails the
// conversion and gives defaultValue.
template <typename T, typename Convert>
T readTyped(DataSet *dataSet, const QString &code, const T &defaultValue, Convert convert)
{
    QVariant value;
    ReadSysInfoValue(dataSet, code, QVariant::fromValue(defaultValue), value);
    bool ok = false;
    const T result = convert(value, &ok);
    return ok ? result : defaultValue;
}

} // namespace

// The default travels as 1 or 0, so a missing row passes the same test and comes back unchanged. A
// stored 2 reads as false even when the default is true.
bool ReadSysInfoFlag(DataSet *dataSet, const QString &code, bool defaultValue)
{
    QVariant value;
    ReadSysInfoValue(dataSet, code, defaultValue ? 1 : 0, value);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number == 1 : defaultValue;
}

int ReadSysInfoInt(DataSet *dataSet, const QString &code, int defaultValue)
{
    return readTyped(dataSet, code, defaultValue, [](const QVariant &v, bool *ok) { return v.toInt(ok); });
}

double ReadSysInfoFloat(DataSet *dataSet, const QString &code, double defaultValue)
{
    return readTyped(dataSet, code, defaultValue, [](const QVariant &v, bool *ok) { return v.toDouble(ok); });
}

QString ReadSysInfoString(DataSet *dataSet, const QString &code, const QString &defaultValue)
{
    // A number converts to its text here. An empty stored text is a valid result and replaces the
    // default.
    return readTyped(dataSet, code, defaultValue, [](const QVariant &v, bool *ok) {
        *ok = v.canConvert<QString>();
        return v.toString();
    });
}

void MarkObligatoryFields(DataSet &dataSet, const QString &obligatoryList)
{
    const QString list = obligatoryList.toUpper();
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        morvane::db::Field &f = dataSet.fieldAt(i);
        // The '#' on both sides stops partial matches: a field Name looks for "#NAME#" and is not
        // found in "#FULLNAME#". The first and last names of a list therefore need their outer '#'
        // too.
        if (list.contains(u'#' + f.fieldName().toUpper() + u'#'))
            f.setRequired(true);
    }
}

TSharedSettings ReadSharedSettings(DataSet *dataSet)
{
    using S = TSharedSettings;
    using Member = std::variant<bool S::*, int S::*, morvane::db::Money S::*, QString S::*>;
    struct Entry
    {
        const char *code;
        Member member;
    };
    // A new setting needs a member with its default and an entry here. The text is the key looked
    // up in the rows, so its spelling must stay that of the stored code.
    static const Entry entries[] = {
        {"UserCanExportGrid", &S::UserCanExportGrid},
        {"UserCanSetDefaultRights", &S::UserCanSetDefaultRights},
        {"SetReadAccessAfterInsert", &S::SetReadAccessAfterInsert},
        {"SetWriteAccessAfterInsert", &S::SetWriteAccessAfterInsert},
        {"AmountDivisibleBy", &S::AmountDivisibleBy},
        {"PhoneMask", &S::PhoneMask},
        {"UserCanEditFullCompanyName", &S::UserCanEditFullCompanyName},
        {"UserCanDeleteFiles", &S::UserCanDeleteFiles},
        {"SaveFileHistrory", &S::SaveFileHistrory},
        {"CheckPluginRight", &S::CheckPluginRight},
        {"NextTaskByProcessRequared", &S::NextTaskByProcessRequared},
        {"UserCanCustomizeTabsInHistory", &S::UserCanCustomizeTabsInHistory},
        {"UserCanDeleteRecords", &S::UserCanDeleteRecords},
        {"UserCanEditOrdersDateAndNumber", &S::UserCanEditOrdersDateAndNumber},
        {"ObligatoryContactFields", &S::ObligatoryContactFields},
        {"ObligatoryCompanyFields", &S::ObligatoryCompanyFields},
        {"ObligatoryMarketingFields", &S::ObligatoryMarketingFields},
        {"ObligatoryOpportunityFields", &S::ObligatoryOpportunityFields},
        {"ObligatoryOrderFields", &S::ObligatoryOrderFields},
        {"ObligatoryTaskFields", &S::ObligatoryTaskFields},
        {"ShowStrangeTask", &S::ShowStrangeTask},
        {"SetAuthorReminder", &S::SetAuthorReminder},
        {"SetRightsToResponsible", &S::SetRightsToResponsible},
        {"UserCanPrintData", &S::UserCanPrintData},
        {"UserCanChangeTaskDate", &S::UserCanChangeTaskDate},
        {"UserCanCreateTaskInPast", &S::UserCanCreateTaskInPast},
        {"PastTaskReadOnly", &S::PastTaskReadOnly},
        {"InvoiceNumberUnique", &S::InvoiceNumberUnique},
        {"ShowAllSalesInDetail", &S::ShowAllSalesInDetail},
        {"ProductPriceIncludeTax", &S::ProductPriceIncludeTax},
    };
    S settings;
    for (const Entry &e : entries) {
        const QString code = QString::fromLatin1(e.code);
        std::visit(
            [&](auto member) {
                // The target still holds its initial value when it is passed to the reader as the
                // default.
                auto &target = settings.*member;
                using T = std::decay_t<decltype(target)>;
                // The branch is chosen at compile time from the member's type. Money is read as a
                // float and converted, and keeps its default when the conversion yields nothing.
                if constexpr (std::is_same_v<T, bool>)
                    target = ReadSysInfoFlag(dataSet, code, target);
                else if constexpr (std::is_same_v<T, int>)
                    target = ReadSysInfoInt(dataSet, code, target);
                else if constexpr (std::is_same_v<T, morvane::db::Money>)
                    target =
                        morvane::db::Money::tryFromVariant(ReadSysInfoFloat(dataSet, code, target.toDouble()))
                            .value_or(target);
                else
                    target = ReadSysInfoString(dataSet, code, target);
            },
            e.member);
    }
    return settings;
}
