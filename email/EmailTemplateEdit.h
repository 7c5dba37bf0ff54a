#pragma once

// The template editor: name, description, subject and privacy of a mail template, its HTML body
// with pictures, its source and its attachments. Posting the template stores the body and the
// files it holds (through the data module's template handlers).

#include "EditTemplate.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDBCheckBox;
class TDBMemo;
class TDBTextEdit;
class THtmlEditor;

namespace morvane::db {
class DataSet;
}

class TfrmEmailTemplateEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmEmailTemplateEdit(QWidget *parent = nullptr);
    ~TfrmEmailTemplateEdit() override;

    TDBTextEdit *eName = nullptr;
    TDBMemo *eDescription = nullptr;
    TDBTextEdit *eSubject = nullptr;
    TDBCheckBox *ePrivateTemplate = nullptr;
    QTabWidget *pcBody = nullptr;
    QWidget *tsMessage = nullptr, *tsSource = nullptr;
    THtmlEditor *eMessage = nullptr;
    QPlainTextEdit *eSource = nullptr;
    QSplitter *sptAttachments = nullptr;
    QListWidget *lvAttachments = nullptr;

    QToolBar *tbEditor = nullptr;
    QAction *actPicture = nullptr, *actBold = nullptr, *actItalic = nullptr, *actUnderline = nullptr,
            *actJustifyLeft = nullptr, *actJustifyCenter = nullptr, *actJustifyRight = nullptr,
            *actOrder = nullptr, *actUnorder = nullptr, *actLine = nullptr, *actAttach = nullptr,
            *actLink = nullptr;
    QToolButton *btnFontColor = nullptr;
    QToolButton *btnMacros = nullptr;
    QComboBox *cbFont = nullptr;
    QComboBox *cbFontSize = nullptr;

    QMenu *pmEdit = nullptr;
    QMenu *pmMacros = nullptr;
    QMenu *pmEditMacros = nullptr;
    QAction *miCut = nullptr, *miCopy = nullptr, *miPaste = nullptr, *miDelete = nullptr,
            *miSelectAll = nullptr, *miUndo = nullptr, *miRedo = nullptr;

    // What the user is asked; tests answer instead.
    std::function<QStringList()> AskAttachFiles;
    std::function<std::optional<QColor>(const QColor &current)> AskColor;

    // The editor holds the body of the row it is about to edit: the empty document, or the body of
    // the template (its pictures allowed into the new body). Until EndEdit, a post of that row
    // takes its body and files from here.
    void BeginEdit(qint64 sourceTemplateId);
    void EndEdit();
    bool EditsRow(const morvane::db::DataSet &list) const;

    // Sets the document and brings the tool strip into line.
    void LoadDocument(const QString &html);
    // The body to store: its pictures referred to by the temporary-folder mark; only pictures
    // inserted in this edit or belonging to the template stay, any other local picture is dropped.
    QString TemplateContent();
    // Replaces the template's files by the pictures of the last TemplateContent and the listed
    // attachments; runs inside the template row's transaction.
    void SaveParts(qint64 templateId);

    void AddAttachment(const QString &path, qint64 storedId);
    void RemoveSelectedAttachments();
    // Every new attachment names an existing file; else a warning names the first missing one.
    bool CheckNewAttachments();

    void InsertMacro(int index);
    void InsertPicture();
    void ChooseFontColor();
    void Attach();
    void UpdateToolbar();

    // The body's local pictures rewritten for storing: sources among allowed become the mark and a
    // file name (each picture once, names kept apart), any other local source loses its picture.
    struct TStoredPicture
    {
        QString path;
        QString name;
    };
    static QString StorePictures(const QString &html, const QStringList &allowed,
                                 std::vector<TStoredPicture> &pictures);

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageChanged(int index);
    void layoutAttachments();
    void paintColorGlyph();
    void runEditCommand(int command);

    bool m_session = false;
    QStringList m_allowedPictures;
    std::vector<TStoredPicture> m_pictures;
    QColor m_fontColor = Qt::black;
    QLabel *m_nameLabel = nullptr, *m_descriptionLabel = nullptr, *m_subjectLabel = nullptr;
    bool m_syncing = false;
};
