/*
 * Shows and edits a flow chart in a scrolling view: objects joined by connections, both owned by
 * the chart in lists whose order is also the paint order. Items keep chart units; Scale turns
 * these into display pixels, and the scroll edges turn viewport pixels into display pixels. Item
 * setters report to the chart, which calls its change handler, recomputes the scroll extent and
 * repaints. A left press runs the hit test, which picks the selection and the kind of drag; moves
 * then apply the drag and the release ends it. The hit test caches its last result, so code that
 * moves, selects, scrolls or zooms must set FHitFlags to zero.
 */
#include "WebFlowChart.h"

#include "MulDiv.h"

#include <QFocusEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using morvane::controls::mulDiv;

namespace {

// Callers run this before they change anything, so a bad number throws and leaves items and lists
// as they were.
void checkLinkPoint(int point)
{
    if (point < 0 || point >= fcLinkPointCount)
        throw EFlowChartError("link point " + std::to_string(point) + " is outside 0 to 15");
}

// Projects p onto the line through a and b and clamps the position t to the segment, so a point
// past an end is measured to that end. For a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1,
// and the distance is 5.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // Coinciding ends give len2 of zero; t then stays 0, which avoids the division and measures
    // the distance to a.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Accepts a square of 5 by 5 pixels around the point, the same area that DrawHandles covers with
// its squares.
bool within2(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2;
}

// Handles clockwise from the top-left corner: corners at even numbers, side middles at odd ones.
QPoint handlePoint(const QRect &r, int handle)
{
    // QRect::right() and bottom() are one less than the true edge, hence the + 1. For a rectangle
    // at (10,20) of 100 by 50, handle 4 is (110,70). The handle must be 0 to 7, since it indexes
    // the arrays directly.
    const int x[] = {r.left(),      r.center().x(), r.right() + 1, r.right() + 1,
                     r.right() + 1, r.center().x(), r.left(),      r.left()};
    const int y[] = {r.top(),        r.top(),        r.top(),        r.center().y(),
                     r.bottom() + 1, r.bottom() + 1, r.bottom() + 1, r.center().y()};
    return QPoint(x[handle], y[handle]);
}

QRect boundingBox(const std::vector<QPoint> &points)
{
    // The null rectangle for no points drops out when a caller unites it with others.
    if (points.empty())
        return {};
    // Both corners count as inside, so a level or upright line still gives a rectangle one pixel
    // thick.
    if (points.size() == 2)
        return QRect(points[0], points[1]).normalized();
    return QPolygon(QList<QPoint>(points.begin(), points.end())).boundingRect();
}

} // namespace

// The one scene item: it hands painting back to the chart.
class TFlowChartLayer final : public QGraphicsItem
{
public:
    explicit TFlowChartLayer(TWebStyleCustomFlowChart *chart) : FChart(chart) {}
    QRectF boundingRect() const override { return FBounds; }
    void SetBounds(const QRectF &bounds)
    {
        // Must come before the assignment: the scene has to learn of the change while boundingRect
        // still returns the old value.
        prepareGeometryChange();
        FBounds = bounds;
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // The false marks a paint on the screen, which lets PaintChart add the selection handles.
        FChart->PaintChart(*painter, FBounds, false);
    }

private:
    // Not owned. The chart owns the scene and the scene owns this layer, so the pointer goes the
    // opposite way to the ownership.
    TWebStyleCustomFlowChart *FChart;
    QRectF FBounds;
};

// ---- items ------------------------------------------------------------------------------------

TWebStyleFcItem::TWebStyleFcItem(TWebStyleCustomFlowChart *owner) : FOwner(owner)
{
    // The font is taken once, at creation; a later change of the chart's font does not reach
    // existing items. An item may have no owner, and then keeps the default font.
    if (owner)
        FFont = owner->font();
}

void TWebStyleFcItem::SetText(const QString &text)
{
    // Setting the same text stops here, so it causes no OnChange call and no new extent.
    if (text == FText)
        return;
    FText = text;
    Changed();
}

void TWebStyleFcItem::SetFont(const QFont &font)
{
    FFont = font;
    Changed();
}

void TWebStyleFcItem::SetSelected(bool selected)
{
    // The chart does the work because FSelected must agree with its two selection lists. It can
    // refuse the request, so the item may still be unselected afterwards.
    if (FOwner)
        FOwner->Select(this, selected);
}

void TWebStyleFcItem::Changed()
{
    // The setters end up here. An item without an owner changes silently.
    if (FOwner)
        FOwner->ItemChanged(this);
}

TWebStyleFcObject::TWebStyleFcObject(TWebStyleCustomFlowChart *owner) : TWebStyleFcItem(owner)
{
    if (owner)
        FBkColor = owner->Color();
}

void TWebStyleFcObject::SetBounds(int left, int top, int width, int height)
{
    // Only the size is limited; left and top may be negative. The clamp comes before the
    // comparison, so asking for width -5 on an object that is already 0 wide counts as no change.
    width = std::clamp(width, 0, 65535);
    height = std::clamp(height, 0, 65535);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    Changed();
}

void TWebStyleFcObject::SetShapeType(int shape)
{
    // The number is stored unchecked. ShapePolygon draws every value other than fcsTriangle as a
    // rectangle.
    FShapeType = shape;
    Changed();
}

void TWebStyleFcObject::SetBkColor(const QColor &color)
{
    if (color == FBkColor)
        return;
    FBkColor = color;
    Changed();
}

void TWebStyleFcObject::SetVisible(bool visible)
{
    // A hidden object drops out of painting, the hit test and the extent, but its connections stay
    // in all three.
    FVisible = visible;
    Changed();
}

// The points run clockwise from the top-left corner, four to a side: index / 4 picks the side and
// index % 4 the quarter along it. For an object at (10,20) of 100 by 40, index 6 is halfway down
// the right side, (110,40), and index 9 is a quarter of the way back along the bottom, (85,60).
QPoint TWebStyleFcObject::LinkPoint(int index) const
{
    checkLinkPoint(index);
    const int q = index % 4;
    switch (index / 4) {
    case 0:
        // Multiplying before dividing keeps the fraction: a width of 10 at three quarters gives 7,
        // where 10 / 4 * 3 would give 6.
        return QPoint(FLeft + FWidth * q / 4, FTop);
    case 1:
        return QPoint(FLeft + FWidth, FTop + FHeight * q / 4);
    case 2:
        return QPoint(FLeft + FWidth - FWidth * q / 4, FTop + FHeight);
    default:
        return QPoint(FLeft, FTop + FHeight - FHeight * q / 4);
    }
}

// Takes viewport pixels, as mouse events deliver them, and compares in display pixels, so the link
// points are scaled and the scroll edges added to x and y. Without an owner it assumes zoom 100
// and no scrolling.
int TWebStyleFcObject::GetNearestLinkPoint(int x, int y) const
{
    const TWebStyleCustomFlowChart *chart = Owner();
    const int z = chart ? chart->RealZoom() : 100;
    const QPoint display(x + (chart ? chart->LeftEdge() : 0), y + (chart ? chart->TopEdge() : 0));
    int best = 0;
    qint64 bestDistance = -1;
    for (int i = 0; i < fcLinkPointCount; ++i) {
        const QPoint p = LinkPoint(i);
        const QPoint d(mulDiv(p.x(), z, 100) - display.x(), mulDiv(p.y(), z, 100) - display.y());
        // The squares need 64 bits: 65535 squared already exceeds the range of int.
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        // A bestDistance of -1 means nothing has been measured yet. The strict comparison keeps
        // the lower index on a tie, which happens for all points of an object of zero size.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QPolygon TWebStyleFcObject::ShapePolygon(const QRect &r) const
{
    if (FShapeType == fcsTriangle)
        return QPolygon({QPoint(r.left() + r.width() / 2, r.top()),
                         QPoint(r.left() + r.width(), r.top() + r.height()),
                         QPoint(r.left(), r.top() + r.height())});
    // QPolygon puts the far corners at x + width and y + height, so one is taken off each to keep
    // the outline inside r: a rectangle 100 wide at 0 has its right line at x 99.
    return QPolygon(QRect(r.topLeft(), r.size() - QSize(1, 1)), true);
}

// Copies content, look and place, but not the owner, the selection or the attached connections.
void TWebStyleFcObject::Assign(const TWebStyleFcObject &source)
{
    SetText(source.Text());
    SetFont(source.Font());
    FShapeType = source.FShapeType;
    FBkColor = source.FBkColor;
    FVisible = source.FVisible;
    Tag = source.Tag;
    Data = source.Data;
    SetBounds(source.FLeft, source.FTop, source.FWidth, source.FHeight);
    // Needed although the setters report too: the fields above are written directly, and SetBounds
    // returns early when the bounds are already equal. OnChange can therefore run several times
    // for one Assign.
    Changed();
}

TWebStyleFcConnection::TWebStyleFcConnection(TWebStyleCustomFlowChart *owner) : TWebStyleFcItem(owner) {}

TWebStyleFcConnection::~TWebStyleFcConnection()
{
    // Takes the connection out of the link lists of its end objects, which hold bare pointers to
    // it. The objects must therefore still exist at this moment, so whoever destroys both has to
    // destroy connections first.
    Detach(FSource);
    Detach(FDest);
}

void TWebStyleFcConnection::Detach(TWebStyleFcObject *object)
{
    if (!object)
        return;
    auto &links = object->FLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

// Moves one end, passed by reference as FSource or FDest, to another object and keeps the link
// lists in step. A null object is allowed and leaves the end open; Points then skips it.
void TWebStyleFcConnection::Attach(TWebStyleFcObject *&end, int &endPoint, TWebStyleFcObject *object,
                                   int point)
{
    checkLinkPoint(point);
    if (end == object && endPoint == point)
        return;
    TWebStyleFcObject *old = end;
    end = object;
    endPoint = point;
    // This runs after end is overwritten, so it tests the new state. If both ends were on A and
    // the destination moves to B, A is still FSource and must keep its link; it loses the link
    // only when neither end uses it.
    if (old && old != FSource && old != FDest)
        Detach(old);
    // An object lists a connection once, even when both ends sit on it.
    if (object && std::find(object->FLinks.begin(), object->FLinks.end(), this) == object->FLinks.end())
        object->FLinks.push_back(this);
    Changed();
}

void TWebStyleFcConnection::SetObjectSource(TWebStyleFcObject *object, int point)
{
    Attach(FSource, FSourcePoint, object, point);
}

void TWebStyleFcConnection::SetObjectDest(TWebStyleFcObject *object, int point)
{
    Attach(FDest, FDestPoint, object, point);
}

void TWebStyleFcConnection::SetColor(const QColor &color)
{
    FColor = color;
    Changed();
}

void TWebStyleFcConnection::SetBendPoints(std::vector<QPoint> points)
{
    // Bend points are in chart units and run in order from source to destination.
    FBendPoints = std::move(points);
    Changed();
}

// Builds the whole path afresh: source link point, bends, destination link point. It thus follows
// the objects when they move. An open end adds no point, so point i is bend i - 1 with a source
// and bend i without one; the drag code relies on this shift.
std::vector<QPoint> TWebStyleFcConnection::Points() const
{
    std::vector<QPoint> points;
    if (FSource)
        points.push_back(FSource->LinkPoint(FSourcePoint));
    points.insert(points.end(), FBendPoints.begin(), FBendPoints.end());
    if (FDest)
        points.push_back(FDest->LinkPoint(FDestPoint));
    return points;
}

void TWebStyleFcConnection::Assign(const TWebStyleFcConnection &source)
{
    SetText(source.Text());
    SetFont(source.Font());
    FColor = source.FColor;
    ArrowSource = source.ArrowSource;
    ArrowDest = source.ArrowDest;
    PaintBehind = source.PaintBehind;
    FBendPoints = source.FBendPoints;
    // The copy is attached to the very objects that source uses, and those then list both
    // connections.
    SetObjectSource(source.FSource, source.FSourcePoint);
    SetObjectDest(source.FDest, source.FDestPoint);
    Changed();
}

// ---- chart ------------------------------------------------------------------------------------

TWebStyleCustomFlowChart::TWebStyleCustomFlowChart(QWidget *parent) : QGraphicsView(parent)
{
    FScene = new QGraphicsScene(this);
    FLayer = new TFlowChartLayer(this);
    // The layer paints whatever is exposed; the scene rectangle alone sets the scroll range.
    FLayer->SetBounds(QRectF(-1e6, -1e6, 2e6, 2e6));
    FScene->addItem(FLayer);
    setScene(FScene);
    // Keeps a chart smaller than the view in the top-left corner, so that display position equals
    // viewport position plus scroll value. The hit test and the drags count on that.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt would send moves only while a button is down, and OnMouseMove would
    // miss the rest.
    setMouseTracking(true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setBackgroundBrush(FColor);
    resize(320, 200);
    UpdateExtent();
}

TWebStyleCustomFlowChart::~TWebStyleCustomFlowChart()
{
    OnDeletion = nullptr;
    OnSelected = nullptr;
    // The selection lists hold bare pointers, so they are emptied before the items they point to
    // are freed.
    FSelectedObjects.clear();
    FSelectedConnections.clear();
    // Connections go before objects, because a connection's destructor edits the link lists of its
    // end objects. In the other order it would write to freed memory.
    FConnections.clear();
    FObjects.clear();
}

std::unique_ptr<TWebStyleFcObject> TWebStyleCustomFlowChart::CreateObjectInstance()
{
    return std::make_unique<TWebStyleFcObject>(this);
}

std::unique_ptr<TWebStyleFcConnection> TWebStyleCustomFlowChart::CreateConnectionInstance()
{
    return std::make_unique<TWebStyleFcConnection>(this);
}

TWebStyleFcObject *TWebStyleCustomFlowChart::CreateObject(int left, int top, int width, int height, int shape)
{
    // The chart owns the object, and the returned pointer is valid until it is deleted. Being last
    // in the list, a new object is painted over the earlier ones and is found first by the hit
    // test.
    FObjects.push_back(CreateObjectInstance());
    TWebStyleFcObject *object = FObjects.back().get();
    if (OnCreateItem)
        OnCreateItem(object);
    // Shape and bounds are set after OnCreateItem, so they replace whatever the handler gave them,
    // while its other settings survive.
    object->SetShapeType(shape);
    object->SetBounds(left, top, width, height);
    return object;
}

TWebStyleFcConnection *TWebStyleCustomFlowChart::CreateConnection(TWebStyleFcObject *source,
                                                                  TWebStyleFcObject *dest, int sourcePoint,
                                                                  int destPoint)
{
    // Checked before the list grows. If the throw came later, from Attach, a connection without
    // ends would stay in the chart.
    checkLinkPoint(sourcePoint);
    checkLinkPoint(destPoint);
    FConnections.push_back(CreateConnectionInstance());
    TWebStyleFcConnection *connection = FConnections.back().get();
    if (OnCreateItem)
        OnCreateItem(connection);
    connection->SetObjectSource(source, sourcePoint);
    connection->SetObjectDest(dest, destPoint);
    return connection;
}

void TWebStyleCustomFlowChart::RemoveFromSelection(TWebStyleFcItem *item)
{
    // An unselected item returns here, so OnSelected does not run for it.
    if (!item->FSelected)
        return;
    item->FSelected = false;
    FHitFlags = 0; // the handles under the last tested point changed
    if (item->IsObject()) {
        auto *object = static_cast<TWebStyleFcObject *>(item);
        FSelectedObjects.erase(std::remove(FSelectedObjects.begin(), FSelectedObjects.end(), object),
                               FSelectedObjects.end());
    } else {
        auto *connection = static_cast<TWebStyleFcConnection *>(item);
        FSelectedConnections.erase(
            std::remove(FSelectedConnections.begin(), FSelectedConnections.end(), connection),
            FSelectedConnections.end());
    }
    // OnSelected reports both selecting and deselecting. Flag and list are already updated, so the
    // handler can read the new state from the item.
    if (OnSelected)
        OnSelected(item);
    viewport()->update();
}

// Destroys nothing itself: it detaches the chart's own state from the item and asks OnDeletion,
// and the caller then frees the item. With mayVeto false the handler is still told, but its answer
// is ignored. After a veto the item stays in the chart, though no longer selected.
bool TWebStyleCustomFlowChart::Deletion(TWebStyleFcItem *item, bool mayVeto)
{
    // A running drag may hold a pointer to this item, so it is finished first, as if the button
    // had been released at the last position.
    if (FDrag != DragKind::None)
        EndDrag(FDragLast, true);
    // Stops the next mouse move from starting a new drag while the button is still down.
    FPressed = false;
    RemoveFromSelection(item);
    FHitFlags = 0;
    FHitObject = nullptr;
    FHitConnection = nullptr;
    const bool allowed = !OnDeletion || OnDeletion(item);
    return allowed || !mayVeto;
}

bool TWebStyleCustomFlowChart::DeleteConnection(TWebStyleFcConnection *connection)
{
    if (!Deletion(connection, true))
        return false;
    const auto at = std::find_if(FConnections.begin(), FConnections.end(),
                                 [&](const auto &c) { return c.get() == connection; });
    // Erasing frees the connection, and its destructor takes it out of both objects' link lists.
    if (at != FConnections.end())
        FConnections.erase(at);
    UpdateExtent();
    return true;
}

bool TWebStyleCustomFlowChart::DeleteObject(TWebStyleFcObject *object)
{
    // The object's own veto is asked before any connection is touched, so a refusal leaves its
    // connections in place.
    if (!Deletion(object, true))
        return false;
    // Its connections go with it: a connection to nowhere cannot stay.
    while (!object->FLinks.empty()) {
        // Each pass frees one connection, whose destructor removes it from FLinks; that shortens
        // the list and ends the loop.
        TWebStyleFcConnection *connection = object->FLinks.back();
        Deletion(connection, false);
        const auto at = std::find_if(FConnections.begin(), FConnections.end(),
                                     [&](const auto &c) { return c.get() == connection; });
        FConnections.erase(at);
    }
    const auto at =
        std::find_if(FObjects.begin(), FObjects.end(), [&](const auto &o) { return o.get() == object; });
    if (at != FObjects.end())
        FObjects.erase(at);
    UpdateExtent();
    return true;
}

void TWebStyleCustomFlowChart::Clear()
{
    if (FObjects.empty() && FConnections.empty())
        return;
    BeginUpdate();
    // The selection is dropped by hand, flags included, so RemoveFromSelection finds nothing to do
    // and OnSelected stays quiet while the chart is emptied.
    FSelectedObjects.clear();
    FSelectedConnections.clear();
    for (auto &c : FConnections)
        c->FSelected = false;
    for (auto &o : FObjects)
        o->FSelected = false;
    while (!FConnections.empty()) {
        // OnDeletion hears of every item, but cannot keep any.
        Deletion(FConnections.back().get(), false);
        FConnections.pop_back();
    }
    while (!FObjects.empty()) {
        Deletion(FObjects.back().get(), false);
        FObjects.pop_back();
    }
    EndUpdate();
}

void TWebStyleCustomFlowChart::BeginUpdate()
{
    // Calls nest, and each needs its EndUpdate; until the count is back at zero UpdateExtent only
    // notes that work is pending.
    ++FUpdateCount;
}

void TWebStyleCustomFlowChart::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored. After two BeginUpdate calls the count goes
    // 2, 1, 0, and the extent is computed once, at 0.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    UpdateExtent();
    if (FUpdatePending)
        viewport()->update();
    FUpdatePending = false;
}

void TWebStyleCustomFlowChart::ClearSelection()
{
    // RemoveFromSelection shortens the list from which the item came, so the loop takes the last
    // one again instead of holding an iterator. Each item gets its OnSelected call.
    while (!FSelectedConnections.empty())
        RemoveFromSelection(FSelectedConnections.back());
    while (!FSelectedObjects.empty())
        RemoveFromSelection(FSelectedObjects.back());
}

void TWebStyleCustomFlowChart::DeleteSelection()
{
    // Works on a copy, because each deletion also edits the selection list.
    const std::vector<TWebStyleFcConnection *> connections = FSelectedConnections;
    for (TWebStyleFcConnection *c : connections)
        DeleteConnection(c);
    // Objects come second, as deleting one also frees its connections. Done first, that could free
    // connections still named in the copy above.
    const std::vector<TWebStyleFcObject *> objects = FSelectedObjects;
    for (TWebStyleFcObject *o : objects)
        DeleteObject(o);
}

bool TWebStyleCustomFlowChart::CanSelect(TWebStyleFcItem *item)
{
    bool allow = (FOptions & fcoCanSelect) != 0;
    if (OnSelection)
        OnSelection(item, allow);
    return allow;
}

void TWebStyleCustomFlowChart::Select(TWebStyleFcItem *item, bool selected)
{
    if (!selected) {
        RemoveFromSelection(item);
        return;
    }
    // An item that is already selected is not asked about again. The refusal comes before
    // ClearSelection, so it leaves the old selection intact.
    if (item->FSelected || !CanSelect(item))
        return;
    // Without multi-select the earlier items are released first, each with its own OnSelected
    // call, before the new one is added.
    if (!(FOptions & fcoMultiSelect))
        ClearSelection();
    item->FSelected = true;
    FHitFlags = 0;
    if (item->IsObject())
        FSelectedObjects.push_back(static_cast<TWebStyleFcObject *>(item));
    else
        FSelectedConnections.push_back(static_cast<TWebStyleFcConnection *>(item));
    if (OnSelected)
        OnSelected(item);
    viewport()->update();
}

TWebStyleFcObject *TWebStyleCustomFlowChart::GetSelectedObject() const
{
    // Counts objects and connections together: one object plus one connection gives null here, as
    // does an empty selection.
    return FSelectedObjects.size() == 1 && FSelectedConnections.empty() ? FSelectedObjects.front() : nullptr;
}

TWebStyleFcConnection *TWebStyleCustomFlowChart::GetSelectedConnection() const
{
    return FSelectedConnections.size() == 1 && FSelectedObjects.empty() ? FSelectedConnections.front()
                                                                        : nullptr;
}

void TWebStyleCustomFlowChart::ItemChanged(TWebStyleFcItem *item)
{
    // A moved item can change what lies under the last tested point.
    FHitFlags = 0;
    // BeginUpdate holds back only the extent and the repaint, not this handler, which runs for
    // each change and before the new extent is known.
    if (OnChange)
        OnChange(item);
    UpdateExtent();
}

void TWebStyleCustomFlowChart::SetColor(const QColor &color)
{
    FColor = color;
    setBackgroundBrush(color);
}

void TWebStyleCustomFlowChart::SetBorderSingle(bool single)
{
    setFrameShape(single ? QFrame::StyledPanel : QFrame::NoFrame);
}

// ---- geometry ---------------------------------------------------------------------------------

int TWebStyleCustomFlowChart::Scale(int v) const
{
    return mulDiv(v, FRealZoom, 100);
}

int TWebStyleCustomFlowChart::Unscale(int v) const
{
    // The zoom is the divisor here, so FRealZoom must not be zero. SetZoom copies only a nonzero
    // percentage, and UpdateRealZoom clamps to at least 1.
    return mulDiv(v, 100, FRealZoom);
}

QRect TWebStyleCustomFlowChart::DisplayRect(const TWebStyleFcObject *object) const
{
    // Scales the edges and subtracts, instead of scaling the width. Objects that touch in chart
    // units then share an edge on the screen at any zoom, however the numbers round.
    const int left = Scale(object->FLeft);
    const int top = Scale(object->FTop);
    return QRect(left, top, Scale(object->FLeft + object->FWidth) - left,
                 Scale(object->FTop + object->FHeight) - top);
}

std::vector<QPoint> TWebStyleCustomFlowChart::DisplayPoints(const TWebStyleFcConnection *connection) const
{
    std::vector<QPoint> points = connection->Points();
    for (QPoint &p : points)
        p = QPoint(Scale(p.x()), Scale(p.y()));
    return points;
}

QRect TWebStyleCustomFlowChart::ArrowRect(const TWebStyleFcConnectionArrow &arrow, QPoint end) const
{
    if (arrow.ArrowType == 0)
        return {};
    // The larger side makes a square that does not depend on the direction of the line. A 10 by 6
    // arrow at zoom 100 gives size 10 and a square 11 wide, from 5 left of the end to 5 right of
    // it.
    const int size = std::max(Scale(arrow.Width), Scale(arrow.Height));
    return QRect(end.x() - size / 2, end.y() - size / 2, size + 1, size + 1);
}

QRect TWebStyleCustomFlowChart::ConnectionTextRect(const TWebStyleFcConnection *connection) const
{
    const std::vector<QPoint> points = DisplayPoints(connection);
    if (connection->Text().isEmpty() || points.size() < 2)
        return {};
    // Picks the middle segment, on whose midpoint the text is centred: segment 0 of a path with 2
    // points, segment 1 with 3 or 4 points.
    const size_t k = (points.size() - 1) / 2;
    const QPoint middle = (points[k] + points[k + 1]) / 2;
    // Measured with the unscaled font, matching DrawConnection, which does not zoom this text
    // either. Both must change together, or the text would no longer fit its hit area.
    const QSize size = QFontMetrics(connection->Font()).size(0, connection->Text());
    return QRect(middle - QPoint(size.width() / 2, size.height() / 2), size);
}

QRect TWebStyleCustomFlowChart::ConnectionBounds(const TWebStyleFcConnection *connection) const
{
    const std::vector<QPoint> points = DisplayPoints(connection);
    // Parts that are missing, such as an arrow of type 0 or an empty text, come back as null
    // rectangles and do not enlarge the union.
    QRect bounds = boundingBox(points);
    if (points.size() >= 2) {
        bounds |= ArrowRect(connection->ArrowSource, points.front());
        bounds |= ArrowRect(connection->ArrowDest, points.back());
    }
    bounds |= ConnectionTextRect(connection);
    return bounds;
}

QRect TWebStyleCustomFlowChart::ItemsExtent() const
{
    // The result is in display pixels at the current FRealZoom. With no items it stays null, so
    // right() and bottom() are -1, which both callers allow for.
    QRect extent;
    for (const auto &o : FObjects)
        if (o->FVisible)
            extent |= DisplayRect(o.get());
    for (const auto &c : FConnections)
        extent |= ConnectionBounds(c.get());
    return extent;
}

QRect TWebStyleCustomFlowChart::ExtentOf(const QRect &items) const
{
    // The scroll range and the fit zoom both pass through here, so a change to the result affects
    // both.
    return items;
}

void TWebStyleCustomFlowChart::UpdateExtent()
{
    if (FUpdateCount > 0) {
        FUpdatePending = true;
        return;
    }
    // Zoom 0 means fit to the window. The fit has to be settled first, because the extent below is
    // measured in pixels at that zoom.
    if (FZoom == 0)
        UpdateRealZoom();
    QRect extent = ExtentOf(ItemsExtent());
    // The scroll area starts at (0,0) whatever the items do; anything at negative coordinates does
    // not widen it.
    extent = QRect(QPoint(0, 0), QPoint(std::max(extent.right(), 0), std::max(extent.bottom(), 0)));
    FScene->setSceneRect(extent);
    viewport()->update();
}

void TWebStyleCustomFlowChart::UpdateRealZoom()
{
    const int saved = FRealZoom;
    // Scale reads FRealZoom, so it is set to 100 for a moment to measure the items at full size.
    FRealZoom = 100;
    const QRect extent = ExtentOf(ItemsExtent());
    const int w = extent.right() + 1;
    const int h = extent.bottom() + 1;
    const int cw = viewport()->width();
    const int ch = viewport()->height();
    int zoom = 100;
    if (w > 0 && h > 0)
        zoom = qint64(w) * ch < qint64(h) * cw ? ch * 95 / h : cw * 95 / w;
    // Fitting only shrinks: a small chart stays at 100.
    FRealZoom = std::clamp(zoom, 1, 100);
    if (FRealZoom != saved)
        FHitFlags = 0;
}

void TWebStyleCustomFlowChart::SetZoom(int percent)
{
    // Zero selects fitting; FRealZoom then keeps its old value until UpdateExtent computes the new
    // one, which inside BeginUpdate waits for the last EndUpdate.
    FZoom = std::clamp(percent, 0, 65535);
    if (FZoom != 0)
        FRealZoom = FZoom;
    FHitFlags = 0;
    UpdateExtent();
}

int TWebStyleCustomFlowChart::LeftEdge() const
{
    return horizontalScrollBar()->value();
}

int TWebStyleCustomFlowChart::TopEdge() const
{
    return verticalScrollBar()->value();
}

void TWebStyleCustomFlowChart::SetLeftEdge(int pixels)
{
    // The scroll bar limits the value to its range, so a request past the end stops at the end.
    horizontalScrollBar()->setValue(pixels);
}

void TWebStyleCustomFlowChart::SetTopEdge(int pixels)
{
    verticalScrollBar()->setValue(pixels);
}

void TWebStyleCustomFlowChart::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // The same viewport position now lies over another part of the chart, so the cached hit is
    // void.
    FHitFlags = 0;
    Scrolled(dx, dy);
}

void TWebStyleCustomFlowChart::Scrolled(int, int) {}

void TWebStyleCustomFlowChart::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The fit zoom depends on the viewport size.
    UpdateExtent();
}

// ---- hit test ---------------------------------------------------------------------------------

int TWebStyleCustomFlowChart::HitTest(int x, int y)
{
    const QPoint client(x, y);
    // Each finished test leaves at least one flag set, so zero can stand for no cached result. The
    // cache is keyed by viewport position alone, which is why other changes have to reset it.
    if (FHitFlags != 0 && client == FHitPoint)
        return FHitFlags;
    FHitPoint = client;
    const QPoint p(x + LeftEdge(), y + TopEdge());
    int flags = htNowhere;
    FHitObject = nullptr;
    FHitConnection = nullptr;

    // Runs backwards so that the object painted last, on top, is found first.
    for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it) {
        TWebStyleFcObject *object = it->get();
        if (!object->FVisible)
            continue;
        const QRect display = DisplayRect(object);
        if (!display.adjusted(-1, -1, 1, 1).contains(p))
            continue;
        // The topmost object within one pixel is kept as a fallback while the search goes on. A
        // point just outside the upper object but inside a lower one thus yields the lower one.
        if (!FHitObject) {
            FHitObject = object;
            flags = htNearObject;
        }
        // A triangle is tested by its outline, so the empty corners of its rectangle count as near
        // and not as on.
        const bool inside = object->FShapeType == fcsTriangle
                                ? object->ShapePolygon(display).containsPoint(p, Qt::OddEvenFill)
                                : display.contains(p);
        if (inside) {
            FHitObject = object;
            flags = htNearObject | htOnObject;
            break;
        }
    }

    for (auto it = FConnections.rbegin(); it != FConnections.rend(); ++it) {
        TWebStyleFcConnection *connection = it->get();
        if (!ConnectionBounds(connection).adjusted(-1, -1, 1, 1).contains(p))
            continue;
        // The bounding box only makes this a candidate; the loop stops at the first connection
        // whose line, arrow or text really lies under the point.
        FHitConnection = connection;
        flags &= ~htNowhere;
        const std::vector<QPoint> points = DisplayPoints(connection);
        int found = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (distanceToSegment(p, points[i], points[i + 1]) <= 1.0)
                found |= htOnConnection;
        if (points.size() >= 2) {
            if (ArrowRect(connection->ArrowSource, points.front()).contains(p))
                found |= htOnSourceArrow;
            if (ArrowRect(connection->ArrowDest, points.back()).contains(p))
                found |= htOnDestArrow;
        }
        if (ConnectionTextRect(connection).contains(p))
            found |= htOnConnectionText;
        flags |= found;
        if (found)
            break;
    }

    // Only one of the two may win, and it is the one painted on top: the object if the connection
    // is painted behind, otherwise the connection.
    if ((flags & htOnObject) && (flags & htConnectionFlags)) {
        if (FHitConnection && FHitConnection->PaintBehind)
            flags &= ~htConnectionFlags;
        else
            flags &= ~htOnObject;
    }

    // The handles of a single selected object are painted over everything, so they beat the
    // results so far.
    if (FSelectedObjects.size() == 1) {
        TWebStyleFcObject *selected = FSelectedObjects.front();
        const QRect display = DisplayRect(selected);
        if (display.adjusted(-1, -1, 1, 1).contains(p)) {
            // Top, right, bottom, left: the same clockwise order as the handles, so side * 2 is
            // the corner where the nearest side begins. Only its two corners and its middle are
            // tested; for the left side, 3, these are handles 6, 7 and 0.
            const int distances[] = {p.y() - display.top(), display.right() + 1 - p.x(),
                                     display.bottom() + 1 - p.y(), p.x() - display.left()};
            const int side = int(std::min_element(std::begin(distances), std::end(distances)) - distances);
            for (int k = 0; k < 3; ++k)
                if (within2(handlePoint(display, (side * 2 + k) % 8), p)) {
                    flags |= htOnHandle;
                    flags &= ~htNowhere;
                    // The flag was set for a different object, and FHitObject is about to change.
                    if (FHitObject != selected)
                        flags &= ~htOnObject;
                    FHitObject = selected;
                    FHitFlags = flags;
                    return flags;
                }
        }
    }

    if (FSelectedConnections.size() == 1) {
        TWebStyleFcConnection *selected = FSelectedConnections.front();
        if (ConnectionBounds(selected).adjusted(-1, -1, 1, 1).contains(p))
            for (QPoint point : DisplayPoints(selected))
                if (within2(point, p)) {
                    // Line, arrow and text flags found for another connection must not be credited
                    // to the selected one.
                    if (FHitConnection != selected)
                        flags &= ~htConnectionFlags;
                    flags = (flags | htOnHandle | htOnConnection) & ~htNowhere;
                    FHitConnection = selected;
                }
    }

    // Reached when only a bounding box matched, so the candidate connection is dropped again.
    if ((flags & ~htNowhere) == 0) {
        flags = htNowhere;
        FHitConnection = nullptr;
    }
    FHitFlags = flags;
    return flags;
}

TWebStyleFcObject *TWebStyleCustomFlowChart::GetObjectAt(int x, int y)
{
    // Also gives an object that is merely within one pixel of the point; FHitFlags tells the two
    // cases apart.
    HitTest(x, y);
    return FHitObject;
}

TWebStyleFcConnection *TWebStyleCustomFlowChart::GetConnectionAt(int x, int y)
{
    HitTest(x, y);
    return FHitConnection;
}

// ---- mouse ------------------------------------------------------------------------------------

void TWebStyleCustomFlowChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // With Alt or Ctrl the press neither selects nor drags, but still reaches OnMouseDown.
    if (event->button() == Qt::LeftButton && !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
        setFocus(Qt::MouseFocusReason);
        FPressed = true;
        FPressPoint = pt;
        const int flags = HitTest(pt.x(), pt.y());
        // Handles start their drag at once. Other drags wait in mouseMoveEvent until the mouse has
        // moved far enough. A drag begun here also skips OnMouseDown.
        if (flags & htOnHandle)
            StartDrag(pt, mods);
        if (FDrag != DragKind::None)
            return;
        const bool shift = mods & Qt::ShiftModifier;
        // Pressing an object that is already selected keeps the whole selection, so that the group
        // can be dragged together.
        if ((flags & htOnObject) && FHitObject->FSelected && !shift) {
            Select(FHitObject, true);
        } else if (flags & (htOnObject | htConnectionFlags)) {
            if (!shift)
                ClearSelection();
            TWebStyleFcItem *item = (flags & htOnObject) ? static_cast<TWebStyleFcItem *>(FHitObject)
                                                         : static_cast<TWebStyleFcItem *>(FHitConnection);
            // With Shift this toggles the item. Without Shift the selection has just been cleared,
            // so it selects.
            if (item)
                Select(item, !item->FSelected);
        } else if (flags == htNowhere && !shift) {
            // Needs exactly htNowhere: a press right beside an object changes nothing.
            ClearSelection();
        }
    }
    if (OnMouseDown)
        OnMouseDown(event->button(), mods, pt);
}

void TWebStyleCustomFlowChart::StartDrag(QPoint at, Qt::KeyboardModifiers mods)
{
    // Any modifier key rules out a drag.
    if (!(FOptions & fcoCanDrag) || mods != Qt::NoModifier)
        return;
    // Relies on the caller having just run HitTest for this very position; the choice below reads
    // its flags and hit pointers.
    const int flags = FHitFlags;
    FDragLast = at;
    FDragMoved = false;
    if ((flags & htOnHandle) && FSelectedObjects.size() == 1 && FHitObject == FSelectedObjects.front()) {
        const QRect display = DisplayRect(FHitObject);
        int best = 0;
        for (int h = 1; h < 8; ++h)
            if ((handlePoint(display, h) - at).manhattanLength() <
                (handlePoint(display, best) - at).manhattanLength())
                best = h;
        FDragHandle = best;
        // The bounds at the start serve as the base for each later step of the resize.
        FDragStartBounds = FHitObject->BoundsRect();
        FDrag = DragKind::Resize;
        return;
    }
    if (flags & htOnHandle) {
        // Without FGeneralDrags a point can be dragged only where an object lies under or beside
        // it, as at an attached end.
        if (!FHitConnection || (!(flags & htNearObject) && !FGeneralDrags))
            return;
        const std::vector<QPoint> points = DisplayPoints(FHitConnection);
        const QPoint display = at + QPoint(LeftEdge(), TopEdge());
        int nearest = 0;
        for (int i = 1; i < int(points.size()); ++i)
            if ((points[size_t(i)] - display).manhattanLength() <
                (points[size_t(nearest)] - display).manhattanLength())
                nearest = i;
        FDragConnection = FHitConnection;
        // This indexes the full path from Points, not the bends; DragTo and EndDrag subtract the
        // source point to find the bend.
        FDragPoint = nearest;
        FDrag = nearest == 0 || nearest == int(points.size()) - 1 ? DragKind::MoveEnd : DragKind::MoveBend;
        return;
    }
    if ((flags & htOnObject) && FHitObject && FHitObject->FSelected) {
        FDrag = DragKind::MoveObjects;
        return;
    }
    if (FGeneralDrags && (flags & htOnConnection) && FHitConnection && FHitConnection->FSelected) {
        // A press on the line of the selected connection bends it there.
        const std::vector<QPoint> points = DisplayPoints(FHitConnection);
        const QPoint display = at + QPoint(LeftEdge(), TopEdge());
        size_t segment = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (distanceToSegment(display, points[i], points[i + 1]) <= 1.0)
                segment = i;
        std::vector<QPoint> bends = FHitConnection->BendPoints();
        // A new bend on segment s becomes point s + 1 of the path. With a source, which is not in
        // the bend list, a press on segment 0 inserts bend 0 and drags point 1.
        const size_t offset = FHitConnection->FSource ? 1 : 0;
        bends.insert(bends.begin() + long(std::min(segment + 1 - offset, bends.size())),
                     QPoint(Unscale(display.x()), Unscale(display.y())));
        FHitConnection->SetBendPoints(std::move(bends));
        FDragConnection = FHitConnection;
        FDragPoint = int(segment + 1);
        FDrag = DragKind::MoveBend;
    }
}

void TWebStyleCustomFlowChart::DragTo(QPoint at)
{
    const QPoint delta = at - FDragLast;
    // A move of zero length leaves FDragMoved false, so that EndDrag can still tell a click from a
    // drag.
    if (delta.isNull())
        return;
    FDragMoved = true;
    switch (FDrag) {
    case DragKind::Resize: {
        TWebStyleFcObject *object = FSelectedObjects.empty() ? nullptr : FSelectedObjects.front();
        if (!object)
            break;
        // Measured from the press and applied to the starting bounds, so rounding at odd zooms
        // does not add up from one move to the next.
        const QPoint total = at - FPressPoint;
        const int dx = Unscale(total.x());
        const int dy = Unscale(total.y());
        QRect r = FDragStartBounds;
        const int h = FDragHandle;
        // Handles 0, 6 and 7 lie on the left side, and the next tests cover right, top and bottom;
        // a corner passes two of them. The min and max stop an edge at the opposite one: with x
        // from 10 to 59, dragging the left edge 100 units right gives 59, a width of 1.
        if (h == 0 || h == 6 || h == 7)
            r.setLeft(std::min(r.left() + dx, r.right()));
        if (h == 2 || h == 3 || h == 4)
            r.setRight(std::max(r.right() + dx, r.left()));
        if (h == 0 || h == 1 || h == 2)
            r.setTop(std::min(r.top() + dy, r.bottom()));
        if (h == 4 || h == 5 || h == 6)
            r.setBottom(std::max(r.bottom() + dy, r.top()));
        object->SetBounds(r.left(), r.top(), r.width(), r.height());
        break;
    }
    case DragKind::MoveObjects:
        // Subtracts two converted positions instead of converting the small difference. At zoom
        // 300 nine moves of one pixel add up to 3 units, where converting each alone would lose
        // them.
        MoveSelection(Unscale(at.x()) - Unscale(FDragLast.x()), Unscale(at.y()) - Unscale(FDragLast.y()));
        break;
    case DragKind::MoveBend: {
        std::vector<QPoint> bends = FDragConnection->BendPoints();
        const size_t index = size_t(FDragPoint) - (FDragConnection->FSource ? 1 : 0);
        // The test also catches a bend that has gone from the list since the drag began.
        if (index < bends.size()) {
            const QPoint display = at + QPoint(LeftEdge(), TopEdge());
            bends[index] = QPoint(Unscale(display.x()), Unscale(display.y()));
            FDragConnection->SetBendPoints(std::move(bends));
        }
        break;
    }
    // A dragged end changes nothing until the release, when EndDrag looks for an object to attach
    // it to.
    case DragKind::MoveEnd:
    case DragKind::None:
        break;
    }
    FDragLast = at;
    viewport()->update();
}

void TWebStyleCustomFlowChart::EndDrag(QPoint at, bool apply)
{
    const DragKind drag = FDrag;
    // The drag state is cleared before any setter runs, because a setter calls OnChange, and a
    // handler that deletes an item would otherwise enter EndDrag again through Deletion.
    FDrag = DragKind::None;
    TWebStyleFcConnection *connection = FDragConnection;
    FDragConnection = nullptr;
    // Moves and resizes were applied as they went, so only connection drags have work left.
    if (!apply || !connection)
        return;
    if (drag == DragKind::MoveEnd && FDragMoved) {
        FHitFlags = 0;
        TWebStyleFcObject *target = GetObjectAt(at.x(), at.y());
        // Released over empty space, the end stays attached as before.
        if (target) {
            const int point = target->GetNearestLinkPoint(at.x(), at.y());
            if (FDragPoint == 0)
                connection->SetObjectSource(target, point);
            else
                connection->SetObjectDest(target, point);
        }
    } else if (drag == DragKind::MoveBend && !FDragMoved && (FOptions & fcoDelOnClick)) {
        // With fcoDelOnClick, a press and release on a bend without movement removes that bend.
        std::vector<QPoint> bends = connection->BendPoints();
        const size_t index = size_t(FDragPoint) - (connection->FSource ? 1 : 0);
        if (index < bends.size()) {
            bends.erase(bends.begin() + long(index));
            connection->SetBendPoints(std::move(bends));
        }
    }
}

void TWebStyleCustomFlowChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (FPressed && (event->buttons() & Qt::LeftButton)) {
        // Five pixels of travel, both axes added together, separate a drag from a click: (3,1) is
        // still a click, (3,2) starts the drag.
        if (FDrag == DragKind::None && hasFocus() && (pt - FPressPoint).manhattanLength() > 4) {
            FHitFlags = 0;
            // Tests the press position, not the current one, because the drag belongs to what was
            // pressed. DragTo then catches up on the distance already travelled.
            HitTest(FPressPoint.x(), FPressPoint.y());
            StartDrag(FPressPoint, event->modifiers());
        }
        if (FDrag != DragKind::None)
            DragTo(pt);
    }
    if (OnMouseMove)
        OnMouseMove(event->buttons(), event->modifiers(), pt);
}

void TWebStyleCustomFlowChart::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        FPressed = false;
        if (FDrag != DragKind::None)
            EndDrag(pt, true);
    }
    if (OnMouseUp)
        OnMouseUp(event->button(), event->modifiers(), pt);
}

void TWebStyleCustomFlowChart::focusInEvent(QFocusEvent *event)
{
    QGraphicsView::focusInEvent(event);
    // With fcoHideSelection the handles depend on the focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void TWebStyleCustomFlowChart::focusOutEvent(QFocusEvent *event)
{
    QGraphicsView::focusOutEvent(event);
    viewport()->update();
}

// ---- keyboard ---------------------------------------------------------------------------------

void TWebStyleCustomFlowChart::MoveSelection(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Lets the whole group move with a single extent computation.
    BeginUpdate();
    // A copy, since OnChange runs within the loop and may alter the selection.
    const std::vector<TWebStyleFcObject *> objects = FSelectedObjects;
    for (TWebStyleFcObject *o : objects)
        o->SetBounds(o->FLeft + dx, o->FTop + dy, o->FWidth, o->FHeight);
    EndUpdate();
}

void TWebStyleCustomFlowChart::SelectNearest(int key)
{
    TWebStyleFcObject *from = GetSelectedObject();
    if (!from)
        return;
    // Centres are compared in chart units, so the choice does not depend on the zoom.
    const QPoint origin = from->BoundsRect().center();
    TWebStyleFcObject *best = nullptr;
    qint64 bestScore = 0;
    for (const auto &o : FObjects) {
        if (o.get() == from || o->FSelected || !o->FVisible)
            continue;
        const QPoint d = o->BoundsRect().center() - origin;
        int along = 0;
        int across = 0;
        switch (key) {
        case Qt::Key_Left:
            along = -d.x(), across = d.y();
            break;
        case Qt::Key_Right:
            along = d.x(), across = d.y();
            break;
        case Qt::Key_Up:
            along = -d.y(), across = d.x();
            break;
        default:
            along = d.y(), across = d.x();
            break;
        }
        // Objects level with the start or behind it do not count for this direction.
        if (along <= 0)
            continue;
        // Sideways distance costs far more than distance ahead. For the right key an object at
        // (100,0) scores 125, while a closer one at (40,20) scores 40 + 160 + 10 = 210 and loses.
        const qint64 score = qint64(along) + 8 * qint64(std::abs(across)) + along / 4;
        if (!best || score < bestScore) {
            best = o.get();
            bestScore = score;
        }
    }
    if (best) {
        ClearSelection();
        Select(best, true);
    }
}

void TWebStyleCustomFlowChart::keyPressEvent(QKeyEvent *event)
{
    // Keys are ignored during a drag, so the dragged item cannot be deleted or moved by keyboard
    // meanwhile.
    if (FDrag != DragKind::None)
        return;
    const int key = event->key();
    // Arrow keys can arrive with the keypad modifier, which would fail the exact comparisons
    // below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Delete) {
        if (FOptions & fcoCanDelete)
            DeleteSelection();
        return;
    }
    // Direction of each key: arrows, and Home/End/Page Up/Page Down as the diagonals.
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Home:
        dx = -1, dy = -1;
        break;
    case Qt::Key_End:
        dx = -1, dy = 1;
        break;
    case Qt::Key_PageUp:
        dx = 1, dy = -1;
        break;
    case Qt::Key_PageDown:
        dx = 1, dy = 1;
        break;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (mods == Qt::ShiftModifier) {
        TWebStyleFcObject *object = GetSelectedObject();
        if (!(FOptions & fcoCanDrag) || !object)
            return;
        // About one screen pixel in chart units, so a step stays visible when zoomed out: 4 units
        // at zoom 25, 1 unit from 100 upwards.
        const int unit = FRealZoom < 100 ? 100 / FRealZoom : 1;
        const int width = object->FWidth + dx * unit;
        const int height = object->FHeight + dy * unit;
        // A step that would bring either side to zero is dropped as a whole, including the change
        // to the other side.
        if (width > 0 && height > 0)
            object->SetBounds(object->FLeft, object->FTop, width, height);
        return;
    }
    if (mods == Qt::AltModifier) {
        if (FOptions & fcoCanDrag)
            MoveSelection(dx, dy);
        return;
    }
    if (mods != Qt::NoModifier)
        return;
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Pages by slightly less than the view, so 16 pixels of the previous page stay in sight.
        const int step = viewport()->height() - 16;
        SetTopEdge(TopEdge() + (key == Qt::Key_PageUp ? -step : step));
        return;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Only the four arrow keys get this far.
    SelectNearest(key);
}

// ---- painting ---------------------------------------------------------------------------------

void TWebStyleCustomFlowChart::PaintBackground(QPainter &, bool) {}

void TWebStyleCustomFlowChart::DrawObject(QPainter &painter, TWebStyleFcObject *object, const QRect &display)
{
    // An object without area is skipped entirely, its OnDrawObject call included.
    if (display.width() <= 0 || display.height() <= 0)
        return;
    painter.setPen(Qt::black);
    painter.setBrush(object->FBkColor);
    painter.drawPolygon(object->ShapePolygon(display));
    if (!object->Text().isEmpty()) {
        QFont font = object->Font();
        // A font sized in pixels reports a point size of -1 and is left unscaled. The floor of 1
        // keeps the size valid: 10 points at zoom 5 would be 0.5.
        if (FRealZoom != 100 && font.pointSizeF() > 0)
            font.setPointSizeF(std::max(1.0, font.pointSizeF() * FRealZoom / 100));
        painter.setFont(font);
        painter.drawText(display.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, object->Text());
    }
    // Runs last, so the handler draws on top of the finished shape and text.
    if (OnDrawObject)
        OnDrawObject(object, painter, display);
}

void TWebStyleCustomFlowChart::DrawConnection(QPainter &painter, TWebStyleFcConnection *connection)
{
    const std::vector<QPoint> points = DisplayPoints(connection);
    if (points.size() < 2)
        return;
    painter.setPen(QPen(connection->FColor, 1));
    // The line colour also fills the arrow shapes of types 2 and 3.
    painter.setBrush(connection->FColor);
    painter.drawPolyline(points.data(), int(points.size()));
    const auto arrow = [&](const TWebStyleFcConnectionArrow &a, QPoint end, QPoint from) {
        const int w = Scale(a.Width);
        const int h = Scale(a.Height);
        switch (a.ArrowType) {
        case 1: {
            const QPointF dir = QPointF(end - from);
            const double len = std::hypot(dir.x(), dir.y());
            // Two coinciding points give no direction, so the head is left out, which also avoids
            // dividing by zero.
            if (len <= 0)
                break;
            const QPointF unit = dir / len;
            const QPointF normal(-unit.y(), unit.x());
            // Goes back from the tip by the height, then sideways by half the width. For a line
            // from (0,0) to (100,0) with width 6 and height 10, the strokes run from (90,3) and
            // (90,-3) to the tip.
            const QPointF base = QPointF(end) - unit * h;
            const QPointF head[] = {base + normal * (w / 2.0), QPointF(end), base - normal * (w / 2.0)};
            painter.drawPolyline(head, 3);
            break;
        }
        case 2:
            painter.drawEllipse(QRect(end.x() - w / 2, end.y() - h / 2, w, h));
            break;
        case 3:
            painter.drawRect(QRect(end.x() - w / 2, end.y() - h / 2, w, h));
            break;
        default:
            break;
        }
    };
    // Each arrow takes its direction from the neighbouring point of the path, so it follows the
    // last bend and not the far end.
    arrow(connection->ArrowSource, points.front(), points[1]);
    arrow(connection->ArrowDest, points.back(), points[points.size() - 2]);
    if (!connection->Text().isEmpty()) {
        painter.setFont(connection->Font());
        painter.setPen(Qt::black);
        painter.drawText(ConnectionTextRect(connection), Qt::AlignCenter, connection->Text());
    }
}

void TWebStyleCustomFlowChart::DrawHandles(QPainter &painter)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    const auto square = [&](QPoint p) { painter.drawRect(QRect(p.x() - 2, p.y() - 2, 4, 4)); };
    // Every selected object shows handles, but HitTest answers to them only when a single object
    // is selected.
    for (TWebStyleFcObject *object : FSelectedObjects) {
        const QRect display = DisplayRect(object);
        for (int h = 0; h < 8; ++h)
            square(handlePoint(display, h));
    }
    painter.setBrush(Qt::white);
    for (TWebStyleFcConnection *connection : FSelectedConnections)
        for (QPoint p : DisplayPoints(connection))
            square(p);
}

void TWebStyleCustomFlowChart::PaintChart(QPainter &painter, const QRectF &, bool copy)
{
    // The drawing steps change pen, brush and font freely; save and restore keep that from the
    // caller's painter.
    painter.save();
    PaintBackground(painter, copy);
    // Back to front: connections marked PaintBehind, objects, the other connections, handles.
    // HitTest settles overlaps by this order, so the two must change together.
    for (const auto &c : FConnections)
        if (c->PaintBehind)
            DrawConnection(painter, c.get());
    for (const auto &o : FObjects)
        if (o->FVisible)
            DrawObject(painter, o.get(), DisplayRect(o.get()));
    for (const auto &c : FConnections)
        if (!c->PaintBehind)
            DrawConnection(painter, c.get());
    // Handles are left out of a copy and, with fcoHideSelection, while the chart lacks the focus.
    if (!copy && (!(FOptions & fcoHideSelection) || hasFocus()))
        DrawHandles(painter);
    painter.restore();
}
