/*
 * Declares a Qt calendar widget and the popup window it works with, which point at each other: the
 * popup reports a finished choice through PopupReleased, and the calendar keeps the popup in
 * FPopup. Properties that have a Set method sit behind private fields, while the look and most
 * selection settings are plain public fields that change with no code running. Mouse handling
 * shares state across press, move and release through the selecting, pressed and anchor fields.
 * Today's date and the timers come in through the constructor, so a caller can replace both the
 * clock and the ticking.
 */
#pragma once

// A grid of whole months with marked days, today framed, mouse selection of days, weeks and
// ranges, month stepping buttons with auto-repeat and a popup list of months over each caption.

#include "ControlTimer.h"
#include "RBCalendarData.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFrame>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

// Unscoped enum, so these names land in the global scope and convert to int without a cast;
// another global skNone or bsNone would clash.
enum TRBCSelectionKind { skNone, skSingleDay, skWeek, skProgressive, skFree };
enum TRBCBorderStyle { bsNone, bsSingle };

// Declared ahead because the popup stores a pointer to the calendar, and the calendar in turn
// names the popup type.
class TRBCalendar;

// The month list that opens over a caption: a popup window that holds the mouse while open.
class TRBCPopupListBox : public QWidget
{
    Q_OBJECT

public:
    explicit TRBCPopupListBox(TRBCalendar *calendar);

    QDate CenterDate() const { return FCenterDate; }
    int ItemCount() const { return int(FItems.size()); }
    // The index is not checked and a negative one turns into a huge size_t, so it must lie in 0 to
    // ItemCount() - 1. ItemIndex() can be -1, so test it before passing it here.
    QString ItemText(int index) const { return FItems[size_t(index)]; }
    int ItemIndex() const { return FItemIndex; }
    int ItemHeight() const { return FItemHeight; }
    // Dereferences the owning pointer, so the timer must exist by then; the reference is good only
    // while the popup lives.
    TControlTimer &ScrollTimer() { return *FScrollTimer; }

    void Fill(QDate center);
    void Resize(int listDays);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Track(int y);
    void ScrollTick();

    // Plain pointer that does not keep the calendar alive, so the popup must not use it once the
    // calendar is gone.
    TRBCalendar *FCalendar;
    QDate FCenterDate;
    std::vector<QString> FItems;
    // -1 stands for no item, as 0 is already the first entry.
    int FItemIndex = -1;
    // Zero until a real height is stored, so it cannot be a divisor for turning a y position into
    // a row before then.
    int FItemHeight = 0;
    int FFontHeight = 0;
    bool FScrollingUp = false;
    bool FScrollingDown = false;
    std::unique_ptr<TControlTimer> FScrollTimer;
};

class TRBCalendar : public QFrame
{
    Q_OBJECT

public:
    // Each argument has a default. Passing another today function pins the date the calendar takes
    // as today, and another timer factory replaces the Qt timers.
    explicit TRBCalendar(QWidget *parent = nullptr, TControlTimerFactory timers = QtTimerFactory(),
                         std::function<QDate()> today = &QDate::currentDate);
    ~TRBCalendar() override;

    int Year() const { return FYear; }
    void SetYear(int year);
    int Month() const { return FMonth; }
    void SetMonth(int month);
    int MonthsInWidth() const { return FMonthsInWidth; }
    void SetMonthsInWidth(int count);
    int MonthsInHeight() const { return FMonthsInHeight; }
    void SetMonthsInHeight(int count);
    TRBCFirstWeekDay FirstWeekDay() const { return FFirstWeekDay; }
    void SetFirstWeekDay(TRBCFirstWeekDay day);
    bool FixedSize() const { return FFixedSize; }
    void SetFixedSize(bool fixed);
    int DayWidth() const { return FDayWidth; }
    void SetDayWidth(int width);
    int DayHeight() const { return FDayHeight; }
    void SetDayHeight(int height);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    int CaptionHeight() const { return FCaptionHeight; }
    void SetCaptionHeight(int height);
    int TitlesHeight() const { return FTitlesHeight; }
    void SetTitlesHeight(int height);
    TRBCBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TRBCBorderStyle style);
    bool FlatBorder() const { return FFlatBorder; }
    void SetFlatBorder(bool flat);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool on);

    bool ShowPrevMonth() const { return FShowPrevMonth; }
    void SetShowPrevMonth(bool show);
    bool ShowNextMonth() const { return FShowNextMonth; }
    void SetShowNextMonth(bool show);

    // Appearance: the owner calls update() after changing these.
    bool ShowLines = true;
    QColor LinesColor = Qt::black;
    bool ShowDividers = false;
    QColor DividersColor = QColor(192, 192, 192);
    QColor PrevMonthColor = QColor(192, 192, 192);
    QColor NextMonthColor = QColor(192, 192, 192);
    bool PrevMonthButton = true;
    bool NextMonthButton = true;
    bool ShowToday = true;
    QColor TodayColor = Qt::red;
    QColor CaptionsColor = Qt::black;
    QColor TitlesColor = Qt::black;
    Qt::Alignment DayAlignment = Qt::AlignHCenter;
    bool FlatLook = true;
    bool ShowWeekNumbers = false;
    QFont WeekNumbersFont;
    // This colour and SelectionTextColor have no value here, and a default QColor is invalid until
    // one is assigned.
    QColor SelectionColor;
    QColor SelectionTextColor;
    QColor Color = Qt::white;
    bool CustomCellsDraw = false;
    bool CustomCaptionsDraw = false;
    bool CustomTitlesDraw = false;

    // Selection settings.
    TRBCSelectionKind SelectionKind = skProgressive;
    bool SideWeekSelect = true;
    bool MultiSelect = false;
    bool CanSelectAnother = true;
    bool EnableCaptionPopup = true;
    int MaxSelections() const { return FMaxSelections; }
    void SetMaxSelections(int count);
    int PopupListDays() const { return FPopupListDays; }
    void SetPopupListDays(int days);
    // The resting cursor (the week-number border shows its own).
    void SetCursor(const QCursor &cursor);
    QCursor RestingCursor() const { return FCursor; }

    // Events.
    void SetOnMark(std::function<void(QDate, bool &)> handler);
    // This and the following handlers start empty, and calling an empty std::function throws, so
    // each needs a test before the call.
    std::function<void(QDate day, bool selected, bool marked, bool inMonth, QPainter &, QRect)> OnCellDraw;
    std::function<void(int month, int year, QPainter &, QRect)> OnCaptionDraw;
    std::function<void(int month, int year, int day, QPainter &, QRect)> OnTitleDraw;
    std::function<void(QDate newStartDay, QDate newEndDay)> OnDatesChanged;
    std::function<void()> OnSelectionChange;
    // The verdict comes back through canSelect, so the variable passed in must hold a definite
    // value for handlers that leave it untouched.
    std::function<void(QDate day, bool &canSelect)> OnCanSelect;

    // Month data and geometry.
    const TRBMonthData &Months(int column, int row) const { return FMonths[size_t(column)][size_t(row)]; }
    int MonthWidth() const { return FMonthWidth; }
    int MonthHeight() const { return FMonthHeight; }
    QDate StartDate() const { return FStartDate; }
    QDate EndDate() const { return FEndDate; }
    // Client rectangle of the cell in weekday column j and row i of the month block (c, r).
    QRect CellRect(int c, int r, int j, int i) const;
    void UpdateMonths(bool fire);
    void UpdateSize();

    // Selection and navigation.
    virtual bool CanSelectDate(QDate date);
    bool IsSelected(QDate date) const;
    bool SetSelection(QDate a, QDate b);
    bool AddRange(QDate a, QDate b);
    bool RemoveRange(QDate a, QDate b);
    bool ReplaceRanges(QDate a, QDate b);
    // The result comes in two parts: the return value tells whether there is a date, so check it
    // before using the reference argument.
    bool GetSelectedDate(QDate &date) const;
    // May be a null QDate, since the field starts that way; check isValid() before doing
    // arithmetic with it.
    QDate SelStart() const { return FSelStart; }
    QDate SelEnd() const { return FSelEnd; }
    // Refers to the live list, not a copy. Take a copy before looping over it with calls that add
    // or remove dates, as changing a vector can invalidate its iterators.
    const std::vector<QDate> &Selections() const { return FSelections; }
    void GoToToday();
    void GoPrevMonth();
    void GoNextMonth();
    void GoToMonth(QDate date);

    // Can be null, as the pointer starts out that way.
    TRBCPopupListBox *PopupListBox() const { return FPopup; }
    TControlTimer &RepeatTimer() { return *FRepeatTimer; }
    // Returns a copy of the factory, so other objects can make timers of the same kind as the
    // calendar's own.
    TControlTimerFactory Timers() const { return FTimers; }
    // Ends the popup: hides it and, for a release inside it, shows the chosen month.
    void PopupReleased(bool inside, int itemIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool SetRange(QDate a, QDate b);
    void SelectAt(int c, int r, int x, int y, Qt::KeyboardModifiers shift);
    void EndMouseSelection();
    void CaptureLost();
    void RepeatTick();
    void OpenPopup(int c, int r, QPoint globalPoint);
    void UpdateFrame();
    QPoint ClientPoint(QPointF widgetPoint) const;
    bool InDayRows(int y) const;
    void PaintCaption(QPainter &p, int c, int r);
    void PaintTitles(QPainter &p, int c, int r);
    void PaintCells(QPainter &p, int c, int r);
    void PaintWeekNumbers(QPainter &p, int c, int r);
    void PaintButtons(QPainter &p);

    // Year and month have no initial value here, unlike the fields after them, so the constructor
    // must set both before anything reads them.
    int FYear;
    int FMonth;
    int FMonthsInWidth = 1;
    int FMonthsInHeight = 1;
    TRBCFirstWeekDay FFirstWeekDay = fwdSunday;
    bool FFixedSize = true;
    int FDayWidth = 16;
    int FDayHeight = 16;
    int FBorderWidth = 10;
    int FCaptionHeight = 16;
    int FTitlesHeight = 16;
    TRBCBorderStyle FBorderStyle = bsSingle;
    bool FFlatBorder = false;
    bool FCtl3D = true;
    bool FShowPrevMonth = false;
    bool FShowNextMonth = false;
    int FMaxSelections = 0;
    int FPopupListDays = 3;
    QCursor FCursor;
    QCursor FWeekCursor;
    std::function<void(QDate, bool &)> FOnMark;

    // Storage for all 100 blocks is part of the object whatever the grid size, so changing the
    // month counts allocates no blocks here. It also caps both FMonthsInWidth and FMonthsInHeight
    // at 10; raising that limit means changing these bounds too.
    std::array<std::array<TRBMonthData, 10>, 10> FMonths;
    int FMonthWidth = 0;
    int FMonthHeight = 0;
    QDate FStartDate;
    QDate FEndDate;

    // Both ends start as null dates, which tells an absent range from a single day, where a start
    // and an end exist.
    QDate FSelStart;
    QDate FSelEnd;
    std::vector<QDate> FSelections;
    bool FSelecting = false;
    bool FWeekSelecting = false;
    bool FAddMode = false;
    QDate FAnchor;
    QDate FCurrent;
    bool FPrevPressed = false;
    bool FNextPressed = false;

    // Declared before FRepeatTimer, so it is built first and the constructor's initializer list
    // can make the timer from it. Destruction runs the other way, so the timer goes before the
    // factory and FToday.
    TControlTimerFactory FTimers;
    std::function<QDate()> FToday;
    std::unique_ptr<TControlTimer> FRepeatTimer;
    TRBCPopupListBox *FPopup = nullptr;
    int FPopupMonthIndex = 0;
    bool FResizing = false;
};
