#pragma once

// Print links of the chart controls: each turns its chart into one picture (a recorded picture or
// a bitmap) and prints it on a page with the report title in the header.

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPicture>
#include <QString>

class QPagedPaintDevice;
class QWidget;
class TWebStyleCustomFlowChart;

class TChartReportLink
{
public:
    virtual ~TChartReportLink() = default;

    TWebStyleCustomFlowChart *Component() const { return FComponent; }
    void SetComponent(TWebStyleCustomFlowChart *chart);

    QColor Color = Qt::white;
    bool Transparent = true;
    QColor BorderColor = Qt::black;
    bool DrawBorder = false;
    QColor TransparentColor = Qt::white;
    bool UseMetafile = true;
    QString ReportTitleText;

    QPageLayout PageLayout() const { return FPageLayout; }
    // The area of the chart that is printed, in its client coordinates.
    virtual QRect PictureBounds() const;
    // Builds the picture; false when there is nothing to print (no chart or no objects).
    bool ConstructReport();
    bool HasPicture() const { return FHasPicture; }
    QSize PictureSize() const { return FPictureSize; }
    const QPicture &Picture() const { return FPicture; }
    const QImage &Image() const { return FImage; }

    // Renders the report on a page device; false with a message when it cannot be written.
    bool Render(QPagedPaintDevice &device, QString &error);
    bool PrintToPdf(const QString &fileName, QString &error);
    // Builds the report from the chart as it is now and shows it in the print preview.
    void Preview(QWidget *parent);

protected:
    TChartReportLink(TWebStyleCustomFlowChart *chart, const QPageSize &page);

private:
    TWebStyleCustomFlowChart *FComponent = nullptr;
    QPageLayout FPageLayout;
    bool FHasPicture = false;
    QSize FPictureSize;
    QPicture FPicture;
    QImage FImage;
};

class TWebStyleFlowChartReportLink : public TChartReportLink
{
public:
    explicit TWebStyleFlowChartReportLink(TWebStyleCustomFlowChart *chart = nullptr);
};

class TGanttChartReportLink : public TChartReportLink
{
public:
    explicit TGanttChartReportLink(TWebStyleCustomFlowChart *chart = nullptr);
    // Always from the chart's origin, so the row captions and the date scale are in it.
    QRect PictureBounds() const override;
};
