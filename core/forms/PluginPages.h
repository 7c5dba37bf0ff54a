#pragma once

// A detail page that shows a plug-in's window.

#include "WebPageControl.h"

#include <QPointer>

#include <cstdint>

class TPluginTabSheet : public TWebTabSheet
{
    Q_OBJECT
public:
    using TWebTabSheet::TWebTabSheet;
    std::intptr_t LibraryHandle = 0;
    QPointer<QWidget> PluginWindow;
};
