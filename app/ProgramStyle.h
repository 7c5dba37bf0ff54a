#pragma once

#include <QProxyStyle>

// The application's style. Password fields show asterisks. The toolbars' overflow arrows are read
// when they are first drawn: they are pictures in Qt's resources, and reading the first picture of
// a run makes Qt load and ask every image plug-in; with the arrows read at once, each toolbar made
// for the main window would do that before the login.
class TProgramStyle : public QProxyStyle
{
public:
    // Takes the base style over, as QProxyStyle does.
    explicit TProgramStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
