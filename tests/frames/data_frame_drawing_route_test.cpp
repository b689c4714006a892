// The result grid of the SQL window painted through the data frame's cell hooks, as the user
// sees it on the real program: the stripes of the odd records written again by the grid on
// the stripe colour, the numbers placed at the right by the frame, the selected records in the
// highlight colour, in both grids and with the column-wise placement option. The pictures go
// to VANTOR_SHOT_DIR when it is set.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/kdmemo.h"
#include "frames/data_frame.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QImage>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QColor kStripe(255, 255, 204);

class DataFrameDrawingRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &AOption) override
    {
        AOption.UpdateToCommit = false;
        AOption.AddStripe = true;
        AOption.DataShowMode = 0;
    }
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE t (n int, s text, v numeric)"));
        exec(QStringLiteral("INSERT INTO t VALUES (1, '山田 太郎', .25), (2, '佐藤 花子', -.5), (3, '鈴木 一郎', 1200), "
                            "(4, 'abc', 7)"));
    }
    // Opens the SQL window (Ctrl+S) and runs the statement (F9).
    TfraData *Run()
    {
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        EXPECT_NE(sql, nullptr);
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(QStringLiteral("SELECT n, s, v FROM t ORDER BY n"));
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        Flush();
        return sql->fraData->Frame();
    }
};

// A painted cell: its colour near the right edge, and where its dark (text) pixels stand.
struct Cell {
    QColor back;
    int darkLeft = 0;  // in the left three quarters
    int darkRight = 0; // in the right quarter
};

Cell Look(TkdDBGridBase *AGrid, int ARecord, int AItem)
{
    const bool v = qobject_cast<TkdDBGridV *>(AGrid) != nullptr;
    const QRect r = (v ? AGrid->GetCellRect(AItem + 1, ARecord + 1) : AGrid->GetCellRect(ARecord + 1, AItem + 1))
                        .translated(-AGrid->viewport()->pos());
    const QImage image = AGrid->viewport()->grab(r).toImage();
    Cell out;
    out.back = image.pixelColor(image.width() - 3, 2);
    for (int x = 0; x < image.width() - 1; ++x)
        for (int y = 0; y < image.height() - 1; ++y)
            if (qGray(image.pixel(x, y)) < 100)
                ++(x < image.width() * 3 / 4 ? out.darkLeft : out.darkRight);
    return out;
}

void Save(TkdDBGridBase *AGrid, const QString &AName)
{
    const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    AGrid->window()->grab().save(dir + QLatin1Char('/') + AName);
}

} // namespace

TEST_F(DataFrameDrawingRouteTest, TheResultGridIsPaintedThroughTheFramesCellHooks)
{
    TfraData *f = Run();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->qryData()->isActive());
    TkdDBGridV *v = f->grdData1();
    ASSERT_EQ(f->VisibleGrid(), v);
    v->horizontalHeader()->resizeSection(1, 160);
    v->horizontalHeader()->resizeSection(2, 200);
    Flush();
    const QColor plain = v->Color();
    ASSERT_NE(plain, kStripe);
    Save(v, QStringLiteral("data-frame-hooks-rows.png"));

    struct Case {
        const char *what;
        int record, item;
        QColor back;
        bool textLeft, textRight; // dark pixels in the left part / the right quarter
    };
    // Records 0 and 2 are the odd record numbers 1 and 3; "v" is numeric, placed at the right.
    const Case rows[] = {
        {"text of an odd record: written again on the stripe", 0, 1, kStripe, true, false},
        {"text of an even record: the grid's colour", 1, 1, plain, true, false},
        {"a number of an odd record: on the stripe, at the right", 2, 2, kStripe, false, true},
        {"a number of an even record: at the right", 3, 2, plain, false, true},
    };
    for (const Case &c : rows) {
        const Cell cell = Look(v, c.record, c.item);
        EXPECT_EQ(cell.back, c.back) << c.what;
        EXPECT_EQ(cell.darkLeft > 0, c.textLeft) << c.what;
        EXPECT_EQ(cell.darkRight > 0, c.textRight) << c.what;
    }
    // A selected odd record is painted as selected, not striped: a click on its indicator.
    QHeaderView *indicator = v->verticalHeader();
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                      QPoint(indicator->width() / 2, indicator->sectionViewportPosition(2) + indicator->sectionSize(2) / 2));
    Flush();
    ASSERT_TRUE(v->SelectedRows().CurrentRowSelected());
    EXPECT_EQ(Look(v, 2, 1).back, v->palette().color(QPalette::Highlight));
    EXPECT_EQ(Look(v, 0, 1).back, kStripe);

    // The column-wise grid: the same stripes on the record columns; with the placement
    // option "右寄せ" the text is placed at the right too.
    f->Button(QStringLiteral("btnGridType"))->click();
    Flush();
    TkdDBGridH *h = f->grdData2();
    ASSERT_EQ(f->VisibleGrid(), h);
    h->SetDefaultColWidth(160);
    Flush();
    EXPECT_EQ(Look(h, 0, 1).back, kStripe);
    EXPECT_EQ(Look(h, 1, 1).back, h->Color());
    const Cell leftText = Look(h, 1, 1);
    EXPECT_GT(leftText.darkLeft, 0);
    EXPECT_EQ(leftText.darkRight, 0);
    TkdOption::Global().DataShowMode = 2;
    h->viewport()->update();
    Flush();
    const Cell rightText = Look(h, 1, 1);
    EXPECT_EQ(rightText.back, h->Color());
    EXPECT_GT(rightText.darkRight, 0) << "右寄せ: the text stands at the right";
    EXPECT_EQ(Look(h, 0, 1).back, kStripe);
    Save(h, QStringLiteral("data-frame-hooks-columns.png"));
}
