#pragma once

// Value types of the day-schedule view: times, rectangles, enumerations and its colours.

#include <QRect>

#include <cstdint>

class TRBTimeView;
class TRBTimeViewItem;
class TRBTimeviewDay;

// A date-time as the forms keep it: days since 1899-12-30, the fraction being the time of day.
using TDateTimeValue = double;

// A rectangle with exclusive right and bottom edges, as the layout computes it.
struct TRBTVRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TRBTVRect &) const = default;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
};

enum class TRBTVRulerMarkMinutes {
    rmm5Minutes,
    rmm6Minutes,
    rmm10Minutes,
    rmm15Minutes,
    rmm30Minutes,
    rmm60Minutes
};
enum class TRBTVTimeFormat { tf12Hours, tf24Hours, tfLocaleDefault };
enum class TRBTVDragMode { dmStart, dmDrag, dmEnd };
enum class TRBTVBorderStyle { bsNone, bsSingle };

enum TRBTVOption : std::uint16_t {
    tvoTimeSelection = 1 << 0,
    tvoMutipleDaySelection = 1 << 1,
    tvoItemsSelection = 1 << 2,
    tvoShowDaysGapCover = 1 << 3,
    tvoAutoTimeScaleAdjust = 1 << 4,
    tvoSnapItemToItem = 1 << 5,
    tvoSnapItemToWorkingHours = 1 << 6,
    tvoItemsBelowMark = 1 << 7,
    tvoItemsAboveMark = 1 << 8,
};
using TRBTVOptions = std::uint16_t;

enum TRBTVCustomDrawOption : std::uint8_t {
    cdoCaptions = 1 << 0,
    cdoItems = 1 << 1,
    cdoDays = 1 << 2,
    cdoRuler = 1 << 3,
    cdoTopSpace = 1 << 4,
};
using TRBTVCustomDrawOptions = std::uint8_t;

enum TRBTVDragOption : std::uint8_t {
    doBeginWork = 1 << 0,
    doEndWork = 1 << 1,
    doItemStart = 1 << 2,
    doItemStartToOtherDay = 1 << 3,
    doItemEnd = 1 << 4,
    doItemEndToOtherDay = 1 << 5,
    doItem = 1 << 6,
    doItemToOtherDay = 1 << 7,
};
using TRBTVDragOptions = std::uint8_t;

enum TRBTVHintsOption : std::uint8_t {
    hoBeginWorkDrag = 1 << 0,
    hoEndWorkDrag = 1 << 1,
    hoSelection = 1 << 2,
    hoAllDaySelection = 1 << 3,
    hoItemStartDrag = 1 << 4,
    hoItemEndDrag = 1 << 5,
    hoItemDrag = 1 << 6,
};
using TRBTVHintsOptions = std::uint8_t;

// The toolkit's colour constants as 0x00BBGGRR values of the default desktop scheme.
namespace rbtv {
inline constexpr int clWindow = 0xFFFFFF;
inline constexpr int clWhite = 0xFFFFFF;
inline constexpr int clBlack = 0x000000;
inline constexpr int clBlue = 0xFF0000;
inline constexpr int clBtnFace = 0xF0F0F0;
inline constexpr int clBtnShadow = 0xA0A0A0;
inline constexpr int clBtnHighlight = 0xFFFFFF;
inline constexpr int cl3DDkShadow = 0x696969;
inline constexpr int clHighlight = 0xFF9933;
inline constexpr int clInfoText = 0x000000;
} // namespace rbtv
