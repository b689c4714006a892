// The data-set model under blocks arriving, edits and a lost backend; the column and row
// models of the grids: defaults, assigned values, write-through, state and streaming.
#include "controls/dbgrid_fixture.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using ModelTest = GridFixture;

// Row counts are checked after each step, while a model tester and signal spies watch how the
// model announces the change: first blocks on demand, then one jump to the end, then edits on the
// fully read result.
TEST_F(ModelTest, StaysConsistentWhileBlocksArriveAndRecordsChange)
{
    // With a block of 7 the 30 rows build up as 7, 14, 21, 28 and 30, so the last block is a short
    // one.
    Open(QStringLiteral("SELECT * FROM t ORDER BY id"), 7);
    EXPECT_EQ(FModel->rowCount(), 7);
    EXPECT_EQ(FModel->columnCount(), 4);
    EXPECT_TRUE(FModel->canFetchMore(QModelIndex()));
    {
        // The tester itself fetches while it checks: every block arrives under it.
        QAbstractItemModelTester tester(FModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Reads whatever the tester has left unread; the loop ends because canFetchMore turns
        // false at row 30.
        while (FModel->canFetchMore(QModelIndex()))
            FModel->fetchMore(QModelIndex());
        EXPECT_EQ(FModel->rowCount(), 30);
    }

    // Rows fetched by navigation come in one insert, not one per block.
    Open(QStringLiteral("SELECT * FROM t ORDER BY id"), 3);
    // Attached after Open, so the first 3 rows are not counted: the single insert expected below
    // stands for the other 27.
    QSignalSpy inserted(FModel.get(), &QAbstractItemModel::rowsInserted);
    FQuery->last();
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_EQ(inserted.count(), 1);
    // Lives until the end of the test, so every edit below is also checked for matching begin and
    // end signals; the Fatal mode stops the run at the first mismatch.
    QAbstractItemModelTester tester2(FModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(FModel.get(), &QAbstractItemModel::modelReset);

    // Insert, post, delete and cancel change single rows and never reset the model.
    FQuery->setRecNo(5);
    FQuery->insert();
    EXPECT_EQ(FModel->rowCount(), 31);
    FQuery->field(0).setText(QStringLiteral("100"));
    FQuery->field(1).setText(QStringLiteral("新しい"));
    FQuery->post();
    EXPECT_EQ(FModel->data(FModel->index(4, 1)).toString(), QStringLiteral("新しい"));
    // The current record is still the one just posted, so the count goes back from 31 to 30.
    FQuery->deleteRecord();
    EXPECT_EQ(FModel->rowCount(), 30);
    // A record being entered already counts as a row before it is posted; cancel has to take that
    // row out again.
    FQuery->append();
    EXPECT_EQ(FModel->rowCount(), 31);
    FQuery->cancel();
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ModelTest, NullIsEmptyButDistinctAndLongValuesAreCutForPainting)
{
    // Record 100 has a NULL name beside an empty note; record 101 has a name of a million
    // characters and a note with a line break. The condition on id keeps the other records out, so
    // these two are rows 0 and 1.
    exec(QStringLiteral("INSERT INTO t VALUES (100, NULL, '', 0), (101, repeat('x', 1000000), E'a\\r\\nb', 1)"));
    Open(QStringLiteral("SELECT name, note FROM t WHERE id >= 100 ORDER BY id"));
    EXPECT_EQ(FModel->data(FModel->index(0, 0)).toString(), QString());
    // Both cells of row 0 show the same empty text; only this role tells NULL from an empty
    // string.
    EXPECT_TRUE(FModel->data(FModel->index(0, 0), TkdDataSetModel::NullRole).toBool());
    EXPECT_EQ(FModel->data(FModel->index(0, 1)).toString(), QString());
    EXPECT_FALSE(FModel->data(FModel->index(0, 1), TkdDataSetModel::NullRole).toBool());
    const QString big = FModel->data(FModel->index(1, 0)).toString();
    // The one character beyond the limit is the ellipsis that marks the cut.
    EXPECT_EQ(big.size(), TkdDataSetModel::MaxDisplayChars + 1);
    // The edit role has to give the whole value: an editor filled with the shortened text would
    // write the shortened text back.
    EXPECT_EQ(FModel->data(FModel->index(1, 0), Qt::EditRole).toString().size(), 1000000);
    // The display text also ends at the first line break, however short the value is.
    EXPECT_EQ(FModel->data(FModel->index(1, 1)).toString(), QStringLiteral("a…"));
    EXPECT_EQ(FModel->data(FModel->index(1, 1), Qt::EditRole).toString(), QStringLiteral("a\r\nb"));
}

TEST_F(ModelTest, LostBackendWhileScrollingGivesOneMessageAndKeepsTheRows)
{
    // Brings the table to 3000 records. With blocks of 50 most of them are still unread when the
    // session ends.
    exec(QStringLiteral("INSERT INTO t SELECT i, 'n' || i FROM generate_series(31, 3000) i"));
    Open(QStringLiteral("SELECT * FROM t ORDER BY id"), 50);
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    TkdDBGridV &grid = GridV();
    QSignalSpy failed(FModel.get(), &TkdDataSetModel::FetchFailed);
    const int pid = FDb.backendPid();
    // This statement and the polling after it need a session other than the one of FDb, since they
    // go on working once that backend is gone.
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    // The session has ended before the grid reads on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QStringLiteral("0"); },
        60000));
    // Three rounds, each asking the model directly and then scrolling to the end, so that a second
    // attempt after the failure would show up as a second signal or message.
    for (int i = 0; i < 3; ++i) {
        if (FModel->canFetchMore(QModelIndex()))
            FModel->fetchMore(QModelIndex());
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(failed.count(), 1);
    // After a failure the model stops offering more rows, which keeps a view from asking again at
    // every scroll. The query still reports the result as incomplete, so the two answers must not
    // be derived from each other.
    EXPECT_FALSE(FModel->canFetchMore(QModelIndex()));
    EXPECT_EQ(FModel->rowCount(), FQuery->fetchedCount());
    EXPECT_LT(FModel->rowCount(), 3000);
    EXPECT_FALSE(FQuery->fetchedAll()); // never shown as complete
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("残りの行を読み込めませんでした")));
    // Row 4 is the record with id 5, read before the loss and still served from memory.
    EXPECT_EQ(FModel->data(FModel->index(4, 1)).toString(), QStringLiteral("n5"));
}

TEST_F(ModelTest, ScrollingWhileTheConnectionIsBusyFetchesLater)
{
    exec(QStringLiteral("INSERT INTO t SELECT i, 'n' || i FROM generate_series(31, 3000) i"));
    Open(QStringLiteral("SELECT * FROM t ORDER BY id"), 50);
    QSignalSpy failed(FModel.get(), &TkdDataSetModel::FetchFailed);
    // A waiter that scrolls while a statement runs on the same connection: the fetch is
    // refused, nothing is marked failed, and the rows come once the call has returned.
    struct Scroller : db::CallWaiter {
        TkdDataSetModel *model = nullptr;
        int tries = 0;
        void waiting(db::Connection &) override
        {
            // The counter goes up at every call, but only the first call tries to fetch.
            if (tries++ == 0 && model->canFetchMore(QModelIndex()))
                model->fetchMore(QModelIndex());
        }
    } scroller;
    scroller.model = FModel.get();
    // The waiter replaced here is kept and put back below; scroller is a local object, and leaving
    // it installed would leave a dangling pointer behind.
    db::CallWaiter *previous = db::setCallWaiter(&scroller);
    {
        // A slow read of its own beside the result (a statement of another kind would first
        // read the result to its end: it ends the block the result reads from).
        db::Query slow(&FDb);
        slow.setSql(QStringLiteral("SELECT pg_sleep(0.3)"));
        slow.open();
    }
    db::setCallWaiter(previous);
    // Proves that the waiter was called during the sleep; without that the checks below would say
    // nothing about a refused fetch.
    EXPECT_GT(scroller.tries, 0);
    EXPECT_EQ(failed.count(), 0);
    // Unlike after a lost backend, a refused fetch leaves the model ready to read on.
    EXPECT_TRUE(FModel->canFetchMore(QModelIndex()));
    while (FModel->canFetchMore(QModelIndex()))
        FModel->fetchMore(QModelIndex());
    EXPECT_EQ(FModel->rowCount(), 3000);
}

// ---- column and row models ------------------------------------------------------------------

TEST_F(ModelTest, ColumnSettingsFollowDefaultsUntilAssigned)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    TDBGridColumns &cols = grid.Columns();
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols.State(), csDefault);
    // Looks the column up at each use, so no case holds a pointer from an earlier one.
    auto id = [&] { return cols[0]; };
    struct Case {
        const char *what;
        std::function<bool()> check;
    };
    // The cases run in this order on one shared grid and build on each other: column 1 must be
    // seen left-aligned before a later case centres it.
    const std::vector<Case> cases = {
        {"a new column: 7 drop-down rows, cbsAuto, visible, not expanded",
         [&] {
             // Without a grid or a field behind it, the column can only show its built-in
             // defaults.
             TDBGridColumns scratch(nullptr);
             TColumn *c = scratch.Add();
             return c->DropDownRows() == 7 && c->ButtonStyle() == cbsAuto && c->Visible() && !c->Expanded();
         }},
        {"numbers are right-aligned by the field, text left",
         [&] { return id()->Alignment() == TAlignment::Right && cols[1]->Alignment() == TAlignment::Left; }},
        {"a hidden column reads width -1 even with a width assigned",
         [&] {
             TDBGridColumns scratch(nullptr);
             TColumn *c = scratch.Add();
             c->SetWidth(100);
             c->SetVisible(false);
             return c->Width() == -1;
         }},
        {"setting width -1 stores nothing",
         [&] {
             TDBGridColumns scratch(nullptr);
             TColumn *c = scratch.Add();
             // -1 is what a hidden column reports as its width, so writing that value back must
             // not turn into an assigned width; the column still reads 64.
             c->SetWidth(-1);
             return !c->IsAssigned(cvWidth) && c->Width() == 64;
         }},
        {"a colour equal to the grid's still sets the flag, and is not streamed while equal",
         [&] {
             const QColor before = grid.Color();
             id()->SetColor(before);
             const bool flagged = id()->IsAssigned(cvColor);
             const bool streamed = id()->Save().contains(QStringLiteral("Color"));
             // Changing the grid's colour shows that the column holds a value of its own instead
             // of following the grid. The old colour is put back for the cases that follow.
             grid.SetColor(Qt::yellow);
             const bool fixed = id()->Color() == before;
             grid.SetColor(before);
             return flagged && !streamed && fixed;
         }},
        {"a default column's caption goes to the field's label and sets no flag",
         [&] {
             cols[1]->Title()->SetCaption(QStringLiteral("名前"));
             return !cols[1]->IsAssigned(cvTitleCaption) && FQuery->field(1).displayName() == QStringLiteral("名前")
                    && cols[1]->Title()->DefaultCaption() == QStringLiteral("名前");
         }},
        {"a default column's alignment goes to the field",
         [&] {
             cols[1]->SetAlignment(TAlignment::Center);
             return !cols[1]->IsAssigned(cvAlignment) && FQuery->field(1).alignment() == TAlignment::Center;
         }},
        {"RestoreDefaults forgets every assigned setting",
         [&] {
             id()->SetFont(QFont(QStringLiteral("Serif"), 20));
             id()->SetReadOnly(true);
             id()->SetPickList({QStringLiteral("a")});
             id()->RestoreDefaults();
             // No flag may remain, including the colour flag set by the earlier case; the font
             // falls back to the grid's.
             return id()->AssignedValues() == 0 && id()->PickList().isEmpty() && id()->Font() == grid.font();
         }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.check()) << c.what;
}

TEST_F(ModelTest, DefaultColumnsBindByPositionCustomizedOnesByName)
{
    // Two columns of the same name stay two columns with their own values.
    Open(QStringLiteral("SELECT id AS x, name AS x, note FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    ASSERT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(grid.Columns()[0]->FieldIndex(), 0);
    EXPECT_EQ(grid.Columns()[1]->FieldIndex(), 1);
    EXPECT_EQ(grid.Columns()[1]->Field()->asString(), QStringLiteral("n1"));

    grid.Columns().SetState(csCustomized);
    EXPECT_EQ(grid.Columns().State(), csCustomized);
    ASSERT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(grid.Columns()[2]->FieldName(), QStringLiteral("note"));
    EXPECT_EQ(grid.Columns()[2]->FieldIndex(), 2);
    grid.Columns().SetState(csDefault);
    EXPECT_EQ(grid.Columns().State(), csDefault);

    // Customizing without a data set leaves the collection empty and default.
    TkdDBGridV bare;
    // There are no fields to make columns from, so nothing is created and the state stays at its
    // default.
    bare.Columns().SetState(csCustomized);
    EXPECT_EQ(bare.Columns().Count(), 0);
    EXPECT_EQ(bare.Columns().State(), csDefault);
}

// Customized columns of a result whose column names differ only in letter case: each binds the
// field of its own exact name, also when read back from a stream. Before, the name was looked
// up without regard to case, and the column "A" read back showed the field a.
TEST_F(ModelTest, CustomizedColumnsBindTheFieldOfTheirExactName)
{
    // PostgreSQL folds unquoted names to lower case; the quotes around the second alias keep it as
    // a capital A.
    Open(QStringLiteral("SELECT id, name AS a, note AS \"A\" FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    grid.Columns().SetState(csCustomized);
    ASSERT_EQ(grid.Columns().Count(), 3);
    TkdDBGridV other;
    LoadColumnsOf(grid, other);
    ASSERT_EQ(other.Columns().Count(), 3);
    // The same checks run on the original grid and on the one loaded from its stream.
    for (TkdDBGridV *g : {&grid, &other}) {
        EXPECT_EQ(g->Columns()[1]->FieldName(), QStringLiteral("a"));
        EXPECT_EQ(g->Columns()[1]->FieldIndex(), 1);
        EXPECT_EQ(g->Columns()[2]->FieldName(), QStringLiteral("A"));
        EXPECT_EQ(g->Columns()[2]->FieldIndex(), 2);
        ASSERT_NE(g->Columns()[2]->Field(), nullptr);
        // "v1" is the note of the first record; binding to the field a would give "n1".
        EXPECT_EQ(g->Columns()[2]->Field()->asString(), QStringLiteral("v1"));
    }
}

TEST_F(ModelTest, StreamRoundTripKeepsTheWrittenSettings)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    // Has to come before the settings: a default column hands its caption and alignment to the
    // field, and they would not be held by the column that is streamed.
    grid.Columns().RebuildColumns();
    TColumn *name = grid.Columns()[1];
    name->SetWidth(150);
    name->SetColor(QColor(0x12, 0x34, 0x56));
    name->Title()->SetCaption(QStringLiteral("社員名"));
    name->Title()->SetAlignment(TAlignment::Center);
    name->SetPickList({QStringLiteral("一"), QStringLiteral("二")});
    name->SetButtonStyle(cbsEllipsis);
    name->SetDropDownRows(3);
    grid.Columns()[2]->SetVisible(false);

    TkdDBGridV other;
    LoadColumnsOf(grid, other);
    ASSERT_EQ(other.Columns().Count(), 3);
    EXPECT_EQ(other.Columns().State(), csCustomized);
    TColumn *copy = other.Columns()[1];
    EXPECT_EQ(copy->FieldName(), QStringLiteral("name"));
    EXPECT_EQ(copy->Width(), 150);
    EXPECT_EQ(copy->Color(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(copy->Title()->Caption(), QStringLiteral("社員名"));
    EXPECT_EQ(copy->Title()->Alignment(), TAlignment::Center);
    EXPECT_EQ(copy->PickList(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_EQ(copy->ButtonStyle(), cbsEllipsis);
    EXPECT_EQ(copy->DropDownRows(), 3);
    EXPECT_FALSE(other.Columns()[2]->Visible());
    EXPECT_FALSE(other.Columns()[0]->IsAssigned(cvWidth)); // nothing written, nothing assigned

    // A malformed stream leaves the collection as it was.
    QBuffer bad;
    // This is well-formed JSON with a number where the list of columns belongs, so the refusal
    // comes from checking the content and not from parsing.
    bad.setData("{\"Columns\": 5}");
    bad.open(QIODevice::ReadOnly);
    EXPECT_THROW(other.Columns().LoadFromStream(bad), std::runtime_error);
    // Still 3 columns: the old ones may not be cleared before the new content has proved usable.
    EXPECT_EQ(other.Columns().Count(), 3);

    // Rows keep the same rules without a width.
    TkdDBGridH h;
    h.SetDataSource(FModel.get());
    h.Rows().RebuildRows();
    h.Rows()[0]->SetWidth(99);
    // A row accepts the call but keeps reporting -1, and the assigned 99 does not reach the stream
    // either.
    EXPECT_EQ(h.Rows()[0]->Width(), -1);
    QBuffer rows;
    rows.open(QIODevice::ReadWrite);
    h.Rows().SaveToStream(rows);
    EXPECT_FALSE(rows.data().contains("Width"));
    EXPECT_TRUE(rows.data().contains("\"Rows\""));
}

} // namespace
