#pragma once

// The base of every section the main window shows in its client area: an actions area on the
// left (its width kept per frame in the registry), a caption strip and a page control on the
// right, and the record operations the sections fill in.

#include "ServiceRoutinesGrid.h"

#include <QFrame>
#include <QString>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QSplitter;
class TfrmEditTemplate;
class TWebPanel;
class TWebStyleLabel;
class TWebPageControl;
class TWebTabSheet;

namespace morvane::db {
class DataSource;
}

class TfmBaseTemplate : public QFrame
{
    Q_OBJECT
public:
    // The frame fills the owner. name is the frame's component name ("fmCompany"); it names
    // the registry key, so two frames of one class share their actions-area width.
    TfmBaseTemplate(QWidget *owner, const QString &name);
    ~TfmBaseTemplate() override;

    QSplitter *spCommandManager;
    QWidget *pnlActionsArea;
    QSplitter *spActions;
    QWidget *pnlCaption;
    QLabel *lblFrameCaptionShadow;
    QLabel *lblFrameCaption;
    QLabel *imgIcon;
    TWebPanel *pnlActions;
    QWidget *pnlActionsMain;
    QScrollArea *sbActions;
    TWebPanel *pnlAdditional;
    QScrollArea *pnlAditionalMain;
    QWidget *pnlMainArea;
    TWebPageControl *pcMain;
    TWebTabSheet *tsMain;
    QWidget *pnlGridAndButtons;
    morvane::db::DataSource *dsMain;

    // Filled by the owner.
    TfrmEditTemplate *EditDialog = nullptr;
    QString AddPrompt, EditPrompt, CopyPrompt;
    QString DeletePrompt; // the Yes/No question before a delete

    // Each returns whether a row was posted.
    virtual bool AddRecord();
    virtual bool EditRecord();
    virtual bool DeleteRecord() = 0;
    virtual bool CopyRecord();
    virtual void ShowEditor(const QString &prompt);

    // "\Software\Morvane\CRM\" + the component name.
    QString RegistryKey() const;
    static inline const QString ActionsAreaWidthValue = QStringLiteral("pnlActionsAreaWidth");
    static constexpr int DesignedActionsAreaWidth = 185;

    // The copyable values of the row the last CopyRecord copied, so that the editor can tell an
    // unchanged copy (RecordEqualsValues).
    const TRecordValues &CopiedValues() const { return m_copiedValues; }
    // The actions area is at least as wide as its widest caption needs, in the interface language.
    void FitActionsArea();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    virtual void Retranslate();

private:
    // The stored width, applied (within the frame's width) once the frame has its size.
    int m_actionsAreaWidth = DesignedActionsAreaWidth;
    bool m_widthApplied = false;
    TRecordValues m_copiedValues;
};

// A link of a section's side panel, sized to its caption, added to layout.
TWebStyleLabel *SideActionLabel(QWidget *parent, QBoxLayout *layout, const QString &name);
// A side panel of a section that may be closed and keeps its state under registryPath.
TWebPanel *SidePanel(QWidget *parent, const QString &name, const QString &registryPath);
