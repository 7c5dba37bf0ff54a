/*
 * Shows a stored message in an editor widget by way of the IMessageContentFrame interface.
 * ShowMessage writes the message's parts to Folder, then points the body's picture paths there
 * before the editor loads it. Files is the attachment list that ShowMessage rebuilds, the
 * attachment methods change and CheckNewAttachments tests. The source text, page index and print
 * count are plain records of the calls made.
 */
#pragma once

// A small viewer for the message window's tests: the HTML editor over a stored body whose
// pictures and attachments it writes into one folder, the attachment list, the source page and
// a count of prints. It warns about a missing new file the way the program's viewer does.

#include "ConnectionDataModule.h"
#include "HtmlEditor.h"
#include "LocalizedDialogs.h"
#include "MailRoutines.h"
#include "MessageEditorHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

class TestMessageViewer : public QWidget, public IMessageContentFrame
{
public:
    // Folder is joined to file names and put into the body with no separator added, so the caller
    // passes it with a trailing slash: "/tmp/t/" and "a.png" give "/tmp/t/a.png".
    TestMessageViewer(QWidget *panel, const QString &folder) : QWidget(panel), Folder(folder)
    {
        // A second viewer on the same panel joins the layout already there, as a widget can hold
        // only one.
        if (!panel->layout())
            new QVBoxLayout(panel);
        panel->layout()->addWidget(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        Editor = new THtmlEditor(this);
        layout->addWidget(Editor);
        QDir().mkpath(Folder);
    }

    void SetReadOnly(bool readOnly) override { Editor->SetBrowseMode(readOnly); }
    void SetOwnerWindow(IMessageEditorWindow *window) override { Owner = window; }
    void ShowContentPage() override {}
    void ShowMessage(qint64 messageId, QWidget *, bool withAttachmentFiles) override
    {
        Files.clear();
        QString body;
        auto &db = dmConnection->ADOConnection();
        const auto parts = db.query(QStringLiteral("SELECT id, filename, filecontent, isinner FROM "
                                                   "xr_MailMessagePart WHERE message_id = :M ORDER BY id"),
                                    {{QStringLiteral("M"), messageId}});
        for (std::size_t i = 0; i < parts.rows.size(); ++i) {
            const QString path = Folder + parts.value(i, QStringLiteral("filename")).toString();
            const bool inner = parts.value(i, QStringLiteral("isinner")).toInt() == 1;
            // Inner parts are always written because the body refers to them. Ordinary attachments
            // are written only on request, yet they are listed below either way, so a listed path
            // need not exist on disk.
            if (inner || withAttachmentFiles) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(parts.value(i, QStringLiteral("filecontent")).toByteArray());
            }
            if (!inner)
                Files.push_back({path, parts.value(i, QStringLiteral("id")).toLongLong()});
        }
        body = db.scalar(QStringLiteral("SELECT content FROM xr_MailMessage WHERE id = :id"),
                         {{QStringLiteral("id"), messageId}})
                   .toString();
        // This has to come before setHtml, so that the editor gets real paths under Folder instead
        // of the macro.
        body.replace(kTempPathMacro, Folder);
        Editor->setHtml(body);
    }
    void ShowTemplate(qint64) override {}
    QString BodyHtml() const override
    {
        static const QRegularExpression inner(QStringLiteral("<body[^>]*>(.*)</body>"),
                                              QRegularExpression::DotMatchesEverythingOption);
        // The editor returns a whole document and only the inside of its body is wanted. The dot
        // must match line breaks too, as the body spans lines. Without a match the result is an
        // empty string.
        return inner.match(Editor->toHtml()).captured(1);
    }
    void SetBodyHtml(const QString &html) override { Editor->setHtml(html); }
    void ClearAttachments() override { Files.clear(); }
    int AttachmentCount() const override { return int(Files.size()); }
    void SetAttachmentStoredId(int index, const QString &id) override
    {
        // The index must be below AttachmentCount(). Text that is not a number becomes 0, which
        // leaves the file counted as new.
        Files[index].StoredId = id.toLongLong();
    }

    THtmlEditor *HtmlEditor() override { return Editor; }
    QString SourceText() const override { return Source; }
    void SetSourceText(const QString &text) override { Source = text; }
    void ShowPage(int index) override { Page = index; }
    std::vector<TContentAttachment> Attachments() const override { return Files; }
    void AddAttachment(const QString &path, qint64 storedId) override { Files.push_back({path, storedId}); }
    bool CheckNewAttachments() override
    {
        // A stored id above zero means the content is already in the database, so its file may be
        // absent. The first missing new file ends the check with one warning.
        for (const TContentAttachment &file : Files)
            if (file.StoredId <= 0 && !QFileInfo::exists(file.Path)) {
                MessageDlgEx(QStringLiteral("File '%1' not exists.").arg(file.Path), mtWarning, {mbOK}, 0,
                             mbOK);
                return false;
            }
        return true;
    }
    void Print() override { ++Prints; }

    QString Folder;
    THtmlEditor *Editor;
    IMessageEditorWindow *Owner = nullptr;
    std::vector<TContentAttachment> Files;
    QString Source;
    int Page = 0;
    int Prints = 0;
};
