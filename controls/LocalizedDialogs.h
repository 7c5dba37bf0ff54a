#pragma once

#include "MessageDlgKinds.h"

#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class QFontMetrics;
class TMessageFormEx;

// Shows Msg (already translated) in the program's own message form and returns the modal
// result of the button pressed.
int MessageDlgEx(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                 TMsgDlgBtn DefaultButton);

// Builds the message form without showing it.
std::unique_ptr<TMessageFormEx> CreateMessageDialog(const QString &Msg, TMsgDlgType DlgType,
                                                    TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton);

// Average character width (of the 52 Latin letters) and height of a font.
QSize GetAveCharSize(const QFontMetrics &metrics);

namespace morvane::controls {

// What MessageDlgEx would have shown, handed to the answerer in place of the user.
struct MessageBoxRequest
{
    QString text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpContext;
    TMsgDlgBtn defaultButton;
    TMessageFormEx *form; // the built form, not shown
};
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest &)>;

// Lets a test answer every message box; returns the previous answerer. Empty shows the form.
MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Translates the box's own captions: (name, fixed Russian text) -> text, with the names "Yes", "No",
// "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help" and "Warning",
// "Error", "Information", "Confirmation". An empty answer keeps the fixed text. Returns the previous one.
using MessageBoxTextTranslator = std::function<QString(const QString &name, const QString &fixedText)>;
MessageBoxTextTranslator setMessageBoxTextTranslator(MessageBoxTextTranslator translator);

// Runs before every message box, also an answered one; it may throw to refuse the box (the core
// refuses boxes while a write transaction is open). Returns the previous guard.
using MessageBoxGuard = std::function<void()>;
MessageBoxGuard setMessageBoxGuard(MessageBoxGuard guard);

// Opens the program's help at a help context; the Help button of a message box calls it.
using HelpHandler = std::function<void(int helpContext)>;
HelpHandler setHelpHandler(HelpHandler handler);

} // namespace morvane::controls
