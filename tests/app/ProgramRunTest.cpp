// The real program as a user meets it: a fresh program folder, an X display with a window manager,
// the login dialog answered from the keyboard, every section and detail page shown with the mouse
// and keys, an add dialog opened and cancelled, the language switched and the program closed.
// Run against another program folder (a sanitizer build) with MORVANE_PROGRAM_FOLDER.
#include "ProgramSession.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;
using namespace morvane::test;

namespace {

// An unset variable and one set to nothing both give the build's own binary folder.
QString programSource()
{
    const QString folder = qEnvironmentVariable("MORVANE_PROGRAM_FOLDER");
    return folder.isEmpty() ? QStringLiteral(MORVANE_BIN_DIR) : folder;
}

// Page controls come in two shapes: nodes with an ActivePageIndex property, which visitPages steps
// through by keyboard, and nodes of kind "tabs", which visitTabWidget clicks through.
bool isPageControl(const TNode &n)
{
    return !n.hidden() &&
           (n.props().contains(u"ActivePageIndex"_s) || n.json.value(u"kind").toString() == u"tabs"_s);
}

// The page controls under `from` that no other page control under it holds.
QList<TNode> outerPageControls(const TNode &from)
{
    QList<TNode> found;
    for (const TNode &child : from.children()) {
        // A hidden child is dropped with everything below it, so controls on a page not shown now
        // are not reported. visitPages and visitTabWidget therefore ask again once they have
        // brought a page up.
        if (child.hidden())
            continue;
        // The search stops at a page control. The ones nested in it are left to the recursion in
        // visitPages, which needs their page to be on show.
        if (isPageControl(child))
            found << child;
        else
            found << outerPageControls(child);
    }
    return found;
}

// The first visible node under `from` for which `match` holds, not looking into page controls.
TNode findOutside(const TNode &from, const std::function<bool(const TNode &)> &match)
{
    // A child is tested before its own children, so the outermost match on the first matching
    // branch wins. An invalid node comes back when nothing matches.
    for (const TNode &child : from.children()) {
        if (child.hidden() || isPageControl(child))
            continue;
        if (match(child))
            return child;
        if (TNode found = findOutside(child, match); found.valid())
            return found;
    }
    return {};
}

bool hasCyrillic(const QString &text)
{
    // One character from U+0400 to U+04FF is enough, so a mixed title counts as Cyrillic. The
    // expression is static and built once, since this runs inside polling conditions.
    static const QRegularExpression cyrillic(u"[\\x{0400}-\\x{04FF}]"_s);
    return text.contains(cyrillic);
}

// Drives the program from outside: mouse and key events go in through the X display, and its state
// is read back as snapshots that are polled until a condition holds. An ASSERT in a void helper
// leaves just that helper, so the tests look at HasFatalFailure before they go on.
class ProgramRun : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test its own user and program folder, also when one process runs several; short,
        // for the sockets in there.
        static int tests = 0;
        // The first test in a process gets t1 with its user and program folders below it, the
        // second gets t2.
        const QString root = scratchDir() + u"/t"_s + QString::number(++tests);
        m_home = root + u"/user"_s;
        QString error;
        ASSERT_TRUE(m_display.start(m_home, &error)) << error.toStdString();
        m_folder = root + u"/program"_s;
        ASSERT_TRUE(
            TProgram::makeFolder(programSource(), QStringLiteral(MORVANE_DEFAULT_SETTINGS), m_folder, &error))
            << error.toStdString();
        // The site section's start page: nothing is fetched from outside.
        QFile settings(m_folder + u"/Settings.ini"_s);
        // Appending keeps the default settings that makeFolder was given. The file object goes out
        // of scope at the end of SetUp, so the text is written out before a test starts the
        // program.
        ASSERT_TRUE(settings.open(QIODevice::Append));
        settings.write("[UserInfo]\nurl=http://127.0.0.1:9/\n");
    }

    // A function that returns a value cannot use ASSERT, so a failed start is recorded with
    // ADD_FAILURE and shown by a null pointer, which the callers assert on.
    std::unique_ptr<TProgram> startProgram(const QString &probeName = u"probe"_s)
    {
        auto program = std::make_unique<TProgram>(m_display, m_home, m_folder, probeName);
        QString error;
        if (!program->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        return program;
    }

    // The state once `ready` holds; a failure, with what the program said, when it ends first
    // or the time is up.
    std::optional<TProgramState> waitFor(TProgram &program, const char *what,
                                         const std::function<bool(const TProgramState &)> &ready)
    {
        // Kept outside the polling lambda so that the time-out message can list the windows as
        // they were last seen.
        TProgramState last;
        const bool done = pollUntil([&] {
            // Ends the poll at once when the program is gone instead of using up the time. This
            // makes `done` true as well, which is why running() is examined before `done` below.
            if (!program.running())
                return true;
            last = program.state();
            return last.valid() && ready(last);
        });
        // A program that has ended is a failure even if `ready` held just before, because the
        // callers go on to send it input.
        if (!program.running()) {
            const QProcess &p = program.process();
            ADD_FAILURE() << "the program "
                          << (p.exitStatus() == QProcess::CrashExit ? "crashed (signal " : "ended (status ")
                          << p.exitCode() << ") waiting for " << what << ":\n"
                          << program.output().toStdString();
            return std::nullopt;
        }
        if (!done) {
            ADD_FAILURE() << "no " << what << " in time; the windows:\n"
                          << last.summary().toStdString() << "\nthe program said:\n"
                          << program.output().toStdString();
            return std::nullopt;
        }
        // This is the snapshot that `ready` accepted, so nodes and windows a caller captured
        // inside its lambda belong to the same state.
        return last;
    }

    // A window is painted when the window system shows it, the program painted it and the screen
    // holds more than one flat colour in it.
    bool painted(TProgram &program, const TWindow &w, int paintsBefore = 0)
    {
        // The paint count must exceed the earlier one: with 7 taken before a click, the 8th paint
        // satisfies it, while the default of 0 asks for one paint at all. The window must show at
        // least three colours. The screen is examined last, when the other conditions already
        // hold.
        return w.exposed() && w.paints() > paintsBefore &&
               m_display.viewableWindows(program.process().processId()).contains(w.id()) &&
               program.screenColours(w.id()) >= 3;
    }

    std::optional<TWindow> waitPainted(TProgram &program, const QString &windowId, const char *what,
                                       int paintsBefore = 0)
    {
        std::optional<TWindow> window;
        // `window` is reassigned on every poll and may hold an unpainted window when the time runs
        // out, so the result depends on `state` and not on `window`.
        const auto state = waitFor(program, what, [&](const TProgramState &s) {
            window = s.window(windowId);
            return window && painted(program, *window, paintsBefore);
        });
        return state ? window : std::nullopt;
    }

    // A window that does not exist counts as 0 paints, so its first paint is then enough for
    // painted().
    int paintsOf(TProgram &program, const QString &windowId)
    {
        const std::optional<TWindow> w = program.state().window(windowId);
        return w ? w->paints() : 0;
    }

    // Logs the administrator of the fresh database in through the login dialog.
    std::optional<TWindow> logIn(TProgram &program)
    {
        std::optional<TWindow> login;
        if (!waitFor(program, "login dialog", [&](const TProgramState &s) {
                login = s.window(u"TfrmLogin"_s);
                return login && painted(program, *login);
            }))
            return std::nullopt;
        // The progress window behind it is painted too; the main window comes up only after the
        // login has been answered.
        const auto others =
            waitFor(program, "the windows behind the login painted", [&](const TProgramState &s) {
                // The main window is exempt because it may already exist here without being on the
                // screen. Waiting for it to be painted would block, as it comes up after the
                // login.
                const QList<TWindow> all = s.windows();
                return std::all_of(all.cbegin(), all.cend(), [&](const TWindow &w) {
                    return w.cls() == u"TfrmMain"_s || painted(program, w);
                });
            });
        if (!others)
            return std::nullopt;
        // The program may have created the main window by now, but it must not be viewable before
        // the login is answered.
        if (const std::optional<TWindow> early = others->window(u"TfrmMain"_s)) {
            EXPECT_FALSE(m_display.viewableWindows(program.process().processId()).contains(early->id()));
        }
        // The key goes to the window with the focus, so the dialog is activated first. Nothing is
        // typed: Return accepts the dialog as it stands.
        EXPECT_TRUE(m_display.activate(login->id()));
        EXPECT_TRUE(m_display.key(u"Return"_s));
        std::optional<TWindow> main;
        const auto started = waitFor(program, "main window with the home page", [&](const TProgramState &s) {
            main = s.window(u"TfrmMain"_s);
            // Both earlier windows must be gone and the section host must show something other
            // than a plain QWidget, so that the callers start from a finished home page.
            return main && !s.window(u"TfrmLogin"_s) && !s.window(u"TfrmProgress"_s) &&
                   currentFrame(*main).cls() != u"QWidget"_s && painted(program, *main);
        });
        return started ? main : std::nullopt;
    }

    // The first child of the section host that is not hidden is the section on show. Without one
    // the node is invalid, which visitSections tests for while a section is changing.
    static TNode currentFrame(const TWindow &main)
    {
        const TNode host =
            findFirst(main.root(), [](const TNode &n) { return n.name() == u"SectionHost"_s; });
        for (const TNode &child : host.children())
            if (!child.hidden())
                return child;
        return {};
    }

    static QJsonArray actionsOf(const TNode &bar) { return bar.json.value(u"a").toArray(); }

    // The array holds x, y, width and height in the order QRect takes them: 10, 20, 31, 21 gives
    // the point 25, 30. Toolbar buttons, menu entries and tabs all come in this form.
    static QPoint centreOf(const QJsonObject &action)
    {
        const QJsonArray r = action.value(u"r").toArray();
        return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt()).center();
    }

    // The section buttons of the navigation bar that can be pressed: one per built section.
    static QList<QJsonObject> sectionButtons(const TWindow &main)
    {
        const TNode bar = findFirst(main.root(), [](const TNode &n) { return n.name() == u"MainToolbar"_s; });
        QList<QJsonObject> buttons;
        for (const QJsonValue &value : actionsOf(bar)) {
            const QJsonObject a = value.toObject();
            const QString name = a.value(u"n").toString();
            // Back and forward are left out because visitSections expects as many different frames
            // as there are buttons, and these two have no section of their own. Disabled and
            // invisible actions could not be clicked.
            if (!name.isEmpty() && name != u"bBack"_s && name != u"bForward"_s && a.value(u"e").toBool() &&
                a.value(u"v").toBool())
                buttons << a;
        }
        return buttons;
    }

    void collectCharts(const TNode &from)
    {
        // A set of node paths: a chart on a nested page is met from the outer page and again from
        // the inner one, yet counts once in the total that the test compares.
        if (from.cls() == u"QChartView"_s)
            m_charts << from.path.join(u'/');
        for (const TNode &child : from.children())
            collectCharts(child);
    }

    // Shows every page of a page control, and the pages of the page controls on them.
    void visitPages(TProgram &program, const QString &mainKey, const QStringList &path, int depth)
    {
        TProgramState s = program.state();
        TNode control = s.find(mainKey, path);
        ASSERT_TRUE(control.valid()) << path.join(u" > "_s).toStdString();
        // A tab widget has no ActivePageIndex to follow, so it takes the other route. Both routes
        // call visitPages for the controls nested in their pages.
        if (control.json.value(u"kind").toString() == u"tabs"_s) {
            visitTabWidget(program, mainKey, path, depth);
            return;
        }
        // The pages that must be reached are those with a visible tab: with pages 0, 1 and 2 and
        // the tab of page 1 not visible, the set is 0 and 2.
        QSet<int> wanted;
        for (const TNode &child : control.children())
            if (child.props().value(u"TabVisible"_s).toBool())
                wanted << child.props().value(u"PageIndex"_s).toInt();
        QSet<int> seen;
        // The bound keeps the walk from going round forever when the keys do not lead to a missing
        // page: three wanted pages allow 16 rounds. If it runs out, the comparison after the loop
        // reports which pages were missed.
        for (int attempt = 0; attempt < 4 * wanted.size() + 4 && seen != wanted; ++attempt) {
            // Nodes belong to one snapshot, so the control is looked up again by its path in every
            // round, after the key press has changed it.
            s = program.state();
            control = s.find(mainKey, path);
            ASSERT_TRUE(control.valid()) << path.join(u" > "_s).toStdString();
            const int active = control.props().value(u"ActivePageIndex"_s).toInt();
            if (!seen.contains(active) && wanted.contains(active)) {
                seen << active;
                // The path may be just one step longer than the control's own, which limits the
                // search to direct pages. A page of a nested control can have the same PageIndex
                // and would otherwise match too.
                const TNode page = findFirst(control, [&](const TNode &n) {
                    return n.path.size() == control.path.size() + 1 && !n.hidden() &&
                           n.props().value(u"PageIndex"_s).toInt() == active;
                });
                m_visited << QString(depth * 2, u' ') + u"  page "_s +
                                 page.props().value(u"Caption"_s).toString();
                // A statistics page shows its chart from the charts library, not why it is missing.
                collectCharts(page);
                EXPECT_FALSE(
                    findFirst(page, [](const TNode &n) { return n.name() == u"lblNoCharts"_s; }).valid())
                    << page.props().value(u"Caption"_s).toString().toStdString();
                // Nested controls are walked while this page is on show, because they cannot be
                // found or clicked on a hidden one. The walk may leave the focus inside them,
                // hence the focusInside call before the next key.
                for (const TNode &inner : outerPageControls(page))
                    visitPages(program, mainKey, inner.path, depth + 1);
            }
            if (seen == wanted)
                break;
            // Ctrl+Tab acts on the page control around the focus, so with the focus in a nested
            // control the wrong one would turn its page.
            ASSERT_TRUE(focusInside(program, mainKey, path))
                << "no focus in " << path.join(u" > "_s).toStdString();
            // Counted before the key is pressed, so that the wait below needs a paint that follows
            // it.
            const int paints = paintsOf(program, mainKey);
            ASSERT_TRUE(m_display.key(u"ctrl+Tab"_s));
            ASSERT_TRUE(waitFor(program, "the next page",
                                [&](const TProgramState &now) {
                                    const TNode c = now.find(mainKey, path);
                                    return c.valid() &&
                                           c.props().value(u"ActivePageIndex"_s).toInt() != active;
                                }))
                << "from page " << active << " of " << path.join(u" > "_s).toStdString() << ", focus at "
                << focusedNode(program.state().window(mainKey)->root()).describe().toStdString();
            ASSERT_TRUE(waitPainted(program, mainKey, "the page painted", paints));
        }
        EXPECT_EQ(seen, wanted) << path.join(u" > "_s).toStdString();
    }

    void visitTabWidget(TProgram &program, const QString &mainKey, const QStringList &path, int depth)
    {
        const TNode control = program.state().find(mainKey, path);
        TNode bar;
        // The tabs belong to a child node of kind "tabbar", not to the widget itself. Its entries
        // carry the rectangles to click.
        for (const TNode &child : control.children())
            if (child.json.value(u"kind").toString() == u"tabbar"_s)
                bar = child;
        const QJsonArray tabs = bar.json.value(u"tabs").toArray();
        for (int i = 0; i < tabs.size(); ++i) {
            const QJsonObject tab = tabs.at(i).toObject();
            // An invisible or disabled tab cannot be brought up by a click, so waiting for its
            // index would time out.
            if (!tab.value(u"v").toBool() || !tab.value(u"e").toBool())
                continue;
            const int paints = paintsOf(program, mainKey);
            ASSERT_TRUE(m_display.click(centreOf(tab)));
            const auto s = waitFor(program, "the tab shown", [&](const TProgramState &now) {
                return now.find(mainKey, path).props().value(u"currentIndex"_s).toInt() == i;
            });
            ASSERT_TRUE(s);
            // A click on the first tab may change nothing when it is already current, so no new
            // paint is demanded for it unless the window was never painted. For later tabs a count
            // of 15 before the click means waiting for the 16th paint.
            if (i > 0 || paints == 0) {
                ASSERT_TRUE(waitPainted(program, mainKey, "the tab painted", i > 0 ? paints : 0));
            }
            m_visited << QString(depth * 2, u' ') + u"  tab "_s + tab.value(u"t").toString();
            const TNode shown = s->find(mainKey, path);
            for (const TNode &inner : outerPageControls(shown))
                if (inner.path != path)
                    visitPages(program, mainKey, inner.path, depth + 1);
        }
    }

    // Whether the keyboard focus is in the page control and not in one that it holds; clicks its
    // tab strip, or a view on its page, until it is.
    bool focusInside(TProgram &program, const QString &mainKey, const QStringList &path)
    {
        const auto inside = [&] {
            const TProgramState s = program.state();
            const std::optional<TWindow> main = s.window(mainKey);
            // The focus counts only in an active window, since otherwise the keys would go
            // elsewhere.
            if (!main || !main->active())
                return false;
            const TNode focus = focusedNode(main->root());
            if (!focus.valid() || focus.path.mid(0, path.size()) != path)
                return false;
            // Checks each node on the way from the control down to the focused one, that one
            // included. With a control path of 3 steps and a focus path of 5, the prefixes of 4
            // and 5 steps are examined, and a page control among them would take the key first.
            // Focus on the control itself skips the loop and is accepted.
            for (qsizetype k = path.size() + 1; k <= focus.path.size(); ++k)
                if (isPageControl(s.find(mainKey, focus.path.mid(0, k))))
                    return false;
            return true;
        };
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (inside())
                return true;
            // findOutside does not enter nested page controls, so the view it gives lies on this
            // control's own page and clicking it cannot put the focus too deep.
            const TNode control = program.state().find(mainKey, path);
            // A view on the shown page takes the focus on a click; a tab strip may, by its style.
            const TNode view = findOutside(control, [](const TNode &n) {
                const QString kind = n.json.value(u"kind").toString();
                return n.json.value(u"cf").toBool() && n.json.value(u"e").toBool() &&
                       (kind == u"scroll"_s || kind == u"edit"_s) && !n.rect().isEmpty();
            });
            const QRect all = control.rect();
            const QRect pages = control.contentsRect();
            QPoint target;
            if (view.valid())
                target = view.rect().center();
            else if (pages.top() - all.top() > 6)
                target = QPoint(all.left() + 10, all.top() + (pages.top() - all.top()) / 2);
            else
                return false;
            // The outcome of the click is judged by where the focus ends up, so its own result is
            // not looked at. After four tries the final check decides.
            m_display.click(target);
            pollUntil(inside, 3000);
        }
        return inside();
    }

    // Opens the section's own add dialog with its button and cancels it.
    void addAndCancel(TProgram &program, const QString &mainKey, const TNode &frame)
    {
        // A new note is made by the notes program, not by a dialog of this one.
        if (frame.cls() == u"TfmNotes"_s)
            return;
        const QList<TNode> buttons = findAll(frame, [](const TNode &n) {
            return n.name() == u"btnNew"_s && !n.hidden() && n.json.value(u"e").toBool();
        });
        // A section without a usable button is passed over quietly. The test names the sections
        // whose dialogs it requires and finds them missing in m_dialogs.
        if (buttons.isEmpty())
            return;
        // The section's own list, not a detail page's.
        const auto pagesAbove = [](const TNode &n) {
            // Counts the tab sheets above a button: 0 for one directly on the section, 1 for one
            // on a detail page. The smallest count wins, and among equal counts the first button
            // found.
            return std::count_if(n.path.cbegin(), n.path.cend(),
                                 [](const QString &step) { return step.startsWith(u"TWebTabSheet/"_s); });
        };
        const TNode button =
            *std::min_element(buttons.cbegin(), buttons.cend(),
                              [&](const TNode &a, const TNode &b) { return pagesAbove(a) < pagesAbove(b); });
        ASSERT_TRUE(m_display.click(button.rect().center()));
        std::optional<TWindow> dialog;
        ASSERT_TRUE(waitFor(program, "the add dialog", [&](const TProgramState &s) {
            // Another modal window than the main one must be up, painted as well, before keys are
            // sent to it.
            dialog = s.window(s.modalId());
            return dialog && dialog->cls() != mainKey && painted(program, *dialog);
        }));
        m_visited << u"  add dialog "_s + dialog->cls() + u" \""_s + dialog->title() + u'"';
        m_dialogs.insert(frame.cls(), dialog->cls());
        ASSERT_TRUE(m_display.activate(dialog->id()));
        ASSERT_TRUE(m_display.key(u"Escape"_s));
        // Waits for this very window to go, because the next click is meant for the main window
        // behind it.
        ASSERT_TRUE(waitFor(program, "the add dialog closed",
                            [&](const TProgramState &s) { return !s.window(dialog->id()); }));
    }

    // Presses every section button; with `deep` also shows every page and opens the add dialog.
    void visitSections(TProgram &program, const QString &mainKey, bool deep)
    {
        const std::optional<TWindow> main = program.state().window(mainKey);
        ASSERT_TRUE(main);
        // The buttons and their rectangles are read once and used for the whole pass.
        QList<QJsonObject> buttons = sectionButtons(*main);
        ASSERT_FALSE(buttons.isEmpty());
        // The section shown now comes last, so that every press changes the section.
        std::stable_partition(buttons.begin(), buttons.end(),
                              [](const QJsonObject &a) { return !a.value(u"c").toBool(); });
        QSet<QString> frames;
        for (const QJsonObject &button : buttons) {
            const QString name = button.value(u"n").toString();
            const int paints = paintsOf(program, mainKey);
            // The description of the old frame is what tells a finished change from a click that
            // has not taken effect yet.
            const QString before = currentFrame(*program.state().window(mainKey)).describe();
            ASSERT_TRUE(m_display.click(centreOf(button))) << name.toStdString();
            TNode frame;
            const auto shown = waitFor(program, "the section shown", [&](const TProgramState &s) {
                const std::optional<TWindow> w = s.window(mainKey);
                if (!w)
                    return false;
                frame = currentFrame(*w);
                return frame.valid() && frame.describe() != before && painted(program, *w, paints);
            });
            ASSERT_TRUE(shown) << name.toStdString();
            frames << frame.cls();
            m_sections << frame.cls();
            m_visited << name + u": "_s + frame.cls();
            if (!deep)
                continue;
            addAndCancel(program, mainKey, frame);
            for (const TNode &control : outerPageControls(frame))
                visitPages(program, mainKey, control.path, 0);
        }
        // Every button leads to a section of its own.
        EXPECT_EQ(frames.size(), buttons.size());
    }

    // Tools > Language > the other language, with the mouse.
    void switchLanguage(TProgram &program, const QString &mainKey)
    {
        const auto menuBar = [&](const TProgramState &s) {
            const std::optional<TWindow> main = s.window(mainKey);
            return main ? findFirst(main->root(), [](const TNode &n) { return n.cls() == u"QMenuBar"_s; })
                        : TNode();
        };
        // Gives the first action whose field has the value, or an empty object, which the callers
        // assert against. Entries that open a menu are looked up by "m", whose value the root of
        // the opened menu then has as its name. Plain entries are looked up by "n".
        const auto item = [](const QJsonArray &actions, const QString &key, const QString &value) {
            for (const QJsonValue &a : actions)
                if (a.toObject().value(key).toString() == value)
                    return a.toObject();
            return QJsonObject();
        };
        const QJsonObject tools = item(actionsOf(menuBar(program.state())), u"m"_s, u"Tools"_s);
        ASSERT_FALSE(tools.isEmpty());
        const QString russianTitle = tools.value(u"t").toString();
        // Makes sure the program starts in Russian. Otherwise the later check for a title without
        // Cyrillic would hold before anything was switched.
        ASSERT_TRUE(hasCyrillic(russianTitle)) << russianTitle.toStdString();
        ASSERT_TRUE(m_display.click(centreOf(tools)));
        std::optional<TWindow> menu;
        ASSERT_TRUE(waitFor(program, "the Tools menu", [&](const TProgramState &s) {
            menu = s.window(u"QMenu"_s);
            return menu && menu->root().name() == u"Tools"_s && painted(program, *menu);
        }));
        const QJsonObject language = item(actionsOf(menu->root()), u"m"_s, u"mnuLanguage"_s);
        ASSERT_FALSE(language.isEmpty());
        ASSERT_TRUE(m_display.click(centreOf(language)));
        std::optional<TWindow> languages;
        // Two popup menus are open now, both of class QMenu, so this one is told apart by the name
        // of its root.
        ASSERT_TRUE(waitFor(program, "the language menu", [&](const TProgramState &s) {
            for (const TWindow &w : s.windows())
                if (w.root().name() == u"mnuLanguage"_s && painted(program, w)) {
                    languages = w;
                    return true;
                }
            return false;
        }));
        const QJsonObject english = item(actionsOf(languages->root()), u"n"_s, u"mnuEnglish"_s);
        ASSERT_FALSE(english.isEmpty());
        const int paints = paintsOf(program, mainKey);
        ASSERT_TRUE(m_display.click(centreOf(english)));
        // The popups must be closed and the title changed. The entry is found by its "m" name
        // because the title is the very thing that changes with the language.
        ASSERT_TRUE(waitFor(program, "the menus in English", [&](const TProgramState &s) {
            const QJsonObject now = item(actionsOf(menuBar(s)), u"m"_s, u"Tools"_s);
            return !s.window(u"QMenu"_s) && !now.isEmpty() && !hasCyrillic(now.value(u"t").toString());
        }));
        ASSERT_TRUE(waitPainted(program, mainKey, "the main window repainted", paints));
    }

    // Closes the main window through the window manager and confirms.
    void closeProgram(TProgram &program, const QString &mainKey)
    {
        // The window manager sends Alt+F4 to the active window, so the main window has to be
        // activated first.
        ASSERT_TRUE(m_display.activate(program.state().window(mainKey)->id()));
        ASSERT_TRUE(m_display.key(u"alt+F4"_s));
        std::optional<TWindow> question;
        ASSERT_TRUE(waitFor(program, "the question before closing", [&](const TProgramState &s) {
            // Whatever modal window is up counts as the question, so other dialogs must be closed
            // before this helper is called.
            question = s.window(s.modalId());
            return question && question->cls() != mainKey && painted(program, *question);
        }));
        ASSERT_TRUE(m_display.activate(question->id()));
        ASSERT_TRUE(m_display.key(u"Return"_s));
        // Waiting for the end makes the exit status and code available. Judging them is left to
        // the tests.
        ASSERT_TRUE(program.process().waitForFinished(stepTimeoutMs())) << program.output().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "Shown before the failure:\n" << m_visited.join(u'\n').toStdString() << std::endl;
    }

    // A member, so it outlives the programs, which are locals of the test bodies.
    XDisplay m_display;
    QString m_home;
    QString m_folder;
    // A running record of what was reached, printed by TearDown on failure and by the long test
    // itself on success.
    QStringList m_visited;
    QSet<QString> m_sections;
    QSet<QString> m_charts;
    QMap<QString, QString> m_dialogs; // section frame -> its add dialog
};

// Walks through the whole program twice, thoroughly in Russian and then, after the switch, with
// just the section buttons in English. It ends with the process's exit status, its output and the
// saved language.
TEST_F(ProgramRun, LogsInShowsEverySectionAndPageSwitchesTheLanguageAndEndsWithStatusZero)
{
    std::unique_ptr<TProgram> program = startProgram();
    ASSERT_TRUE(program);
    const std::optional<TWindow> main = logIn(*program);
    ASSERT_TRUE(main);
    const QString mainKey = main->cls();
    visitSections(*program, mainKey, true);
    if (HasFatalFailure())
        return;
    // The sections built so far, at least, and their add dialogs.
    for (const QString &frame :
         {u"TfmHome"_s, u"TfmCompany"_s, u"TfmContact"_s, u"TfmTask"_s, u"TfmReport"_s, u"TfmNotes"_s,
          u"TfmSite"_s, u"TfmProcess"_s, u"TfmSales"_s, u"TfmEmail"_s, u"TfmMarketing"_s})
        EXPECT_TRUE(m_sections.contains(frame)) << frame.toStdString();
    EXPECT_EQ(m_dialogs.value(u"TfmCompany"_s), u"TfrmCompanyEdit"_s);
    EXPECT_EQ(m_dialogs.value(u"TfmContact"_s), u"TfrmContactEdit"_s);
    EXPECT_EQ(m_dialogs.value(u"TfmTask"_s), u"TfrmTaskEdit"_s);
    EXPECT_EQ(m_dialogs.value(u"TfmReport"_s), u"TfrmReportEdit"_s);
    EXPECT_EQ(m_dialogs.value(u"TfmSales"_s), u"TfrmSaleEdit"_s);
    EXPECT_EQ(m_dialogs.value(u"TfmMarketing"_s), u"TfrmMarketingEdit"_s);
    // The statistics pages of the companies, contacts and sales.
    EXPECT_EQ(m_charts.size(), 3) << QStringList(m_charts.begin(), m_charts.end()).join(u'\n').toStdString();
    switchLanguage(*program, mainKey);
    if (HasFatalFailure())
        return;
    visitSections(*program, mainKey, false);
    if (HasFatalFailure())
        return;
    closeProgram(*program, mainKey);
    if (HasFatalFailure())
        return;

    // Read after the process has ended, so it includes what a sanitizer build reports on the way
    // out. The two texts looked for are the marks of its undefined-behaviour and address reports.
    const QString output = program->output();
    EXPECT_EQ(program->process().exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program->process().exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(u"runtime error:"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"AddressSanitizer"_s)) << output.toStdString();
    // The program saved the switched language to its settings, so the next start can pick it up.
    QFile settings(m_folder + u"/Settings.ini"_s);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("Language=english"));
    std::cout << "Shown:\n" << m_visited.join(u'\n').toStdString() << std::endl;
}

// The call-centre client of a fresh installation is off: its library, with the ORB behind it,
// comes from the program folder only when its options are first shown.
TEST_F(ProgramRun, TheCallCentreOptionsLoadTheClientLibraryFromTheProgramFolder)
{
    std::unique_ptr<TProgram> program = startProgram();
    ASSERT_TRUE(program);
    const std::optional<TWindow> main = logIn(*program);
    ASSERT_TRUE(main);
    const QString mainKey = main->cls();
    // A library has one line for each mapped segment, so duplicates are removed. Cutting at the
    // first slash drops the address columns and leaves the file's path.
    const auto mapped = [&] {
        QFile maps(u"/proc/%1/maps"_s.arg(program->process().processId()));
        QStringList libraries;
        if (maps.open(QIODevice::ReadOnly))
            for (const QByteArray &line : maps.readAll().split('\n'))
                if (line.contains("/libMorvaneCallCentre.so") || line.contains("/libTeleveerIdl.so") ||
                    line.contains("/libomniORB4"))
                    libraries << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        libraries.removeDuplicates();
        return libraries;
    };
    // Nothing of the client may be loaded yet. Without this check, the later one could not show
    // that opening the options loads it.
    EXPECT_EQ(mapped(), QStringList());

    const auto menuBar = [&](const TProgramState &s) {
        const std::optional<TWindow> w = s.window(mainKey);
        return w ? findFirst(w->root(), [](const TNode &n) { return n.cls() == u"QMenuBar"_s; }) : TNode();
    };
    const auto item = [](const QJsonArray &actions, const QString &key, const QString &value) {
        for (const QJsonValue &a : actions)
            if (a.toObject().value(key).toString() == value)
                return a.toObject();
        return QJsonObject();
    };
    const QJsonObject tools = item(actionsOf(menuBar(program->state())), u"m"_s, u"Tools"_s);
    ASSERT_FALSE(tools.isEmpty());
    ASSERT_TRUE(m_display.click(centreOf(tools)));
    std::optional<TWindow> menu;
    ASSERT_TRUE(waitFor(*program, "the Tools menu", [&](const TProgramState &s) {
        menu = s.window(u"QMenu"_s);
        return menu && menu->root().name() == u"Tools"_s && painted(*program, *menu);
    }));
    const QJsonObject options = item(actionsOf(menu->root()), u"n"_s, u"Call centre options"_s);
    ASSERT_FALSE(options.isEmpty());
    ASSERT_TRUE(m_display.click(centreOf(options)));
    const std::optional<TWindow> dialog =
        waitPainted(*program, u"TfrmCallCenterOptions"_s, "the call-centre options");
    ASSERT_TRUE(dialog);

    const QStringList libraries = mapped();
    // One file for each of the three names that `mapped` looks for.
    EXPECT_EQ(libraries.size(), 3) << libraries.join(u'\n').toStdString();
    for (const QString &library : libraries) {
        // The ORB library may come from elsewhere on the system. The other two must lie in this
        // test's own program folder, not in the build folder it was made from.
        if (!library.contains(u"/libomniORB4"_s)) {
            EXPECT_TRUE(library.startsWith(m_folder + u'/')) << library.toStdString();
        }
    }

    // The options are closed first, so that closeProgram cannot take them for its question.
    ASSERT_TRUE(m_display.activate(dialog->id()));
    ASSERT_TRUE(m_display.key(u"Escape"_s));
    ASSERT_TRUE(waitFor(*program, "the options closed",
                        [&](const TProgramState &s) { return !s.window(u"TfrmCallCenterOptions"_s); }));
    closeProgram(*program, mainKey);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program->process().exitCode(), 0) << program->output().toStdString();
}

// The second process must end by itself with status 0, while the first one's minimised window
// returns to the front and can still be closed normally.
TEST_F(ProgramRun, ASecondStartBringsTheRunningProgramToTheFrontAndEnds)
{
    std::unique_ptr<TProgram> first = startProgram();
    ASSERT_TRUE(first);
    const std::optional<TWindow> main = logIn(*first);
    ASSERT_TRUE(main);
    ASSERT_TRUE(m_display.minimize(main->id()));
    // The second start waits until the window is known to be minimised; otherwise it could already
    // look restored before anything had happened.
    ASSERT_TRUE(waitFor(*first, "the main window minimised", [&](const TProgramState &s) {
        const std::optional<TWindow> w = s.window(main->id());
        return w && w->minimized();
    }));
    // Minimised, it is not on the screen.
    const QStringList windowsBefore = m_display.viewableWindows(first->process().processId());

    // The same user starts the program once more, from the same folder.
    std::unique_ptr<TProgram> second = startProgram(u"second"_s);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->process().waitForFinished(stepTimeoutMs())) << "a second program stays";
    EXPECT_EQ(second->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->process().exitCode(), 0) << second->output().toStdString();

    // Restored, active and really painted on the screen: a window that merely lost its minimised
    // flag would not pass.
    ASSERT_TRUE(waitFor(*first, "the main window in front again", [&](const TProgramState &s) {
        const std::optional<TWindow> w = s.window(main->id());
        return w && !w->minimized() && w->active() && painted(*first, *w);
    }));
    // Confirms that the window had been off the screen, which gives the wait above its meaning.
    EXPECT_FALSE(windowsBefore.contains(main->id()));
    closeProgram(*first, main->cls());
    EXPECT_EQ(first->process().exitCode(), 0);
}

} // namespace
