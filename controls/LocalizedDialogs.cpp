/*
 * Builds message boxes in code and runs them modally, with captions that a translator can replace.
 * CreateMessageDialog measures the text and the captions in the form's own font, then gives icon,
 * text and buttons fixed positions. MessageDlgEx calls the guard, builds the form, gives it an
 * owner and takes the result from the answerer if one is set, otherwise from the modal loop.
 * Guard, answerer and translator are shared by the whole process, each kept in a function-local
 * static and swapped by its setter.
 */
#include "LocalizedDialogs.h"

#include "MessageFormEx.h"
#include "MulDiv.h"
#include "WebButton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>

#include <QHash>
#include <algorithm>
#include <array>

#include <utility>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {

// One button of the box: name is both the key for the translator and the object name of the
// widget, caption is the fixed text with "&" before the accelerator, and result is the modal
// result it gives.
struct ButtonKind
{
    const char16_t *name;
    const char16_t *caption;
    int result;
};

// Indexed by TMsgDlgBtn.
const std::array<ButtonKind, kMsgDlgBtnCount> kButtons{{
    {u"Yes", u"&Да", mrYes},
    {u"No", u"&Нет", mrNo},
    {u"OK", u"OK", mrOk},
    {u"Cancel", u"Отмена", mrCancel},
    {u"Abort", u"&Отказаться", mrAbort},
    {u"Retry", u"&Повторить", mrRetry},
    {u"Ignore", u"&Игнорировать", mrIgnore},
    {u"All", u"&Все", mrAll},
    {u"NoToAll", u"Не&т для Всех", mrNoToAll},
    {u"YesToAll", u"Да для &Всех", mrYesToAll},
    {u"Help", u"&Помощь", mrNone},
}};

MessageBoxTextTranslator &textTranslator()
{
    static MessageBoxTextTranslator translator;
    return translator;
}

// A caption of the box in the program's language; the fixed text when the program translates none.
QString localized(const char16_t *name, const char16_t *fixedText)
{
    const QString fixed = QString::fromUtf16(fixedText);
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (const auto &translate = textTranslator()) {
        const QString text = translate(QString::fromUtf16(name), fixed);
        if (!text.isEmpty())
            return text;
    }
    return fixed;
}

QString buttonCaption(TMsgDlgBtn button)
{
    return localized(kButtons[button].name, kButtons[button].caption);
}

QString typeCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return localized(u"Warning", u"Внимание");
    case mtError:
        return localized(u"Error", u"Ошибка");
    case mtInformation:
        return localized(u"Information", u"Информация");
    case mtConfirmation:
        return localized(u"Confirmation", u"Подтверждение");
    case mtCustom:
        break;
    }
    return QGuiApplication::applicationDisplayName();
}

QStyle::StandardPixmap typeIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case mtCustom:
        break;
    }
    // CreateMessageDialog makes no icon for mtCustom, so this value is not looked up there.
    return QStyle::SP_CustomBase;
}

// Measured caption widths, one per caption text, kept for the run.
int captionWidth(TMsgDlgBtn button, const QFontMetrics &metrics)
{
    // The key is the caption alone, so the metrics of the first measurement hold for the run,
    // while a caption in another language is a new key. TextShowMnemonic keeps the "&" out of the
    // width.
    static QHash<QString, int> widths;
    const QString caption = buttonCaption(button);
    auto it = widths.find(caption);
    if (it == widths.end())
        it = widths.insert(
            caption,
            metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width() + 8);
    return *it;
}

// Tries the requested button, then OK, then Yes. The last resort, Retry, is returned even if the
// set lacks it; then no button matches in CreateMessageDialog and none becomes the default.
TMsgDlgBtn defaultButtonOf(TMsgDlgButtons buttons, TMsgDlgBtn requested)
{
    if (buttons.contains(requested))
        return requested;
    if (buttons.contains(mbOK))
        return mbOK;
    if (buttons.contains(mbYes))
        return mbYes;
    return mbRetry;
}

// OK is returned even if the set lacks it, so MessageDlgEx checks the set before it uses the
// answer.
TMsgDlgBtn cancelButtonOf(TMsgDlgButtons buttons)
{
    if (buttons.contains(mbCancel))
        return mbCancel;
    if (buttons.contains(mbNo))
        return mbNo;
    return mbOK;
}

MessageBoxAnswerer &answerer()
{
    static MessageBoxAnswerer a;
    return a;
}

morvane::controls::MessageBoxGuard &guard()
{
    static morvane::controls::MessageBoxGuard g;
    return g;
}

// The caller's cursor comes back however the box ends.
class ArrowCursorWhileShown
{
public:
    ArrowCursorWhileShown() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursorWhileShown() { QGuiApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy would restore twice for one override.
    ArrowCursorWhileShown(const ArrowCursorWhileShown &) = delete;
    ArrowCursorWhileShown &operator=(const ArrowCursorWhileShown &) = delete;
};

} // namespace

QSize GetAveCharSize(const QFontMetrics &metrics)
{
    QString letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters += QChar(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        letters += QChar(c);
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

std::unique_ptr<TMessageFormEx> CreateMessageDialog(const QString &Msg, TMsgDlgType DlgType,
                                                    TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton)
{
    auto form = std::make_unique<TMessageFormEx>();
    const QFontMetrics metrics(form->font());
    const QSize ave = GetAveCharSize(metrics);
    // Sizes are given in dialog units: a quarter of the average letter width across, an eighth of
    // the font height down. With letters of 7 by 15 pixels, hMargin is 14, hSpacing is 17.5
    // rounded to 18, buttonHeight is 26 and buttonWidth starts at 88.
    const auto horz = [&](int units) { return mulDiv(units, ave.width(), 4); };
    const auto vert = [&](int units) { return mulDiv(units, ave.height(), 8); };
    const int hMargin = horz(8);
    const int vMargin = vert(8);
    const int hSpacing = horz(10);
    const int vSpacing = vert(10);
    const int buttonHeight = vert(14);
    const int buttonSpacing = horz(4);

    int buttonWidth = horz(50);
    for (int b = 0; b < kMsgDlgBtnCount; ++b)
        if (Buttons.contains(TMsgDlgBtn(b)))
            buttonWidth = std::max(buttonWidth, captionWidth(TMsgDlgBtn(b), metrics));

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(800, 600);
    // The text is shown as it stands: an "&" in a name is not an accelerator.
    const QRect textRect = metrics.boundingRect(QRect(0, 0, screenSize.width() / 2, 0),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, Msg);

    const bool hasIcon = DlgType != mtCustom;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        iconTextWidth += 32 + hSpacing;
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    const int buttonCount = Buttons.count();
    // Without buttons the formula would give minus one spacing, hence the separate case. Two
    // buttons of 88 with a spacing of 7 take 183.
    const int groupWidth =
        buttonCount == 0 ? 0 : buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    form->move(screenSize.width() / 2 - clientWidth / 2, screenSize.height() / 2 - clientHeight / 2);
    form->setWindowTitle(typeCaption(DlgType));

    if (hasIcon) {
        // The form is the parent of the labels and buttons made here and deletes them with itself.
        auto *image = new QLabel(form.get());
        image->setObjectName(u"Image"_s);
        image->setPixmap(form->style()->standardIcon(typeIcon(DlgType), nullptr, form.get()).pixmap(32, 32));
        image->setGeometry(hMargin, vMargin, 32, 32);
    }

    auto *message = new QLabel(Msg, form.get());
    message->setObjectName(u"Message"_s);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // What iconTextWidth holds beyond the text is the icon and its spacing. With the sizes above,
    // the text starts at 32 + 18 + 14 = 64, or at 14 without an icon; a right-to-left layout
    // mirrors that position.
    int messageLeft = iconTextWidth - textRect.width() + hMargin;
    if (form->layoutDirection() == Qt::RightToLeft)
        messageLeft = clientWidth - messageLeft - textRect.width();
    message->setGeometry(messageLeft, vMargin, textRect.width(), textRect.height());

    const TMsgDlgBtn defaultButton = defaultButtonOf(Buttons, DefaultButton);
    const TMsgDlgBtn cancelButton = cancelButtonOf(Buttons);
    int x = (clientWidth - groupWidth) / 2;
    const int y = iconTextHeight + vMargin + vSpacing;
    // Buttons stand in the order of TMsgDlgBtn, all equally wide. One button can be both default
    // and cancel, as a lone OK is.
    for (int b = 0; b < kMsgDlgBtnCount; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!Buttons.contains(kind))
            continue;
        auto *button = new TWebStyleButton(form.get());
        button->setAlignment(TWebAlignment::Center);
        button->setObjectName(QString::fromUtf16(kButtons[b].name));
        button->setText(buttonCaption(TMsgDlgBtn(b)));
        button->setModalResult(kButtons[b].result);
        if (kind == defaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        if (kind == cancelButton)
            button->setCancel(true);
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        if (kind == mbHelp)
            QObject::connect(button, &QAbstractButton::clicked, form.get(), &TMessageFormEx::HelpButtonClick);
        x += buttonWidth + buttonSpacing;
    }
    return form;
}

int MessageDlgEx(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                 TMsgDlgBtn DefaultButton)
{
    // The guard runs before the cursor is changed or the form built, so if it throws there is
    // nothing to undo.
    if (guard())
        guard()();
    ArrowCursorWhileShown arrow;
    // The window under the box owns it and may be freed while the box is open (by a message handled
    // in the box's loop), taking the box with it; so the box is freed here only while it is there.
    QPointer<TMessageFormEx> form = CreateMessageDialog(Msg, DlgType, Buttons, DefaultButton).release();
    // Runs on each way out, also when the answerer throws. If the owner has already taken the form
    // with it, the pointer is null and the delete does nothing.
    const auto freeForm = qScopeGuard([&form] { delete form.data(); });
    // The flags are passed along because setParent with the owner alone clears the window type and
    // would embed the form as a child widget.
    if (QWidget *owner = QApplication::activeWindow())
        form->setParent(owner, form->windowFlags());
    form->setHelpContext(HelpCtx);
    if (answerer())
        return answerer()(MessageBoxRequest{Msg, DlgType, Buttons, HelpCtx, DefaultButton, form.data()});
    const int result = form->exec();
    if (form)
        return result;
    // Gone unanswered: taken as a refusal, as Escape would answer.
    const TMsgDlgBtn cancel = cancelButtonOf(Buttons);
    // A set without Cancel, No and OK has no refusal to report: Abort, Retry and Ignore give
    // mrNone.
    return Buttons.contains(cancel) ? kButtons[cancel].result : mrNone;
}

// Hands back the old guard, so a caller can put it in place again later.
morvane::controls::MessageBoxGuard morvane::controls::setMessageBoxGuard(MessageBoxGuard g)
{
    return std::exchange(guard(), std::move(g));
}

MessageBoxAnswerer morvane::controls::setMessageBoxAnswerer(MessageBoxAnswerer a)
{
    return std::exchange(answerer(), std::move(a));
}

MessageBoxTextTranslator morvane::controls::setMessageBoxTextTranslator(MessageBoxTextTranslator translator)
{
    return std::exchange(textTranslator(), std::move(translator));
}
