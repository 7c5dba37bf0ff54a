// Mutated inputs for the readers of outside bytes: each either reads them or refuses them with
// its own error, and what it read survives being written and read again.
#include "Mutator.h"

#include "ControlSocket.h"
#include "FilterBuilder.h"
#include "IniFile.h"
#include "ReportError.h"
#include "ReportTemplate.h"
#include "RtfError.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "SimulatedProvider.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane;
using fuzz::shown;

TEST(Fuzz, RtfReaderKeepsTheDocumentOnRefusalAndRereadsWhatItWrites)
{
    // Each test builds its own mutator, so its inputs do not depend on which other tests ran
    // before it.
    fuzz::Mutator mutator(fuzz::corpus("rtf"),
                          {"{", "}", "\\par", "\\u", "\\'", "\\bin", "{\\*\\x ", "\\fonttbl", "\\colortbl;",
                           "\\uc0", "\\plain", "\\f", "\\fs", "\\li", "\\pntext"});
    for (int i = fuzz::iterations(40000); i > 0; --i) {
        const QByteArray input = mutator.next();
        QTextDocument document;
        document.setPlainText(u"kept"_s);
        try {
            richtext::readRtf(input, document);
        } catch (const richtext::RtfError &) {
            // A new document is made for each input, so the text found here can only be what this
            // refusal left behind.
            ASSERT_EQ(document.toPlainText(), u"kept"_s) << shown(input);
            continue;
        }
        QTextDocument again;
        // Writing and reading are checked together: an exception from either one fails the test
        // and prints the input. The ASSERT macros leave the test at the first failure.
        ASSERT_NO_THROW(richtext::readRtf(richtext::writeRtf(document), again)) << shown(input);
        ASSERT_EQ(again.toPlainText(), document.toPlainText()) << shown(input);
    }
}

TEST(Fuzz, StoredFilterSetsLoadWholeOrNotAtAll)
{
    using filter::Category;
    // This builder is only a pattern: it is set up once and never loaded into. Each input works on
    // copies of it.
    filter::FilterBuilder builder;
    const auto field = [](const char16_t *name, Category category) {
        filter::Field f;
        f.table = u"xr_Contact"_s;
        f.column = QString::fromUtf16(name);
        f.name = f.table + u'.' + f.column;
        f.category = category;
        return f;
    };
    // A fixed time matters for the comparison of rendered texts at the end of the loop: with a
    // running clock, a condition relative to today could render differently the second time.
    builder.setClock([] { return QDateTime(QDate(2027, 1, 5), QTime(15, 0)); });
    builder.setSubject(*filter::knownSubject(u"xr_Contact.id"_s, u"xr_ContactInfo"_s));
    for (const auto &[name, category] : {std::pair{u"Name", Category::Text},
                                         {u"Amount", Category::Number},
                                         {u"CreateDate", Category::DateTime},
                                         {u"CallTime", Category::Time},
                                         {u"isWorker", Category::Boolean},
                                         {u"Company_id", Category::Lookup}})
        builder.addField(field(name, category));
    filter::Field size;
    size.name = size.column = u"%Size%"_s;
    size.propertyTypeId = 11;
    size.propertyDataType = 2;
    size.category = Category::Number;
    // The tag is the type id negated, 11 giving -11.
    size.tag = -11;
    builder.addField(size);
    filter::Field group;
    group.name = group.column = u"#group_id#"_s;
    group.category = Category::ExtLookup;
    builder.addField(group);
    // The template is filed under an empty table and the field's name, as the group field has no
    // table. Its text says where the operator and the value go, through #SIGN# and #VALUE#.
    builder.setTemplate(u"[].[#group_id#]"_s, {u"xr_Contact.id in (Select Contact_id From xr_ContactInGroup "
                                               u"where Group_id #SIGN# #VALUE#)"_s,
                                               {},
                                               {}});

    // Several tokens lie just outside what can be stored: -9223372036854775809 is one below the
    // smallest 64-bit integer, and 30 February and 25 o'clock do not exist.
    fuzz::Mutator mutator(fuzz::corpus("filter"),
                          {"\"values\":[", "1e300", "-9223372036854775809", "\"between\"", "\"in\"", "\"or\"",
                           "\"level\":", "null", "[]", "{}", "\"2027-02-30\"", "\"25:00:00\"", ",", "\""});
    // Taken once, before the loop, since the pattern does not change. A refused load must leave
    // its copy saving to exactly these bytes.
    const QByteArray before = builder.save();
    for (int i = fuzz::iterations(40000); i > 0; --i) {
        const QByteArray input = mutator.next();
        filter::FilterBuilder loaded = builder;
        QString reason;
        if (!loaded.load(input, &reason)) {
            ASSERT_FALSE(reason.isEmpty()) << shown(input);
            ASSERT_EQ(loaded.save(), before) << shown(input);
            continue;
        }
        const QByteArray saved = loaded.save();
        const QString rendered = loaded.render().text;
        filter::FilterBuilder again = builder;
        // The reading back starts from the pattern and not from the loaded copy, so nothing but
        // the saved bytes can carry the conditions over.
        ASSERT_TRUE(again.load(saved, &reason)) << reason.toStdString() << "\n" << shown(input);
        ASSERT_EQ(again.save(), saved) << shown(input);
        // Equal bytes show that the set is stable; the rendered text shows that the conditions
        // still mean the same after being read back.
        ASSERT_EQ(again.render().text, rendered) << shown(input);
    }
}

TEST(Fuzz, ReportTemplatesLoadOrAreRefusedAsDamaged)
{
    fuzz::Mutator mutator(fuzz::corpus("report"),
                          {"\"decimals\": ", "\"height\": ", "\"rect\": [", "\"kind\": \"", "\"picture\": \"",
                           "\"version\": 2", "\"font\": {", "-1", "1e308", "null", "[]", "{}", "\"", ","});
    for (int i = fuzz::iterations(40000); i > 0; --i) {
        const QByteArray input = mutator.next();
        report::ReportTemplate loaded;
        try {
            loaded = report::loadTemplate(input, u"Fuzzed"_s);
        } catch (const report::ReportError &e) {
            // The refusal has to name the template, so the name given to the loader is looked for
            // in the message.
            ASSERT_TRUE(e.message().contains(u"Fuzzed"_s)) << shown(input);
            continue;
        }
        // What was read is written in a form that reads back to itself.
        const QByteArray saved = report::saveTemplate(loaded);
        report::ReportTemplate again;
        // The variable is declared outside the macro, because the assignment runs in a block of
        // its own and the result is needed on the next line.
        ASSERT_NO_THROW(again = report::loadTemplate(saved, u"Fuzzed"_s)) << shown(input);
        ASSERT_EQ(report::saveTemplate(again), saved) << shown(input);
    }
}

TEST(Fuzz, ProfileFilesRewriteToWhatTheyRead)
{
    // The tokens include the UTF-8 byte order mark, and the pair CF F0, which is not valid UTF-8,
    // so both kinds of text come up in the middle of a file.
    fuzz::Mutator mutator(fuzz::corpus("ini"), {"[", "]", "=", "\r", "\n", "\r\n", ";", "\xef\xbb\xbf",
                                                "\xcf\xf0", "\\", "Count=", "[Rules\\Item0]", " "});
    for (int i = fuzz::iterations(40000); i > 0; --i) {
        const QByteArray input = mutator.next();
        ini::IniFile file;
        // Unlike the other readers here, this one has no way to refuse: whatever the bytes are,
        // the checks below must hold.
        file.setContent(input);
        ini::IniFile again;
        again.setContent(file.content());
        // The file's own content is the measure and not the input, so the reader may tidy the text
        // once but must then leave it alone.
        ASSERT_EQ(again.content(), file.content()) << shown(input);
        ASSERT_EQ(again.sections(), file.sections()) << shown(input);
        // Reading values by name also catches a key that is still in the text but no longer found
        // under its section.
        for (const QString &section : file.sections())
            for (const QString &key : file.keys(section))
                ASSERT_EQ(again.readString(section, key), file.readString(section, key)) << shown(input);
    }
}

TEST(Fuzz, ControlCommandsAlwaysEndWithOkOrAnError)
{
    // The provider is shared by all inputs, so a command meets the calls left by those before it.
    // A failure may therefore need the whole sequence to show again, not just the printed input.
    telephony::SimulatedProvider provider({{u"Line one"_s, {u"200"_s}, {}}, {u"Line two"_s, {u"201"_s}, {}}});
    fuzz::Mutator mutator(fuzz::corpus("control"),
                          {"ring ", "answer ", "busy ", "hangup ", "digits ", "transfer ", "list", "succeeds",
                           "fails", "noreply", " 0 ", " 1 ", "-1", "4294967296", "\t", "\r", "\xd0\x9f"});
    for (int i = fuzz::iterations(40000); i > 0; --i) {
        const QByteArray input = mutator.next();
        // Bytes that are not valid UTF-8 become replacement characters, and trimming can leave an
        // empty command; that too must get an answer.
        const QStringList reply = telephony::runControlCommand(provider, QString::fromUtf8(input).trimmed());
        // This comes first because last() needs a list that is not empty.
        ASSERT_FALSE(reply.isEmpty()) << shown(input);
        ASSERT_TRUE(reply.last() == u"ok"_s || reply.last().startsWith(u"error: "_s))
            << reply.last().toStdString() << "\n"
            << shown(input);
    }
}
