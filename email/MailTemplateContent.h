#pragma once

// The template preview: one HTML control showing a stored template's body with its pictures. The
// template dictionary shows the current template in one, and a message viewer loads template
// bodies through one.

#include <QFrame>
#include <QString>

class THtmlEditor;
class QWidget;

// The document shown where there is no body.
extern const QString kEmptyTemplateDocument;

// A template's body as the controls show it: its files written to its own folder and every
// stored picture reference pointing there; the empty document for a template that is missing.
// pictures and attachments, when given, list the written files of each kind.
QString LoadTemplateDocument(qint64 templateId, QStringList *pictures = nullptr,
                             QStringList *attachments = nullptr);

class TfmMailTemplateContent : public QFrame
{
    Q_OBJECT
public:
    explicit TfmMailTemplateContent(QWidget *parent = nullptr);

    THtmlEditor *HTML = nullptr;

    // Shows the template (0 or a missing one: the empty document); the grid, when given, gets the
    // focus back.
    void ShowTemplate(qint64 templateId, QWidget *grid = nullptr);
    // The document as the control holds it.
    QString DocumentHTML() const;
    qint64 ShownTemplateId() const { return m_templateId; }

private:
    qint64 m_templateId = 0;
};
