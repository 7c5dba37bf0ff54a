/*
 * Makes message windows and viewers through makers set from outside, and gives null while a maker
 * is unset.
 */
#include "MailWindowFactory.h"

#include <QWidget>

IMessageEditorWindow *TMailWindowFactory::CreateMessageEditor()
{
    return MakeEditor ? MakeEditor() : nullptr;
}

IMessageContentFrame *TMailWindowFactory::CreateContentFrame(QWidget *panel)
{
    return MakeViewer ? MakeViewer(panel) : nullptr;
}

IMessageEditorWindow *TMailWindowFactory::EditorOfPanel(QWidget *panel)
{
    for (QWidget *w = panel; w; w = w->parentWidget()) {
        // The cast goes sideways from QWidget to the interface, starting with the panel itself.
        if (auto *editor = dynamic_cast<IMessageEditorWindow *>(w))
            return editor;
    }
    return nullptr;
}

TMailWindowFactory &ProgramMailWindows()
{
    static TMailWindowFactory factory;
    return factory;
}
