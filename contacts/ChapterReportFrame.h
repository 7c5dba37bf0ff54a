#pragma once

// The report links of a section: one link per stored report of the section's chapter that the
// user may read; a click lets the section set its record's parameters and runs the report.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class TWebStyleLabel;

namespace morvane::db {
class Connection;
}

class TfmChapterReport : public QWidget
{
    Q_OBJECT
public:
    // beforeRun puts the parameters of the section's current record(s); none for no parameters.
    TfmChapterReport(morvane::db::Connection &connection, int chapter, std::function<void()> beforeRun = {},
                     QWidget *parent = nullptr);
    // Made in the container and filling it, on the program's connection.
    static TfmChapterReport *CreateForChapter(QWidget *container, std::function<void()> beforeRun,
                                              int chapter);

    // Rebuilds the links from the reports the user may read.
    void LoadLinks();
    void SetLinksEnabled(bool enabled);
    // What a click on the link does.
    void RunLink(int index);

    int Chapter() const { return m_chapter; }
    QList<TWebStyleLabel *> Links() const { return m_links; }
    QLabel *pnlMessage = nullptr;

    // The report runner's parameter list is cleared and the report run by its code (tests replace
    // them; by default the program's report data module and runner).
    std::function<void()> ClearParameters;
    std::function<bool(const QString &code, bool askFilter)> RunReport;

private:
    struct Entry
    {
        bool askFilter = false;
        QString code;
    };

    morvane::db::Connection &m_connection;
    int m_chapter = 0;
    std::function<void()> m_beforeRun;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QList<TWebStyleLabel *> m_links;
    QList<Entry> m_entries;
};
