/*
 * Checks the MIME writer and reader against each other and the reader against messages put
 * together by hand. Round trips build an `OutgoingMessage`, pass it through `writeMime` and
 * `readMime`, and compare the `ReceivedMessage` with what went in. The raw messages cover what the
 * writer would not produce: parts without names, deep nesting, foreign charsets and file URLs. No
 * server or file is involved, and the tests share only two small builders of input, so they can
 * run in any order.
 */
#include "MailMime.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::mail;

namespace {

// Includes NUL, CR, LF and all values above 127, so a converted line end, a cut at NUL or a lost
// high bit makes the comparison fail.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// What we write is what we read: pictures named by cid: in the body, attachments byte for byte.
TEST(MimeTest, WrittenMessageReadsBackWithPicturesAndAttachments)
{
    OutgoingMessage m;
    m.senderName = u"Анна Петрова"_s;
    m.senderAddress = u"anna@example.org"_s;
    m.subject = u"Счёт и схема"_s;
    // 5 must come back as the text "5 (Lowest)": the reader hands over the header's wording, not
    // the number.
    m.priority = 5;
    m.autoSubmitted = true;
    // The logo is used twice and the plan once. Both uses of the logo must end up pointing to one
    // part, which the cid: counts below verify.
    m.html = u"<HTML><BODY><img src=\"%%CRM_TEMP_PATH%%logo.png\"> Смотрите <img "
             u"src=\"%%CRM_TEMP_PATH%%plan.gif\"><img src=\"%%CRM_TEMP_PATH%%logo.png\"></BODY></HTML>"_s;
    // The numbers are the kinds of recipient: 1 is written to To, 2 to Cc, and 3 must not appear
    // in the message at all.
    m.recipients = {{1, u"bob@example.org"_s}, {2, u"carl@example.org"_s}, {3, u"dora@example.org"_s}};
    // The third value is the exact text in the body that the writer replaces by a cid: reference,
    // so it must match the `src` there character for character.
    m.pictures = {{u"logo.png"_s, QByteArray("\x89PNG-logo", 9), u"%%CRM_TEMP_PATH%%logo.png"_s},
                  {u"plan.gif"_s, QByteArray("GIF89a-plan"), u"%%CRM_TEMP_PATH%%plan.gif"_s}};
    m.attachments = {{u"счёт.pdf"_s, allBytes(), {}}, {u"notes.txt"_s, QByteArray("a\r\nb"), {}}};
    QString charset;
    const QByteArray mime = writeMime(m, &charset);
    EXPECT_EQ(charset, u"windows-1251"_s);
    EXPECT_TRUE(mime.contains("Auto-Submitted: auto-replied"));
    // The address is searched for in the whole text, so a leak into any header would be found.
    // Reading back then gives two recipients, not three.
    EXPECT_FALSE(mime.contains("dora@example.org"));

    ReceivedMessage r;
    const MailResult result = readMime(mime, {}, &r);
    ASSERT_TRUE(result.ok()) << result.detail.toStdString();
    EXPECT_EQ(r.subject, u"Счёт и схема"_s);
    EXPECT_EQ(r.senderName, u"Анна Петрова"_s);
    EXPECT_EQ(r.senderAddress, u"anna@example.org"_s);
    EXPECT_EQ(r.priorityText, u"5 (Lowest)"_s);
    EXPECT_EQ(r.autoSubmitted, u"auto-replied"_s);
    EXPECT_EQ(r.contentType, u"multipart"_s);
    EXPECT_EQ(r.charset.toLower(), u"windows-1251"_s);
    ASSERT_EQ(r.recipients.size(), 2);
    EXPECT_EQ(r.recipients[1].kind, 2);
    EXPECT_TRUE(r.isHtml);
    EXPECT_TRUE(r.body.contains(u"Смотрите"_s));
    EXPECT_FALSE(r.body.contains(u"%%CRM_TEMP_PATH%%"_s));

    // Two pictures and two attachments; the HTML body is not counted among the parts.
    ASSERT_EQ(r.parts.size(), 4);
    QList<ReceivedPart> pictures, files;
    // Kind 1 is a picture shown in the body, anything else an attached file. Each list keeps the
    // order of the message, which the indexes below rely on.
    for (const auto &p : r.parts)
        (p.kind == 1 ? pictures : files) << p;
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].data, QByteArray("\x89PNG-logo", 9));
    EXPECT_EQ(pictures[1].data, QByteArray("GIF89a-plan"));
    // One stored part serves both uses of the logo, so its content id occurs twice in the body.
    EXPECT_EQ(r.body.count(u"cid:"_s + pictures[0].contentId), 2);
    EXPECT_EQ(r.body.count(u"cid:"_s + pictures[1].contentId), 1);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName, u"счёт.pdf"_s);
    EXPECT_EQ(files[0].data, allBytes());
    EXPECT_EQ(files[1].fileName, u"notes.txt"_s);
    EXPECT_EQ(files[1].data, QByteArray("a\r\nb"));
    EXPECT_TRUE(r.hasAttachments);
}

// A body's own charset declaration names the charset it is written in, whatever it said before.
TEST(MimeTest, TheBodysMetaCharsetIsTheOneItIsWrittenIn)
{
    // `html` is what is written and `body` the exact text expected back. Only the charset value
    // may change: the quotes, or their absence, and the rest of the tag stay as they were. The
    // last case has the same words in plain text, where a replacement would alter what the sender
    // wrote.
    const struct
    {
        const char *name;
        QString html;
        QString body;
    } cases[] = {
        {"a meta charset of an edited body",
         u"<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" /></head>"
         u"<body>Привет</body></html>"_s,
         u"<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"windows-1251\" /></head>"
         u"<body>Привет</body></html>"_s},
        {"an http-equiv declaration of a received body",
         u"<HTML><HEAD><META http-equiv=Content-Type content=\"text/html; charset=koi8-r\"></HEAD>Ответ</HTML>"_s,
         u"<HTML><HEAD><META http-equiv=Content-Type content=\"text/html; charset=windows-1251\"></HEAD>"
         u"Ответ</HTML>"_s},
        {"a text outside windows-1251 is declared UTF-8",
         u"<html><head><meta charset='windows-1251'></head><body>中文</body></html>"_s,
         u"<html><head><meta charset='utf-8'></head><body>中文</body></html>"_s},
        {"charset outside a meta tag stays", u"<html><body>charset=koi8-r</body></html>"_s,
         u"<html><body>charset=koi8-r</body></html>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OutgoingMessage m;
        m.senderAddress = u"anna@example.org"_s;
        m.recipients = {{1, u"bob@example.org"_s}};
        m.html = c.html;
        ReceivedMessage r;
        // The rewritten declaration must agree with the bytes. The Chinese text does not fit
        // windows-1251, so its declaration changes to utf-8 although it named windows-1251 before.
        ASSERT_TRUE(readMime(writeMime(m), {}, &r).ok());
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(MimeTest, OutgoingCharsetIsWindows1251WhenEverythingFits)
{
    // Windows-1251 has more than Cyrillic: the dash, the angle quotes, the number sign and the
    // euro sign fit too. One character outside it is enough to move the whole text to UTF-8, as
    // the mixed Russian and Chinese case shows.
    const struct
    {
        QString text;
        const char *charset;
    } cases[] = {
        {u"plain ASCII"_s, "windows-1251"}, {u"Ёлка, ёж — «кавычки» № 5 €"_s, "windows-1251"},
        {u"Ελληνικά"_s, "utf-8"},           {u"Отчёт 报告"_s, "utf-8"},
        {u"emoji 🙂"_s, "utf-8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outgoingCharset(c.text), QString::fromLatin1(c.charset)) << c.text.toStdString();
}

TEST(MimeTest, UnfitTextsLeaveInUtf8AndReadBack)
{
    OutgoingMessage m;
    m.senderAddress = u"anna@example.org"_s;
    // Greek stands in both the subject and the body, so the encoded header and the body each have
    // to survive the change of charset.
    m.subject = u"Ελληνικά και Русский"_s;
    m.html = u"<HTML><BODY>Ελληνικά</BODY></HTML>"_s;
    m.recipients = {{1, u"bob@example.org"_s}};
    QString charset;
    ReceivedMessage r;
    ASSERT_TRUE(readMime(writeMime(m, &charset), {}, &r).ok());
    EXPECT_EQ(charset, u"utf-8"_s);
    EXPECT_EQ(r.subject, u"Ελληνικά και Русский"_s);
    EXPECT_TRUE(r.body.contains(u"Ελληνικά"_s));
}

TEST(MimeTest, AttachmentNamesAreCleaned)
{
    // Only what follows the last slash or backslash counts, on every platform. Control characters
    // and the right-to-left override are then dropped and outer spaces trimmed. If nothing or only
    // dots remain, the name becomes "attachment": "a/.." leaves "..", which would name a folder.
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {u"report.pdf"_s, u"report.pdf"_s},
        {u"../../etc/passwd"_s, u"passwd"_s},
        {u"C:\\Users\\x\\evil.exe"_s, u"evil.exe"_s},
        {u"dir/"_s, u"attachment"_s},
        {u"."_s, u"attachment"_s},
        {u".."_s, u"attachment"_s},
        {u"a/.."_s, u"attachment"_s},
        {u""_s, u"attachment"_s},
        {u"li\r\nne\tbreak\u0000.txt"_s, u"linebreak.txt"_s},
        {u"rtl\u202Etxt.exe"_s, u"rtltxt.exe"_s},
        {u"  отчёт 2024.xlsx "_s, u"отчёт 2024.xlsx"_s},
    };
    // The `_s` literals carry their length, so the NUL in the "linebreak" case reaches the
    // function instead of ending the string early.
    for (const auto &c : cases)
        EXPECT_EQ(safeAttachmentName(c.name), c.expected) << c.name.toStdString();
}

// Parts without a name, as mail programs write pictures and forwarded files, are named by their type.
TEST(MimeTest, NamelessPartsAreNamedByTheirType)
{
    // The first part is the body; the six after it are the ones named. They differ in what they
    // offer: a type with a known extension, an unknown type, or a name of their own.
    const QByteArray raw =
        "From: ann@example.org\r\nSubject: pictures\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:a@x\"><img src=\"cid:b@x\">\r\n"
        "--R\r\nContent-Type: image/png\r\nContent-ID: <a@x>\r\n\r\nPNG\r\n"
        "--R\r\nContent-Type: image/jpeg\r\nContent-Disposition: inline\r\n"
        "Content-ID: <b@x>\r\n\r\nJPG\r\n"
        "--R\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\nPDF\r\n"
        "--R\r\nContent-Type: application/x-no-such-type\r\n"
        "Content-Disposition: attachment\r\n\r\nXYZ\r\n"
        "--R\r\nContent-Type: image/gif; name=\"logo.dat\"\r\nContent-ID: <c@x>\r\n\r\nGIF\r\n"
        "--R\r\nContent-Type: text/plain; name=\"attachment\"\r\n\r\nTXT\r\n"
        "--R--\r\n";
    ReceivedMessage r;
    ASSERT_TRUE(readMime(raw, {}, &r).ok());
    QStringList names;
    for (const ReceivedPart &p : std::as_const(r.parts))
        names << QString::number(p.kind) + u' ' + p.fileName;
    // A missing name becomes "attachment" plus the extension of the type, or no extension when the
    // type is unknown. A given name is kept even when it does not fit: "logo.dat" stays for a GIF,
    // and the text part named "attachment" gets no ".txt".
    EXPECT_EQ(
        names.join(u", "_s),
        u"1 attachment.png, 1 attachment.jpg, 0 attachment.pdf, 0 attachment, 1 logo.dat, 0 attachment"_s);
}

// A picture stored without a usable name still leaves typed as the image it is.
TEST(MimeTest, APictureWithoutAnExtensionIsTypedByItsBytes)
{
    // Sixteen bytes are no complete picture, but they are enough for the type to be recognised
    // from the content.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
    OutgoingMessage m;
    m.senderAddress = u"anna@example.org"_s;
    m.recipients = {{1, u"bob@example.org"_s}};
    m.html = u"<html><img src=\"%%CRM_TEMP_PATH%%attachment\"><img src=\"%%CRM_TEMP_PATH%%notes\"></html>"_s;
    // Neither name has an extension, so the bytes decide. Content that is no known image leaves as
    // application/octet-stream, not as text.
    m.pictures = {{u"attachment"_s, png, u"%%CRM_TEMP_PATH%%attachment"_s},
                  {u"notes"_s, QByteArray("plain words"), u"%%CRM_TEMP_PATH%%notes"_s}};
    ReceivedMessage r;
    ASSERT_TRUE(readMime(writeMime(m), {}, &r).ok());
    ASSERT_EQ(r.parts.size(), 2);
    EXPECT_EQ(r.parts[0].mimeType, u"image/png"_s);
    EXPECT_EQ(r.parts[1].mimeType, u"application/octet-stream"_s);
}

// Builds `depth` multiparts, one inside the other, with `leaves` parts in the innermost. For depth
// 2 and leaves 3, b0 holds b1, and b1 holds a text and the attachments f1 and f2. More than one
// leaf needs a depth of at least 1, because the others are separated by the boundary of level
// depth - 1.
QByteArray nested(int depth, int leaves)
{
    QByteArray out = "From: x@example.org\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
    QByteArray tail;
    // Each round ends with the boundary line that opens the first part, so the next Content-Type
    // becomes the header of that part. The first one continues the headers of the message itself.
    for (int i = 0; i < depth; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        out += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n";
    }
    // Closes from the inside out: for depth 3 the order is b2, b1, b0.
    for (int i = depth; i-- > 0;)
        tail += "\r\n--b" + QByteArray::number(i) + "--\r\n";
    out += "Content-Type: text/plain\r\n\r\nleaf\r\n";
    const QByteArray inner = "b" + QByteArray::number(depth - 1);
    for (int i = 1; i < leaves; ++i)
        out += "--" + inner +
               "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
               "filename=f" +
               QByteArray::number(i) + "\r\n\r\nx\r\n";
    return out + tail;
}

// The structure is measured before it is parsed, so a hostile message cannot exhaust the stack.
TEST(MimeTest, PartsAndNestingAreBounded)
{
    // The depth limit is inclusive: 8 levels pass and 9 fail. Five leaves in 8 multiparts make 13
    // entities, below 20 even if the containers count, while 30 leaves exceed it either way.
    MailLimits limits;
    limits.maxMimeDepth = 8;
    limits.maxMimeParts = 20;
    const struct
    {
        const char *name;
        int depth;
        int leaves;
        bool ok;
    } cases[] = {
        {"within", 8, 5, true},
        {"too deep", 9, 1, false},
        {"very deep", 200000, 1, false},
        {"too many parts", 2, 30, false},
    };
    for (const auto &c : cases) {
        ReceivedMessage r;
        // 200,000 levels would need as many nested calls in a recursive parser, so this case shows
        // that the refusal comes first. A crash here means the measuring was skipped or moved
        // behind the parsing.
        const MailResult result = readMime(nested(c.depth, c.leaves), limits, &r);
        EXPECT_EQ(result.ok(), c.ok) << c.name << ": " << result.detail.toStdString();
        if (!c.ok) {
            EXPECT_EQ(result.failure, Failure::LimitExceeded) << c.name;
            EXPECT_EQ(result.code, FetchCode::MessageSavingError) << c.name;
        } else {
            // The first leaf is the text and becomes the body; only the others are parts. Five
            // leaves give four.
            EXPECT_EQ(r.parts.size(), c.leaves - 1) << c.name;
        }
    }
}

TEST(MimeTest, ReadsTheHeadersAutomaticRepliesLookAt)
{
    // The sender name is base64 in UTF-8 and the subject quoted in koi8-r, so each encoded word
    // must be decoded by the charset it names itself.
    const QByteArray mime =
        "Return-Path: <>\r\nFrom: =?utf-8?B?" + u"Отдел продаж"_s.toUtf8().toBase64() +
        "?= <sales@example.org>\r\n"
        "Precedence: bulk\r\nImportance: High\r\nSubject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=\r\n"
        "Content-Type: text/plain; charset=koi8-r\r\n\r\n" +
        QStringEncoder("koi8-r").encode(u"Строка\nещё\rи ещё"_s);
    ReceivedMessage r;
    ASSERT_TRUE(readMime(mime, {}, &r).ok());
    EXPECT_TRUE(r.nullReturnPath);
    EXPECT_EQ(r.precedence, u"bulk"_s);
    // There is no X-Priority header here; the value is derived from "Importance: High".
    EXPECT_EQ(r.priorityText, u"1"_s);
    EXPECT_EQ(r.senderName, u"Отдел продаж"_s);
    EXPECT_EQ(r.subject, u"Привет"_s);
    EXPECT_EQ(r.charset, u"koi8-r"_s);
    // A lone LF and a lone CR both become CRLF, so later code meets one kind of line end.
    EXPECT_EQ(r.body, u"Строка\r\nещё\r\nи ещё"_s);
    EXPECT_EQ(r.contentType, u"text"_s);
    EXPECT_FALSE(r.isHtml);
}

// No local file can be loaded from a received body, nor carried into a reply.
TEST(MimeTest, FileUrlsOfReceivedBodiesAreNeutralised)
{
    // The URLs come in double quotes, in single quotes with spaces around the equals sign and in
    // capitals, and in a CSS url(). The paragraph has "file:" as ordinary text, which must
    // survive.
    const QByteArray mime = "From: x@example.org\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html><body><img src=\"file:///etc/passwd\"><a HREF = 'FILE:C:/x'>x</a>"
                            "<div style=\"background:url(file:///tmp/a.png)\"></div>"
                            "<p>about file: paths</p></body></html>";
    ReceivedMessage r;
    ASSERT_TRUE(readMime(mime, {}, &r).ok());
    EXPECT_TRUE(r.isHtml);
    // The comparison ignores case, since the input has "FILE:" and a change to lower case alone
    // must not pass the test.
    EXPECT_FALSE(r.body.contains(u"\"file:"_s, Qt::CaseInsensitive)) << r.body.toStdString();
    EXPECT_FALSE(r.body.contains(u"'file:"_s, Qt::CaseInsensitive)) << r.body.toStdString();
    EXPECT_FALSE(r.body.contains(u"url(file:"_s, Qt::CaseInsensitive)) << r.body.toStdString();
    EXPECT_TRUE(r.body.contains(u"about file: paths"_s));
}

} // namespace
