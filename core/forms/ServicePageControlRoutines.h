#pragma once

// Which detail pages of a section show and in which order: the tab strip's menu, the
// customizing dialog and the order kept per user in the registry.

#include "EditTemplate.h"

#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class TCustomWebPageControl;
class TWebStyleButton;

// "PageControl settings": a check list of the pages that can be reordered.
class TfrmPageControlProperties : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmPageControlProperties(QWidget *owner = nullptr);

    QLabel *Label1;
    QListWidget *lbPages;             // items carry the page's index in the control (Qt::UserRole)
    TWebStyleButton *WebStyleButton1; // move up
    TWebStyleButton *WebStyleButton2; // move down
    QMenu *PM;

    QString RegistryKey;                             // of the page control being edited
    QPointer<TCustomWebPageControl> MenuPageControl; // the control PM was built for

    void FormShow() override;
    void WebStyleButton1Click();
    void WebStyleButton2Click();
    void btnOKClick() override;
    void MenuitemClick(QAction *item);

protected:
    void Retranslate() override;

private:
    void moveSelected(int step);
};

// The one dialog, created on first use.
TfrmPageControlProperties *frmPageControlProperties();

// The tab strip's menu: the visible pages, then "Customize".
void ShowPageControlMenu(int x, int y, TCustomWebPageControl *pageControl, const QString &key);
// Runs the dialog; on OK applies the order and visibility and stores them under the key.
void CustomizePageControl(TCustomWebPageControl *pageControl, const QString &key);
// Applies the stored order and visibility, then puts the profile page first when the general
// option "ForceOpenAdditionalInfo" is on.
void ApplyPageControlSettings(TCustomWebPageControl *pageControl, const QString &key);

// Applies the stored settings and gives the tab strip's button the menu above, for a detail area
// whose pages are all in place.
void UsePageControlSettings(TCustomWebPageControl *pageControl, const QString &key);

// The general settings' "ForceOpenAdditionalInfo" option, as the options dialog reports it.
std::function<bool()> &ForceOpenAdditionalInfoOption();

// Registry value name of a page position: "A" + position; names that would differ from an
// earlier one only in letter case skip on past "z", so every position keeps a name of its own.
QString PagePositionName(int position);
// The position a value name stands for; -1 when it names none.
int PagePositionOfName(const QString &name);
