#pragma once

// The statistics page of a section: a bar chart of the records the section lists, grouped by one
// attribute, with a picker of charts and the print and export commands.

#include "Types.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

class QChart;
class QChartView;
class QComboBox;
class QHBoxLayout;
class QToolButton;
class QTimer;

namespace morvane::db {
class Connection;
}

class TfmGraphTemplate : public QFrame
{
    Q_OBJECT
public:
    // The picker's message keys of a table of charts, each with its `key`.
    template <class Chart, std::size_t N> static QStringList ChartKeys(const Chart (&charts)[N])
    {
        QStringList keys;
        for (const Chart &chart : charts)
            keys << chart.key;
        return keys;
    }
    // The 24 bar colours, used in turn for the bars of a series.
    static const QColor &PaletteColor(int index);
    // The colour of bar index in a series added when the chart then held seriesCount series.
    static QColor BarColor(int index, int seriesCount);

    // The section's condition: empty or "WHERE " and its terms, with the values they bind.
    void SetCondition(const QString &text, const morvane::db::Params &params);
    const QString &ConditionText() const { return m_condition; }
    // The condition with one more term: the section's terms stay together in parentheses, so an OR
    // among them cannot reach past the added term.
    QString ConditionAnd(const QString &term) const;
    const morvane::db::Params &ConditionParams() const { return m_params; }

    // Builds the chart chosen in the picker with the current condition; the base draws nothing.
    virtual void BuildGraph();
    // BuildGraph for the frame's own commands: a failing query is reported and leaves no bars.
    void BuildGraphShowingErrors();

    // Draws one bar series from a query with the columns AValue and Name; the condition's values
    // and extra are bound.
    void ShowQueryAsBars(const QString &sql, const QString &title, bool clearFirst,
                         const morvane::db::Params &extra = {});

    // The title of the last series drawn, or of the last print; shown on paper only.
    const QString &ChartTitle() const { return m_title; }
    // The chosen picker entry's text ("" when none).
    QString GraphTitle() const;
    // The chart as a picture at the view's size.
    QImage ChartImage() const;
    // Writes the chart by the lower-cased extension (.jpg, .gif, .png, .bmp); an existing file is
    // replaced only once the new one is complete. False with error set otherwise, nothing written.
    bool ExportToFile(const QString &fileName, QString *error) const;

    // "Export": asks for the file, writes it and offers to open it.
    void Export();
    // "Print": the chart's print preview with the entry's text as title.
    void Print();

    // Stand-ins for the file dialog (empty answer: cancelled), the print preview and the desktop's
    // open, replaceable by tests; each returns the previous one.
    using FileChooser = std::function<QString(QWidget *parent, const QString &proposed)>;
    static FileChooser setFileChooser(FileChooser chooser);
    using Previewer = std::function<void(TfmGraphTemplate *frame)>;
    static Previewer setPreviewer(Previewer previewer);
    using Opener = std::function<void(const QString &fileName)>;
    static Opener setOpener(Opener opener);

    QChart *Chart = nullptr;
    QChartView *chrtMain = nullptr;
    QComboBox *dxGraphName = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnExport = nullptr;

protected:
    TfmGraphTemplate(morvane::db::Connection &db, QWidget *parent);
    // Fills the picker with translated entries (keys kept as item data) without building.
    void SetGraphNames(const QStringList &keys);
    // The top strip, for descendants that add controls of their own.
    QHBoxLayout *TopStrip() const { return m_strip; }
    morvane::db::Connection &Db() const { return m_db; }

private:
    void ShowTip();

    morvane::db::Connection &m_db;
    QString m_condition;
    morvane::db::Params m_params;
    QHBoxLayout *m_strip = nullptr;
    QTimer *m_tipTimer = nullptr;
    QString m_tipText;
    QString m_title;
    bool m_filling = false;
};
