#pragma once

#include "PreparedReport.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <map>

// The pages of a prepared report, one below the other (or two side by side), at a zoom in
// percent. Page Up and Page Down go to the previous and next page, with Ctrl to the first and last.
class ReportPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReportPreview(QWidget *parent = nullptr);

    void setReport(morvane::report::PreparedReport report);
    const morvane::report::PreparedReport &report() const { return m_report; }

    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    // Lower by 10 points while the zoom is at least 15 %; raise by 10 points without a limit.
    void decreaseZoom();
    void increaseZoom();

    void showOnePage();
    void showTwoPages();
    void showPageWidth();
    int columns() const { return m_columns; }

    // 0-based; the page at the top of the view.
    int currentPage() const;
    void setCurrentPage(int page);
    int pageCount() const { return int(m_report.pages.size()); }

signals:
    void zoomChanged(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSize pageSizePx(int page) const;
    int rowHeight() const;
    QRect pageRect(int page) const; // in content coordinates
    void updateScrollBars();
    const QImage &pageImage(int page);

    morvane::report::PreparedReport m_report;
    int m_zoom = 100;
    int m_columns = 1;
    std::map<int, QImage> m_cache; // pages drawn at m_zoom
};
