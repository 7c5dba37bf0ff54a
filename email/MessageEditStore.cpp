/*
 * Turns what a message window holds into the values a save needs, without touching the window or
 * the database. The functions share no state; the one link in the data is that StoreMacroValues
 * takes a recipient list of the kind RecipientsOfFields returns. BodyWithPictures relies on
 * LocalPictureFile to tell local pictures from web ones and edits a copy of the document.
 */
#include "MessageEditStore.h"

#include <QFileInfo>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAddressSize = 255;

} // namespace

// Saving as a draft clears OpenedStored, so the stored mark counts only when the message is not a
// draft. When neither case applies, the mark from the window's state goes through unchanged.
TStoreTarget MessageStoreTarget(const TMessageEditorState &state, bool saveAsDraft, qint64 draftsFolderId,
                                int storedMark)
{
    TStoreTarget target;
    target.Mark = state.Mark;
    target.OpenedStored = state.OpenedStored;
    if (saveAsDraft) {
        // SysCode starts as scOutgoing, so a stored message from outside the drafts folder keeps
        // that code. A drafts folder id of 0 or less matches no folder.
        if (state.StoredMessageId == 0 || (draftsFolderId > 0 && state.StoredFolderId == draftsFolderId))
            target.SysCode = scDrafts;
        target.OpenedStored = false;
        target.Mark = 1;
    }
    // Stored marks below 3 give 0, 3 and 4 give 3, and 5 or more give 5.
    if (target.OpenedStored)
        target.Mark = storedMark < 3 ? 0 : storedMark <= 4 ? 3 : 5;
    return target;
}

std::vector<TMailRecipient> RecipientsOfFields(const QString &to, const QString &copy,
                                               const QString &blindCopy)
{
    std::vector<TMailRecipient> out;
    const QString fields[3] = {to, copy, blindCopy};
    for (int kind = 1; kind <= 3; ++kind) {
        const QString text = fields[kind - 1].trimmed();
        if (text.isEmpty())
            continue;
        for (const QString &piece : text.split(u';')) {
            // Trimming comes before the cut, so blanks around a piece do not use up the 255
            // characters. "a; ;b" gives two recipients.
            const QString address = piece.trimmed().left(kAddressSize);
            if (!address.isEmpty())
                out.push_back({kind, address});
        }
    }
    return out;
}

QString AppendPickedAddresses(const QString &text, const std::vector<std::pair<QString, QString>> &contacts)
{
    QString out = text;
    if (!out.isEmpty() && !out.endsWith(u';') && !out.endsWith(u','))
        out += u';';
    // Each contact is checked against the text built so far, so one picked twice is added once:
    // "x" with picks y, z and y becomes "x;y;z".
    for (const auto &[first, second] : contacts) {
        const QString address = first.trimmed().isEmpty() ? second.trimmed() : first.trimmed();
        if (address.isEmpty() || out.contains(address, Qt::CaseInsensitive))
            continue;
        if (!out.isEmpty() && !out.endsWith(u';'))
            out += u';';
        out += address;
    }
    return out;
}

TdmEmail::TMacroValues StoreMacroValues(const QString &subject, const QString &senderName,
                                        const QString &senderAddress, const QDateTime &now,
                                        const std::vector<TMailRecipient> &recipients)
{
    const QLocale locale;
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QString time = now.time().toString(u"HH:mm:ss"_s);
    TdmEmail::TMacroValues values;
    TdmEmail::SetMacroValues(
        values,
        {u"#TEXT#"_s, u"#SUBJ#"_s, u"#DATE#"_s, u"#TIME#"_s, u"#NOW#"_s, u"#FROMNAME#"_s, u"#FROMADDR#"_s},
        {QString(), subject, date, time, date + u' ' + time, senderName, senderAddress});
    // The count spans the three fields: one To and one Copy address make two, and the macro is
    // then not set here.
    if (recipients.size() == 1)
        TdmEmail::SetMacroValueIfUnset(values, u"#TOADDR#"_s, recipients.front().Address);
    return values;
}

QString LocalPictureFile(const QString &source)
{
    const QString text = source.trimmed();
    if (text.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        // A relative name such as "file:a.png" is refused, because its path would depend on the
        // working directory.
        const QUrl url(text);
        const QString path = url.toLocalFile();
        return url.isLocalFile() && QFileInfo(path).isAbsolute() ? path : QString();
    }
    if (text.startsWith(u'/'))
        return text;
    return {};
}

TBodyWithPictures BodyWithPictures(const QTextDocument &document,
                                   const std::function<bool(const QString &path)> &mayEmbed)
{
    // The clone takes the edits below, so the caller's document keeps its pictures and their
    // sources.
    std::unique_ptr<QTextDocument> copy(document.clone());
    TBodyWithPictures out;
    std::vector<int> dropped;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QString path = LocalPictureFile(image.name());
            if (path.isEmpty())
                continue;
            if (!mayEmbed || !mayEmbed(path)) {
                // Removing text here would shift the positions the walk still uses, so they are
                // only noted. Equal adjacent pictures can share one fragment, hence an entry for
                // each character of it.
                for (int i = 0; i < fragment.length(); ++i)
                    dropped.push_back(fragment.position() + i);
                continue;
            }
            // The format is a copy and must be written back through a cursor. The source in the
            // HTML then equals the Path listed in Pictures.
            if (image.name() != path) {
                image.setName(path);
                QTextCursor cursor(copy.get());
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(image);
            }
            const bool known = std::any_of(out.Pictures.begin(), out.Pictures.end(),
                                           [&](const TMessageAttachment &a) { return a.Path == path; });
            if (!known)
                out.Pictures.push_back({1, QFileInfo(path).fileName(), path, 0});
        }
    }
    // From the end, so the positions still hold.
    std::sort(dropped.rbegin(), dropped.rend());
    for (int position : dropped) {
        QTextCursor cursor(copy.get());
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    out.Html = copy->toHtml();
    return out;
}
