/*
 * Declares a schedule widget that keeps items and days, converts between times and pixel
 * positions, and lets the user select time, drag items and working hours, and edit item text in
 * place. Hovering classifies what lies under the pointer, a press turns that zone into one running
 * operation, moves advance it and the release ends it. These stages share the hot item, the
 * pressed day and the zone, so a hover has to come before the press that uses it. Timers and the
 * toolkit's drag sit behind two interfaces, and callbacks report changes or let the owner refuse
 * them.
 */
#pragma once

// The day-schedule view: days side by side under a time ruler, items as boxes over the time they
// cover and whole-day items in rows above the time area.

#include "RBTimeViewItems.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

class QPainter;
class QScrollBar;
class TRBTVEditor;
class TRBTimeViewHintWindow;

// The view's two timers; tests step them by hand.
class TRBTVTimerSource
{
public:
    virtual ~TRBTVTimerSource() = default;
    // The tick has to repeat until stop is called: the scroll timer relies on that, while the edit
    // timer stops itself in its first tick.
    virtual void start(int id, int milliseconds, std::function<void()> tick) = 0;
    virtual void stop(int id) = 0;
    // AutoScroll asks this so that pointer moves near an edge do not restart the scroll timer or
    // add extra scroll steps.
    virtual bool running(int id) const = 0;
};

// Runs the toolkit's drag of an item; tests drive the drag themselves.
class TRBTVDragController
{
public:
    virtual ~TRBTVDragController() = default;
    // May return at once or when the drag is over. If dragging() is false on return and the view
    // is still in its move operation, the view runs its own release. The drag object stays the
    // view's property.
    virtual void startDrag(TRBTimeView *source, TRBTimeViewItemDragObject *dragObject) = 0;
    virtual bool dragging() const = 0;
};

// The phases that DragOver tells apart; a drop goes to DragDrop instead.
enum class TRBTVDragState { dsDragEnter, dsDragMove, dsDragLeave };

class TRBTimeView : public QWidget
{
    Q_OBJECT
public:
    explicit TRBTimeView(QWidget *parent = nullptr);
    ~TRBTimeView() override;

    static constexpr int EditTimerId = 1;
    static constexpr int ScrollTimerId = 2;
    // The delay between a press on an item and its text opening for editing, unless another press,
    // a double click or a drag stops the timer first.
    static constexpr int EditTimerMs = 500;
    // With the default mark height of 20 pixels, a tick every 50 ms scrolls 20 times a second,
    // about 400 pixels.
    static constexpr int ScrollTimerMs = 50;
    // Posted to the view by its editor: wParam 0 discards, 1 accepts.
    static constexpr int WM_ENDEDIT = 0x0400 + 100;

    void setTimerSource(TRBTVTimerSource *source);
    // Null selects the built-in drag. A controller passed in is not owned, so it must outlive its
    // use by the view.
    void setDragController(TRBTVDragController *controller);

    // Data.
    TRBTimeViewItems &Items() { return *m_items; }
    const TRBTimeViewItems &Items() const { return *m_items; }
    int DaysCount() const { return int(m_days.size()); }
    TRBTimeviewDay *Days(int index) const; // "Index out of range"
    int dayIndex(const TRBTimeviewDay *day) const;
    TDateTimeValue Date() const { return m_date; }
    void setDate(TDateTimeValue date);
    void setDaysCount(int count);
    void SetDateAndDaysCount(int count, TDateTimeValue date);
    TRBTimeviewDay *DayOfDate(TDateTimeValue date) const; // "Invalid date"
    TRBTimeViewItem *SelectedItem() const { return m_selectedItem; }
    void setSelectedItem(TRBTimeViewItem *item);

    // Properties.
    bool ShowRuler = true;
    // A plain public field, so assigning it runs no code; the setter of the same name is the way
    // to let the view react.
    int RulerWidth = 50;
    QFont RulerFont;
    int RulerColor = rbtv::clBtnFace;
    int RulerMarksColor = rbtv::clBtnShadow;
    TRBTVTimeFormat RulerTimeFormat = TRBTVTimeFormat::tfLocaleDefault;
    int CaptionHeight = 22;
    QString LongCaptionFormat = QStringLiteral("dddd d mmmm yyyy");
    QString MediumCaptionFormat = QStringLiteral("ddd d mmm yy");
    QString ShortCaptionFormat = QStringLiteral("dd/mm/yy");
    bool ShowTopSpace = true;
    int TopSpaceColor = rbtv::clBtnShadow;
    bool ShowTimeLines = true;
    int TimeLinesColor = rbtv::clBtnShadow;
    int DaysGapWidth = 6;
    int DaysGapColor = rbtv::clWhite;
    int DaysGapCoverColor = rbtv::clBlue;
    int WorkingHoursColor = rbtv::clWindow;
    int TimeSelectionColor = rbtv::clHighlight;
    int AllDaySelectionColor = rbtv::clWindow;
    int ItemSelectionColor = rbtv::clBlue;
    int AllDayItemSelectionColor = rbtv::clWindow;
    int Color = rbtv::clWindow;
    // The image list of the reminder and private marks; an index of -1 shows no mark.
    QList<QPixmap> Images;
    int PrivateImageIndex = -1;
    int ReminderImageIndex = -1;
    QPixmap ItemsAboveMark;
    QPixmap ItemsBelowMark;
    TRBTVOptions Options = tvoTimeSelection | tvoMutipleDaySelection | tvoItemsSelection |
                           tvoShowDaysGapCover | tvoAutoTimeScaleAdjust | tvoItemsBelowMark |
                           tvoItemsAboveMark;
    TRBTVCustomDrawOptions CustomDrawOptions = 0;
    TRBTVBorderStyle BorderStyle = TRBTVBorderStyle::bsSingle;
    bool SmoothScroll = true;
    // Bits tested on hover and while moving: doItem allows dragging the body, doItemStart and
    // doItemEnd the edges, doBeginWork and doEndWork the working-hour lines.
    TRBTVDragOptions DragOptions = 0xFF;
    TRBTVHintsOptions HintsOptions = 0;
    // With this off the edit timer still runs after a press but opens nothing. EditItem can still
    // be called directly.
    bool ClickToEdit = true;
    // OnItemClick normally skips a release that ends a drag; this lets it fire there too.
    bool ItemClickOnDrag = false;
    bool CreateOnType = true;
    // OnGetEditRect gets to change the editor's rectangle only while this is on.
    bool CustomEditing = false;
    // Stops edge drags, item moves, editing and creating by typing, while selecting time, days and
    // items keeps working.
    bool ReadOnly = false;

    void setShowRuler(bool on);
    void setRulerWidth(int width);
    void setCaptionHeight(int height);
    void setShowTopSpace(bool on);
    TRBTVRulerMarkMinutes RulerMarkMinutes() const { return m_markMinutes; }
    void setRulerMarkMinutes(TRBTVRulerMarkMinutes marks);
    int MarkMinutes() const;
    int RulerMarkHeight() const { return m_markHeight; }
    void setRulerMarkHeight(int height);
    int SelectResolution() const { return m_selectResolution; }
    // At least 1, since a selection is stretched by this step and a zero step would give it no
    // length.
    void setSelectResolution(int minutes) { m_selectResolution = std::max(1, minutes); }
    int ItemDragResolution() const { return m_dragResolution; }
    // Held within 1 to 60 minutes, so 0 becomes 1 and 90 becomes 60.
    void setItemDragResolution(int minutes) { m_dragResolution = std::clamp(minutes, 1, 60); }
    int MinItemLength() const { return m_minItemLength; }
    // At least 5 minutes. Edge drags push the dragged edge back when the item would become shorter
    // than this.
    void setMinItemLength(int minutes) { m_minItemLength = std::max(5, minutes); }
    int MinWorkingHours() const { return m_minWorkingHours; }
    void setMinWorkingHours(int minutes) { m_minWorkingHours = std::max(5, minutes); }
    int ItemsSnap() const { return m_itemsSnap; }
    // The distance in minutes, at least 1, within which a dragged edge jumps to a neighbouring
    // edge when a snap option is set.
    void setItemsSnap(int minutes) { m_itemsSnap = std::max(1, minutes); }
    // Whether the ruler shows 24-hour labels.
    bool uses24Hours() const;

    // Geometry, all without painting.
    int DayHeight() const { return m_dayHeight; }
    int ScrollOffset() const { return m_scrollOffset; }
    // Zero while the top space is hidden, whatever height is stored, so CaptionHeight +
    // TopSpaceHeight() gives the top of the time area in both cases.
    int TopSpaceHeight() const { return ShowTopSpace ? m_topSpaceHeight : 0; }
    int clientWidth() const;
    int clientHeight() const { return height(); }
    int TimeToY(int resolution, TDateTimeValue time) const;
    // Gives a time within a day; callers add the day's date to get a full date and time.
    TDateTimeValue YToTime(int y, int resolution, bool nearest) const;
    TRBTimeviewDay *DayAtX(int x) const;
    TRBTimeViewItem *ItemAt(TRBTimeviewDay *day, int x, int y) const;
    TRBTVRect ItemRect(TRBTimeviewDay *day, TRBTimeViewItem *item) const;
    void LayoutDays();
    void UpdateScrollInfo();
    int VScrollPosition() const { return m_thumb; }
    void setVScrollPosition(int position);
    int scrollMaximum() const;
    void ScrollToTime(TDateTimeValue time);
    // Whether some timed item lies above the time area and whether some lies below the client.
    std::pair<bool, bool> itemsOutside() const;
    // The label of ruler line i with 60-minute marks.
    static QString hourLineLabel(int i, bool h24, const QString &am, const QString &pm);

    // Selections; -1 when empty.
    TDateTimeValue selectionStart() const { return m_selStart; }
    TDateTimeValue selectionEnd() const { return m_selEnd; }
    TDateTimeValue allDaySelectionFirst() const { return m_allDayFirst; }
    // The last selected day itself, not the day after. Creating an item from days 100 to 102
    // therefore ends it at 103.
    TDateTimeValue allDaySelectionLast() const { return m_allDayLast; }
    void SetTimeSelection(TDateTimeValue start, TDateTimeValue end);
    void SetAllDaySelection(TDateTimeValue first, TDateTimeValue last);

    // Editing.
    virtual bool EditItem(TRBTimeViewItem *item, TRBTimeviewDay *day);
    // Also called before a new edit and on mouse presses, so it has to cope with no editor being
    // open.
    virtual void EndEdit(bool accept);
    virtual bool CanEditItem(TRBTimeViewItem *item);
    TRBTimeViewItem *EditingItem() const { return m_editingItem; }
    TRBTVEditor *editor() const { return m_editor; }
    void ScrollItemIntoView(TRBTimeViewItem *item, TRBTimeviewDay *day);
    void AutoScroll(int x, int y);
    void ShowDragHint(int x, int y, const QString &hint, int hintWidth);
    void HideDragHint();
    TRBTimeViewHintWindow *hintWindow() const { return m_hint; }
    // The editor's close message.
    void postEndEdit(bool accept);

    // What the toolkit's drag calls over this view.
    void DragOver(TRBTimeViewItemDragObject *source, int x, int y, TRBTVDragState state);
    // Finishes a drag whose item the preceding DragOver calls have already put in place.
    void DragDrop(TRBTimeViewItemDragObject *source, int x, int y);
    TRBTimeViewItem *hotItem() const { return m_hotItem; }

    // Painting; the loaders' owner-draw uses the item painter too.
    void paintTo(QPainter &painter);
    void drawTextBox(QPainter &painter, const QString &text, const QRect &rect, bool centred) const;

    // Events.
    std::function<void(TRBTimeView *, TRBTimeviewDay *)> OnNewDay, OnChangeBeginWork, OnChangeEndWork;
    std::function<void(TRBTimeView *, TRBTimeViewItem *)> OnDeletion;
    std::function<void(TRBTimeView *)> OnTimeScaleChanged;
    std::function<void(TRBTimeView *, QPainter &, const QRect &, TRBTimeviewDay *)> OnDrawCaption;
    std::function<void(TRBTimeView *, QPainter &, TRBTimeViewItem *, const QRect &)> OnDrawItem;
    std::function<void(TRBTimeView *, QPainter &, const QRect &, int)> OnDrawRuler;
    std::function<void(TRBTimeView *, QPainter &, TRBTimeviewDay *, const QRect &, int)> OnDrawDay;
    std::function<void(TRBTimeView *, QPainter &, TRBTimeviewDay *, const QRect &)> OnDrawTopSpace;
    // Fired when the stored bounds really change; -1 for both means the selection was cleared.
    std::function<void(TRBTimeView *, TDateTimeValue, TDateTimeValue)> OnSelectionChanged,
        OnAllDaySelectionChanged;
    // The handler fills in the text and may change the width, which arrives as 100.
    std::function<void(TRBTimeView *, TDateTimeValue, TDateTimeValue, QString &, int &)> OnSelectionHint,
        OnAllDaySelectionHint;
    // For OnDragItem, dmStart comes with the press itself, before it is known whether a drag will
    // follow.
    std::function<void(TRBTimeView *, TRBTimeViewItem *, TRBTVDragMode)> OnDragItemStart, OnDragItemEnd,
        OnDragItem;
    std::function<void(TRBTimeView *, TRBTimeViewItem *, TDateTimeValue, TDateTimeValue, QString &, int &)>
        OnItemStartDragHint, OnItemEndDragHint, OnItemDragHint;
    std::function<void(TRBTimeView *, TRBTimeviewDay *, TRBTVDragMode)> OnDragBeginWork, OnDragEndWork;
    std::function<void(TRBTimeView *, TDateTimeValue, TDateTimeValue, TRBTimeviewDay *, QString &, int &)>
        OnBeginWorkDragHint, OnEndWorkDragHint;
    std::function<void(TRBTimeView *, TRBTimeViewItem *)> OnItemClick, OnItemDblClick;
    std::function<void(TRBTimeView *)> OnDblClick;
    // The flag arrives true; setting it to false refuses the edit.
    std::function<void(TRBTimeView *, TRBTimeViewItem *, bool &)> OnEditingItem;
    // Runs before the text is stored, so the handler may replace it.
    std::function<void(TRBTimeView *, TRBTimeViewItem *, QString &)> OnEditedItem;
    std::function<void(TRBTimeView *, TRBTimeviewDay *, TRBTimeViewItem *, QRect &)> OnGetEditRect;
    // Receives start, end, whether the item is a whole-day one, and a flag that arrives true and
    // can refuse the creation.
    std::function<void(TRBTimeView *, TDateTimeValue, TDateTimeValue, bool, bool &)> OnCreateOnType;
    std::function<void(TRBTimeView *, TRBTimeViewItem *)> OnCreatedOnType;
    // Asked when a moved item crosses the border of the time area. A refusal keeps the item's
    // kind, but the move itself goes on.
    std::function<void(TRBTimeView *, TRBTimeViewItem *, bool &)> OnDragItemToAllDay, OnDragItemFromAllDay;
    // When the view itself has the focus, a changed character is the one that is then typed, and a
    // null one creates nothing.
    std::function<void(TRBTimeView *, QChar &)> OnKeyPress;

    // Called by the data when something changed.
    void itemsChanged();
    void repaintView();
    virtual void DoDeletion(TRBTimeViewItem *item);
    void itemDestroying(TRBTimeViewItem *item);
    void itemColorChanged(TRBTimeViewItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What the pointer is over, set by hover and read by press and by the double click.
    enum class Zone { None, BeginWork, EndWork, ItemStart, ItemEnd, ItemBody, TopSpace, TimeArea };
    // What the held button is doing. DragDropMove is reached from ItemPressed once the pointer has
    // travelled far enough.
    enum class Operation {
        None,
        BeginWorkDrag,
        EndWorkDrag,
        ItemStartDrag,
        ItemEndDrag,
        ItemPressed,
        DragDropMove,
        TimeSelecting,
        AllDaySelecting
    };

    void layoutDay(int index);
    void recomputeDayHeight();
    void setScrollOffsetFromBar(int position);
    void paintRuler(QPainter &p);
    void paintDay(QPainter &p, TRBTimeviewDay *day);
    void paintItem(QPainter &p, TRBTimeviewDay *day, TRBTimeViewItem *item);
    void paintCaption(QPainter &p, TRBTimeviewDay *day);

    void hover(int x, int y);
    void press(int x, int y);
    void moveWithOperation(int x, int y);
    void release();
    void operationStep(int x, int y);
    void itemEdgeStep(int x, int y, bool startEdge);
    void workEdgeStep(int x, int y, bool begin);
    void timeSelectStep(int x, int y);
    void allDaySelectStep(int x, int y);
    void moveStep(int x, int y);
    void editTimerTick();
    void scrollTimerTick();
    void stopScrollTimer();
    void stopEditTimer();
    void typeCharacter(QChar c);
    bool dragRunning() const;
    void showHintFor(const std::function<void(QString &, int &)> &ask, int x, int y);
    void scrollBy(int delta);

    std::unique_ptr<TRBTimeViewItems> m_items;
    // Owns the days, so m_hoverDay, m_pressDay and the pointers from Days() are borrowed and end
    // with the day they point to.
    std::vector<std::unique_ptr<TRBTimeviewDay>> m_days;
    TDateTimeValue m_date = 0;
    TRBTimeViewItem *m_selectedItem = nullptr;
    TRBTVRulerMarkMinutes m_markMinutes = TRBTVRulerMarkMinutes::rmm30Minutes;
    int m_markHeight = 20;
    int m_dayHeight = 960;
    int m_scrollOffset = 0;
    int m_thumb = 0;
    int m_topSpaceHeight = 0;
    int m_scrollMax = 0;
    int m_selectResolution = 30;
    int m_dragResolution = 30;
    int m_minItemLength = 30;
    int m_minWorkingHours = 30;
    int m_itemsSnap = 15;
    bool m_inLayout = false;
    bool m_destroying = false;
    QScrollBar *m_bar = nullptr;

    // Interaction.
    TRBTimeviewDay *m_hoverDay = nullptr;
    // Set by hover and kept while an operation runs. A copy dragged in from another view takes
    // this place too.
    TRBTimeViewItem *m_hotItem = nullptr;
    Zone m_zone = Zone::None;
    Operation m_operation = Operation::None;
    TDateTimeValue m_selStart = -1, m_selEnd = -1;
    TDateTimeValue m_allDayFirst = -1, m_allDayLast = -1;
    // Where a selection began; it stays fixed while the pointer moves to either side of it.
    TDateTimeValue m_timeAnchor = 0, m_allDayAnchor = 0;
    // The day of the press. Working-hour drags keep changing this day even when the pointer is
    // over another one.
    TRBTimeviewDay *m_pressDay = nullptr;
    QPoint m_pressPoint;
    QPoint m_mouse;
    bool m_buttonDown = false;
    // The start to return to when a drag leaves the view.
    TDateTimeValue m_startBeforeMove = 0;
    // Item start minus pointer time, so the item keeps its place under the pointer instead of
    // jumping its start there.
    TDateTimeValue m_grabOffset = 0;
    // True until a drag's first enter has fixed m_grabOffset, so leaving and coming back keeps the
    // same grip.
    bool m_grabPending = true;
    bool m_dragDropFlag = false;
    // True while m_hotItem is a copy added for an item of another view; leaving the view then
    // deletes that copy.
    bool m_foreignCopy = false;
    // Set when the edit timer fires with the button still down, which leaves the editing to the
    // release.
    bool m_editDue = false;
    // 1 scrolls towards later times, -1 towards earlier ones and 0 lets the next tick stop the
    // timer.
    int m_scrollDirection = 0;
    TRBTimeViewItem *m_editingItem = nullptr;
    // A child widget, null when nothing is being edited. EndEdit clears the pointer at once and
    // leaves the deletion to the event loop.
    TRBTVEditor *m_editor = nullptr;
    bool m_editing = false;
    bool m_discarding = false;
    TRBTimeViewHintWindow *m_hint = nullptr;
    std::unique_ptr<TRBTVTimerSource> m_ownTimers;
    TRBTVTimerSource *m_timers = nullptr;
    std::unique_ptr<TRBTVDragController> m_ownDrag;
    TRBTVDragController *m_drag = nullptr;
    // Must live as long as the drag, since the controller is given a bare pointer to it.
    std::unique_ptr<TRBTimeViewItemDragObject> m_dragObject;
};
