#pragma once

#include <QProxyStyle>

// The application's style with the toolbars' overflow arrows read when they are first drawn. The
// arrows are pictures in Qt's resources, and reading the first picture of a run makes Qt load and
// ask every image plug-in: with the arrows read at once, each toolbar made for the main window
// would do that before the login.
class TDeferredIconStyle : public QProxyStyle
{
public:
    // Takes the base style over, as QProxyStyle does.
    explicit TDeferredIconStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
