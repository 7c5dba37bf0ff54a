#pragma once

// The diagram control: objects (shapes with text) and connections (polylines between link points of
// two objects, with an arrow head at each end) on a scrollable, zoomable view. The control computes
// its own hit test (one flag byte per point), drags and keyboard rules; the scene only paints.

#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QPolygon>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TWebStyleCustomFlowChart;
class TWebStyleFcConnection;

enum TWebStyleFcOption {
    fcoCanDelete = 1,
    fcoCanDrag = 2,
    fcoCanSelect = 4,
    fcoMultiSelect = 8,
    fcoHideSelection = 16,
    fcoDelOnClick = 32,
};
using TWebStyleFcOptions = int;
inline constexpr TWebStyleFcOptions fcoAllOptions = 63;

// Hit-test flags.
enum : int {
    htNowhere = 1,
    htNearObject = 2,
    htOnObject = 4,
    htOnConnection = 8,
    htOnConnectionText = 16,
    htOnSourceArrow = 32,
    htOnDestArrow = 64,
    htOnHandle = 128,
};
inline constexpr int htConnectionFlags =
    htOnConnection | htOnConnectionText | htOnSourceArrow | htOnDestArrow;

// Shapes the chart draws.
inline constexpr int fcsRectangle = 1;
inline constexpr int fcsTriangle = 6;
inline constexpr int fcLinkPointCount = 16;

// Raised for a link point outside 0..15.
class EFlowChartError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

class TWebStyleFcItem
{
public:
    virtual ~TWebStyleFcItem() = default;
    TWebStyleFcItem(const TWebStyleFcItem &) = delete;
    TWebStyleFcItem &operator=(const TWebStyleFcItem &) = delete;

    TWebStyleCustomFlowChart *Owner() const { return FOwner; }
    virtual bool IsObject() const = 0;
    QString Text() const { return FText; }
    void SetText(const QString &text);
    QFont Font() const { return FFont; }
    void SetFont(const QFont &font);
    bool Selected() const { return FSelected; }
    void SetSelected(bool selected);

protected:
    explicit TWebStyleFcItem(TWebStyleCustomFlowChart *owner);
    void Changed();

private:
    friend class TWebStyleCustomFlowChart;
    TWebStyleCustomFlowChart *FOwner;
    QString FText;
    QFont FFont;
    bool FSelected = false;
};

class TWebStyleFcObject : public TWebStyleFcItem
{
public:
    explicit TWebStyleFcObject(TWebStyleCustomFlowChart *owner);
    bool IsObject() const override { return true; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QRect BoundsRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }
    // Width and height are 16-bit: clamped to 0..65535.
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, FTop, FWidth, FHeight); }
    void SetTop(int top) { SetBounds(FLeft, top, FWidth, FHeight); }
    void SetWidth(int width) { SetBounds(FLeft, FTop, width, FHeight); }
    void SetHeight(int height) { SetBounds(FLeft, FTop, FWidth, height); }
    int ShapeType() const { return FShapeType; }
    void SetShapeType(int shape);
    QColor BkColor() const { return FBkColor; }
    void SetBkColor(const QColor &color);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    int Tag = 0;
    int Data = 0;

    int GetLinkCount() const { return int(FLinks.size()); }
    TWebStyleFcConnection *GetLink(int index) const { return FLinks.at(size_t(index)); }
    // Chart point of a link point: clockwise from the top-left corner, four per side at 0, 1/4,
    // 1/2 and 3/4 of the side.
    QPoint LinkPoint(int index) const;
    // The link point nearest to a client point.
    int GetNearestLinkPoint(int x, int y) const;
    // The outline in display coordinates.
    QPolygon ShapePolygon(const QRect &display) const;

    virtual void Assign(const TWebStyleFcObject &source);

private:
    friend class TWebStyleCustomFlowChart;
    friend class TWebStyleFcConnection;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    int FShapeType = fcsRectangle;
    QColor FBkColor;
    bool FVisible = true;
    std::vector<TWebStyleFcConnection *> FLinks;
};

struct TWebStyleFcConnectionArrow
{
    int ArrowType = 0; // 0 none, 1 open head, 2 dot, 3 square
    int Height = 10;
    int Width = 10;
    void SetArrowType(int type) { ArrowType = type; }
    void SetHeight(int height) { Height = height; }
    void SetWidth(int width) { Width = width; }
};

class TWebStyleFcConnection : public TWebStyleFcItem
{
public:
    explicit TWebStyleFcConnection(TWebStyleCustomFlowChart *owner);
    ~TWebStyleFcConnection() override;
    bool IsObject() const override { return false; }

    TWebStyleFcObject *ObjectSource() const { return FSource; }
    int PointSource() const { return FSourcePoint; }
    TWebStyleFcObject *ObjectDest() const { return FDest; }
    int PointDest() const { return FDestPoint; }
    // Raise EFlowChartError for a point outside 0..15.
    void SetObjectSource(TWebStyleFcObject *object, int point);
    void SetObjectDest(TWebStyleFcObject *object, int point);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);
    // Bend points in chart coordinates, between the two ends.
    const std::vector<QPoint> &BendPoints() const { return FBendPoints; }
    void SetBendPoints(std::vector<QPoint> points);
    // The whole polyline in chart coordinates: source end, bend points, destination end.
    std::vector<QPoint> Points() const;

    TWebStyleFcConnectionArrow ArrowSource;
    TWebStyleFcConnectionArrow ArrowDest;
    // A user value of the program; not part of the drawing, not copied by Assign.
    int Tag = 0;
    // Painted before the objects instead of after them.
    bool PaintBehind = false;

    void Assign(const TWebStyleFcConnection &source);

private:
    friend class TWebStyleCustomFlowChart;
    void Attach(TWebStyleFcObject *&end, int &endPoint, TWebStyleFcObject *object, int point);
    void Detach(TWebStyleFcObject *object);
    TWebStyleFcObject *FSource = nullptr;
    int FSourcePoint = 0;
    TWebStyleFcObject *FDest = nullptr;
    int FDestPoint = 0;
    QColor FColor = Qt::black;
    std::vector<QPoint> FBendPoints;
};

class TWebStyleCustomFlowChart : public QGraphicsView
{
    Q_OBJECT

public:
    explicit TWebStyleCustomFlowChart(QWidget *parent = nullptr);
    ~TWebStyleCustomFlowChart() override;

    TWebStyleFcObject *CreateObject(int left, int top, int width, int height, int shape);
    TWebStyleFcConnection *CreateConnection(TWebStyleFcObject *source, TWebStyleFcObject *dest,
                                            int sourcePoint, int destPoint);
    // False when OnDeletion vetoed it: the item stays, deselected.
    bool DeleteObject(TWebStyleFcObject *object);
    bool DeleteConnection(TWebStyleFcConnection *connection);
    virtual void Clear();
    void BeginUpdate();
    void EndUpdate();
    void ClearSelection();
    void DeleteSelection();
    void Select(TWebStyleFcItem *item, bool selected);
    TWebStyleFcObject *GetSelectedObject() const;
    TWebStyleFcConnection *GetSelectedConnection() const;
    const std::vector<TWebStyleFcObject *> &SelectedObjects() const { return FSelectedObjects; }
    const std::vector<TWebStyleFcConnection *> &SelectedConnections() const { return FSelectedConnections; }
    TWebStyleFcObject *GetObjectAt(int x, int y);
    TWebStyleFcConnection *GetConnectionAt(int x, int y);
    int GetObjectCount() const { return int(FObjects.size()); }
    TWebStyleFcObject *GetObjectValue(int index) const { return FObjects.at(size_t(index)).get(); }
    int GetConnectionCount() const { return int(FConnections.size()); }
    TWebStyleFcConnection *GetConnectionValue(int index) const
    {
        return FConnections.at(size_t(index)).get();
    }

    // The flag byte of a client point, with the object and connection under it.
    int HitTest(int x, int y);
    TWebStyleFcObject *HitObject() const { return FHitObject; }
    TWebStyleFcConnection *HitConnection() const { return FHitConnection; }

    int Zoom() const { return FZoom; }
    // 0 fits the diagram into the view.
    void SetZoom(int percent);
    int RealZoom() const { return FRealZoom; }
    TWebStyleFcOptions Options() const { return FOptions; }
    void SetOptions(TWebStyleFcOptions options) { FOptions = options; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &color);
    bool BorderSingle() const { return frameShape() != QFrame::NoFrame; }
    void SetBorderSingle(bool single);

    int LeftEdge() const;
    int TopEdge() const;
    void SetLeftEdge(int pixels);
    void SetTopEdge(int pixels);
    // Union of every object's and connection's bounds in display coordinates.
    QRect ItemsExtent() const;
    // Display rectangle of an object (zoomed, not scrolled).
    QRect DisplayRect(const TWebStyleFcObject *object) const;
    std::vector<QPoint> DisplayPoints(const TWebStyleFcConnection *connection) const;
    bool Dragging() const { return FDrag != DragKind::None; }

    // Paints the diagram in display coordinates; a copy leaves out the selection handles.
    void PaintChart(QPainter &painter, const QRectF &exposed, bool copy);

    // Events. OnDeletion returns false to keep the item.
    std::function<void(TWebStyleFcItem *)> OnChange;
    std::function<void(TWebStyleFcItem *)> OnCreateItem;
    std::function<bool(TWebStyleFcItem *)> OnDeletion;
    std::function<void(TWebStyleFcItem *)> OnSelected;
    std::function<void(TWebStyleFcItem *, bool &allow)> OnSelection;
    std::function<void(TWebStyleFcObject *, QPainter &, const QRect &)> OnDrawObject;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;

protected:
    // The Gantt chart's switch: its connections are plain and a press starts the general drags.
    void SetGeneralDrags(bool on) { FGeneralDrags = on; }
    virtual std::unique_ptr<TWebStyleFcObject> CreateObjectInstance();
    virtual std::unique_ptr<TWebStyleFcConnection> CreateConnectionInstance();
    virtual bool CanSelect(TWebStyleFcItem *item);
    virtual void PaintBackground(QPainter &painter, bool copy);
    virtual void DrawObject(QPainter &painter, TWebStyleFcObject *object, const QRect &display);
    virtual QRect ExtentOf(const QRect &items) const;
    void ItemChanged(TWebStyleFcItem *item);
    void UpdateExtent();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    virtual void Scrolled(int dx, int dy);

private:
    friend class TWebStyleFcItem;
    friend class TWebStyleFcConnection;
    enum class DragKind { None, Resize, MoveObjects, MoveBend, MoveEnd };

    bool Deletion(TWebStyleFcItem *item, bool mayVeto);
    void RemoveFromSelection(TWebStyleFcItem *item);
    void StartDrag(QPoint at, Qt::KeyboardModifiers mods);
    void DragTo(QPoint at);
    void EndDrag(QPoint at, bool apply);
    QRect ConnectionBounds(const TWebStyleFcConnection *connection) const;
    QRect ConnectionTextRect(const TWebStyleFcConnection *connection) const;
    QRect ArrowRect(const TWebStyleFcConnectionArrow &arrow, QPoint end) const;
    void DrawConnection(QPainter &painter, TWebStyleFcConnection *connection);
    void DrawHandles(QPainter &painter);
    void MoveSelection(int dx, int dy);
    void SelectNearest(int key);
    void UpdateRealZoom();
    int Scale(int v) const;
    int Unscale(int v) const;

    std::vector<std::unique_ptr<TWebStyleFcObject>> FObjects;
    std::vector<std::unique_ptr<TWebStyleFcConnection>> FConnections;
    std::vector<TWebStyleFcObject *> FSelectedObjects;
    std::vector<TWebStyleFcConnection *> FSelectedConnections;
    TWebStyleFcOptions FOptions = fcoAllOptions;
    int FZoom = 100;
    int FRealZoom = 100;
    QColor FColor = Qt::white;
    bool FGeneralDrags = false;
    int FUpdateCount = 0;
    bool FUpdatePending = false;

    int FHitFlags = 0;
    QPoint FHitPoint;
    TWebStyleFcObject *FHitObject = nullptr;
    TWebStyleFcConnection *FHitConnection = nullptr;

    bool FPressed = false;
    QPoint FPressPoint;
    DragKind FDrag = DragKind::None;
    int FDragHandle = 0;
    TWebStyleFcConnection *FDragConnection = nullptr;
    int FDragPoint = 0;
    QPoint FDragLast;
    QRect FDragStartBounds;
    bool FDragMoved = false;
    QGraphicsScene *FScene;
    class TFlowChartLayer *FLayer;
};

// The published form of the control.
class TWebStyleFlowChart : public TWebStyleCustomFlowChart
{
    Q_OBJECT

public:
    using TWebStyleCustomFlowChart::TWebStyleCustomFlowChart;
};
