// Fills a 31-day schedule with 1,000 tasks from a dataset, lays it out and paints it, against
// a floor that draws the same 1,000 framed boxes with their texts straight onto the image.
#include "Connection.h"
#include "DataSet.h"
#include "ServiceRoutinesTimeView.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 1000;
constexpr int kDays = 31;
constexpr double kFirstDay = 46022; // 2026-01-01

using Clock = std::chrono::steady_clock;

// Takes the middle of the sorted times, so that a few slow runs do not shift the result: with 15
// runs it is times[7], the eighth smallest. There must be at least one run, and the work must be
// repeatable.
template <typename F> double medianMs(F work, int runs = 15)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + dir.filePath(u"bench.db"_s));
    db.exec(u"CREATE TABLE tasks (ID INTEGER, Name VARCHAR(50), StartDateTime VARCHAR(20), "
            u"EndDateTime VARCHAR(20), isFinish INTEGER, Color INTEGER, StartCounter INTEGER)"_s);
    const QDateTime first(QDate(2026, 1, 1), QTime(0, 0));
    // Without an enclosing transaction each insert would commit by itself.
    db.exec(u"BEGIN"_s);
    for (int i = 0; i < kItems; ++i) {
        // Item 40 falls on day 40 % 31 = 9, which is 10 January, at 07:00 plus 40 * 37 % 600 = 280
        // minutes, so 11:40. Starts lie between 07:00 and 16:59, and lengths run from 60 to 150
        // minutes in steps of 30.
        const QDateTime start = first.addDays(i % kDays).addSecs(7 * 3600 + (i * 37 % 600) * 60);
        db.exec(u"INSERT INTO tasks VALUES (:i, :n, :s, :e, :f, NULL, NULL)"_s,
                {{u"i"_s, i + 1},
                 {u"n"_s, u"Задача номер %1 с описанием"_s.arg(i + 1)},
                 {u"s"_s, start.toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                 {u"e"_s, start.addSecs(3600 + i % 4 * 1800).toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                 {u"f"_s, i % 3 == 0 ? 1 : 0}});
    }
    db.exec(u"COMMIT"_s);
    morvane::db::DataSet tasks;
    tasks.setConnection(&db);
    tasks.setSql(u"SELECT * FROM tasks"_s);
    // The table keeps these two columns as text, so the dataset is told before it opens to treat
    // them as date-times.
    tasks.addField(u"StartDateTime"_s, morvane::db::FieldType::DateTime);
    tasks.addField(u"EndDateTime"_s, morvane::db::FieldType::DateTime);
    tasks.open();

    TRBTimeView view;
    view.resize(1600, 1000);
    view.CustomDrawOptions = cdoItems;
    view.OnDrawItem = [](TRBTimeView *v, QPainter &p, TRBTimeViewItem *item, const QRect &r) {
        DrawTimeViewItem(*v, p, *item, r);
    };
    QImage image(view.size(), QImage::Format_RGB32);
    // The schedule is refilled in each run, so that fill, layout and paint all count. The painter
    // ends with the lambda, before the next run opens another on the same image.
    const double viewMs = medianMs([&] {
        FillTimeViewFromTasks(view, tasks, kFirstDay, kFirstDay + kDays);
        view.ScrollToTime(8.0 / 24);
        QPainter p(&image);
        view.paintTo(p);
    });

    // Floor: the same boxes, computed the plainest way and drawn once each.
    std::vector<std::pair<QRect, QString>> boxes;
    // The boxes are made ahead, so the floor times the drawing alone. Item 40 gets x = 50 + 9 * 50
    // = 500 and y = 40 + 280 = 320: a column per day and a pixel per minute.
    for (int i = 0; i < kItems; ++i)
        boxes.emplace_back(QRect(50 + (i % kDays) * 50, 40 + (i * 37 % 600), 44, 40),
                           u"Задача номер %1 с описанием"_s.arg(i + 1));
    const double floorMs = medianMs([&] {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::lightGray);
        for (const auto &[r, text] : boxes) {
            p.setPen(Qt::black);
            p.setBrush(QColor(242, 242, 242));
            // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width
            // and height, hence the -1.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r.adjusted(4, 4, -2, -2), Qt::TextWordWrap, text);
        }
    });
    std::printf("fill, layout and paint of %d days with %d items: %.2f ms (goal well under 100 ms)\n", kDays,
                kItems, viewMs);
    std::printf("floor (the same boxes drawn directly): %.2f ms, ratio %.2f\n", floorMs, viewMs / floorMs);
    return 0;
}
