/*
 * Loads a mail template's body from the store and shows it in an HTML control.
 * LoadTemplateDocument has the data module write the template's files, then points the macro in
 * the body at their folder; ShowTemplate passes the result to the control. Without a data module,
 * a valid id or a stored text, the empty document takes its place.
 */
#include "MailTemplateContent.h"

#include "EmailDataModule.h"
#include "HtmlEditor.h"
#include "MailRoutines.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString kEmptyTemplateDocument =
    u"<HTML><STYLE>body {font-family:Arial;font-size: 10pt;color: black;background-color: #FFFFFF} P "
    u"{margin-top: 0;margin-bottom: 0;}</STYLE><BODY></BODY></HTML>"_s;

QString LoadTemplateDocument(qint64 templateId, QStringList *pictures, QStringList *attachments)
{
    // The lists are emptied before any early return, so a caller who reuses them sees no files of
    // an earlier template.
    if (pictures)
        pictures->clear();
    if (attachments)
        attachments->clear();
    if (!dmEmail || templateId <= 0)
        return kEmptyTemplateDocument;
    dmEmail->ExtractTemplateParts(templateId, attachments, pictures);
    QString subject, content;
    if (!dmEmail->GetTemplateText(templateId, subject, content))
        return kEmptyTemplateDocument;
    return content.replace(kTempPathMacro, dmEmail->TemplateFilesFolder(templateId));
}

TfmMailTemplateContent::TfmMailTemplateContent(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"fmMailTemplateContent"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    HTML = new THtmlEditor(this);
    HTML->setObjectName(u"HTML"_s);
    HTML->SetBrowseMode(true);
    layout->addWidget(HTML);
    HTML->setHtml(kEmptyTemplateDocument);
}

void TfmMailTemplateContent::ShowTemplate(qint64 templateId, QWidget *grid)
{
    // The id is kept as asked for, even when the empty document is shown in its place.
    m_templateId = templateId;
    // The control loads at once: there is nothing to wait for.
    const QString document = LoadTemplateDocument(templateId);
    // Pictures come only from the template's own folder, which the load has made.
    HTML->SetResourceFolders(dmEmail && templateId > 0 ? QStringList{dmEmail->TemplateFilesFolder(templateId)}
                                                       : QStringList{});
    // The folders are set before this call because the control looks for the pictures while it
    // loads.
    HTML->setHtml(document);
    if (grid) {
        grid->show();
        // After show() the grid is still not visible if a parent is hidden, and then the focus
        // stays where it is.
        if (grid->isVisible() && grid->isEnabled())
            grid->setFocus();
    }
}

QString TfmMailTemplateContent::DocumentHTML() const
{
    return HTML->toHtml();
}
