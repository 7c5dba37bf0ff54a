#pragma once

// The program's message windows and viewers. The message window and the viewer are built in
// units of their own; each sets its maker here, and the program registers the one factory.

#include "MessageEditorHost.h"

#include <functional>

class TMailWindowFactory final : public IMailWindowFactory
{
public:
    std::function<IMessageEditorWindow *()> MakeEditor;
    std::function<IMessageContentFrame *(QWidget *panel)> MakeViewer;

    IMessageEditorWindow *CreateMessageEditor() override;
    IMessageContentFrame *CreateContentFrame(QWidget *panel) override;
    // The nearest window up the panel's parents that is a message window.
    IMessageEditorWindow *EditorOfPanel(QWidget *panel) override;
};

TMailWindowFactory &ProgramMailWindows();
