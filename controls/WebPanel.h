#pragma once

#include "WebStyleText.h"

#include <QWidget>

class QLabel;
class TWebFlatPanel;

// A panel with a caption bar; a click on the bar collapses it to the bar or opens it again.
// Whether it is open and its open height can be remembered per user.
class TWebPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString registryPath READ registryPath WRITE setRegistryPath)
    Q_PROPERTY(bool storeToRegistry READ storeToRegistry WRITE setStoreToRegistry)
    Q_PROPERTY(bool opened READ opened WRITE setOpened NOTIFY changeOpenState)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor captionColor READ captionColor WRITE setCaptionColor)
    Q_PROPERTY(int openHeight READ openHeight WRITE setOpenHeight)
    Q_PROPERTY(bool canClose READ canClose WRITE setCanClose)
    Q_PROPERTY(bool alignClient READ alignClient WRITE setAlignClient)

public:
    explicit TWebPanel(QWidget *parent = nullptr);
    ~TWebPanel() override;

    QString registryPath() const { return m_registryPath; }
    void setRegistryPath(const QString &path) { m_registryPath = path; }
    bool storeToRegistry() const { return m_storeToRegistry; }
    void setStoreToRegistry(bool store) { m_storeToRegistry = store; }

    bool opened() const { return m_opened; }
    void setOpened(bool opened);
    void toggle() { setOpened(!m_opened); }

    QString caption() const;
    void setCaption(const QString &caption);
    QColor captionColor() const;
    void setCaptionColor(const QColor &color);
    TWebAlignment captionAligment() const { return m_captionAlignment; }
    void setCaptionAligment(TWebAlignment alignment);
    Qt::CursorShape captionCursor() const { return m_captionCursor; }
    void setCaptionCursor(Qt::CursorShape cursor);

    int openHeight() const { return m_openHeight; }
    void setOpenHeight(int height);
    bool canClose() const { return m_canClose; }
    void setCanClose(bool canClose);
    // The panel fills its parent's free space; its height then comes from the layout.
    bool alignClient() const { return m_alignClient; }
    void setAlignClient(bool alignClient);

    int borderWidth() const { return 1; }
    int collapsedHeight() const;

    // Where the panel's own controls go, below the caption bar.
    QWidget *content() const { return m_content; }

    // Ends the form's set-up: restores the remembered state.
    void loaded();
    bool isLoaded() const { return m_loaded; }

    QSize sizeHint() const override;

signals:
    void created();
    void changeOpenState();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyHeight();
    void followHeight();
    bool storeInUse() const;

    TWebFlatPanel *m_bar;
    QLabel *m_text;
    QLabel *m_button;
    QWidget *m_content;
    QString m_registryPath;
    bool m_storeToRegistry = false;
    bool m_loaded = false;
    bool m_opened = true;
    int m_openHeight = 0;
    int m_seenHeight = -1;
    bool m_canClose = true;
    bool m_alignClient = false;
    TWebAlignment m_captionAlignment = TWebAlignment::Left;
    Qt::CursorShape m_captionCursor = Qt::ArrowCursor;
};
