/*
 * Sets up the bare window of a message box, with its font and background ready before anything is
 * added, and passes a help request to the one handler shared by all forms.
 */
#include "MessageFormEx.h"

#include "Colors.h"
#include "LocalizedDialogs.h"
#include "WebButton.h"

#include <QApplication>

#include <utility>

using namespace morvane::controls;

namespace {
HelpHandler &helpHandler()
{
    static HelpHandler handler;
    return handler;
}
} // namespace

HelpHandler morvane::controls::setHelpHandler(HelpHandler handler)
{
    return std::exchange(helpHandler(), std::move(handler));
}

TMessageFormEx::TMessageFormEx(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // The message font of the desktop theme; without one the default font stays.
    setFont(QApplication::font("QMessageBox"));
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromBgr(clWebButtonFace));
    setPalette(p);
    setAutoFillBackground(true);
}

void TMessageFormEx::HelpButtonClick()
{
    if (helpHandler())
        helpHandler()(m_helpContext);
    else
        qWarning("No help is installed for help context %d", m_helpContext);
}

void TMessageFormEx::reject()
{
    // The buttons are looked up at each call, so Escape stops closing the form as soon as the
    // first one is added.
    if (findChildren<TWebStyleButton *>().isEmpty())
        QDialog::reject();
}
