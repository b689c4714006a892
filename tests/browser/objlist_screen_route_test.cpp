// What the object list shows on the screen while and after it fills, on the user's route: the
// connection window's tree node clicked, the header clicked, Ctrl+End, F5. What the window
// shows is compared with a fresh paint of the list each time, so a row the view failed to
// repaint (or painted in a place it no longer holds) shows as differing pixels; and the paints
// of the list's screen during a fill are counted, so that rows added below a full screen are
// seen to repaint nothing of it.
#include "support/screen_pixels.h"
#include "support/testdb_program.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kTables = 400;

class ObjectListScreenTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        // The first hundred names are created in the list's order, the rest in the reverse
        // order: the fill's sort moves rows below the first screenful.
        exec(QStringLiteral("DO $$ BEGIN "
                            "FOR i IN 1..100 LOOP EXECUTE format('CREATE TABLE %1.%I (id int)', 't_' || lpad(i::text, 4, '0')); END LOOP; "
                            "FOR i IN REVERSE %2..101 LOOP EXECUTE format('CREATE TABLE %1.%I (id int)', 't_' || lpad(i::text, 4, '0')); END LOOP; "
                            "END $$")
                 .arg(schema())
                 .arg(kTables));
        // A list shorter than the screen, read in its own order: what the fill's additions
        // painted is what stays on screen.
        for (int i = 1; i <= 8; ++i)
            exec(QStringLiteral("CREATE SEQUENCE %1.s_%2").arg(schema()).arg(i, 2, 10, QLatin1Char('0')));
    }
    // The pixels of the list's screen in the window are those a fresh paint of it draws.
    void ExpectScreenRight(const char *step)
    {
        SCOPED_TRACE(step);
        Flush();
        EXPECT_EQ(testpixels::DifferingFromAFreshPaint(Conn->lstObject->viewport()), 0)
            << "pixels of the object list differ from a fresh paint";
    }
};

// Records the paints of the list's screen while a fill runs: the rows the list held then and
// whether the paint covered the top row's place.
class PaintLog : public QObject
{
public:
    struct TPaint {
        int Rows;
        bool TopRow;
        int ScrollMax;
    };
    PaintLog(TObjectListView *AList) : FList(AList)
    {
        AList->viewport()->installEventFilter(this);
        connect(AList->model(), &QAbstractItemModel::rowsInserted, this, [this] {
            if (On)
                Additions.push_back(FList->model()->rowCount());
        });
    }
    ~PaintLog() override { FList->viewport()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && On) {
            const QRect top(0, 0, FList->viewport()->width(), 4);
            Paints.push_back({FList->model()->rowCount(), static_cast<QPaintEvent *>(e)->region().intersects(top),
                              FList->verticalScrollBar()->maximum()});
        }
        return false;
    }
    bool On = true;
    std::vector<TPaint> Paints;
    std::vector<int> Additions; // the rows after each addition

private:
    TObjectListView *FList;
};

} // namespace

TEST_F(ObjectListScreenTest, TheScreenFollowsTheFillAndRowsAddedBelowItRepaintNothingOfIt)
{
    TObjectListView *list = Conn->lstObject;
    // Rows go to the list after every row read (additions of doubling size), so that many
    // additions come after the screen is full.
    Conn->FListPane->SetPollInterval(0);
    PaintLog log(list);
    const QMetaObject::Connection ended =
        QObject::connect(Conn->FListPane, &TObjectListPane::FillEnded, [&log] { log.On = false; });
    // Whether a row may be renamed is asked for the rows painted, not for every row at every
    // addition (the view's layout of all rows has no use for it).
    TObjectListModel *model = list->Model();
    const auto mayRename = model->CanEditCaption;
    ASSERT_TRUE(mayRename);
    int renameAsks = 0;
    model->CanEditCaption = [&](int row) {
        renameAsks += log.On;
        return mayRename(row);
    };
    ASSERT_TRUE(ClickTreeNode(45));
    QObject::disconnect(ended);
    log.On = false;
    model->CanEditCaption = mayRename;
    EXPECT_GT(renameAsks, 0);
    EXPECT_LT(renameAsks, kTables) << "asked for rows not painted";

    QStringList expected;
    for (int i = 1; i <= kTables; ++i)
        expected << QStringLiteral("t_%1").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(Listed(), expected);
    ExpectScreenRight("after the fill");

    // The screen holds this many rows; after the addition that showed the scroll bar, no paint
    // of the fill touched the top row again.
    const int screenRows = list->viewport()->height() / std::max(1, list->visualRect(list->model()->index(0, 0)).height());
    ASSERT_GT(screenRows, 3);
    ASSERT_LT(screenRows * 4, kTables) << "the screen must fill early in the fill";
    const auto additionsWhileFull =
        std::count_if(log.Additions.begin(), log.Additions.end(), [&](int rows) { return rows >= 2 * screenRows; });
    EXPECT_GT(additionsWhileFull, 1) << "additions after the screen was full";
    int topPaintsWhileFull = 0, lastMax = 0;
    for (const PaintLog::TPaint &p : log.Paints) {
        if (p.Rows >= 2 * screenRows)
            topPaintsWhileFull += p.TopRow;
        EXPECT_GE(p.ScrollMax, lastMax) << "the scroll range only grows during a fill";
        lastMax = p.ScrollMax;
    }
    EXPECT_EQ(topPaintsWhileFull, 0) << "paints of the top row after the screen was full";
    EXPECT_GT(lastMax, 0);

    // Ctrl+End: the last row at the bottom of the screen, painted right.
    list->setFocus();
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list->currentIndex().row(), kTables - 1);
    const QRect lastRow = list->visualRect(list->model()->index(kTables - 1, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(lastRow)) << lastRow.y() << " of " << list->viewport()->height();
    EXPECT_GT(lastRow.bottom() + lastRow.height(), list->viewport()->height()) << "the last row at the bottom";
    ExpectScreenRight("after Ctrl+End");

    // A click on the name column's header sorts the other way: the rows on screen change and the
    // selected row stays selected.
    Key(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(ClickListRow(QStringLiteral("t_0003")));
    QHeaderView *h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2));
    Flush();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Listed(), expected);
    ASSERT_EQ(list->SelectedRows(), QList<int>{kTables - 3});
    ExpectScreenRight("after the header click");
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2));
    Flush();
    EXPECT_EQ(list->SelectedRows(), QList<int>{2});
    ExpectScreenRight("after the second header click");

    // A table another session made shows at the top after F5, painted right.
    exec(QStringLiteral("CREATE TABLE %1.a_first (id int)").arg(schema()));
    list->setFocus();
    Key(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return !Conn->FListPane->Filling() && Listed().value(0) == QLatin1String("a_first"); }, 30000))
        << Listed().value(0).toStdString();
    EXPECT_EQ(Listed().size(), kTables + 1);
    ExpectScreenRight("after F5");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

TEST_F(ObjectListScreenTest, EachAdditionToAListShorterThanTheScreenShowsItsRows)
{
    Conn->FListPane->SetPollInterval(0);
    PaintLog log(Conn->lstObject);
    ASSERT_TRUE(ClickTreeNode(58));
    ASSERT_TRUE(WaitFor([this] { return !Conn->FListPane->Filling(); }, 30000));
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("s_01"), QStringLiteral("s_02"), QStringLiteral("s_03"), QStringLiteral("s_04"),
                                       QStringLiteral("s_05"), QStringLiteral("s_06"), QStringLiteral("s_07"), QStringLiteral("s_08")}));
    EXPECT_GT(log.Additions.size(), 2u) << "the rows went in at once";
    ExpectScreenRight("after the fill");
}
