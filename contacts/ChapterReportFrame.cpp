/*
 * Shows a clickable link for each report of one chapter that the current user may read, or a
 * message when there is none. LoadLinks queries the reports and fills two parallel lists, the link
 * widgets and their run data, matched by index. A click passes that index to RunLink, which clears
 * the report parameters, lets the host put its own, and then runs the report by code. The clearing
 * and running steps are replaceable functions, with defaults set in the constructor.
 */
#include "ChapterReportFrame.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "Error.h"
#include "ReportDataModule.h"
#include "ReportRunner.h"
#include "ReportSections.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebLabel.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcChapterReports, "morvane.contacts.chapterreports")

const QString kReportsSql =
    u"SELECT id, name, code, Description, ReportGroup_id, isInternal, Chapter, NeedFilterForm FROM xr_Report "
    u"WHERE Chapter = :Chapter "_s;
// A report is readable when a right with CanRead = 1 is given to the contact itself or to a group
// the contact belongs to. The clause begins with AND and ends with a space because LoadLinks
// places it between the chapter condition and ORDER BY.
const QString kRightsClause =
    u"AND (xr_Report.id IN (SELECT Subj_id FROM xr_admReportRight WHERE (xr_admReportRight.CanRead = 1) AND "
    u"((xr_admReportRight.Contact_id = :Contact_id) OR (xr_admReportRight.Group_id IN (SELECT "
    u"xr_ContactInGroup.Group_ID FROM xr_ContactInGroup WHERE xr_ContactInGroup.Contact_id = :Contact_id))))) "_s;

} // namespace

// The report query runs inside the constructor, so the connection must already be usable; it is
// held by reference and must outlive the frame.
TfmChapterReport::TfmChapterReport(morvane::db::Connection &connection, int chapter,
                                   std::function<void()> beforeRun, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_chapter(chapter)
{
    setObjectName(u"fmChapterReport"_s);
    setAutoFillBackground(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2)); // 15921906
    setPalette(frame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlMessage = new QLabel(this);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    pnlMessage->setStyleSheet(u"background-color: #FFFFE1; padding: 4px;"_s);
    pnlMessage->setWordWrap(true);
    pnlMessage->hide();
    morvane::i18n::translatedText(pnlMessage, u"No reports for this section"_s);
    layout->addWidget(pnlMessage);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    QPalette white = m_content->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(white);
    auto *links = new QVBoxLayout(m_content);
    links->setContentsMargins(6, 6, 6, 6);
    links->setSpacing(4);
    // The stretch stays the last item and pushes the links to the top; LoadLinks inserts in front
    // of it.
    links->addStretch(1);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll, 1);

    // dmReport is tested at each call, not once here, so the frame can be built before the report
    // module exists.
    ClearParameters = [] {
        if (dmReport)
            dmReport->ClearReportParameters();
    };
    // Without a runner the result is false, which RunLink treats like a report that was not shown.
    RunReport = [](const QString &code, bool askFilter) {
        TReportRunner *runner = ProgramReportRunner();
        return runner && runner->RunReportByCode(code, askFilter);
    };
    LoadLinks();
    m_beforeRun = std::move(beforeRun);
}

// The frame is a child of the container, which therefore owns it. A container without a layout
// gets one with no margins; an existing layout is kept and the frame is added at its end.
// dmConnection must exist by now.
TfmChapterReport *TfmChapterReport::CreateForChapter(QWidget *container, std::function<void()> beforeRun,
                                                     int chapter)
{
    auto *frame =
        new TfmChapterReport(dmConnection->ADOConnection(), chapter, std::move(beforeRun), container);
    if (!container->layout()) {
        auto *fill = new QVBoxLayout(container);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    container->layout()->addWidget(frame);
    return frame;
}

// Can be called again to refresh: the old links are deleted and both lists emptied before the new
// rows are read.
void TfmChapterReport::LoadLinks()
{
    qDeleteAll(m_links);
    m_links.clear();
    m_entries.clear();
    QString sql = kReportsSql;
    morvane::db::Params params{{u"Chapter"_s, m_chapter}};
    // Contact_id is bound only together with the clause that names it; administrators get all
    // reports of the chapter.
    if (!CurrentUserIsAdmin) {
        sql += kRightsClause;
        params.insert(u"Contact_id"_s, qint64(CurrentUserId));
    }
    const auto reports = m_connection.query(sql + u"ORDER BY name"_s, params);
    pnlMessage->setVisible(reports.rows.empty());
    auto *links = static_cast<QVBoxLayout *>(m_content->layout());
    for (std::size_t r = 0; r < reports.rows.size(); ++r) {
        // A null NeedFilterForm counts as no; only the value 1 asks for the filter form.
        const QVariant needFilter = reports.value(r, u"NeedFilterForm"_s);
        m_entries.append(
            {!needFilter.isNull() && needFilter.toInt() == 1, reports.value(r, u"code"_s).toString()});
        auto *link = new TWebStyleLabel(m_content);
        link->setObjectName(u"lnkReport"_s + QString::number(r));
        QFont tahoma(u"Tahoma"_s);
        link->setFont(tahoma);
        link->setActiveFont(tahoma);
        link->setFontColor(QColor(0, 0, 128));
        link->setActiveFontColor(QColor(0, 0, 255));
        link->setWordWrap(true);
        link->setAutoSize(true);
        link->setText(reports.value(r, u"name"_s).toString());
        link->loaded();
        // The row number serves as the index into m_entries, which works because each row appends
        // exactly one entry and one link.
        const int index = int(r);
        connect(link, &QAbstractButton::clicked, this, morvane::guarded([this, index] { RunLink(index); }));
        // With two links already present the layout counts three items, so the new link goes in at
        // position 2, just before the stretch.
        links->insertWidget(links->count() - 1, link);
        m_links.append(link);
    }
}

// The state is not stored, so links built by a later LoadLinks do not take it over.
void TfmChapterReport::SetLinksEnabled(bool enabled)
{
    for (TWebStyleLabel *link : m_links)
        link->setEnabled(enabled);
}

void TfmChapterReport::RunLink(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    // Copied, so a host function that reloads the links cannot invalidate the entry while it is in
    // use.
    const Entry entry = m_entries.at(index);
    // Clearing comes before m_beforeRun; the other way round, the parameters the host has just put
    // would be lost.
    if (ClearParameters)
        ClearParameters();
    if (m_beforeRun)
        m_beforeRun();
    if (RunReport && !RunReport(entry.code, entry.askFilter))
        qCInfo(lcChapterReports) << "report not shown:" << entry.code;
}
