#include "MailRoutines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MailRoutines, ReplaceLocalPicturesTable)
{
    const struct
    {
        const char *name;
        QString html;
        QString result;
    } cases[] = {
        {"a local picture becomes a stored reference",
         u"<p><img src=\"file:///home/ann/logo.png\"> logo.png</p>"_s,
         u"<p><img src=\"file://%%CRM_TEMP_PATH%%logo.png\"> logo.png</p>"_s},
        {"every occurrence of its path", u"<img src='file:///tmp/a.gif'><a href=\"/tmp/a.gif\">a</a>"_s,
         u"<img src='file://%%CRM_TEMP_PATH%%a.gif'><a href=\"%%CRM_TEMP_PATH%%a.gif\">a</a>"_s},
        {"a remote picture stays", u"<IMG alt=x SRC=\"http://example.org/a.png\">"_s,
         u"<IMG alt=x SRC=\"http://example.org/a.png\">"_s},
        {"a stored reference stays", u"<img src=\"%%CRM_TEMP_PATH%%logo.png\">"_s,
         u"<img src=\"%%CRM_TEMP_PATH%%logo.png\">"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceLocalPictures(c.html), c.result);
    }
}
