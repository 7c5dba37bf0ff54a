#include "FormatString.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::i18n::formatString;

namespace {

struct FormatCase
{
    const char16_t *pattern;
    QVariantList args;
    const char16_t *expected;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.pattern).toStdString();
}

class FormatStringTest : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatStringTest, FillsSpecsSafely)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(formatString(QString::fromUtf16(c.pattern), c.args), QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatStringTest,
    testing::Values(
        FormatCase{u"Нет файла %s", {u"C:/Settings.ini"_s}, u"Нет файла C:/Settings.ini"},
        FormatCase{u"%s и %s", {u"MS Access"_s, u"MS SQL"_s}, u"MS Access и MS SQL"},
        FormatCase{u"%d строк", {42}, u"42 строк"}, FormatCase{u"%d", {qlonglong(-7)}, u"-7"},
        FormatCase{u"100%% %s", {u"x"_s}, u"100% x"},
        // Too few arguments: the conversion stays, nothing crashes.
        FormatCase{u"%s + %s", {u"a"_s}, u"a + %s"}, FormatCase{u"%s", {}, u"%s"},
        // Text where an integer is wanted is refused, not converted; the argument is still used up.
        FormatCase{u"%d/%s", {u"12"_s, u"b"_s}, u"%d/b"}, FormatCase{u"%d", {1.5}, u"%d"},
        // Conversions the program does not use and a lone percent at the end are kept.
        FormatCase{u"%x %", {1}, u"%x %"},
        // An argument's own percent signs are not read as conversions.
        FormatCase{u"%s %s", {u"%s"_s, u"b"_s}, u"%s b"}));

} // namespace
