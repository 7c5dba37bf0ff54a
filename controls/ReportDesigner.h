#pragma once

#include "ReportTemplate.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class ReportDesignCanvas;

// Edits a report template: bands and their objects (add, move, resize, delete), an object's
// text, font and frame, a band's height and the dataset's SQL. Preview and save are asked of
// the owner through signals.
class ReportDesigner : public QWidget
{
    Q_OBJECT

public:
    explicit ReportDesigner(QWidget *parent = nullptr);

    void setTemplate(morvane::report::ReportTemplate report);
    const morvane::report::ReportTemplate &reportTemplate() const { return m_report; }

    // The band or object being edited; object -1 when a band is selected, band -1 for none.
    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }
    void select(int band, int object = -1);

    void addBand(morvane::report::BandKind kind);
    void addObject(morvane::report::ObjectKind kind); // into the selected band
    void deleteSelected();
    void moveSelected(double dxMm, double dyMm);
    void resizeSelected(double dwMm, double dhMm);
    void setSelectedText(const QString &text);
    void setSelectedFont(const morvane::report::ReportFont &font);
    void setSelectedFrame(bool frame);
    void setSelectedBandHeight(double mm);
    void setDatasetSql(const QString &sql);

    // Pixels per millimetre of the design surface.
    static double scale();

signals:
    void changed();
    void previewRequested();
    void saveRequested(const QByteArray &templateBytes);

private:
    morvane::report::ReportObject *selectedObjectPtr();
    void refreshEditors();
    void chooseFont();

    friend class ReportDesignCanvas;
    morvane::report::ReportTemplate m_report;
    int m_band = -1;
    int m_object = -1;
    ReportDesignCanvas *m_canvas = nullptr;
    QComboBox *m_bandKind = nullptr;
    QComboBox *m_objectKind = nullptr;
    QLineEdit *m_text = nullptr;
    QCheckBox *m_frame = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QPlainTextEdit *m_sql = nullptr;
    bool m_refreshing = false;
};
