#pragma once

// The message window: one message written, answered, forwarded or read, its body edited in the
// embedded viewer, sent by storing it in the outgoing queue or kept as a draft on closing.

#include "MessageEditorHost.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolBar;
class QToolButton;
class THtmlEditor;
enum class TEditorCommand;

// What the window needs of the program around it; an unset picker falls back to the contacts
// dictionary, a missing refresh does nothing.
struct TMessageEditHost
{
    // The e-mail section refreshes after a store (its message 1079 with 1).
    std::function<void()> MessageStored;
    // The contacts picked for a recipient field: their first and second addresses; nullopt when
    // nothing was picked.
    std::function<std::optional<std::vector<std::pair<QString, QString>>>()> PickContacts;
};
TMessageEditHost &MessageEditHost();

class TfrmEmailMessageEdit : public QMainWindow, public IMessageEditorWindow
{
    Q_OBJECT
public:
    explicit TfrmEmailMessageEdit(QWidget *parent = nullptr);
    ~TfrmEmailMessageEdit() override;

    // ---- IMessageEditorWindow ----
    TMessageEditorState &State() override { return m_state; }
    QString To() const override;
    QString Copy() const override;
    QString BlindCopy() const override;
    void SetTo(const QString &text) override;
    void SetCopy(const QString &text) override;
    void SetBlindCopy(const QString &text) override;
    void SetSubject(const QString &text) override;
    void SetPriority(int priority) override;
    QWidget *MessagePanel() override { return m_panel; }
    IMessageContentFrame *&Viewer() override { return m_viewer; }
    void ShowWindow(bool modal) override;
    QString Subject() const override;
    QString AccountText() const override;
    QString AccountAddress() const override { return m_accountAddress; }
    void UpdateFormatToolbar() override;

    // ---- Window state ----
    bool SendRequested = false;
    bool SaveAsDraft = false;
    qint64 AccountId = 0;
    QString SenderName, SenderAddress;
    bool UpdatingFormat = false;

    // The body can be edited: a viewer whose editor is not in browse mode.
    bool Editable() const;
    void UpdateControls();
    void FillAccounts();
    void FillAddresses();
    void UpdatePriorityStrip();
    void UpdateCaption();
    void ChangePage(int index);
    void Send();
    // Stores the message; false when nothing was stored (a macro left unfilled, a failed write).
    bool StoreMessage();
    void PickRecipients(QComboBox *field);
    void AttachFiles();

    // ---- Controls ----
    QComboBox *edtTo, *edtCopy, *edtBcc;
    QPushButton *btnTo, *btnCopy, *btnBcc;
    QLineEdit *edtSubject;
    QTabBar *pcMessage;
    QLabel *lblPriority;
    QToolBar *barGeneral, *barStandard, *barFormatting;
    QAction *actSend, *actClose, *actSave, *actPrint, *actHighPriority, *actLowPriority, *actAttach;
    QAction *actReply, *actReplyAll, *actForward;
    QComboBox *cbAccount;
    QAction *actCut, *actCopy, *actPaste, *actUndo, *actRedo, *actPicture, *actLine, *actLink;
    QComboBox *cbFont, *cbFontSize;
    QToolButton *btnFontColor;
    QAction *actBold, *actItalic, *actUnderline, *actJustifyLeft, *actJustifyCenter, *actJustifyRight;
    QAction *actOrder, *actUnorder;

signals:
    void WindowClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildBars();
    void buildFields();
    void retranslate();
    void selectAccount(int index);
    void runCommand(TEditorCommand command, bool syncAfter);
    void setFontColor(const QColor &color);
    void answer(int mode);
    bool closeRequested();
    bool mayEmbed(const QString &path);
    bool storeWithWaitCursor();

    TMessageEditorState m_state;
    IMessageContentFrame *m_viewer = nullptr;
    QWidget *m_panel;
    QString m_accountAddress;
    QSet<QString> m_insertedPictures;
    QPointer<THtmlEditor> m_followedEditor;
    int m_page = 0;
};
