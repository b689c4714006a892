// Sorting a list view by a click on its header, as the user sorts any of the program's lists:
// a text caption column, a right-aligned number column, a text column with many equal values
// and the caption column with every row and with every third row selected, at 50,000 rows (or
// the first argument), and the number column at 20,000 rows. The rows are the list's own
// items, as the windows make them.
// Each click is a mouse press and release on the header section, with the event-loop meter
// running: the time until the list is sorted, the longest slice of the window thread's own
// processor time between two ticks of a 5 ms timer, and the longest event-loop gap.
//
//   bench_listview_sort [rows [clicks]] [--shot DIR]   (clicks per column, at least 5; 7 by default)
//
// --shot saves the list sorted by its number column with every third row selected.
//
// Goals: no slice over 30 ms of the thread's processor time; a number column of 20,000 rows
// sorted within 0.2 s of the click; the list with every third row selected sorted within
// 0.5 s. No peer: the goals are absolute. The slice goal leaves out that last list: with a
// third of its rows selected one by one, every repaint of the view holds the thread by itself,
// sort or not (Qt asks the selection about each cell it paints, through all its ranges: about
// 110 ms at 100,000 rows); its slices are printed all the same.
#include "controls/kdcomctrls.h"

#include "bench_db.h"
#include "event_gap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void clickHeader(TkdListView &list, int column)
{
    QHeaderView *h = list.header();
    const QPointF at(h->sectionViewportPosition(column) + 5, h->height() / 2);
    const QPointF global = h->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &release);
}

// True when the list is in the order of its key (the list's own compare).
bool inOrder(TkdListView &list)
{
    for (int i = 1; i < list.topLevelItemCount(); ++i)
        if (list.Compare(list.topLevelItem(i - 1), list.topLevelItem(i)) > 0)
            return false;
    return true;
}

struct TResult {
    std::vector<double> Time, Cpu, Slice, Gap;
    bool Ordered = true;
};

TResult clicks(TkdListView &list, int column, int count)
{
    TResult r;
    bench::EventGap meter;
    for (int i = 0; i < count; ++i) {
        meter.start();
        bench::TStopwatch t;
        clickHeader(list, column);
        const bench::TCost took = t.cost();
        QApplication::processEvents(); // the repaint of the sorted list
        r.Gap.push_back(meter.stop());
        r.Slice.push_back(meter.longestSliceMs());
        r.Time.push_back(took.Wall);
        r.Cpu.push_back(took.Cpu);
        r.Ordered = r.Ordered && inOrder(list) && std::abs(list.SortID()) == column + 1;
    }
    return r;
}

void fill(TkdListView &list, int rows)
{
    list.clear();
    QRandomGenerator random(42);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const quint32 n = random.bounded(100000000u);
        items << new TkdListItem(QStringList{QStringLiteral("table_%1").arg(random.bounded(1000000u)),
                                      QLocale(QLocale::English).toString(qulonglong(n)),
                                      QStringLiteral("schema_%1").arg(random.bounded(20u))});
    }
    list.addTopLevelItems(items);
}

double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    QString shot;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shot = QString::fromLocal8Bit(argv[++i]);
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int rows = numbers.size() > 0 ? numbers[0] : 50000;
    const int count = std::max(5, numbers.size() > 1 ? numbers[1] : 7);

    TkdListView list;
    list.setHeaderLabels({QStringLiteral("名前"), QStringLiteral("行数"), QStringLiteral("スキーマ")});
    list.headerItem()->setTextAlignment(1, Qt::AlignRight);
    list.resize(800, 600);
    list.show();
    list.activateWindow();
    QApplication::processEvents();

    bench::printLoad();
    enum class Sel { None, All, EveryThird };
    struct Run { const char *name; int rows; int column; Sel sel = Sel::None; };
    const Run runs[] = {{"caption", rows, 0},
                        {"number", rows, 1},
                        {"schema (many equal)", rows, 2},
                        {"caption, every row selected", rows, 0, Sel::All},
                        {"caption, every third row selected", rows, 0, Sel::EveryThird},
                        {"number", 20000, 1}};
    double slice = 0;
    double number20k = 0, number20kCpu = 0;
    double scattered = 0, scatteredCpu = 0;
    bool ordered = true;
    for (const Run &run : runs) {
        fill(list, run.rows);
        list.SetMultiSelect(run.sel != Sel::None);
        if (run.sel == Sel::All)
            list.selectAll();
        QSet<QTreeWidgetItem *> chosen;
        if (run.sel == Sel::EveryThird) {
            QItemSelection every3rd;
            for (int i = 0; i < run.rows; i += 3) {
                every3rd.select(list.model()->index(i, 0), list.model()->index(i, 2));
                chosen << list.topLevelItem(i);
            }
            list.selectionModel()->select(every3rd, QItemSelectionModel::Select);
        }
        QApplication::processEvents();
        const TResult r = clicks(list, run.column, count);
        bool kept = run.sel != Sel::All || list.selectedItems().size() == run.rows;
        if (run.sel == Sel::EveryThird) {
            const QList<QTreeWidgetItem *> now = list.selectedItems();
            kept = QSet<QTreeWidgetItem *>(now.begin(), now.end()) == chosen;
        }
        std::printf("%s, %d rows, %d clicks (ascending and descending in turn)%s%s\n", run.name, run.rows, count,
                    r.Ordered ? "" : "  ORDER WRONG", kept ? "" : "  SELECTION LOST");
        ordered = ordered && kept;
        bench::printRange("click to sorted", r.Time);
        bench::printRange("  its processor time", r.Cpu);
        bench::printRange("longest CPU slice", r.Slice);
        bench::printRange("longest event-loop gap", r.Gap);
        std::fflush(stdout);
        if (run.sel == Sel::EveryThird) {
            scattered = worst(r.Time);
            scatteredCpu = worst(r.Cpu);
        } else {
            slice = std::max(slice, worst(r.Slice));
        }
        if (run.rows == 20000 && run.column == 1) {
            number20k = worst(r.Time);
            number20kCpu = worst(r.Cpu);
        }
        ordered = ordered && r.Ordered;
    }
    if (!shot.isEmpty()) {
        // Every third row selected, sorted by the number column: the selection and the
        // current row follow their items.
        fill(list, rows);
        list.SetMultiSelect(true);
        for (int i = 0; i < rows; i += 3)
            list.topLevelItem(i)->setSelected(true);
        list.setCurrentItem(list.topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
        clickHeader(list, 1);
        QApplication::processEvents();
        list.grab().save(shot + QStringLiteral("/listview-sorted-selection.png"));
    }
    bench::printLoad();
    bool met = bench::printGoal("no slice over 30 ms of the window thread's processor time", slice <= 30);
    // The slowest click of each (the figures are the worst, not medians).
    met = bench::printGoalFigure("a number column of 20,000 rows sorted within 0.2 s of the click (worst)", count, number20k, 200,
                                 number20kCpu, 200) && met;
    met = bench::printGoalFigure("every third row selected: sorted within 0.5 s of the click (worst)", count, scattered, 500,
                                 scatteredCpu, 500) && met;
    met = bench::printGoal("every click left the list in its key's order, the selection kept", ordered) && met;
    return met ? 0 : 1;
}
