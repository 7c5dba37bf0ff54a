/*
 * Turns a report template and the data its datasets select into laid-out pages. Each dataset's SQL
 * has its filter markers replaced, is checked to be a single SELECT and gets its parameters; all
 * datasets must pass before the first is read. The rows then go to a layout that runs twice: once
 * to count the pages, once to fill them and hand each to a sink. While bands are placed, a shared
 * position, the current row and a row range, tells expressions which row a field means and which
 * rows an aggregate covers.
 */
#include "ReportEngine.h"

#include "ReportError.h"
#include "ReportExpression.h"
#include "ReportRender.h"
#include "SqlTokenizer.h"

#include "DbError.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <map>

namespace morvane::report {

namespace {

// The statement's first word and whether anything follows its first ";" (outside quotes and
// comments).
struct StatementShape
{
    QString firstWord;
    bool several = false;
};

// "select 1; -- done" gives SELECT and a single statement, as the comment is skipped before the
// check for further text; "SELECT 1; DROP TABLE t" sets several at the D.
StatementShape shapeOf(const QString &sql)
{
    StatementShape shape;
    bool ended = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c.isSpace())
            continue;
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            // Stops on the line break itself, which the outer loop then steps over.
            while (i < sql.size() && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // Left on the closing slash for the loop's own increment to pass; an unclosed comment
            // runs to the end of the text.
            i = end < 0 ? sql.size() : end + 1;
            continue;
        }
        if (ended) {
            shape.several = true;
            return shape;
        }
        if (c == QLatin1Char(';')) {
            ended = true;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') ||
            c == QLatin1Char('`')) {
            // Jumping to the closing quote hides any ";" inside. A doubled quote needs no case of
            // its own: 'it''s' is simply read as two quoted pieces side by side.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            i = end < 0 ? sql.size() : end;
            continue;
        }
        if (shape.firstWord.isEmpty() && c.isLetter()) {
            qsizetype j = i;
            while (j < sql.size() && sql[j].isLetter())
                ++j;
            shape.firstWord = sql.mid(i, j - i).toUpper();
            i = j - 1;
        } else if (shape.firstWord.isEmpty()) {
            // Another character in first place is kept as the word, so that a later SELECT cannot
            // count as the first: "(SELECT 1)" gives "(" and is refused.
            shape.firstWord = c;
        }
    }
    return shape;
}

int readOnlyAuthorizer(void *, int action, const char *a, const char *b, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // The schema tables are no report's business.
        return a && qstrnicmp(a, "sqlite_", 7) == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
        return b && qstricmp(b, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// Keeps the authorizer on the connection while the datasets are checked and read.
class ReadOnlyGuard
{
public:
    explicit ReadOnlyGuard(sqlite3 *db) : m_db(db)
    {
        if (m_db)
            sqlite3_set_authorizer(m_db, readOnlyAuthorizer, nullptr);
    }
    // Clears the authorizer rather than putting back an earlier one, so guards must not be nested
    // on one connection. With a null handle, as for PostgreSQL, the guard does nothing.
    ~ReadOnlyGuard()
    {
        if (m_db)
            sqlite3_set_authorizer(m_db, nullptr, nullptr);
    }
    // A copy would remove the authorizer when it is destroyed, while the first guard still counts
    // on it.
    ReadOnlyGuard(const ReadOnlyGuard &) = delete;
    ReadOnlyGuard &operator=(const ReadOnlyGuard &) = delete;

private:
    sqlite3 *m_db;
};

struct BoundQuery
{
    QString sql;
    db::Params params;
};

// Builds the final SQL of one dataset and picks the parameters it uses, or throws a ReportError
// naming the dataset. Nothing is read here; for SQLite the statement is compiled as a test.
BoundQuery bindDataset(const db::Connection &connection, const ReportDataset &dataset,
                       const ReportInput &input)
{
    const auto refuse = [&](const QString &why) {
        return ReportError(QStringLiteral("The dataset \"%1\" is refused: %2").arg(dataset.name, why));
    };
    BoundQuery q;
    // Keys are lower-cased so that parameters match without regard to case.
    db::Params available;
    for (auto it = input.parameters.cbegin(); it != input.parameters.cend(); ++it)
        available.insert(it.key().toLower(), it.value());

    // Markers become the runner's conditions; their values join the parameters.
    static const QRegularExpression marker(QStringLiteral("\\{(Filter(?:[2-9]|10)?)\\}"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString sql;
    qsizetype last = 0;
    // Matches {Filter}, {Filter2} to {Filter10} in any case; {Filter1} is no marker and stays in
    // the text. The text between markers is copied over unchanged.
    for (auto it = marker.globalMatch(dataset.sql); it.hasNext();) {
        const auto m = it.next();
        sql += dataset.sql.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        SqlCondition found;
        for (auto c = input.conditions.cbegin(); c != input.conditions.cend(); ++c)
            if (c.key().compare(m.captured(1), Qt::CaseInsensitive) == 0)
                found = c.value();
        // A marker without a condition becomes one that always holds, so "WHERE {Filter} AND x =
        // 1" remains valid SQL.
        if (found.sql.trimmed().isEmpty()) {
            sql += QStringLiteral("(1=1)");
            continue;
        }
        // The condition goes inside parentheses of the dataset: one that closes them could
        // append anything to the query.
        if (!isOneCondition(found.sql, true))
            throw refuse(QStringLiteral("a filter is not one condition."));
        // The parentheses keep an OR together: with "a = 1 OR b = 2", "x = 3 AND {Filter}" becomes
        // "x = 3 AND (a = 1 OR b = 2)".
        sql += QLatin1Char('(') + found.sql + QLatin1Char(')');
        for (auto p = found.params.cbegin(); p != found.params.cend(); ++p) {
            const QString key = p.key().toLower();
            // The same name with an equal value is accepted, which also lets one marker appear
            // twice in a dataset.
            if (available.contains(key) && available.value(key) != p.value())
                throw refuse(QStringLiteral("the parameter \"%1\" is set twice.").arg(p.key()));
            available.insert(key, p.value());
        }
    }
    sql += dataset.sql.mid(last);

    // Checked on the assembled text, after the conditions are in, so that they are covered too.
    const StatementShape shape = shapeOf(sql);
    if (shape.firstWord != QLatin1String("SELECT"))
        throw refuse(QStringLiteral("only a SELECT may read data for a report."));
    if (shape.several)
        throw refuse(QStringLiteral("it holds more than one statement."));

    db::TranslatedSql translated;
    try {
        translated = connection.dialect().translate(sql);
    } catch (const db::DbError &e) {
        throw refuse(e.message());
    }
    // Only the parameters the statement names are passed on; spare ones in the input are ignored,
    // a missing one is an error.
    for (const QString &name : translated.params) {
        if (!available.contains(name))
            throw refuse(QStringLiteral("the parameter \"%1\" has no value.").arg(name));
        q.params.insert(name, available.value(name));
    }
    q.sql = sql;
    // Parameters stay bound, never spliced: the translated text still carries the placeholders.
    if (connection.sqliteHandle()) {
        // Compiling under the guard set by readDatasets brings out denied tables and functions, as
        // well as plain SQL errors, before any dataset is read.
        sqlite3_stmt *statement = nullptr;
        const QByteArray utf8 = translated.sql.toUtf8();
        const int rc = sqlite3_prepare_v2(connection.sqliteHandle(), utf8.constData(), int(utf8.size()),
                                          &statement, nullptr);
        // The message is copied before the statement is finalized, since later SQLite calls may
        // overwrite it. Finalizing the null statement of a failed compilation does nothing.
        const QString error = QString::fromUtf8(sqlite3_errmsg(connection.sqliteHandle()));
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK)
            throw refuse(error);
    }
    return q;
}

} // namespace

// Tells whether the text can stand inside parentheses without reaching out of them. Text that
// cannot be tokenized counts as no condition.
bool isOneCondition(const QString &text, bool placeholdersAllowed)
{
    if (text.trimmed().isEmpty())
        return false;
    db::Tokens tokens;
    try {
        tokens = db::tokenize(text);
    } catch (const db::DbError &) {
        return false;
    }
    int depth = 0;
    // The depth may not fall below 0 at any point, not just end at 0: "a) OR (b" has as many
    // closing as opening parentheses, yet it would close the one put around it. A comment is
    // refused because "--" would swallow the closing parenthesis that follows.
    for (const auto &t : tokens) {
        if (t.is(db::TokenKind::Comment) || t.is(db::TokenKind::Dollar) || t.isSymbol(u";") ||
            (t.is(db::TokenKind::Param) && !placeholdersAllowed))
            return false;
        if (t.isSymbol(u"("))
            ++depth;
        else if (t.isSymbol(u")") && --depth < 0)
            return false;
    }
    return depth == 0;
}

// The results come in the order of the template's datasets, and Layout pairs the two lists by
// index, so neither may be reordered or thinned out.
std::vector<db::ResultSet> readDatasets(db::Connection &connection, const ReportTemplate &report,
                                        const ReportInput &input)
{
    ReadOnlyGuard guard(connection.sqliteHandle());
    // All datasets are bound before the first is queried, so a refusal of the last one costs no
    // reading.
    std::vector<BoundQuery> queries;
    for (const ReportDataset &d : report.datasets)
        queries.push_back(bindDataset(connection, d, input));

    std::vector<db::ResultSet> results;
    const bool postgres = !connection.sqliteHandle();
    try {
        // Read-only from its first statement: a SET TRANSACTION inside the per-statement savepoint
        // would be undone when that savepoint is released.
        if (postgres)
            connection.beginReadOnly();
        for (const BoundQuery &q : queries)
            results.push_back(connection.query(q.sql, q.params));
        if (postgres)
            connection.rollback();
    } catch (const db::DbError &e) {
        // The error may come from the begin or the rollback itself, when no transaction may be
        // left to end.
        if (postgres && connection.transactionDepth() > 0)
            connection.rollback();
        throw ReportError(QStringLiteral("A dataset of the report cannot be read: %1").arg(e.message()));
    }
    return results;
}

namespace {

// Holds pointers and references into the template and the result sets, both of which must outlive
// it and stay unchanged. It is also the scope its expressions ask for values, which is why the row
// position lives here.
class Layout : public ExpressionScope
{
public:
    Layout(const ReportTemplate &report, const std::vector<db::ResultSet> &data, const ReportInput &input)
        : m_report(report), m_now(input.now.isValid() ? input.now : QDateTime::currentDateTime())
    {
        // A dataset name used twice keeps its first result, as emplace does not overwrite.
        for (std::size_t i = 0; i < report.datasets.size() && i < data.size(); ++i)
            m_data.emplace(report.datasets[i].name.toLower(), &data[i]);
        for (auto it = input.parameters.cbegin(); it != input.parameters.cend(); ++it)
            m_params.insert(it.key().toLower(), it.value());
        for (const ReportBand &band : report.bands) {
            switch (band.kind) {
            case BandKind::Title:
                m_title = &band;
                break;
            case BandKind::PageHeader:
                m_pageHeader = &band;
                break;
            case BandKind::PageFooter:
                m_pageFooter = &band;
                break;
            case BandKind::MasterData:
                // The first master band counts; for the title, page header, page footer and
                // summary the last one does.
                if (!m_master)
                    m_master = &band;
                break;
            case BandKind::GroupHeader:
                m_groupHeaders.push_back(&band);
                break;
            case BandKind::GroupFooter:
                // Headers are listed from the outermost group inward and footers the other way
                // round, so footers are added at the front: headers A, B and footers B, A give
                // both lists the order A, B.
                m_groupFooters.insert(m_groupFooters.begin(), &band);
                break;
            case BandKind::Summary:
                m_summary = &band;
                break;
            }
            for (const ReportObject &o : band.objects)
                if (o.kind == ObjectKind::Text || o.kind == ObjectKind::CheckBox)
                    m_texts.emplace(&o, TemplateText(o.kind == ObjectKind::CheckBox
                                                         ? QLatin1Char('[') + o.text + QLatin1Char(']')
                                                         : o.text));
        }
        // A blank condition becomes a constant, so its group runs on until the enclosing group or
        // the data ends.
        for (const ReportBand *g : m_groupHeaders)
            m_conditions.emplace_back(g->condition.trimmed().isEmpty() ? QStringLiteral("''") : g->condition);
        // Without a master band m_rows stays null: no rows are run through, and only fields with a
        // dataset name in front can be found.
        if (m_master) {
            const auto it = m_data.find(m_master->dataset.toLower());
            if (it == m_data.end())
                throw ReportError(QStringLiteral("The report has no dataset \"%1\".").arg(m_master->dataset));
            m_rows = it->second;
        }
    }

    // Lays the report out, handing each page to the sink once it is complete; returns the page
    // count. Without a sink only the bands are placed: heights are fixed, so that is enough to
    // count the pages.
    int run(int totalPages, const PageSink *sink)
    {
        m_totalPages = totalPages;
        m_sink = sink;
        // Reset here because the same object runs once for counting and once for filling.
        m_pageCount = 0;
        const int n = m_rows ? int(m_rows->rows.size()) : 0;
        m_current = 0;
        // Set before the first page so that aggregates in the title and first page header cover
        // all rows.
        m_begin = 0;
        m_end = n;
        startPage();
        if (m_master) {
            // Per group level, the rows from start up to but not including end. An end of 0 makes
            // all levels open at row 0.
            std::vector<int> groupEnd(m_conditions.size(), 0);
            std::vector<int> groupStart(m_conditions.size(), 0);
            for (int row = 0; row < n; ++row) {
                // Finds the outermost level whose group is over; that level and all those inside
                // it start anew, even if an inner key stays the same.
                std::size_t changed = m_conditions.size();
                for (std::size_t g = 0; g < m_conditions.size(); ++g)
                    if (row >= groupEnd[g]) {
                        changed = g;
                        break;
                    }
                for (std::size_t g = changed; g < m_conditions.size(); ++g) {
                    groupStart[g] = row;
                    // The end of the enclosing group limits the search, so an inner group never
                    // reaches beyond its outer one. The end is needed before the header is placed,
                    // for aggregates in it cover the whole group.
                    groupEnd[g] = findGroupEnd(g, row, g == 0 ? n : groupEnd[g - 1]);
                    emitOver(*m_groupHeaders[g], row, groupStart[g], groupEnd[g]);
                }
                m_line = row - (m_conditions.empty() ? 0 : groupStart.back()) + 1;
                emitOver(*m_master, row, row, row + 1);
                // Footers close from the inside out. An inner group ends no later than its outer
                // one, so the first level that goes on means all levels outside it do too.
                for (std::size_t g = m_conditions.size(); g-- > 0;) {
                    if (row + 1 != groupEnd[g])
                        break;
                    // There may be fewer footers than headers; levels beyond the list close
                    // without one.
                    if (g < m_groupFooters.size())
                        emitOver(*m_groupFooters[g], row, groupStart[g], groupEnd[g]);
                }
            }
        }
        // The summary sees the last row as current and all rows as its range. With no rows the
        // position is 0 and fields come out empty.
        if (m_summary)
            emitOver(*m_summary, n > 0 ? n - 1 : 0, 0, n);
        finishPage();
        m_sink = nullptr;
        return m_pageCount;
    }

    // Names are looked up as built-in names first, then parameters, then columns, so a parameter
    // hides a column of the same name. False means the name is unknown; a known column without a
    // row gives an empty value and true.
    bool value(const QString &name, QVariant *result) const override
    {
        const QString lower = name.toLower();
        if (lower == QLatin1String("page#")) {
            *result = qint64(m_pageCount);
            return true;
        }
        if (lower == QLatin1String("totalpages")) {
            *result = qint64(m_totalPages);
            return true;
        }
        if (lower == QLatin1String("line#")) {
            *result = qint64(m_line);
            return true;
        }
        if (lower == QLatin1String("date")) {
            *result = m_now.date().toString(QStringLiteral("dd.MM.yyyy"));
            return true;
        }
        if (lower == QLatin1String("time")) {
            *result = m_now.time().toString(QStringLiteral("hh:mm"));
            return true;
        }
        const auto param = m_params.constFind(lower);
        if (param != m_params.cend()) {
            *result = *param;
            return true;
        }
        const db::ResultSet *rows = m_rows;
        QString field = lower;
        // "orders.total" means column total of dataset orders. If no dataset has the name before
        // the dot, the whole text is sought as a column of the master's rows.
        const qsizetype dot = lower.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const auto it = m_data.find(lower.left(dot));
            if (it != m_data.end()) {
                rows = it->second;
                field = lower.mid(dot + 1);
            }
        }
        if (!rows)
            return false;
        const int column = rows->indexOf(field);
        if (column < 0)
            return false;
        // Another dataset than the master's shows its first row.
        const std::size_t row = rows == m_rows ? std::size_t(m_current) : 0;
        *result = row < rows->rows.size() ? rows->rows[row][column] : QVariant();
        return true;
    }

    // Steps the current row through the range of the band being placed, so the expression
    // evaluated in each call sees one row after another, then returns to the row it began with.
    void forEachRow(const std::function<void()> &each) const override
    {
        const int saved = m_current;
        for (int r = m_begin; r < m_end; ++r) {
            m_current = r;
            each();
        }
        m_current = saved;
    }

private:
    // Groups are runs of adjacent rows whose condition gives the same displayed text: from row 0,
    // the keys Paris, Paris, Rome end at 2. Equal keys further down form a new group, so the
    // dataset has to be sorted by them.
    int findGroupEnd(std::size_t level, int row, int limit)
    {
        const auto key = [&](int r) {
            m_current = r;
            return displayText(m_conditions[level].evaluate(*this));
        };
        const QString first = key(row);
        int end = row + 1;
        while (end < limit && key(end) == first)
            ++end;
        // Evaluating the keys moved the current row, so it is put back.
        m_current = row;
        return end;
    }

    // The position is set before addBand, so a page footer and header placed at a break there are
    // evaluated with the row and range of the band that caused the break.
    void emitOver(const ReportBand &band, int row, int begin, int end)
    {
        m_current = row;
        m_begin = begin;
        m_end = end;
        addBand(band);
    }

    double footerHeight() const { return m_pageFooter ? m_pageFooter->height : 0; }

    void startPage()
    {
        ++m_pageCount;
        m_page = PreparedPage{m_report.pageSize, {}};
        m_y = m_report.margins.top();
        // The title opens the report, above the first page header.
        if (m_title && m_pageCount == 1)
            place(*m_title);
        if (m_pageHeader)
            place(*m_pageHeader);
        // Taken after the title and header, so addBand can tell whether anything else is on the
        // page yet.
        m_pageTop = m_y;
    }

    void finishPage()
    {
        if (m_pageFooter) {
            // The footer is placed from the page's bottom edge, wherever the bands ended; addBand
            // has kept that space free.
            m_y = m_report.pageSize.height() - m_report.margins.bottom() - m_pageFooter->height;
            place(*m_pageFooter);
        }
        if (m_sink)
            (*m_sink)(std::move(m_page));
        m_page = PreparedPage();
    }

    void addBand(const ReportBand &band)
    {
        // With a height of 297, a bottom margin of 10 and a footer of 8, bands may reach 279: at
        // 270 a band of 9 still fits and one of 10 moves on. The 1e-9 absorbs rounding. The second
        // test places a band too tall for any page right below the header; otherwise a page
        // without bands would come before it.
        const double bottom = m_report.pageSize.height() - m_report.margins.bottom() - footerHeight();
        if (m_y + band.height > bottom + 1e-9 && m_y > m_pageTop + 1e-9) {
            finishPage();
            startPage();
        }
        place(band);
    }

    void place(const ReportBand &band)
    {
        // The counting pass evaluates no texts, as the total they may ask for is not known yet.
        // The height must be added just as below, or the two passes would break pages differently.
        if (!m_sink) {
            m_y += band.height;
            return;
        }
        PreparedPage &page = m_page;
        for (const ReportObject &o : band.objects) {
            PreparedItem item;
            item.kind = o.kind;
            // Object positions are relative to their band, and become page positions by adding the
            // left margin and the band's top.
            item.rect = o.rect.translated(m_report.margins.left(), m_y);
            item.font = o.font;
            item.align = o.align;
            item.frame = o.frame;
            item.frameWidth = o.frameWidth;
            item.radius = o.radius;
            item.picture = o.picture;
            if (o.kind == ObjectKind::Text) {
                item.text = m_texts.at(&o).evaluate(*this, o.decimals);
            } else if (o.kind == ObjectKind::CheckBox) {
                // Empty text and exactly "0" leave the box unchecked; any other text checks it.
                const QString v = m_texts.at(&o).evaluate(*this);
                item.checked = !v.isEmpty() && v != QLatin1String("0");
            }
            page.items.push_back(std::move(item));
        }
        m_y += band.height;
    }

    const ReportTemplate &m_report;
    QDateTime m_now;
    std::map<QString, const db::ResultSet *> m_data;
    QHash<QString, QVariant> m_params;
    // Keyed by the address of the object in the template, so each text is parsed once and found
    // again in place().
    std::map<const ReportObject *, TemplateText> m_texts;
    const ReportBand *m_title = nullptr, *m_pageHeader = nullptr, *m_pageFooter = nullptr,
                     *m_master = nullptr, *m_summary = nullptr;
    std::vector<const ReportBand *> m_groupHeaders, m_groupFooters;
    std::vector<Expression> m_conditions;
    const db::ResultSet *m_rows = nullptr;

    const PageSink *m_sink = nullptr;
    PreparedPage m_page; // the page being laid out
    int m_pageCount = 0;
    double m_y = 0;
    double m_pageTop = 0; // below the page header: a band taller than a page starts here anyway
    int m_totalPages = 0;
    int m_line = 0;
    // Mutable because the const forEachRow has to move it.
    mutable int m_current = 0;
    int m_begin = 0, m_end = 0;
};

} // namespace

// The sink gets the pages in order, during the second pass only, and owns each page it is given.
// Both passes share one Layout, so date and time stay the same on all pages.
int layOutReport(const ReportTemplate &report, const std::vector<db::ResultSet> &data,
                 const ReportInput &input, const PageSink &sink)
{
    Layout layout(report, data, input);
    // The first pass counts the pages the second one numbers.
    const int total = layout.run(0, nullptr);
    return layout.run(total, &sink);
}

// Collects all pages in memory; reportToPdfFile passes them on one at a time instead.
PreparedReport prepareReport(const ReportTemplate &report, const std::vector<db::ResultSet> &data,
                             const ReportInput &input)
{
    PreparedReport prepared{input.name, {}};
    layOutReport(report, data, input,
                 [&](PreparedPage &&page) { prepared.pages.push_back(std::move(page)); });
    return prepared;
}

PreparedReport prepareReport(db::Connection &connection, const ReportTemplate &report,
                             const ReportInput &input)
{
    return prepareReport(report, readDatasets(connection, report, input), input);
}

int reportToPdfFile(db::Connection &connection, const ReportTemplate &report, const ReportInput &input,
                    const QString &fileName)
{
    // The data is read before the writer is made, so a refused dataset stops the report before any
    // output is begun.
    const std::vector<db::ResultSet> data = readDatasets(connection, report, input);
    PdfFileWriter pdf(fileName, input.name);
    const int pages = layOutReport(report, data, input, [&](PreparedPage &&page) { pdf.addPage(page); });
    // Reached only when all pages were laid out and added; an exception on the way leaves the file
    // uncommitted.
    pdf.commit();
    return pages;
}

} // namespace morvane::report
