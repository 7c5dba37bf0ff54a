#pragma once

// The business-process designer: the process's name and description above a chart of its
// steps (rectangles) and links (arrows labelled with the result that leads along them).

#include "EditTemplate.h"

#include <QPoint>

class QToolButton;
class TDBMemo;
class TDBTextEdit;
class TWebStyleFcConnection;
class TWebStyleFcItem;
class TWebStyleFcObject;
class TWebStyleFlowChart;
class TfrmProcessItemEdit;
class TfrmProcessItemLinkEdit;

class TfrmProcessEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmProcessEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtName = nullptr;
    TDBMemo *memDescription = nullptr;
    TWebStyleFlowChart *Chart = nullptr;
    QToolButton *btnCreateObject = nullptr, *btnCreateConnect = nullptr, *sbZoom = nullptr, *sbFit = nullptr,
                *btnPrint = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;

    // Set by the section while a copy of a process is open: the opening copies the steps.
    static inline bool CopyMode = false;
    // The process the copy comes from, set with CopyMode.
    static inline qint64 CopiedProcessId = 0;
    bool TrackChanges = false;
    bool SuppressDeleteQuestions = false;
    bool CreatingItem = false;
    bool DropNewStepsOnClose = false;

    void LoadProcessChart();
    void AddProcessItem(int x, int y, int width, int height);
    void EditProcessItem(TWebStyleFcObject *object);
    void UpdateStepFromChart(TWebStyleFcObject *object);
    void ShowStepOnChart(TWebStyleFcObject *object);
    void AddProcessLink(TWebStyleFcObject *start, TWebStyleFcObject *finish, int startPoint, int finishPoint);
    void EditProcessLink(TWebStyleFcConnection *connection);
    void UpdateLinkFromChart(TWebStyleFcConnection *connection);
    void btnEditClick();
    void btnDeleteClick();
    void btnPrintClick();
    void sbZoomClick();
    void sbFitClick();
    void UpdateEditButtons();
    // The print link's title: the process name.
    QString PrintTitle() const;

    TfrmProcessItemEdit *ItemDialog();
    TfrmProcessItemLinkEdit *LinkDialog();

protected:
    void FormShow() override;
    void FormClose() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    qint64 processId() const;
    bool chartDeletion(TWebStyleFcItem *item);
    void chartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at);
    void chartMouseMove(Qt::MouseButtons buttons, QPoint at);
    void chartMouseUp(Qt::MouseButton button, QPoint at);
    void styleConnection(TWebStyleFcConnection *connection);
    void copySteps(qint64 oldId, qint64 newId);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TfrmProcessItemEdit *m_itemDialog = nullptr;
    TfrmProcessItemLinkEdit *m_linkDialog = nullptr;
    int m_bandKind = 0; // 1 placing a step, 2 drawing a link, 3 selecting
    bool m_bandOff = true;
    QPoint m_bandStart, m_bandEnd;
    TWebStyleFcObject *m_pressSource = nullptr;
    TWebStyleFcObject *m_pressDest = nullptr;
};

// Administrators alone write processes, steps and links, whatever a window allows.
void GuardProcessWrites();
