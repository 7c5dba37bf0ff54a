/*
 * Converts between raw MIME bytes and the program's message structures by way of vmime. For
 * reading, readMime() first has checkStructure() measure the raw text, then lets vmime parse it,
 * copies the header fields and calls walk(), which goes through the parts recursively with one
 * shared Walk state. The first HTML body goes straight to the result, the first plain one is held
 * back for a message without HTML, and other parts become attachments or body pictures. For
 * writing, writeMime() picks one charset for all the text, builds the message, and then adjusts
 * headers on the finished result.
 */
#include "MailMime.h"

#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/vmime.hpp>

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <vector>

using namespace Qt::StringLiterals;

namespace morvane::mail {

namespace {

const vmime::charset &utf8()
{
    static const vmime::charset cs(vmime::charsets::UTF_8);
    return cs;
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string bytes(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

QString lower(const std::string &s)
{
    return fromUtf8(s).toLower();
}

// Counts parts and multipart nesting before vmime sees the text, whose parser recurses without a
// bound. Follows boundaries the way a MIME reader does; text that is not MIME costs nothing.
MailResult checkStructure(const QByteArray &raw, const MailLimits &limits)
{
    // Takes in continuation lines, those that begin with a space or tab, because the boundary is
    // often folded onto the line after "multipart/mixed;".
    static const QRegularExpression contentType(
        uR"re((?:^|\n)content-type:[ \t]*multipart/[^\n]*(?:\n[ \t][^\n]*)*)re"_s,
        QRegularExpression::CaseInsensitiveOption);
    // A quoted boundary lands in the first capture and a bare one in the second.
    static const QRegularExpression boundaryParam(uR"re(boundary[ \t]*=[ \t]*(?:"([^"]*)"|([^;\s]+)))re"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    // Boundaries of the multiparts now open, outermost first; its size is the nesting depth.
    std::vector<QByteArray> stack;
    int parts = 0;
    bool inHeader = true;
    QByteArray header;
    qsizetype pos = 0;
    // Position raw.size() is still visited, so text ending in a line feed yields one last empty
    // line, which closes a header that has no body after it.
    while (pos <= raw.size()) {
        qsizetype end = raw.indexOf('\n', pos);
        if (end < 0)
            end = raw.size();
        QByteArray line = raw.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;
        if (inHeader) {
            if (!line.isEmpty()) {
                // Once the collected header reaches the limit, further lines are skipped, but the
                // scan still looks for the blank line that ends it.
                if (header.size() < limits.maxAnswerBytes)
                    header += line + '\n';
                continue;
            }
            inHeader = false;
            // Latin-1 maps each byte to one character and back, so the boundary taken from this
            // text compares byte for byte with the body's lines.
            const QString text = QString::fromLatin1(header);
            header.clear();
            const auto ct = contentType.match(text);
            if (ct.hasMatch()) {
                const auto b = boundaryParam.match(ct.captured(0));
                if (b.hasMatch()) {
                    stack.push_back((b.captured(1).isEmpty() ? b.captured(2) : b.captured(1)).toLatin1());
                    if (int(stack.size()) > limits.maxMimeDepth)
                        return {0, Failure::LimitExceeded,
                                u"MIME nesting deeper than %1"_s.arg(limits.maxMimeDepth)};
                }
            }
            continue;
        }
        if (!line.startsWith("--") || stack.empty())
            continue;
        // Innermost first. With A and B open, "--B--" leaves A; "--A" drops B, even if B was never
        // closed, and starts a new part of A; "--A--" closes both.
        for (auto i = stack.size(); i-- > 0;) {
            const QByteArray &b = stack[i];
            if (!line.startsWith("--" + b))
                continue;
            // Other text after the boundary means the line only begins like it, as "--abc" does
            // for the boundary "ab"; the next outer one is tried.
            const QByteArray rest = line.mid(b.size() + 2).trimmed();
            if (rest == "--") {
                stack.resize(i);
            } else if (rest.isEmpty()) {
                stack.resize(i + 1);
                inHeader = true;
                if (++parts > limits.maxMimeParts)
                    return {0, Failure::LimitExceeded, u"more than %1 MIME parts"_s.arg(limits.maxMimeParts)};
            } else {
                continue;
            }
            break;
        }
    }
    return {};
}

QString fieldText(const vmime::header &h, const char *name)
{
    const auto field = h.findField(name);
    if (!field)
        return {};
    const auto value = field->getValue();
    // Text fields have their encoded words decoded to UTF-8; other kinds, such as a date, are
    // given in the form vmime writes them in a header.
    if (auto t = vmime::dynamicCast<const vmime::text>(value))
        return fromUtf8(t->getConvertedText(utf8())).trimmed();
    return fromUtf8(value->generate()).trimmed();
}

// `used` receives the charset that really decoded the data, which differs from the label when the
// label is unknown.
QString decodeText(const QByteArray &data, const QString &charset, QString *used)
{
    QString name = charset.trimmed();
    if (name.isEmpty())
        name = u"us-ascii"_s;
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid()) {
        // An unknown label: UTF-8 when the bytes are, else the code page Russian mail mostly uses.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // UTF-8 is tried first because text in another code page seldom passes as valid UTF-8,
        // while windows-1251 accepts nearly any bytes and so could not serve as the test.
        const QString text = strict(data);
        if (!strict.hasError()) {
            *used = u"utf-8"_s;
            return text;
        }
        QStringDecoder cp1251("windows-1251");
        *used = u"windows-1251"_s;
        return cp1251(data);
    }
    *used = name;
    return decoder(data);
}

QString crlf(QString text)
{
    // Pairs must be reduced before single carriage returns, or "\r\n" would turn into two line
    // breaks.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(u"\n"_s, u"\r\n"_s);
    return text;
}

// A received body must not make a reply or a viewer load a local file.
QString neutraliseFileUrls(QString html)
{
    static const QRegularExpression fileUrl(
        uR"re(((?:src|href|background|action)\s*=\s*["']?\s*|url\(\s*["']?\s*)file:)re"_s,
        QRegularExpression::CaseInsensitiveOption);
    html.replace(fileUrl, u"\\1blocked-file:"_s);
    return html;
}

// State shared by all levels of one walk(). The plain body waits here because an HTML one may
// still follow; `out` refers to the caller's message, so this must not outlive the call.
struct Walk
{
    const MailLimits &limits;
    ReceivedMessage &out;
    bool haveHtml = false;
    bool havePlain = false;
    QString plainBody;
    QString plainCharset;
    int parts = 0;
};

// Undoes the transfer encoding, such as base64, but not the charset; text parts go on to
// decodeText().
QByteArray decodedContent(const vmime::body &body)
{
    std::string data;
    vmime::utility::outputStreamStringAdapter os(data);
    body.getContents()->extract(os);
    return QByteArray(data.data(), qsizetype(data.size()));
}

// Visits parts in document order, and the first failure ends the whole walk. What was stored
// before it stays in the result.
MailResult walk(Walk &w, const vmime::bodyPart &part, int depth)
{
    if (depth > w.limits.maxMimeDepth)
        return {0, Failure::LimitExceeded, u"MIME nesting deeper than %1"_s.arg(w.limits.maxMimeDepth)};
    // The message itself and each multipart count here along with the parts that hold content.
    if (++w.parts > w.limits.maxMimeParts)
        return {0, Failure::LimitExceeded, u"more than %1 MIME parts"_s.arg(w.limits.maxMimeParts)};
    const vmime::header &h = *part.getHeader();
    const vmime::body &b = *part.getBody();
    // MIME's defaults for a part that has no Content-Type.
    QString type = u"text"_s, subType = u"plain"_s, charset;
    QString name;
    if (auto ct = h.findField<vmime::contentTypeField>(vmime::fields::CONTENT_TYPE)) {
        const auto mt = ct->getValue<vmime::mediaType>();
        type = lower(mt->getType());
        subType = lower(mt->getSubType());
        if (ct->hasCharset())
            charset = fromUtf8(ct->getCharset().getName());
        if (ct->hasParameter("name"))
            name = fromUtf8(ct->getParameter("name")->getValue().getConvertedText(utf8()));
    }
    // Alternative, mixed and related multiparts are treated alike; which text becomes the body is
    // decided at the leaves.
    if (type == u"multipart") {
        for (size_t i = 0; i < b.getPartCount(); ++i) {
            const MailResult r = walk(w, *b.getPartAt(i), depth + 1);
            if (!r.ok())
                return r;
        }
        return {};
    }
    QString disposition;
    if (auto cd = h.findField<vmime::contentDispositionField>(vmime::fields::CONTENT_DISPOSITION)) {
        disposition = lower(cd->getValue<vmime::contentDisposition>()->getName());
        // The file name of the disposition replaces the name given by Content-Type.
        if (cd->hasFilename())
            name = fromUtf8(cd->getFilename().getConvertedText(utf8()));
    }
    QString contentId;
    if (auto id = h.findField(vmime::fields::CONTENT_ID)) {
        contentId = fromUtf8(id->getValue()->generate()).trimmed();
        // The angle brackets go because a "cid:" link in the HTML names the part without them.
        if (contentId.startsWith(u'<') && contentId.endsWith(u'>'))
            contentId = contentId.mid(1, contentId.size() - 2);
    }
    // A name alone is enough: a text part named "notes.txt" is kept as a file even when marked
    // inline, and never becomes the body.
    const bool attachment = disposition == u"attachment" || !name.isEmpty();
    if (type == u"text" && !attachment && (subType == u"html" || subType == u"plain")) {
        if (subType == u"html" && !w.haveHtml) {
            w.haveHtml = true;
            w.out.body = neutraliseFileUrls(decodeText(decodedContent(b), charset, &w.out.charset));
            w.out.isHtml = true;
            return {};
        }
        if (subType == u"plain" && !w.havePlain) {
            w.havePlain = true;
            w.plainBody = crlf(decodeText(decodedContent(b), charset, &w.plainCharset));
            return {};
        }
    }
    // Catches a second HTML or plain text as well as other unnamed text types, such as
    // text/calendar. One with a Content-ID goes on and is kept as a part.
    if (type == u"text" && !attachment && contentId.isEmpty())
        return {}; // a further alternative of the body
    ReceivedPart p;
    // 1 is a part the body refers to, 0 an attachment. A picture with a Content-ID gets 1, but the
    // same picture with the disposition "attachment" gets 0.
    p.kind = (!contentId.isEmpty() && disposition != u"attachment") ? 1 : 0;
    p.contentId = contentId;
    p.mimeType = type + u'/' + subType;
    p.fileName = safeAttachmentName(name);
    // The name "attachment" is also what safeAttachmentName() returns when nothing usable is left;
    // the second test spares a file the sender really called that. A nameless image/png part
    // becomes "attachment.png", and an unknown type adds no suffix.
    if (p.fileName == u"attachment" && name.trimmed() != u"attachment") {
        // A nameless part keeps its type in its name: it is shown, opened and sent again by it.
        static const QMimeDatabase types;
        const QString suffix = types.mimeTypeForName(p.mimeType).preferredSuffix();
        if (!suffix.isEmpty())
            p.fileName += u'.' + suffix;
    }
    p.data = decodedContent(b);
    // Pictures that belong to the body do not make the message count as having attachments.
    if (p.kind == 0)
        w.out.hasAttachments = true;
    w.out.parts.append(std::move(p));
    return {};
}

void appendAddresses(const vmime::header &h, const char *field, int kind, QList<MailAddress> &out)
{
    auto f = h.findField(field);
    if (!f)
        return;
    auto list = vmime::dynamicCast<const vmime::addressList>(f->getValue());
    if (!list)
        return;
    // Address groups are flattened into their members here, so `out` holds single mailboxes only.
    const auto mailboxes = list->toMailboxList();
    for (size_t i = 0; i < mailboxes->getMailboxCount(); ++i) {
        const QString address = fromUtf8(mailboxes->getMailboxAt(i)->getEmail().toString()).trimmed();
        if (!address.isEmpty())
            out.append({kind, address});
    }
}

QString priorityText(const vmime::header &h)
{
    const QString x = fieldText(h, "X-Priority");
    // X-Priority goes first and is returned as written, so "1 (Highest)" comes back whole and not
    // as a bare number.
    if (!x.isEmpty())
        return x;
    const QString importance = (fieldText(h, "Importance") + fieldText(h, "Priority")).toLower();
    if (importance.contains(u"high") || importance.contains(u"urgent"))
        return u"1"_s;
    if (importance.contains(u"low") || importance.contains(u"non-urgent"))
        return u"5"_s;
    return {};
}

vmime::charset outCharset(const QString &name)
{
    return vmime::charset(name.toStdString());
}

// Expects a charset that can hold the text; writeMime() ensures that by choosing it with
// outgoingCharset() over all the strings it passes here.
std::string encode(const QString &text, const QString &charset)
{
    QStringEncoder encoder(charset.toLatin1().constData());
    return bytes(encoder(text));
}

// Goes by the extension alone and opens no file, as the name need not exist on disk. An unknown
// extension gives application/octet-stream.
QString mimeTypeOf(const QString &fileName)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

// A body's picture is typed by its bytes when its name does not tell (a picture received without a
// name and stored as such): readers show only images from related parts typed as images.
QString pictureTypeOf(const QString &fileName, const QByteArray &data)
{
    const QString byName = mimeTypeOf(fileName);
    if (byName.startsWith(u"image/"))
        return byName;
    static const QMimeDatabase db;
    const QString byData = db.mimeTypeForData(data).name();
    return byData.startsWith(u"image/") ? byData : byName;
}

// The charset that the body's own <meta> tags declare becomes the one it is written in: a reader
// that trusts the tag over the part's header would otherwise show the text garbled.
QString declareCharset(const QString &html, const QString &charset)
{
    static const QRegularExpression meta(u"<meta\\b[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression declared(u"(charset\\s*=\\s*[\"']?)[^\"'\\s;/>]+"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype done = 0;
    // Text between the tags is copied unchanged, with `done` marking how far. HTML without a meta
    // tag comes back as it was.
    for (auto it = meta.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        result += QStringView(html).sliced(done, tag.capturedStart() - done);
        QString text = tag.captured();
        const QRegularExpressionMatch value = declared.match(text);
        // The captured prefix, with any opening quote, is kept: for windows-1251, "text/html;
        // charset=koi8-r" becomes "text/html; charset=windows-1251".
        if (value.hasMatch())
            text.replace(value.capturedStart(), value.capturedLength(), value.captured(1) + charset);
        result += text;
        done = tag.capturedEnd();
    }
    result += QStringView(html).sliced(done);
    return result;
}

} // namespace

QString safeAttachmentName(const QString &name)
{
    QString n = name;
    // Both separators count on every platform, since the sender's system is unknown:
    // "..\docs/a.txt" gives "a.txt".
    const qsizetype slash = std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\'));
    if (slash >= 0)
        n = n.mid(slash + 1);
    QString clean;
    clean.reserve(n.size());
    for (QChar c : std::as_const(n)) {
        // Format characters include the right-to-left override, which can make a name ending in
        // "fdp.exe" show as if it ended in "exe.pdf". The line and paragraph separators have
        // categories of their own and so are named singly.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == u'\u2028' ||
            c == u'\u2029')
            continue;
        clean += c;
    }
    clean = clean.trimmed();
    // Tested after cleaning and trimming, which can themselves leave nothing, or one of the two
    // names that mean directories.
    if (clean.isEmpty() || clean == u"." || clean == u"..")
        return u"attachment"_s;
    return clean;
}

QString outgoingCharset(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    const QByteArray encoded = encoder(text);
    QStringDecoder decoder("windows-1251");
    // Decoding back must give the same text, which also catches a character replaced by a similar
    // one without an error. Russian and plain ASCII text pass; one Chinese character moves the
    // whole to UTF-8.
    if (!encoder.hasError() && decoder(encoded) == text)
        return u"windows-1251"_s;
    return u"utf-8"_s;
}

MailResult readMime(const QByteArray &raw, const MailLimits &limits, ReceivedMessage *message)
{
    MailResult check = checkStructure(raw, limits);
    if (!check.ok()) {
        // checkStructure() and walk() fill in only the kind of failure and its text; the code for
        // the caller is set here.
        check.code = FetchCode::MessageSavingError;
        return check;
    }
    // From here on the caller's message is filled step by step, so a failure in parsing or walking
    // may leave it partly set.
    ReceivedMessage &out = *message;
    try {
        vmime::message msg;
        msg.parse(bytes(raw));
        const vmime::header &h = *msg.getHeader();
        out.subject = fieldText(h, vmime::fields::SUBJECT);
        out.dateText = fieldText(h, vmime::fields::DATE);
        out.priorityText = priorityText(h);
        out.autoSubmitted = fieldText(h, "Auto-Submitted");
        out.precedence = fieldText(h, "Precedence");
        if (auto rp = h.findField(vmime::fields::RETURN_PATH)) {
            // An empty return path, written "<>", is how delivery reports and other automatic mail
            // mark themselves as not to be answered.
            const QString path = fromUtf8(rp->getValue()->generate()).trimmed();
            out.nullReturnPath = path.isEmpty() || path == u"<>";
        }
        if (auto from = h.findField(vmime::fields::FROM)) {
            if (auto mb = vmime::dynamicCast<const vmime::mailbox>(from->getValue())) {
                out.senderName = fromUtf8(mb->getName().getConvertedText(utf8())).trimmed();
                out.senderAddress = fromUtf8(mb->getEmail().toString()).trimmed();
            }
        }
        appendAddresses(h, vmime::fields::TO, 1, out.recipients);
        appendAddresses(h, vmime::fields::CC, 2, out.recipients);
        appendAddresses(h, vmime::fields::BCC, 3, out.recipients);
        out.contentType = u"text"_s;
        if (auto ct = h.findField<vmime::contentTypeField>(vmime::fields::CONTENT_TYPE))
            out.contentType = lower(ct->getValue<vmime::mediaType>()->getType());
        Walk w{limits, out, false, false, {}, {}, 0};
        MailResult r = walk(w, msg, 0);
        if (!r.ok()) {
            r.code = FetchCode::MessageSavingError;
            return r;
        }
        // HTML wins wherever it stood in the message. With neither kind of text, body and charset
        // are set empty.
        if (!w.haveHtml) {
            out.body = w.plainBody;
            out.charset = w.plainCharset;
        }
    } catch (const vmime::exception &e) {
        return {FetchCode::MessageSavingError, Failure::Protocol, QString::fromUtf8(e.what())};
    }
    return {};
}

QByteArray writeMime(const OutgoingMessage &m, QString *charsetUsed)
{
    // Everything that encode() will write is joined here, so a single character outside
    // windows-1251, even in a file name, turns the whole message to UTF-8.
    QString all = m.senderName + m.subject + m.html;
    for (const auto &a : m.attachments)
        all += a.fileName;
    const QString cs = outgoingCharset(all);
    if (charsetUsed)
        *charsetUsed = cs;
    const vmime::charset vcs = outCharset(cs);

    vmime::messageBuilder mb;
    mb.setExpeditor(vmime::mailbox(vmime::text(encode(m.senderName, cs), vcs),
                                   vmime::emailAddress(m.senderAddress.trimmed().toStdString())));
    for (const auto &r : m.recipients) {
        const std::string address = r.address.trimmed().toStdString();
        // Blank addresses are dropped. Below, 2 is a copy, 3 a blind copy, and any other kind goes
        // to the main recipients, matching the numbers readMime() gives out.
        if (address.empty())
            continue;
        auto mbox = vmime::make_shared<vmime::mailbox>(vmime::emailAddress(address));
        if (r.kind == 2)
            mb.getCopyRecipients().appendAddress(mbox);
        else if (r.kind == 3)
            mb.getBlindCopyRecipients().appendAddress(mbox);
        else
            mb.getRecipients().appendAddress(mbox);
    }
    mb.setSubject(vmime::text(encode(m.subject, cs), vcs));
    mb.constructTextPart(vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_HTML));
    // The builder makes an htmlTextPart because the text part was asked for as text/html; the
    // pictures need that class's addObject().
    auto part = vmime::dynamicCast<vmime::htmlTextPart>(mb.getTextPart());
    part->setCharset(vcs);
    QString html = declareCharset(m.html, cs);
    for (const auto &p : m.pictures) {
        auto obj = part->addObject(vmime::make_shared<vmime::stringContentHandler>(bytes(p.data)),
                                   vmime::encoding(vmime::encodingTypes::BASE64),
                                   vmime::mediaType(pictureTypeOf(p.fileName, p.data).toStdString()));
        // The content id exists only once the object is added, so links are rewritten here and the
        // HTML is set after the loop. An empty reference must be skipped: replacing an empty
        // string would insert the link between all the characters.
        if (!p.reference.isEmpty())
            html.replace(p.reference, u"cid:"_s + fromUtf8(obj->getId()));
    }
    part->setText(vmime::make_shared<vmime::stringContentHandler>(encode(html, cs)));
    for (const auto &a : m.attachments) {
        mb.appendAttachment(vmime::make_shared<vmime::defaultAttachment>(
            vmime::make_shared<vmime::stringContentHandler>(bytes(a.data)),
            vmime::encoding(vmime::encodingTypes::BASE64),
            vmime::mediaType(mimeTypeOf(a.fileName).toStdString()), vmime::text(),
            vmime::word(encode(a.fileName, cs), vcs)));
    }
    const QDateTime when = m.date.isValid() ? m.date : QDateTime::currentDateTime();
    const QDateTime utc = when.toUTC();
    // The Date header gives its zone in whole minutes, so the clock time is worked out again from
    // UTC with the shortened offset. For 12:00:00 UTC and an offset of 9017 seconds, that is 150
    // minutes and 14:30:00, not 14:30:17, and time and zone agree.
    const int offsetMinutes = when.offsetFromUtc() / 60;
    const QDateTime local = utc.addSecs(qint64(offsetMinutes) * 60);
    auto msg = mb.construct();
    auto hdr = msg->getHeader();
    // Blind copies travel on the envelope only.
    if (auto bcc = hdr->findField(vmime::fields::BCC))
        hdr->removeField(bcc);
    hdr->Date()->setValue(vmime::datetime(local.date().year(), local.date().month(), local.date().day(),
                                          local.time().hour(), local.time().minute(), local.time().second(),
                                          offsetMinutes));
    static const char *const priorities[] = {"1 (Highest)", "3 (Normal)", "5 (Lowest)"};
    // Only 1 and 5 are told apart; any other value, 0 included, is sent as normal.
    const int p = m.priority == 1 ? 0 : (m.priority == 5 ? 2 : 1);
    hdr->appendField(vmime::headerFieldFactory::getInstance()->create("X-Priority", priorities[p]));
    // Marks an automatic answer so that other responders do not reply to it; readMime() reads the
    // same header into autoSubmitted.
    if (m.autoSubmitted)
        hdr->appendField(vmime::headerFieldFactory::getInstance()->create("Auto-Submitted", "auto-replied"));
    const std::string text = msg->generate();
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace morvane::mail
