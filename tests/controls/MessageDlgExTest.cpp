/*
 * Checks the message box: which buttons it shows, which of them Enter and Escape press, its
 * captions and layout, and how a call returns its answer. CreateMessageDialog builds a box that
 * the tests inspect without running it, while MessageDlgEx runs one and returns a result. An
 * answerer, a help handler and a text translator can be installed for the whole program, so the
 * tests that set one put the earlier one back or clear it.
 */
#include "LocalizedDialogs.h"
#include "MessageFormEx.h"
#include "MulDiv.h"
#include "WebButton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {

// The box's buttons from left to right.
QList<TWebStyleButton *> buttonsOf(TMessageFormEx &form)
{
    // findChildren follows the order of the child objects, not their places on screen, so the list
    // has to be sorted by x.
    QList<TWebStyleButton *> list = form.findChildren<TWebStyleButton *>();
    std::sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    return list;
}

// One set of buttons with the names shown, the default and cancel buttons, and what Enter and
// Escape must lead to.
struct ButtonCase
{
    const char *name;
    TMsgDlgButtons buttons;
    TMsgDlgBtn requestedDefault;
    QStringList shown;     // component names in order
    QString defaultButton; // empty: none
    QString cancelButton;  // empty: none
    int enterResult;       // -1: the box stays open
    int escapeResult;      // -1: the box stays open
    // Lets GoogleTest show the case's name in its messages instead of the raw bytes of the struct.
    friend void PrintTo(const ButtonCase &c, std::ostream *os) { *os << c.name; }
};

class MessageBoxButtons : public testing::TestWithParam<ButtonCase>
{
};

void expectClosesWith(TMessageFormEx &form, int key, int expected)
{
    // The same box is used for one key after another. No button gives -1, so a result left from
    // the previous key can't pass for a new one.
    form.setResult(-1);
    form.show();
    // Keys go to the focused button as they would for a user, or to the box itself when nothing
    // has the focus.
    QWidget *target = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(target, Qt::Key(key));
    if (expected < 0) {
        EXPECT_TRUE(form.isVisible()) << "key " << key;
    } else {
        EXPECT_FALSE(form.isVisible()) << "key " << key;
        EXPECT_EQ(form.result(), expected) << "key " << key;
    }
}

TEST_P(MessageBoxButtons, ChoosesDefaultAndCancelButtons)
{
    const ButtonCase c = GetParam();
    auto form = CreateMessageDialog(u"Удалить запись?"_s, mtConfirmation, c.buttons, c.requestedDefault);
    const QList<TWebStyleButton *> buttons = buttonsOf(*form);

    QStringList names;
    for (TWebStyleButton *b : buttons) {
        names << b->objectName();
        // Checked on every button, so a second default or cancel button would fail as well.
        EXPECT_EQ(b->isDefault(), b->objectName() == c.defaultButton) << b->objectName().toStdString();
        EXPECT_EQ(b->cancel(), b->objectName() == c.cancelButton) << b->objectName().toStdString();
        EXPECT_EQ(b->width(), buttons.first()->width()) << "one width for all";
    }
    EXPECT_EQ(names, c.shown);
    if (!c.defaultButton.isEmpty()) {
        EXPECT_EQ(form->focusWidget(), form->findChild<TWebStyleButton *>(c.defaultButton));
    }

    expectClosesWith(*form, Qt::Key_Return, c.enterResult);
    expectClosesWith(*form, Qt::Key_Escape, c.escapeResult);
}

// The sets show the order of choice. A requested default that is among the buttons is taken, as
// with No; one that is missing, as mbOK in the first set, gives way to Yes or Retry. Cancel is the
// cancel button if shown, then No, then OK alone. Without a cancel button Escape leaves the box
// open, except when it has no buttons at all: then it closes with mrNone.
INSTANTIATE_TEST_SUITE_P(
    Sets, MessageBoxButtons,
    testing::Values(
        ButtonCase{"yesNoWithUsualDefault",
                   {mbYes, mbNo},
                   mbOK,
                   {u"Yes"_s, u"No"_s},
                   u"Yes"_s,
                   u"No"_s,
                   mrYes,
                   mrNo},
        ButtonCase{"okAlone", {mbOK}, mbOK, {u"OK"_s}, u"OK"_s, u"OK"_s, mrOk, mrOk},
        ButtonCase{"yesNoCancelDefaultNo",
                   {mbCancel, mbNo, mbYes},
                   mbNo,
                   {u"Yes"_s, u"No"_s, u"Cancel"_s},
                   u"No"_s,
                   u"Cancel"_s,
                   mrNo,
                   mrCancel},
        ButtonCase{
            "okCancel", {mbOK, mbCancel}, mbOK, {u"OK"_s, u"Cancel"_s}, u"OK"_s, u"Cancel"_s, mrOk, mrCancel},
        ButtonCase{"abortRetryIgnore",
                   {mbAbort, mbRetry, mbIgnore},
                   mbOK,
                   {u"Abort"_s, u"Retry"_s, u"Ignore"_s},
                   u"Retry"_s,
                   QString(),
                   mrRetry,
                   -1},
        ButtonCase{"noDefaultNoCancel",
                   {mbAll, mbNoToAll},
                   mbOK,
                   {u"All"_s, u"NoToAll"_s},
                   QString(),
                   QString(),
                   -1,
                   -1},
        ButtonCase{"empty", {}, mbOK, {}, QString(), QString(), -1, mrNone}));

TEST(MessageBox, EveryButtonKindInEnumerationOrderWithItsCaptionAndResult)
{
    // The buttons are named in reverse, so the order checked below can't come from the order of
    // this list.
    auto form = CreateMessageDialog(
        u"x"_s, mtInformation,
        {mbHelp, mbYesToAll, mbNoToAll, mbAll, mbIgnore, mbRetry, mbAbort, mbCancel, mbOK, mbNo, mbYes},
        mbHelp);
    const QList<TWebStyleButton *> buttons = buttonsOf(*form);
    const QStringList captions{u"&Да"_s,           u"&Нет"_s,        u"OK"_s,
                               u"Отмена"_s,        u"&Отказаться"_s, u"&Повторить"_s,
                               u"&Игнорировать"_s, u"&Все"_s,        u"Не&т для Всех"_s,
                               u"Да для &Всех"_s,  u"&Помощь"_s};
    // In step with the captions: Yes gives 6, No 7, OK 1. Help gives 0, which leaves the box open
    // when it is clicked.
    const QList<int> results{6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
    ASSERT_EQ(buttons.size(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        EXPECT_EQ(buttons[i]->modalResult(), results[i]);
        EXPECT_EQ(buttons[i]->alignment(), TWebAlignment::Center);
    }
    // Even Help becomes the default button when it is asked for.
    EXPECT_TRUE(buttons.last()->isDefault());

    // The widest caption sets the width of all, never under 50 dialog units.
    const QFontMetrics fm(form->font());
    // A horizontal dialog unit is a quarter of the average character width: at 8 pixels a
    // character, 50 units are 100 pixels.
    const int minimum = mulDiv(50, GetAveCharSize(fm).width(), 4);
    int widest = 0;
    for (const QString &caption : captions)
        widest = std::max(widest, fm.boundingRect(QRect(), Qt::TextShowMnemonic, caption).width() + 8);
    // TextShowMnemonic above leaves the & signs out of the measured width; 8 pixels are added to
    // each caption.
    EXPECT_EQ(buttons.first()->width(), std::max(minimum, widest));
}

TEST(MessageBox, LayoutOfIconTextAndButtons)
{
    // An empty box lends its font, so the expected sizes follow the font of the machine the test
    // runs on.
    const QFontMetrics fm(CreateMessageDialog(QString(), mtCustom, {}, mbOK)->font());
    const QSize ave = GetAveCharSize(fm);
    // Horizontal units are quarters of the average width, vertical ones eighths of the height.
    // With characters of 8 by 16 pixels both margins are 16, both spacings 20 and a button is 28
    // high.
    const int hMargin = mulDiv(8, ave.width(), 4), vMargin = mulDiv(8, ave.height(), 8);
    const int hSpacing = mulDiv(10, ave.width(), 4), vSpacing = mulDiv(10, ave.height(), 8);
    const int buttonHeight = mulDiv(14, ave.height(), 8);

    // A short message beside an icon gets a text area 32 px high.
    auto warning = CreateMessageDialog(u"Нет"_s, mtWarning, {mbOK}, mbOK);
    EXPECT_EQ(warning->windowTitle(), u"Внимание"_s);
    auto *image = warning->findChild<QLabel *>(u"Image"_s);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(hMargin, vMargin, 32, 32));
    auto *message = warning->findChild<QLabel *>(u"Message"_s);
    EXPECT_EQ(message->x(), 32 + hSpacing + hMargin);
    // With those numbers: 32 + 28 + 20 + 2 * 16 = 112 pixels. The text area takes the icon's
    // height because a single line is lower.
    EXPECT_EQ(warning->height(), 32 + buttonHeight + vSpacing + 2 * vMargin);
    EXPECT_EQ(warning->findChild<TWebStyleButton *>(u"OK"_s)->y(), 32 + vMargin + vSpacing);

    // Custom: no icon, text at the margin, the application's title.
    auto custom = CreateMessageDialog(u"Готово"_s, mtCustom, {}, mbOK);
    EXPECT_EQ(custom->findChild<QLabel *>(u"Image"_s), nullptr);
    EXPECT_EQ(custom->findChild<QLabel *>(u"Message"_s)->x(), hMargin);
    EXPECT_EQ(custom->windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_EQ(custom->width(), custom->findChild<QLabel *>(u"Message"_s)->width() + 2 * hMargin)
        << "no buttons: as wide as the text";
    EXPECT_NEAR(custom->findChild<QLabel *>(u"Message"_s)->width(), fm.horizontalAdvance(u"Готово"_s), 1);

    // A long message wraps at half the screen width.
    const QString longText = QString(u"Слово "_s).repeated(200);
    auto wrapped = CreateMessageDialog(longText, mtError, {mbOK}, mbOK);
    auto *wrappedText = wrapped->findChild<QLabel *>(u"Message"_s);
    // Half the screen is the upper limit; breaking between words can leave the text narrower.
    EXPECT_LE(wrappedText->width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
    EXPECT_GT(wrappedText->height(), 3 * fm.height());
    EXPECT_EQ(wrappedText->text(), longText);
}

TEST(MessageBox, AnswererSeesTheBoxAndAnswersForTheUser)
{
    QWidget mainForm;
    mainForm.show();
    mainForm.activateWindow();
    // The box takes the active window as its owner, so the form has to be active before the call.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainForm));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    MessageBoxRequest seen{};
    QString caption;
    QWidget *owner = nullptr;
    Qt::CursorShape cursorWhileShown = Qt::BlankCursor;
    auto previous = setMessageBoxAnswerer([&](const MessageBoxRequest &r) {
        seen = r;
        // The title, owner and cursor are read here, while the box is up; after the call there is
        // no box to ask.
        caption = r.form->windowTitle();
        owner = r.form->parentWidget();
        cursorWhileShown = QGuiApplication::overrideCursor()->shape();
        return mrNo;
    });
    const int result = MessageDlgEx(u"Сохранить изменения?"_s, mtConfirmation, {mbYes, mbNo}, 0, mbOK);
    // The answerer applies to the whole program, so the earlier one goes back before the checks.
    setMessageBoxAnswerer(previous);

    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(seen.text, u"Сохранить изменения?"_s);
    EXPECT_EQ(seen.type, mtConfirmation);
    EXPECT_EQ(seen.buttons, (TMsgDlgButtons{mbYes, mbNo}));
    // The request carries the default as the caller passed it, though OK is not among the buttons.
    EXPECT_EQ(seen.defaultButton, mbOK);
    EXPECT_EQ(caption, u"Подтверждение"_s);
    EXPECT_EQ(owner, &mainForm);
    EXPECT_EQ(cursorWhileShown, Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the caller's cursor is back";
    // Takes off the wait cursor this test set; the box has already removed its own.
    QGuiApplication::restoreOverrideCursor();
}

TEST(MessageBox, HelpButtonOpensHelpAtTheContextAndKeepsTheBox)
{
    int helpContext = -1;
    auto previousHelp = setHelpHandler([&](int context) { helpContext = context; });
    bool stillOpen = false;
    auto previous = setMessageBoxAnswerer([&](const MessageBoxRequest &r) {
        // The answerer takes the place of the box's own loop, so the box is shown here; otherwise
        // isVisible would tell nothing about the click.
        r.form->show();
        // The click has to call the help handler with the context given to MessageDlgEx, 42, and
        // must not end the box.
        r.form->findChild<TWebStyleButton *>(u"Help"_s)->click();
        stillOpen = r.form->isVisible();
        return mrOk;
    });
    MessageDlgEx(u"Ошибка связи"_s, mtError, {mbOK, mbHelp}, 42, mbOK);
    setMessageBoxAnswerer(previous);
    setHelpHandler(previousHelp);

    EXPECT_EQ(helpContext, 42);
    EXPECT_TRUE(stillOpen);
}

TEST(MessageBox, WindowFreedUnderAnOpenBoxTakesTheBoxAndCountsAsARefusal)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        int result;
    };
    // The result is that of the cancel button: No for Yes and No, OK when it stands alone, and
    // mrNone for Abort and Retry, which have none.
    for (const Case &c : {Case{{mbYes, mbNo}, mrNo}, Case{{mbOK}, mrOk}, Case{{mbAbort, mbRetry}, mrNone}}) {
        auto *note = new QWidget;
        note->show();
        note->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(note));
        // Becomes null by itself when the box is destroyed, which the last check relies on.
        QPointer<QWidget> box;
        bool ownedByNote = false;
        // A message handled in the box's own loop frees the window under it.
        QTimer::singleShot(0, [&] {
            box = QApplication::activeModalWidget();
            ownedByNote = box && box->parentWidget() == note;
            delete note;
        });
        EXPECT_EQ(MessageDlgEx(u"Удалить заметку?"_s, mtConfirmation, c.buttons, 0, mbOK), c.result);
        // Shows that the box really belonged to the note, so its end came from the note's.
        EXPECT_TRUE(ownedByNote);
        EXPECT_TRUE(box.isNull());
    }
}

} // namespace

TEST(MessageBox, ProgramTranslatesItsCaptionsAndKeepsTheFixedOnesItLeaves)
{
    setMessageBoxTextTranslator([](const QString &name, const QString &) {
        if (name == u"Yes"_s)
            return u"&Yes"_s;
        if (name == u"Confirmation"_s)
            return u"Confirm"_s;
        // An empty string means no translation, and the box keeps its fixed caption, as the No
        // button shows.
        return QString();
    });
    auto form = CreateMessageDialog(u"Delete?"_s, mtConfirmation, {mbYes, mbNo}, mbYes);
    // The captions were taken when the box was built, so the translator can go before they are
    // read, and later tests get the fixed ones.
    setMessageBoxTextTranslator({});
    EXPECT_EQ(form->windowTitle(), u"Confirm"_s);
    EXPECT_EQ(form->findChild<TWebStyleButton *>(u"Yes"_s)->text(), u"&Yes"_s);
    EXPECT_EQ(form->findChild<TWebStyleButton *>(u"No"_s)->text(), u"&Нет"_s);
}
