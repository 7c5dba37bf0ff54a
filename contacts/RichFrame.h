#pragma once

#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QComboBox;
class QImage;
class QFontComboBox;
class QSpinBox;
class QToolButton;

namespace morvane::db {
class Connection;
}

// A document that loads only what it carries itself: text from the database must not reach files
// or the network, so only data: pictures are resolved.
class TRichDocument : public QTextDocument
{
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

class TRichEditor : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEditor(QWidget *parent = nullptr);

    // Called with an http(s) link the user clicked; other schemes are dropped.
    std::function<void(const QUrl &)> OpenLink;
    // Passes the link on when it is a web link; returns whether it did.
    bool ClickLink(const QString &href);
    // Puts the picture at the caret, embedded in the text.
    void InsertImage(const QImage &image);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

signals:
    void focusLost();
};

// The indent ruler over the editor: three markers (first line, left, right) dragged with the mouse.
// Positions are pixels from the ruler's left edge; indents are the document's pixels.
class TRichRuler : public QWidget
{
    Q_OBJECT
public:
    enum Marker { FirstLine, Left, Right };
    static constexpr int kMarkerWidth = 10;

    explicit TRichRuler(QWidget *parent = nullptr);

    // Marker positions for a paragraph's indents on a ruler this wide.
    static int MarkerLeft(Marker marker, const QTextBlockFormat &format, int width);
    // The paragraph's indents after a marker was dropped at markerLeft, grabbed offset pixels in
    // from its left; no indent goes below 0.
    static QTextBlockFormat Drop(Marker marker, int markerLeft, int offset, int width,
                                 QTextBlockFormat format);

    void ShowFormat(const QTextBlockFormat &format);
    // Called with the new indents when a marker is released.
    std::function<void(const QTextBlockFormat &)> Changed;
    QSize sizeHint() const override { return {200, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTextBlockFormat m_format;
    int m_left[3] = {};
    int m_dragged = -1;
    int m_offset = 0;
};

// The description tab: one editor that moves between the sections' pages and edits the Description
// of one record at a time.
class TfrmRich : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmRich(morvane::db::Connection &connection, QWidget *parent = nullptr);

    // Posts pending text, then shows the record's description on the sheet. Unknown tables are refused.
    void ShowDescriptionTab(QWidget *sheet, const QString &tableName, qint64 recordId);
    // Writes pending text; a failure is reported and the text stays pending. Returns false then.
    bool SaveDescriptionTab();
    bool IsEditing() const { return m_editing; }

    // RTF files: a malformed or unreadable file is reported and the text stays.
    bool OpenFile(const QString &path);
    bool SaveFile(const QString &path);
    // Embeds the picture file at the caret; an unreadable picture is reported.
    bool PastePicture(const QString &path);

    TRichEditor *Editor;
    TRichRuler *Ruler;

private:
    void UpdateToolbar();
    void MergeFormat(const QTextCharFormat &format);
    void SetAlignment(Qt::Alignment alignment);
    void ShowError(const QString &text);
    void UpdateCommands();

    morvane::db::Connection &m_connection;
    QString m_table;
    qint64 m_id = 0;
    bool m_editing = false;
    bool m_updating = false;
    QFontComboBox *m_font;
    QSpinBox *m_size;
    QToolButton *m_bold;
    QToolButton *m_italic;
    QToolButton *m_underline;
    QToolButton *m_bullets;
    QToolButton *m_left;
    QToolButton *m_center;
    QToolButton *m_right;
    QToolButton *m_cut;
    QToolButton *m_copy;
    QToolButton *m_paste;
    QToolButton *m_undo;
    QToolButton *m_redo;
};

// The program's one description editor, made on first use on the program's connection; the sections
// move it onto their pages. The free functions act on it.
TfrmRich *frmRich();
void ShowDescriptionTab(QWidget *sheet, const QString &tableName, qint64 recordId);
// Posts pending text of the editor when it exists; false when the post failed (already reported).
bool SaveDescriptionTab();
