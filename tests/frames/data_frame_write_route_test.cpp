// What the data page of a table writes, on the real program against the sandbox server, judged
// by psql and the catalog by OID: every change, deletion and paste reaches the table the page
// shows, or is refused saying what became of it, when another session renamed it and made a
// copy under its name (committed before, or held open while the write waits); an erased cell
// of a type without an empty value is NULL; a domain over an enum takes changes; records pasted
// into a table whose key the server assigns; tab-separated text written by other programs. The
// row a change finds again: by its bytes whatever the collation, under the settings and in the
// encoding it was read with, in the relation of an inheritance parent it came from, whatever
// values it holds, and by the columns a login with column privileges may read.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_text.h"
#include "frames/filter_panel.h"
#include "frames/data_route_fixture.h"
#include "sqltools/fsql.h"
#include "support/session_wait.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int kTieTables = 6;

class DataWriteRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (int n = 1; n <= kTieTables; ++n) {
            exec(QStringLiteral("CREATE TABLE gt%1 (id int PRIMARY KEY, v text)").arg(n));
            exec(QStringLiteral("INSERT INTO gt%1 VALUES (1, 'a'), (2, 'b')").arg(n));
        }
        exec(QStringLiteral("CREATE TABLE gc (id int PRIMARY KEY, v text)"));
        exec(QStringLiteral("INSERT INTO gc VALUES (1, 'a'), (2, 'b')"));
        exec(QStringLiteral("CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy')"));
        exec(QStringLiteral("CREATE DOMAIN mood_d AS mood"));
        exec(QStringLiteral("CREATE TYPE floatrange AS RANGE (subtype = float8)"));
        exec(QStringLiteral("CREATE TABLE ev (id int PRIMARY KEY, m mood, r floatrange, d mood_d, ma mood[])"));
        exec(QStringLiteral("INSERT INTO ev VALUES (1, 'ok', '[1,2)', 'happy', '{ok,sad}'), (2, 'sad', '[3,4)', 'sad', '{happy}')"));
        exec(QStringLiteral("CREATE TABLE ia (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name text)"));
        exec(QStringLiteral("INSERT INTO ia (name) VALUES ('one'), ('two')"));
        exec(QStringLiteral("CREATE TABLE items (id int PRIMARY KEY, name text)"));
        exec(QStringLiteral("INSERT INTO items VALUES (1, 'one')"));
    }
    // Text typed over the whole text of a cell (record, item): a click opens its editor.
    void TypeInCell(TkdDBGridV &AGrid, int ARecord, int AItem, const QString &AText)
    {
        ClickCell(AGrid, ARecord, AItem);
        ASSERT_NE(AGrid.InplaceEditor(), nullptr);
        QLineEdit *edit = AGrid.InplaceEditor()->Edit();
        edit->selectAll();
        if (AText.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, AText);
        Flush();
    }
    void CloseTable()
    {
        if (auto *w = Child<TfrmTable>())
            w->CloseWindow();
        Flush();
    }
};

} // namespace

// Table gtN is shown on its data page and a first change is stored in it. Another session then
// renames it and makes a copy under its name (with the same rows and key), committed before the
// user acts, or held open while the user's write waits for its lock and committed then. The
// change typed into record 1, its deletion (Ctrl+Delete) and a record pasted (編集 → 貼り付け)
// each lead to the copy, are undone and refused in one box that says the shown table was
// renamed; the shown table, found by its OID, and the copy keep their rows. Before, each write
// was stored in the copy with no word.
TEST_F(DataWriteRouteTest, EveryWriteReachesTheShownTableOrIsRefusedSayingItWasRenamed)
{
    enum Write { Change, Deletion, Paste };
    int n = 0;
    for (const bool held : {false, true})
        for (const Write write : {Change, Deletion, Paste}) {
            const QString table = QStringLiteral("gt%1").arg(++n);
            ASSERT_LE(n, kTieTables);
            const std::string what = std::string(write == Change ? "change" : write == Deletion ? "deletion" : "paste")
                                     + (held ? ", held open" : ", committed");
            TfraData *f = OpenTableData(table);
            ASSERT_NE(f, nullptr) << what;
            db::Query *q = f->qryData();
            ASSERT_TRUE(q->isActive()) << what;
            TkdDBGridV &grid = *f->grdData1();
            const int v = ItemOf(grid, QStringLiteral("v"));
            // A first change, stored in the shown table.
            TypeInCell(grid, 1, v, QStringLiteral("b2"));
            Key(Qt::Key_Up);
            ASSERT_EQ(q->state(), db::DataSet::State::Browse) << what << " " << Boxes.join(u'|').toStdString();
            ASSERT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || v, ',' ORDER BY id) FROM ") + table), QStringLiteral("1:a,2:b2"));
            const QString oid = Psql(QStringLiteral("SELECT '%1'::regclass::oid").arg(table));

            bool committed = false;
            const auto other = testdb::ChangedBySession(
                f, Conn->dbsMain()->backendPid(), held, QStringLiteral("ALTER TABLE %1.%2 RENAME TO %2_keep").arg(schema(), table),
                QStringLiteral("CREATE TABLE %1.%2 AS SELECT * FROM %1.%2_keep; ALTER TABLE %1.%2 ADD PRIMARY KEY (id)").arg(schema(), table),
                committed);
            Boxes.clear();
            switch (write) {
            case Change:
                TypeInCell(grid, 0, v, QStringLiteral("mine"));
                Key(Qt::Key_Down);
                break;
            case Deletion:
                ClickCell(grid, 0, v);
                Answers = {IDOK};
                Key(Qt::Key_Delete, Qt::ControlModifier);
                break;
            case Paste:
                QApplication::clipboard()->setText(QStringLiteral("3\tc\r\n"));
                ClickCell(grid, 0, v);
                ASSERT_TRUE(Command(QStringLiteral("actEditPaste"))) << what;
                break;
            }
            Flush();
            if (held)
                EXPECT_TRUE(committed) << what;
            const QString told = Boxes.join(u'|');
            const QString last = Boxes.isEmpty() ? QString() : Boxes.last();
            EXPECT_TRUE(last.contains(QStringLiteral("「%1.%2」：このオブジェクトの名前は「%1.%2_keep」に変更されています。").arg(schema(), table)))
                << what << ": " << told.toStdString();
            EXPECT_TRUE(last.contains(QStringLiteral("変更は取り消されました。"))) << what << ": " << told.toStdString();
            // The shown table by its OID, and the copy under its old name: as they were.
            EXPECT_EQ(Psql(QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), table + QStringLiteral("_keep")) << what;
            EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || v, ',' ORDER BY id) FROM %1_keep").arg(table)),
                      QStringLiteral("1:a,2:b2"))
                << what;
            EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || v, ',' ORDER BY id) FROM ") + table), QStringLiteral("1:a,2:b2"))
                << what;
            EXPECT_FALSE(Conn->dbsMain()->inTransaction()) << what;
            if (write == Change) {
                EXPECT_EQ(q->state(), db::DataSet::State::Edit) << what << ": the typed value stays";
                if (q->state() == db::DataSet::State::Edit) {
                    Key(Qt::Key_Escape);
                    Key(Qt::Key_Escape);
                }
            }
            if (other)
                other->Release();
            CloseTable();
        }
}

// The same for a column: another session renames column v and adds another v holding the same
// values. The change typed into v leads to the new column, is undone and refused saying the
// column was renamed; both columns keep their values. Before, the new column took the change.
TEST_F(DataWriteRouteTest, AChangeToAColumnRenamedMeanwhileIsRefusedSayingSo)
{
    TfraData *f = OpenTableData(QStringLiteral("gc"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    TkdDBGridV &grid = *f->grdData1();
    const int v = ItemOf(grid, QStringLiteral("v"));
    TypeInCell(grid, 1, v, QStringLiteral("b2"));
    Key(Qt::Key_Up);
    ASSERT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || v, ',' ORDER BY id) FROM gc")), QStringLiteral("1:a,2:b2"));
    exec(QStringLiteral("ALTER TABLE %1.gc RENAME COLUMN v TO v_keep; ALTER TABLE %1.gc ADD COLUMN v text; "
                        "UPDATE %1.gc SET v = v_keep")
             .arg(schema()));
    Boxes.clear();
    TypeInCell(grid, 0, v, QStringLiteral("mine"));
    Key(Qt::Key_Down);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("列「v」の名前は「v_keep」に変更されています。変更は取り消されました。")))
        << Boxes.first().toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || v_keep || ':' || v, ',' ORDER BY id) FROM gc")),
              QStringLiteral("1:a:a,2:b2:b2"));
    EXPECT_EQ(q->state(), db::DataSet::State::Edit);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    CloseTable();
}

// Erasing the value of an enum, of a user range type, of a domain over an enum and of an enum
// array's element stores NULL; a domain over an enum takes a changed value and its record is
// deleted. Before, '' was sent and refused for each (NULL could not be set), and every change
// and deletion in the table was refused ("operator does not exist: mood_d = mood").
TEST_F(DataWriteRouteTest, AnErasedCellOfAnEnumOrRangeIsNullAndADomainOverAnEnumTakesChanges)
{
    TfraData *f = OpenTableData(QStringLiteral("ev"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    TkdDBGridV &grid = *f->grdData1();
    for (const char *column : {"m", "r", "d", "ma[1]"}) {
        const int item = ItemOf(grid, QLatin1String(column));
        Reveal(grid, item);
        Boxes.clear();
        TypeInCell(grid, 0, item, QString());
        Key(Qt::Key_Down);
        EXPECT_TRUE(Boxes.isEmpty()) << column << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(q->state(), db::DataSet::State::Browse) << column;
    }
    EXPECT_EQ(Psql(QStringLiteral("SELECT m IS NULL AND r IS NULL AND d IS NULL AND ma IS NOT DISTINCT FROM '{NULL,sad}' "
                                  "FROM ev WHERE id = 1")),
              QStringLiteral("t"));
    // Record 2's domain value changed, then the record deleted.
    const int d = ItemOf(grid, QStringLiteral("d"));
    Reveal(grid, d);
    Boxes.clear();
    TypeInCell(grid, 1, d, QStringLiteral("ok"));
    Key(Qt::Key_Up);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT d FROM ev WHERE id = 2")), QStringLiteral("ok"));
    ClickCell(grid, 1, d);
    Answers = {IDOK};
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("レコードを削除しますか？")});
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id::text, ',') FROM ev")), QStringLiteral("1"));
    CloseTable();
}

// Records of a table whose key is GENERATED ALWAYS AS IDENTITY, copied (レコードのコピー through
// 編集 → コピー) and pasted back: stored with the keys the server assigns, which the grid shows.
// Before, every pasted record was refused for its key.
TEST_F(DataWriteRouteTest, RecordsPastedIntoATableWhoseKeyTheServerAssignsAreStoredWithNewKeys)
{
    TfraData *f = OpenTableData(QStringLiteral("ia"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    TkdDBGridV &grid = *f->grdData1();
    grid.setFocus();
    ClickIndicator(grid, 0);
    ClickIndicator(grid, 1, Qt::ShiftModifier);
    ASSERT_TRUE(Command(QStringLiteral("actEditCopy")));
    ASSERT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actEditPaste")));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM ia")), QStringLiteral("1:one,2:two,3:one,4:two"));
    QStringList shown;
    for (int r = 0; r < q->fetchedCount(); ++r)
        shown << q->displayText(r, 0) + u':' + q->displayText(r, 1);
    shown.sort();
    EXPECT_EQ(shown.join(u','), QStringLiteral("1:one,2:two,3:one,4:two")) << "the grid shows the server's keys";
    // The key takes no typed value: the server assigns it.
    ClickCell(grid, 0, ItemOf(grid, QStringLiteral("id")));
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    EXPECT_TRUE(grid.InplaceEditor()->Edit()->isReadOnly());
    CloseTable();
}

// Tab-separated text as other programs write it, pasted onto the data page (編集 → 貼り付け): a
// quote opens a quoted value only where the whole value is quoted, so "Best" seller is stored as
// written; a quoted value holding a line break is one value. A quote that runs over a line break
// without closing its value leaves the lines unreadable: one box names the line, and nothing is
// stored. Before, "Best" seller was stored as Best, and an unclosed quote took the next lines
// into one value (five lines became three rows) without a word.
TEST_F(DataWriteRouteTest, TextFromAnotherProgramIsStoredAsWrittenOrRefusedNamingTheLine)
{
    TfraData *f = OpenTableData(QStringLiteral("items"));
    ASSERT_NE(f, nullptr);
    TkdDBGridV &grid = *f->grdData1();
    const int name = ItemOf(grid, QStringLiteral("name"));
    struct Case {
        const char *text;
        const char *stored; // ids from `from` on, as psql reads them; empty: none
        int from;
        const char *line;   // the line the box names; null: no box
    };
    const Case cases[] = {
        {"7\t\"Best\" seller\r\n8\t\"quoted\"\r\n9\tplain \"q\"\r\n10\t\"two\r\nlines\"\r\n11\t\"say \"\"hi\"\"\"\r\n",
         "7:\"Best\" seller|8:quoted|9:plain \"q\"|10:two<CRLF>lines|11:say \"hi\"", 7, nullptr},
        {"20\t\"open\r\n21\tb\r\n22\tc \"x\" y\r\n23\td\r\n24\te\r\n", "", 20, "1"},
        {"30\tok\r\n31\t\"12 inch\r\n32\tz\r\n", "", 30, "2"},
        {"40\t\"12 inch\r\n", "40:\"12 inch", 40, nullptr},
    };
    for (const Case &c : cases) {
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        ClickCell(grid, 0, name);
        Boxes.clear();
        ASSERT_TRUE(Command(QStringLiteral("actEditPaste"))) << c.text;
        if (c.line) {
            ASSERT_EQ(Boxes.size(), 1) << c.text << Boxes.join(u'|').toStdString();
            EXPECT_EQ(Boxes.first(), QStringLiteral("貼り付ける文字列の %1 行目は、引用符 (\") で始まる値が値の終わりで閉じられていないため、"
                                                    "行の区切りを読み取れませんでした。貼り付けは行いませんでした。")
                                         .arg(QLatin1String(c.line)));
        } else {
            EXPECT_TRUE(Boxes.isEmpty()) << c.text << Boxes.join(u'|').toStdString();
        }
        EXPECT_EQ(Psql(QStringLiteral("SELECT coalesce(string_agg(id || ':' || replace(name, E'\\r\\n', '<CRLF>'), '|' ORDER BY id), '') "
                                      "FROM items WHERE id >= %1 AND id < %2")
                           .arg(c.from)
                           .arg(c.from + 10)),
                  QString::fromUtf8(c.stored))
            << c.text;
    }
    CloseTable();
}

namespace {

// Tables without a key, whose rows are found again by all their values: text under a
// nondeterministic collation, a timestamptz and a regclass, the last naming tables t of the
// test's schema and of another.
class DataRowIdentityRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        FOther.emplace(QStringList{FOtherName});
        exec(QStringLiteral("CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
        exec(QStringLiteral("CREATE TABLE twins (v text COLLATE ci, note text)"));
        exec(QStringLiteral("INSERT INTO twins VALUES ('a', NULL), ('A', NULL), (U&'\\00E9', NULL), (U&'e\\0301', NULL)"));
        exec(QStringLiteral("CREATE TABLE stamps (ts timestamptz, note text)"));
        exec(QStringLiteral("INSERT INTO stamps VALUES ('2024-04-06 12:00:00+09', NULL), ('2024-04-07 12:00:00+09', NULL)"));
        exec(QStringLiteral("CREATE TABLE t (a int)"));
        exec(QStringLiteral("CREATE TABLE %1.t (a int)").arg(FOtherName));
        exec(QStringLiteral("CREATE TABLE rels (r regclass, note text)"));
        exec(QStringLiteral("INSERT INTO rels VALUES ('%1.t', NULL), ('%2.t', NULL)").arg(schema(), FOtherName));
        // Composites with an xml part, which has no binary form to compare: compared by text.
        exec(QStringLiteral("CREATE TYPE xr AS (x xml, r regclass)"));
        exec(QStringLiteral("CREATE TABLE xrels (v xr, note text)"));
        exec(QStringLiteral("INSERT INTO xrels VALUES (ROW('<a/>', '%1.t'), NULL), (ROW('<a/>', '%2.t'), NULL)").arg(schema(), FOtherName));
        exec(QStringLiteral("CREATE TYPE xt AS (x xml, t timestamptz)"));
        exec(QStringLiteral("CREATE TABLE xstamps (v xt, note text)"));
        exec(QStringLiteral("INSERT INTO xstamps VALUES (ROW('<a/>', '2024-04-06 12:00:00+09'), NULL), "
                            "(ROW('<a/>', '2024-04-07 12:00:00+09'), NULL)"));
        // An inheritance parent with a row of its own, a child whose row agrees with it in every
        // column of the parent, and a child with two rows that differ only in its own column.
        exec(QStringLiteral("CREATE TABLE inh_p (a int, note text)"));
        exec(QStringLiteral("CREATE TABLE inh_c (extra int) INHERITS (inh_p)"));
        exec(QStringLiteral("CREATE TABLE inh_c2 (own int) INHERITS (inh_p)"));
        exec(QStringLiteral("INSERT INTO inh_p VALUES (1, 'x')"));
        exec(QStringLiteral("INSERT INTO inh_c VALUES (1, 'x', 7)"));
        exec(QStringLiteral("INSERT INTO inh_c2 VALUES (2, 'y', 1), (2, 'y', 2)"));
        // Values the look-up cannot compare with "=" (jsonpath, txid_snapshot, pg_snapshot)
        // and NaNs of other bits than the one 'NaN' reads as, with a key and without.
        for (const char *table : {"oddk", "oddn"}) {
            const bool key = qstrcmp(table, "oddk") == 0;
            exec(QStringLiteral("CREATE TABLE %1 (%2f float8, fa float8[], jp jsonpath, xs txid_snapshot, ps pg_snapshot, note text)")
                     .arg(QLatin1String(table), key ? QStringLiteral("id int PRIMARY KEY, ") : QString()));
            exec(QStringLiteral("INSERT INTO %1 VALUES (%2'Infinity'::float8 - 'Infinity', ARRAY[-'NaN'::float8], '$.a', "
                                "'10:20:10,14,15', '10:20:10,14,15', NULL), "
                                "(%3'NaN', '{NaN,-0}', '$.b', '10:20:', '10:20:', NULL)")
                     .arg(QLatin1String(table), key ? QStringLiteral("1, ") : QString(), key ? QStringLiteral("2, ") : QString()));
        }
        // A point holding a NaN of other bits, which its binary form keeps and its text does not.
        exec(QStringLiteral("CREATE TABLE ptk (id int PRIMARY KEY, pt point, note text)"));
        exec(QStringLiteral("CREATE TABLE ptn (pt point, note text)"));
        exec(QStringLiteral("INSERT INTO ptk VALUES (1, point('Infinity'::float8 - 'Infinity', 1), NULL)"));
        exec(QStringLiteral("INSERT INTO ptn VALUES (point('Infinity'::float8 - 'Infinity', 1), NULL)"));
        // 30,000 rows; the last two hold characters another client encoding brings as others.
        exec(QStringLiteral("CREATE TABLE many (id int PRIMARY KEY, v text, note text)"));
        exec(QStringLiteral("INSERT INTO many SELECT g, CASE g WHEN 29999 THEN '¥100' WHEN 30000 THEN '10時〜12時' "
                            "ELSE 'r' || g END, NULL FROM generate_series(1, 30000) g"));
    }
    // A statement typed into the SQL window (opened with 表示 → SQL実行 the first time, brought
    // to the front through its task-bar button after) and run with F9.
    void RunInSqlWindow(const QString &ASql)
    {
        if (!FSql) {
            QApplication::setActiveWindow(Main);
            Flush();
            ASSERT_TRUE(Command(QStringLiteral("actViewSQL")));
            ASSERT_TRUE(WaitFor([&] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 60000));
            FSql = qobject_cast<TfrmSQL *>(ActiveWindow());
        } else {
            ShowThroughTaskBar(FSql);
        }
        ASSERT_EQ(ActiveWindow(), FSql.data());
        FSql->txtSQL->setText(ASql);
        FSql->txtSQL->setFocus();
        Boxes.clear();
        Key(Qt::Key_F9);
        Flush();
        EXPECT_FALSE(Boxes.join(u'|').contains(QStringLiteral("ERROR"))) << Boxes.join(u'|').toStdString();
    }
    // Text typed over the whole text of a cell, posted by moving to the next record (Down) or
    // the one before (Up).
    void TypeAndPost(TkdDBGridV &AGrid, int ARecord, int AItem, const QString &AText, int AKey)
    {
        Boxes.clear();
        TypeOver(AGrid, ARecord, AItem, AText, AKey);
    }
    // A setting of the program's session, read through it.
    QString SessionSetting(const char *AName)
    {
        db::Query q(Conn->dbsMain());
        q.setParamCreation(false);
        q.setSql(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(AName)));
        q.open();
        return q.field(0).asString();
    }
    const QString FOtherName = testdb::uniqueName(QStringLiteral("rowid"));
    std::optional<testdb::ExtraSchemas> FOther;
    QPointer<TfrmSQL> FSql;
    // Brings the table window that holds `APage` to the front through its task-bar button.
    void ShowPage(TfraData *APage)
    {
        QWidget *window = APage;
        while (window && !qobject_cast<TfrmTable *>(window))
            window = window->parentWidget();
        ShowThroughTaskBar(window);
    }
};

} // namespace

// A table without a key whose text column has a nondeterministic collation, rows 'a' and 'A',
// é written whole and decomposed: a note typed into the second of each pair lands on that row,
// and Ctrl+Delete on it deletes that row, as psql reads the rows by their bytes. Before, the
// row was found by "=" in the column's collation and the first of the pair took the change and
// was deleted, with no word.
TEST_F(DataRowIdentityRouteTest, ARowOfATableWithoutAKeyIsFoundByItsBytesWhateverTheCollationCallsEqual)
{
    TfraData *f = OpenTableData(QStringLiteral("twins"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_EQ(q->recordCount(), 4);
    ASSERT_EQ(q->valueString(1, 0), QStringLiteral("A"));
    ASSERT_EQ(q->valueString(3, 0), QStringLiteral("e\u0301"));
    TkdDBGridV &grid = *f->grdData1();
    const int note = ItemOf(grid, QStringLiteral("note"));
    auto rows = [&] {
        return Psql(QStringLiteral("SELECT string_agg(encode(convert_to(v, 'UTF8'), 'hex') || '=' || coalesce(note, '-'), ',' "
                                   "ORDER BY encode(convert_to(v, 'UTF8'), 'hex')) FROM twins"));
    };
    for (const int record : {1, 3}) {
        TypeAndPost(grid, record, note, QStringLiteral("n%1").arg(record), Qt::Key_Up);
        EXPECT_TRUE(Boxes.isEmpty()) << record << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(q->state(), db::DataSet::State::Browse) << record;
    }
    EXPECT_EQ(rows(), QStringLiteral("41=n1,61=-,65cc81=n3,c3a9=-"));
    for (const int record : {3, 1}) {
        ClickCell(grid, record, note);
        Answers = {IDOK};
        Boxes.clear();
        Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("レコードを削除しますか？")}) << record;
    }
    EXPECT_EQ(rows(), QStringLiteral("61=-,c3a9=-"));
}

// The SQL window sets TimeZone and the search path after the data pages of a timestamptz table
// and a regclass table were read: a note typed into the timestamptz row is stored in it, and
// one typed into the row that shows "t" (the test schema's t, the other schema's shown with its
// schema) lands on that row, as psql finds the rows by their values; the session keeps the
// settings the SQL window made. Before, the first was refused (「対象の行が見つかりません…変更は
// 取り消されました。」, the typed note thrown away) and the second was stored on the other
// schema's row. The same holds of composites of xml and regclass or timestamptz, compared by
// their text: before, the regclass one's note went to the other row and the timestamptz one's
// was refused.
TEST_F(DataRowIdentityRouteTest, ARowReadBeforeTheSQLWindowChangedTheTimeZoneOrSearchPathTakesWhatIsTypedIntoIt)
{
    RunInSqlWindow(QStringLiteral("SET search_path = %1, public").arg(schema()));
    RunInSqlWindow(QStringLiteral("SET TimeZone = 'Asia/Tokyo'"));
    TfraData *stamps = OpenTableData(QStringLiteral("stamps"));
    ASSERT_NE(stamps, nullptr);
    TfraData *rels = OpenTableData(QStringLiteral("rels"));
    ASSERT_NE(rels, nullptr);
    ASSERT_EQ(rels->qryData()->valueString(0, 0), QStringLiteral("t"));
    ASSERT_EQ(rels->qryData()->valueString(1, 0), FOtherName + QStringLiteral(".t"));
    TfraData *xrels = OpenTableData(QStringLiteral("xrels"));
    ASSERT_NE(xrels, nullptr);
    ASSERT_EQ(xrels->qryData()->valueString(0, 0), QStringLiteral("(<a/>,t)"));
    TfraData *xstamps = OpenTableData(QStringLiteral("xstamps"));
    ASSERT_NE(xstamps, nullptr);

    RunInSqlWindow(QStringLiteral("SET TimeZone = 'Asia/Kathmandu'"));
    RunInSqlWindow(QStringLiteral("SET search_path = %1, %2, public").arg(FOtherName, schema()));

    struct Case {
        TfraData *page;
        const char *table, *typed;
        QString row, other; // the row typed into and the other, as psql finds them
    };
    const Case cases[] = {
        {stamps, "stamps", "tz", QStringLiteral("ts = '2024-04-06 12:00:00+09'"), QStringLiteral("ts = '2024-04-07 12:00:00+09'")},
        {rels, "rels", "path", QStringLiteral("r = '%1.t'::regclass").arg(schema()), QStringLiteral("r = '%1.t'::regclass").arg(FOtherName)},
        // Compared by their text, as the server wrote it under the settings of the reading.
        {xrels, "xrels", "xpath", QStringLiteral("(v).r = '%1.t'::regclass").arg(schema()),
         QStringLiteral("(v).r = '%1.t'::regclass").arg(FOtherName)},
        {xstamps, "xstamps", "xtz", QStringLiteral("(v).t = '2024-04-06 12:00:00+09'"), QStringLiteral("(v).t = '2024-04-07 12:00:00+09'")},
    };
    for (const Case &c : cases) {
        TkdDBGridV &grid = *c.page->grdData1();
        ShowPage(c.page);
        TypeAndPost(grid, 0, ItemOf(grid, QStringLiteral("note")), QString::fromLatin1(c.typed), Qt::Key_Down);
        EXPECT_TRUE(Boxes.isEmpty()) << c.typed << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(c.page->qryData()->state(), db::DataSet::State::Browse) << c.typed;
        const QString table = QString::fromLatin1(c.table);
        EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM %1.%2 WHERE %3").arg(schema(), table, c.row)), QString::fromLatin1(c.typed));
        EXPECT_EQ(Psql(QStringLiteral("SELECT coalesce(note, '-') FROM %1.%2 WHERE %3").arg(schema(), table, c.other)),
                  QStringLiteral("-"));
    }
    EXPECT_EQ(SessionSetting("TimeZone"), QStringLiteral("Asia/Kathmandu"));
    EXPECT_EQ(SessionSetting("search_path"), QStringLiteral("%1, %2, public").arg(FOtherName, schema()));
}

// The data page of an inheritance parent shows its own row (1, x), a child's row alike in
// every column the parent has, and another child's two rows (2, y) that differ only in that
// child's own column. A note typed into the child's row is stored in the child's row and one
// typed into the parent's row in the parent's; a note typed into one of the two rows alike is
// refused in a box, neither changed; Ctrl+Delete on the child's row deletes it alone, as psql
// reads each relation by itself. Before, the parent's row took the child's note and went with
// its deletion, with no word.
TEST_F(DataRowIdentityRouteTest, AChangeOnAParentsPageReachesTheRowOfTheRelationItCameFrom)
{
    TfraData *f = OpenTableData(QStringLiteral("inh_p"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_EQ(q->recordCount(), 4);
    ASSERT_EQ(q->fieldCount(), 2); // the relation each row came from is no column of the page
    // The relation of each record, in the order the same statement reads them.
    const QStringList from = Psql(QStringLiteral("SELECT string_agg(tableoid::regclass::text, ',') FROM inh_p")).split(u',');
    ASSERT_EQ(from.size(), 4);
    TkdDBGridV &grid = *f->grdData1();
    const int note = ItemOf(grid, QStringLiteral("note"));
    auto notes = [&](const char *ARelation) {
        return Psql(QStringLiteral("SELECT string_agg(a || ':' || note, ',' ORDER BY note) FROM ONLY %1").arg(QLatin1String(ARelation)));
    };
    const int child = int(from.indexOf(QStringLiteral("inh_c")));
    const int parent = int(from.indexOf(QStringLiteral("inh_p")));
    const int alike = int(from.indexOf(QStringLiteral("inh_c2")));
    ASSERT_GE(child, 0);
    ASSERT_GE(parent, 0);
    ASSERT_GE(alike, 0);

    TypeAndPost(grid, child, note, QStringLiteral("child"), child ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(notes("inh_c"), QStringLiteral("1:child"));
    EXPECT_EQ(notes("inh_p"), QStringLiteral("1:x"));
    TypeAndPost(grid, parent, note, QStringLiteral("parent"), parent ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(notes("inh_p"), QStringLiteral("1:parent"));
    EXPECT_EQ(notes("inh_c"), QStringLiteral("1:child"));

    TypeAndPost(grid, alike, note, QStringLiteral("which"), alike ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.front().contains(QStringLiteral("表示されている列の値が同じ行が複数あるため"))) << Boxes.front().toStdString();
    EXPECT_EQ(notes("inh_c2"), QStringLiteral("2:y,2:y"));
    q->cancel(); // the refused note given up

    ClickCell(grid, child, note);
    Answers = {IDOK};
    Boxes.clear();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("レコードを削除しますか？")});
    EXPECT_EQ(Psql(QStringLiteral("SELECT count(*) FROM ONLY inh_c")), QStringLiteral("0"));
    EXPECT_EQ(notes("inh_p"), QStringLiteral("1:parent"));
    EXPECT_EQ(notes("inh_c2"), QStringLiteral("2:y,2:y"));
}

// A page of 30,000 rows is open when the SQL window of the same connection sets the client
// encoding SJIS; Ctrl+End in the page reads the rest: the last rows show "¥100" and "10時〜12時"
// as stored, and a note typed into each is stored in that row, as psql reads them; the session
// keeps the user's SJIS. Before, the rows read after the SET came in SJIS and showed "\100" and
// "10時～12時", and the note typed into them was refused as a row not found.
TEST_F(DataRowIdentityRouteTest, RowsReadAfterTheSQLWindowSetAnotherClientEncodingAreExactAndTakeChanges)
{
    TfraData *f = OpenTableData(QStringLiteral("many"));
    ASSERT_NE(f, nullptr);
    // Every row: the row limit (1000 at first) emptied and the page read again.
    TfrmTable *w = Child<TfrmTable>();
    ASSERT_NE(w, nullptr);
    w->pnlWhere->txtRecord->setText(QString());
    w->pnlWhere->btnExec->trigger();
    Flush();
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    ASSERT_FALSE(q->fetchedAll());
    RunInSqlWindow(QStringLiteral("SET client_encoding TO 'SJIS'"));
    ShowPage(f);
    TkdDBGridV &grid = *f->grdData1();
    const int v = ItemOf(grid, QStringLiteral("v"));
    const int note = ItemOf(grid, QStringLiteral("note"));
    ClickCell(grid, 0, v);
    Key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return q->fetchedAll(); }, 60000));
    ASSERT_EQ(q->fetchedCount(), 30000);
    EXPECT_EQ(q->valueString(29998, 1), QStringLiteral("¥100"));
    EXPECT_EQ(q->valueString(29999, 1), QStringLiteral("10時〜12時"));
    TypeAndPost(grid, 29998, note, QStringLiteral("yen"), Qt::Key_Up);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    TypeAndPost(grid, 29999, note, QStringLiteral("wave"), Qt::Key_Up);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(v || '=' || note, ',' ORDER BY id) FROM many WHERE note IS NOT NULL")),
              QStringLiteral("¥100=yen,10時〜12時=wave"));
    EXPECT_EQ(SessionSetting("client_encoding"), QStringLiteral("SJIS"));
}

// A page open, the SQL window of the same connection sets the client encoding SJIS: texts
// typed into the page that SJIS cannot carry or would turn into others (「café」, 「¥100」,
// 「10時〜12時」) are posted as typed, psql reads them so, and the session keeps the user's SJIS.
// Before, each was refused in a box: the typed value was encoded in the session's encoding of
// that moment, though the page writes in UTF-8 whatever the user set.
TEST_F(DataRowIdentityRouteTest, TextsTypedAfterTheSQLWindowSetSJISAreStoredAsTyped)
{
    TfraData *f = OpenTableData(QStringLiteral("many"));
    ASSERT_NE(f, nullptr);
    RunInSqlWindow(QStringLiteral("SET client_encoding TO 'SJIS'"));
    ShowPage(f);
    TkdDBGridV &grid = *f->grdData1();
    const int note = ItemOf(grid, QStringLiteral("note"));
    const QStringList typed = {QStringLiteral("café"), QStringLiteral("¥100"), QStringLiteral("10時〜12時")};
    for (int r = 0; r < int(typed.size()); ++r) {
        TypeAndPost(grid, r, note, typed[r], Qt::Key_Down);
        EXPECT_TRUE(Boxes.isEmpty()) << typed[r].toStdString() << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(f->qryData()->valueString(r, 2), typed[r]);
    }
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(note, ',' ORDER BY id) FROM many WHERE id <= 3")), typed.join(u','));
    EXPECT_EQ(SessionSetting("client_encoding"), QStringLiteral("SJIS"));
}

// Tables with a jsonpath, a txid_snapshot and a pg_snapshot column (types without "=") and
// float NaNs of two bit patterns (one made by 'Infinity' - 'Infinity', one read from 'NaN',
// alone and in an array), with a key and without: a note typed into each row is stored in that
// row, as psql reads them. Before, every change was refused ("operator does not exist"), and
// once that was passed, a row holding the NaN of other bits was not found.
TEST_F(DataRowIdentityRouteTest, ValuesWithoutEqualityAndNaNsOfAnyBitsDoNotBlockAChange)
{
    for (const char *table : {"oddk", "oddn"}) {
        TfraData *f = OpenTableData(QString::fromLatin1(table));
        ASSERT_NE(f, nullptr);
        TkdDBGridV &grid = *f->grdData1();
        const int note = ItemOf(grid, QStringLiteral("note"));
        Reveal(grid, note); // the last of many columns
        for (const int record : {0, 1}) {
            TypeAndPost(grid, record, note, QStringLiteral("n%1").arg(record), record ? Qt::Key_Up : Qt::Key_Down);
            EXPECT_TRUE(Boxes.isEmpty()) << table << " " << record << ": " << Boxes.join(u'|').toStdString();
        }
        EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(jp::text || '=' || coalesce(note, '-'), ',' ORDER BY jp::text) FROM %1")
                           .arg(QLatin1String(table))),
                  QStringLiteral("$.\"a\"=n0,$.\"b\"=n1"))
            << table;
    }
}

// A point holding a NaN made by 'Infinity' - 'Infinity' does not equal itself read back from
// its text "(NaN,1)". With a key the note typed into its row is stored there; without one the
// change is refused in a box that names the column, and nothing is stored. Before, both were
// refused as a row not found, which named nothing.
TEST_F(DataRowIdentityRouteTest, AValueUnequalToItselfReadBackBlocksNoKeyedChangeAndIsNamedWithoutAKey)
{
    struct Case {
        const char *table;
        bool stored;
    };
    for (const Case &c : {Case{"ptk", true}, Case{"ptn", false}}) {
        TfraData *f = OpenTableData(QString::fromLatin1(c.table));
        ASSERT_NE(f, nullptr);
        TkdDBGridV &grid = *f->grdData1();
        TypeAndPost(grid, 0, ItemOf(grid, QStringLiteral("note")), QStringLiteral("typed"), Qt::Key_Down);
        if (c.stored) {
            EXPECT_TRUE(Boxes.isEmpty()) << c.table << ": " << Boxes.join(u'|').toStdString();
        } else {
            ASSERT_EQ(Boxes.size(), 1) << c.table;
            EXPECT_TRUE(Boxes.front().startsWith(QStringLiteral("列 pt の値は読み直すと元の値と一致しないため")))
                << Boxes.front().toStdString();
            f->qryData()->cancel(); // the refused note given up
        }
        EXPECT_EQ(Psql(QStringLiteral("SELECT coalesce(note, '-') FROM %1").arg(QLatin1String(c.table))),
                  c.stored ? QStringLiteral("typed") : QStringLiteral("-"))
            << c.table;
    }
}

namespace {

// The program logged on as a login that may read two of a table's three columns and change one.
class DataColumnPrivilegeRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        FLogin = testdb::uniqueName(QStringLiteral("colpriv"));
        exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(FLogin, QuoteLiteral(testdb::params().password)));
        exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(QuoteIdentifier(schema(), true), FLogin));
        exec(QStringLiteral("CREATE TABLE cp (a int, secret text, note text)"));
        exec(QStringLiteral("INSERT INTO cp VALUES (1, 's1', 'n1'), (2, 's2', 'n2')"));
        exec(QStringLiteral("GRANT SELECT (a, note), UPDATE (note) ON cp TO %1").arg(FLogin));
    }
    QString LogonUser() const override { return FLogin; }
    void TearDown() override
    {
        DataRouteTest::TearDown();
        auto c = testdb::connect();
        testdb::exec(c.get(), QStringLiteral("DROP OWNED BY %1").arg(FLogin));
        testdb::exec(c.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(FLogin));
    }
    QString FLogin;
};

} // namespace

// A login granted SELECT (a, note) and UPDATE (note) opens the table's data page: it shows a and
// note without a box, and a note typed into the second row is stored in that row, as psql reads
// it. Before, the page failed with "permission denied for table" (it read every column), and
// once the columns were chosen every change was refused (the look-up read the rows' addresses,
// which need the table's SELECT).
TEST_F(DataColumnPrivilegeRouteTest, ALoginWithColumnPrivilegesReadsItsColumnsAndChangesTheRowTypedInto)
{
    Boxes.clear();
    TfraData *f = OpenTableData(QStringLiteral("cp"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    ASSERT_EQ(q->fieldCount(), 2);
    EXPECT_EQ(q->field(0).name(), QStringLiteral("a"));
    EXPECT_EQ(q->field(1).name(), QStringLiteral("note"));
    TkdDBGridV &grid = *f->grdData1();
    const int note = ItemOf(grid, QStringLiteral("note"));
    ClickCell(grid, 1, note);
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    QLineEdit *edit = grid.InplaceEditor()->Edit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("typed"));
    Boxes.clear();
    Key(Qt::Key_Up);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(q->state(), db::DataSet::State::Browse);
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(a || ':' || secret || ':' || note, ',' ORDER BY a) FROM cp")),
              QStringLiteral("1:s1:n1,2:s2:typed"));
}
