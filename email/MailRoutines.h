#pragma once

// Small text helpers of the mail windows and the store.

#include <QString>
#include <QStringList>

// Stands for the temporary folder in stored bodies, where their pictures are written before use.
inline const QString kTempPathMacro = QStringLiteral("%%CRM_TEMP_PATH%%");

// "<" and ">" escaped and each CR LF pair turned into "<br>"; "&" is left alone.
QString PlainTextToHtml(const QString &text);
// The text contains "<HTML" in any letter case.
bool IsHtmlText(const QString &text);
// Lone CR or LF line ends become CR LF, so that every line break of a plain body survives.
QString ToCrlfLineEnds(const QString &text);
// The pieces of text between separators; the last piece runs to the end, and a text ending in the
// separator gives no empty last piece. Returns false when there is no list.
bool SplitText(const QString &text, const QString &separator, QStringList *list);
QString JoinText(const QStringList &list, const QString &separator);
bool IsNotBlank(const QString &text);
// Split at ";", each piece trimmed, empty pieces dropped, each address kept once (first seen).
void SplitRecipients(const QString &text, QStringList &list);
// 1234567 gives "1 234 567".
QString FormatThousands(qint64 value);
// Size of a file in bytes, 0 when it is missing.
qint64 GetFileSizeBytes(const QString &path);
// The HTML with each picture loaded from a local file ("file://" in its source) referred to as
// "%%CRM_TEMP_PATH%%" and its file name, as the store keeps the pictures of bodies and templates.
QString ReplaceLocalPictures(const QString &html);
// Every "cid:" reference (the scheme in any letter case) to exactly this content id replaced by
// `with`: "cid:img1" leaves "cid:img10" alone.
QString ReplaceContentIdReferences(const QString &html, const QString &contentId, const QString &with);
