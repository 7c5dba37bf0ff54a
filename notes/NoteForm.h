#pragma once

#include "MessageWindow.h"
#include "NoteGeometry.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class TfrmOptions;
class TNoteMemo;

// One sticky note on the desktop: a coloured frameless window with a caption line and a text
// area. Every change made in it is written straight back to its row of the notes table.
class TfrmNote : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrame = 4; // the sizing band around the note, in the note's colour

    TfrmNote(TfrmOptions &options, int id);
    ~TfrmNote() override;

    int id() const { return m_id; }

    // Fills the window from the note's row without writing back.
    void LoadFromRow(int row);
    void setEditToRow(bool on) { m_editToRow = on; }

    int color() const { return m_color; }
    void SetColor(int color); // from the colour menu: saved in the row
    bool stayOnTop() const;
    void ChangeStayOnTop(); // after the menu item was toggled
    void SavePosition();
    void MakeTransparent(bool fadeOut);
    void TimerTimer();
    bool fading() const { return m_timer.isActive(); }
    int blend() const { return m_fade.blend(); }
    void WMEXITSIZEMOVE(); // the user ended a move or resize
    void WMRECREATETRANSPARENT();
    void DeleteNote(); // "Удалить"

    QLineEdit *captionField() const { return m_caption; }
    TNoteMemo *memo() const { return m_memo; }
    QMenu *menu() const { return m_menu; }
    QAction *stayOnTopAction() const { return m_stayOnTop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildMenu();
    void applyColor();
    void applyStayOnTop();
    void writeText(int field, const QString &text);
    void SaveAs();
    void SendByMail();
    Qt::Edges edgesAt(QPoint pos) const;

    TfrmOptions &m_options;
    const int m_id;
    int m_color = 0;
    bool m_editToRow = false;
    bool m_loadingPosition = false;
    TNoteFade m_fade;
    QTimer m_timer;
    morvane::messages::MessageWindow m_window;

    QWidget *m_captionBar;
    QToolButton *m_menuImage;
    QLineEdit *m_caption;
    QToolButton *m_closeImage;
    TNoteMemo *m_memo;
    QMenu *m_menu;
    QAction *m_stayOnTop;
    QList<QAction *> m_colorActions;

    // Moving and sizing by mouse.
    enum class Drag { None, Pending, Move, Resize };
    Drag m_drag = Drag::None;
    QPoint m_pressGlobal;
    QRect m_startBounds;
    Qt::Edges m_edges;
};
