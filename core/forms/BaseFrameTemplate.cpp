/*
 * Lays out the common frame of a section, with an actions area on the left and a caption and pages
 * on the right, and manages the width of the actions area. The width is read from the registry in
 * the constructor, applied provisionally on resizes before the frame is visible, settled once it
 * is shown and written back by the destructor. m_widthApplied marks the moment it is settled:
 * before that the stored number counts, afterwards the splitter's live width does. FitActionsArea
 * raises the minimum to what the captions need, at first show and after a language change. The
 * record operations prepare the dataset and then call ShowEditor, which is empty here for sections
 * to override.
 */
#include "BaseFrameTemplate.h"
#include "WebLabel.h"
#include <QBoxLayout>

#include "DataSet.h"
#include "DataSource.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// The panel starts open at a height of 112 and does not store its state in the registry, unlike
// the panels made by SidePanel.
TWebPanel *actionPanel(QWidget *parent, const QString &name)
{
    auto *panel = new TWebPanel(parent);
    panel->setObjectName(name);
    panel->setStoreToRegistry(false);
    panel->setCanClose(true);
    panel->setOpenHeight(112);
    panel->setOpened(true);
    return panel;
}

// Installs a new layout on parent, so parent must not have one yet. The box gets an empty
// resizable content widget, which is what callers fill and what FitActionsArea later measures.
QScrollArea *scrollBox(QWidget *parent, const QString &name)
{
    auto *box = new QScrollArea(parent);
    box->setObjectName(name);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setWidget(new QWidget);
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    return box;
}

} // namespace

TfmBaseTemplate::TfmBaseTemplate(QWidget *owner, const QString &name) : QFrame(owner)
{
    setObjectName(name);
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    spCommandManager = new QSplitter(Qt::Horizontal, this);
    spCommandManager->setObjectName(u"spCommandManager"_s);
    spCommandManager->setChildrenCollapsible(false);
    frameLayout->addWidget(spCommandManager);

    pnlActionsArea = new QWidget(spCommandManager);
    pnlActionsArea->setObjectName(u"pnlActionsArea"_s);
    auto *actionsLayout = new QVBoxLayout(pnlActionsArea);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    spActions = new QSplitter(Qt::Vertical, pnlActionsArea);
    spActions->setObjectName(u"spActions"_s);
    spActions->setChildrenCollapsible(false);
    actionsLayout->addWidget(spActions);
    pnlActions = actionPanel(spActions, u"pnlActions"_s);
    pnlActions->setMinimumHeight(15);
    pnlActionsMain = new QWidget(pnlActions->content());
    pnlActionsMain->setObjectName(u"pnlActionsMain"_s);
    auto *contentLayout = new QVBoxLayout(pnlActions->content());
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(pnlActionsMain);
    sbActions = scrollBox(pnlActionsMain, u"sbActions"_s);
    pnlAdditional = actionPanel(spActions, u"pnlAdditional"_s);
    pnlAdditional->setMinimumHeight(15);
    pnlAditionalMain = scrollBox(pnlAdditional->content(), u"pnlAditionalMain"_s);
    // Adding the panels explicitly fixes their order, actions at index 0 and additional at index
    // 1. The stretch factors below refer to those indexes.
    spActions->addWidget(pnlActions);
    spActions->addWidget(pnlAdditional);
    // Actions keep their open height at the top; the additional panel takes the rest.
    pnlActions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pnlAdditional->setAlignClient(true);
    spActions->setStretchFactor(0, 0);
    spActions->setStretchFactor(1, 1);

    pnlMainArea = new QWidget(spCommandManager);
    pnlMainArea->setObjectName(u"pnlMainArea"_s);
    auto *mainLayout = new QVBoxLayout(pnlMainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    pnlCaption = new QWidget(pnlMainArea);
    pnlCaption->setObjectName(u"pnlCaption"_s);
    auto *captionLayout = new QGridLayout(pnlCaption);
    captionLayout->setContentsMargins(6, 4, 6, 4);
    imgIcon = new QLabel(pnlCaption);
    imgIcon->setObjectName(u"imgIcon"_s);
    imgIcon->setFixedSize(32, 32);
    lblFrameCaptionShadow = new QLabel(u"lblFrameCaption"_s, pnlCaption);
    lblFrameCaptionShadow->setObjectName(u"lblFrameCaptionShadow"_s);
    lblFrameCaption = new QLabel(u"lblFrameCaption"_s, pnlCaption);
    lblFrameCaption->setObjectName(u"lblFrameCaption"_s);
    QFont captionFont = lblFrameCaption->font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.6);
    lblFrameCaption->setFont(captionFont);
    lblFrameCaptionShadow->setFont(captionFont);
    QPalette shadow = lblFrameCaptionShadow->palette();
    shadow.setColor(QPalette::WindowText, QColor(192, 192, 192));
    lblFrameCaptionShadow->setPalette(shadow);
    lblFrameCaptionShadow->setContentsMargins(2, 2, 0, 0);
    lblFrameCaption->setContentsMargins(0, 0, 2, 2);
    // The shadow lies under the caption, one cell, offset by its padding.
    captionLayout->addWidget(imgIcon, 0, 0);
    captionLayout->addWidget(lblFrameCaptionShadow, 0, 1);
    captionLayout->addWidget(lblFrameCaption, 0, 1);
    captionLayout->setColumnStretch(1, 1);
    mainLayout->addWidget(pnlCaption);
    pcMain = new TWebPageControl(pnlMainArea);
    pcMain->setObjectName(u"pcMain"_s);
    mainLayout->addWidget(pcMain, 1);
    tsMain = new TWebTabSheet(pcMain);
    tsMain->setObjectName(u"tsMain"_s);
    pnlGridAndButtons = new QWidget(tsMain);
    pnlGridAndButtons->setObjectName(u"pnlGridAndButtons"_s);
    auto *sheetLayout = new QVBoxLayout(tsMain);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(pnlGridAndButtons);
    spCommandManager->addWidget(pnlActionsArea);
    spCommandManager->addWidget(pnlMainArea);
    spCommandManager->setStretchFactor(1, 1);

    dsMain = new morvane::db::DataSource(this);

    // If the registry cannot be read, the member keeps its initial value,
    // DesignedActionsAreaWidth, and the frame is still built.
    try {
        m_actionsAreaWidth =
            ReadRegistryInteger(objectName(), ActionsAreaWidthValue, DesignedActionsAreaWidth);
    } catch (const morvane::registry::RegistryError &e) {
        qWarning() << "actions-area width not read:" << e.what();
    }
    // A negative stored number is raised to 0, since it is used as a splitter size later.
    m_actionsAreaWidth = std::max(0, m_actionsAreaWidth);
    if (owner) {
        // Aligned to the owner's client area: the owner's layout keeps it filled.
        QLayout *client = owner->layout();
        // An owner without a layout gets one without margins; an existing layout is reused and the
        // frame is appended to it.
        if (!client) {
            client = new QVBoxLayout(owner);
            client->setContentsMargins(0, 0, 0, 0);
        }
        client->addWidget(this);
        resize(owner->size());
    }
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this, [this] {
        Retranslate();
        // Measured once every part of the frame (its filter among them) has its new texts.
        QTimer::singleShot(0, this, &TfmBaseTemplate::FitActionsArea);
    });
    // Virtual calls do not reach derived classes from a constructor, so only the base captions are
    // set here. A derived section has to translate its own texts once it is built.
    TfmBaseTemplate::Retranslate();
}

// Takes the largest of the area's own minimum and, for each scroll box, content width plus scroll
// bar plus surroundings. For example, content of 190, a visible bar of 16 and an area of 200
// around a viewport of 180 give surroundings of 200 - 180 - 16 = 4, so 190 + 16 + 4 = 210 are
// needed.
void TfmBaseTemplate::FitActionsArea()
{
    // The panels as laid out ask for what they need, except where a scroll box holds their
    // captions: there the box's content says it. Folded panels count too, so opening one keeps the width.
    int needed = pnlActionsArea->minimumSizeHint().width();
    for (const QScrollArea *box : pnlActionsArea->findChildren<QScrollArea *>()) {
        const QWidget *content = box->widget();
        if (!content)
            continue;
        // What lies around the box's view inside the area (panel borders and margins), measured once
        // laid out; room for a vertical scroll bar is kept either way.
        const QScrollBar *bar = box->verticalScrollBar();
        // A hidden bar may not have been given its real width yet, so its size hint is used
        // instead.
        const int barWidth = bar->isVisible() ? bar->width() : bar->sizeHint().width();
        // An estimate for boxes that are not laid out yet. The boxes made by scrollBox have no
        // frame, so it comes to 8 for them.
        int chrome = 2 * box->frameWidth() + 8;
        if (box->isVisible() && pnlActionsArea->width() > box->viewport()->width())
            chrome = pnlActionsArea->width() - box->viewport()->width() - (bar->isVisible() ? barWidth : 0);
        needed = std::max(needed, content->minimumSizeHint().width() + barWidth + chrome);
    }
    // The minimum also keeps the user from dragging the splitter narrower than the captions.
    pnlActionsArea->setMinimumWidth(needed);
    // Before the width is settled only the minimum is set, and showEvent does the sizing.
    // Afterwards an area that is too narrow is widened at the expense of the main area.
    if (m_widthApplied && pnlActionsArea->width() < needed) {
        const int total = spCommandManager->width();
        spCommandManager->setSizes({needed, std::max(0, total - needed)});
    }
}

// A frame whose width was never settled writes back the number it was given, so an arbitrary
// layout width does not replace the user's. Exceptions are caught because one leaving a destructor
// would end the program.
TfmBaseTemplate::~TfmBaseTemplate()
{
    const int width = m_widthApplied ? pnlActionsArea->width() : m_actionsAreaWidth;
    try {
        WriteRegistryInteger(objectName(), ActionsAreaWidthValue, width);
    } catch (const std::exception &e) {
        qWarning() << "actions-area width not stored:" << e.what();
    }
}

QString TfmBaseTemplate::RegistryKey() const
{
    return ProgramRegistryKey + u'\\' + objectName();
}

void TfmBaseTemplate::Retranslate()
{
    pnlActions->setCaption(u' ' + msg(u"Actions"_s));
    pnlAdditional->setCaption(u' ' + msg(u"Additional"_s));
}

// Splits the frame by the stored width until that width is settled; later resizes are left to the
// splitter and the user. With 185 stored and a frame of 800, the sizes are 185 and 615.
void TfmBaseTemplate::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_widthApplied)
        return;
    // Until the frame is first shown at its real size; a hand-edited width wider than the
    // frame would hide the main area.
    const int total = event->size().width();
    const int actions = std::min(m_actionsAreaWidth, total);
    spCommandManager->setSizes({actions, std::max(0, total - actions)});
    // A resize while hidden does not count as final, so the next resize or the first show divides
    // the frame again.
    m_widthApplied = isVisible();
}

void TfmBaseTemplate::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The order matters: FitActionsArea sets the minimum width, which is then read back to raise
    // the stored width. With 185 stored, 210 needed and a frame of 1000, the sizes become 210 and
    // 790.
    if (!m_widthApplied) {
        // The sections fill their actions after this base is made: the first show measures them.
        FitActionsArea();
        m_actionsAreaWidth = std::max(m_actionsAreaWidth, pnlActionsArea->minimumWidth());
        const int actions = std::min(m_actionsAreaWidth, width());
        spCommandManager->setSizes({actions, std::max(0, width() - actions)});
        // From here on resizeEvent leaves the sizes alone and the destructor stores the live
        // width.
        m_widthApplied = true;
        // The sections set their panels' keys after this base is made: the first show ends the set-up.
        for (TWebPanel *panel : findChildren<TWebPanel *>())
            if (!panel->isLoaded())
                panel->loaded();
        // Measured again once the panels are laid out at their real size.
        QTimer::singleShot(0, this, &TfmBaseTemplate::FitActionsArea);
    }
}

// Puts the dataset into insert state before the editor is shown. The result is false because
// nothing is posted here; a section that posts has to override this and report it.
bool TfmBaseTemplate::AddRecord()
{
    if (morvane::db::DataSet *ds = dsMain->dataSet()) {
        if (ds->isActive())
            ds->append();
        else
            ds->insert();
    }
    ShowEditor(AddPrompt);
    return false;
}

bool TfmBaseTemplate::EditRecord()
{
    ShowEditor(EditPrompt);
    return false;
}

bool TfmBaseTemplate::CopyRecord()
{
    // Cleared first, so that without a dataset no values of an earlier copy remain for
    // CopiedValues. The row is saved before the editor opens, while it still holds the original
    // values.
    m_copiedValues.clear();
    if (morvane::db::DataSet *ds = dsMain->dataSet())
        SaveRecordValues(*ds, m_copiedValues);
    ShowEditor(CopyPrompt);
    return false;
}

// Does nothing in the base: AddRecord, EditRecord and CopyRecord show no editor until a section
// overrides this.
void TfmBaseTemplate::ShowEditor(const QString &) {}

TWebStyleLabel *SideActionLabel(QWidget *parent, QBoxLayout *layout, const QString &name)
{
    auto *label = new TWebStyleLabel(parent);
    label->setObjectName(name);
    label->setAutoSize(true);
    layout->addWidget(label);
    return label;
}

// The name and registry path are set before storing is switched on. If the panel sits inside a
// TfmBaseTemplate, the frame's first show calls loaded() on it unless it is already loaded, so
// these settings must be in place by then.
TWebPanel *SidePanel(QWidget *parent, const QString &name, const QString &registryPath)
{
    auto *panel = new TWebPanel(parent);
    panel->setObjectName(name);
    panel->setCanClose(true);
    panel->setRegistryPath(registryPath);
    panel->setStoreToRegistry(true);
    panel->setMinimumHeight(15);
    return panel;
}
