/*
 * Checks two text functions over mail bodies against tables of input and expected output.
 * ReplaceLocalPictures turns the paths of pictures on this machine into stored references, and
 * ReplaceContentIdReferences puts a file path where a body names a picture by its content id. Both
 * get everything as arguments and the rows share no state, so a new case is one more row, and
 * SCOPED_TRACE names the row that fails.
 */
#include "MailRoutines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The path comes from an img tag but is replaced elsewhere too: /tmp/a.gif changes in the href of
// the second row as well. The bare words logo.png in the first row stay, since they are not the
// whole path.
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

TEST(MailRoutines, ReplaceContentIdReferencesTable)
{
    const struct
    {
        const char *name;
        QString html;
        QString contentId;
        QString result;
    } cases[] = {
        {"each reference in double, single and no quotes",
         u"<img src=\"cid:a@x\"><img src='cid:a@x'><img src=cid:a@x>"_s, u"a@x"_s,
         u"<img src=\"P/a.png\"><img src='P/a.png'><img src=P/a.png>"_s},
        {"a longer id that starts with this one stays", u"<img src=\"cid:img1\"><img src=\"cid:img10\">"_s,
         u"img1"_s, u"<img src=\"P/a.png\"><img src=\"cid:img10\">"_s},
        {"the scheme in capitals", u"<IMG SRC=\"CID:a@x\">"_s, u"a@x"_s, u"<IMG SRC=\"P/a.png\">"_s},
        {"a CSS background and the end of the text", u"<td style=\"background:url(cid:a@x)\">cid:a@x"_s,
         u"a@x"_s, u"<td style=\"background:url(P/a.png)\">P/a.png"_s},
        {"an id with signs that a pattern would read", u"<img src=\"cid:image001.png@01D(1)+\">"_s,
         u"image001.png@01D(1)+"_s, u"<img src=\"P/a.png\">"_s},
        {"no id changes nothing", u"<img src=\"cid:\">"_s, QString(), u"<img src=\"cid:\">"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same replacement P/a.png serves each row, so a difference can only come from how the
        // id is matched.
        EXPECT_EQ(ReplaceContentIdReferences(c.html, c.contentId, u"P/a.png"_s), c.result);
    }
}
