// Paste of copied objects in the real connection window against the sandbox server: a table
// with its indexes and rows under entered names, a function through its script builder with
// a new name in capitals, cancel at the second of three, an object dropped since the copy
// (named in a warning), a failing paste with UpdateToCommit off that leaves the user's pending
// change committable, and the script options restored afterwards.
#include "objcommands_fixture.h"
#include "browser/fddlexec.h"
#include "support/session_wait.h"
#include "support/testdb.h"
#include "support/token_samples.h"

#include <QTimer>

namespace {

using namespace objcmds;

class PasteTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        TkdOption::Global().CloseDDL = true;
        // Run logs that stay open (a failed statement) are closed as a user would.
        FCloser = new QTimer;
        QObject::connect(FCloser, &QTimer::timeout, [] {
            for (TfrmDDLExec *w : TfrmDDLExec::Windows())
                if (!w->Running())
                    w->close();
        });
        FCloser->start(50);
    }
    void TearDown() override
    {
        delete FCloser;
        TkdOption::Global().CloseDDL = false;
        ObjectCommandsTest::TearDown();
    }
    // Answers the name dialogs in order: a value or nullptr for Cancel; the check boxes of the
    // first dialog take `boxes` when given.
    void Names(QList<const char *> values, QList<bool> boxes = {})
    {
        Prompts.clear();
        Answer = [this, values, boxes](MessageBoxRequest &r) mutable {
            if (r.kind != MessageBoxRequest::Kind::Input)
                return (r.flags & MB_YESNO) ? IDYES : IDOK; // also "処理を中断しますか？" of a stopped run log
            Prompts << r.text + u("=") + r.value;
            if (values.isEmpty() || !values.first()) {
                if (!values.isEmpty())
                    values.removeFirst();
                return IDCANCEL;
            }
            r.value = u(values.takeFirst());
            for (int i = 0; i < boxes.size() && i < r.items.size(); ++i)
                r.items[i].Checked = boxes.at(i);
            boxes.clear();
            return IDOK;
        };
    }
    QStringList Prompts;
    QTimer *FCloser = nullptr;
};

TEST_F(PasteTest, TableWithIndexesAndRowsUnderEnteredNames)
{
    exec(u("CREATE TABLE src (id int PRIMARY KEY, note text DEFAULT 'src')"));
    exec(u("CREATE INDEX src_note ON src (note)"));
    exec(u("INSERT INTO src SELECT g, 'n' || g FROM generate_series(1, 3) g"));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("src")});
    f->Action(u("actCopy"))->trigger();
    ASSERT_TRUE(Enabled(f, "actPaste"));
    TScriptOption::Global().Insert = true;
    TScriptOption::Global().Index = false;
    // name, then the two index names the copy's script has (key first)
    Names({"Dst Copy", "dst_pk", "dst_note"});
    f->Action(u("actPaste"))->trigger();
    Flush();
    ASSERT_EQ(Prompts.size(), 3) << Prompts.join(u(" | ")).toStdString();
    EXPECT_EQ(Prompts.at(0), u("新規オブジェクト名=src"));
    EXPECT_TRUE(Prompts.at(1).startsWith(u("新規インデックス名=")));
    EXPECT_TRUE(Exists(u("Dst Copy")));
    EXPECT_TRUE(Exists(u("dst_pk")));
    EXPECT_TRUE(Exists(u("dst_note")));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM \"%1\".\"Dst Copy\"").arg(schema())), u("3"));
    EXPECT_EQ(scalar(u("SELECT conname FROM pg_constraint WHERE conrelid = '\"%1\".\"Dst Copy\"'::regclass AND contype = 'p'")
                         .arg(schema())),
              u("dst_pk"));
    // the source keeps its own indexes
    EXPECT_TRUE(Exists(u("src_note")));
    // the list was reloaded and shows the copy; the script options are back
    EXPECT_GE(RowOf(f, u("Dst Copy")), 0);
    EXPECT_TRUE(TScriptOption::Global().Insert);
    EXPECT_FALSE(TScriptOption::Global().Index);

    // without indexes and rows: no index dialog, an empty table
    Names({"bare"}, {false, false});
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(Prompts.size(), 1);
    EXPECT_TRUE(Exists(u("bare")));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM \"%1\".bare").arg(schema())), u("0"));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_indexes WHERE schemaname = '%1' AND tablename = 'bare'").arg(schema())), u("1"));
    f->close();
    Flush();
}

// The paste of tables with their rows puts each value in its own column: a child whose parent
// gained a column later (its copy has the parent's columns first) and a table with a
// GENERATED ALWAYS identity and a generated column. Before, INSERT ... SELECT * stored the
// child's values in the wrong columns without a word, and the identity's values were refused.
TEST_F(PasteTest, RowsOfAPastedTableGoIntoTheirColumnsByName)
{
    exec(u("CREATE TABLE ints (int_four int); CREATE TABLE ints_child (int_eight int, int_two int) INHERITS (ints);"
           "ALTER TABLE ints ADD COLUMN int_last int; INSERT INTO ints_child VALUES (1, 2, 3, 4);"
           "CREATE TABLE gen (id int GENERATED ALWAYS AS IDENTITY, n int, twice int GENERATED ALWAYS AS (n * 2) STORED);"
           "INSERT INTO gen (n) VALUES (5), (6)"));
    TfrmObject *f = Open();
    const QString rows = u("SELECT string_agg(to_jsonb(t)::text, '|' ORDER BY to_jsonb(t)::text) FROM \"%1\".%2 t");
    for (const auto &[source, copy] : {std::pair{"ints_child", "ints_child_copy"}, std::pair{"gen", "gen_copy"}}) {
        SCOPED_TRACE(source);
        SelectType(f, 45);
        SelectRows(f, {u(source)});
        f->Action(u("actCopy"))->trigger();
        TScriptOption::Global().Insert = true;
        Names({copy}, {false, true});
        f->Action(u("actPaste"))->trigger();
        Flush();
        ASSERT_TRUE(Exists(u(copy)));
        EXPECT_EQ(scalar(rows.arg(schema(), u(copy))), scalar(rows.arg(schema(), u(source))));
    }
    EXPECT_EQ(scalar(u("SELECT int_four || '/' || int_eight || '/' || int_two || '/' || int_last FROM \"%1\".ints_child_copy").arg(schema())),
              u("1/2/3/4"));
    f->close();
    Flush();
}

// A table named "emp" in double quotes beside emp is pasted as itself (its rows, not emp's),
// under a new name typed whole; a new name over the server's 63 bytes, multi-byte text counted
// in bytes, is refused with a message and asked again, for the object and for its indexes.
TEST_F(PasteTest, AQuotedCatalogNameIsItselfAndALongNewNameIsAskedAgain)
{
    exec(u("CREATE TABLE emp (id int); INSERT INTO emp VALUES (1), (2)"));
    exec(u("CREATE TABLE \"\"\"emp\"\"\" (id int PRIMARY KEY); INSERT INTO \"\"\"emp\"\"\" VALUES (7)"));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("\"emp\"")});
    f->Action(u("actCopy"))->trigger();
    TScriptOption::Global().Insert = true;
    const QByteArray long22 = QString(22, QChar(0x8868)).toUtf8(); // 66 bytes
    const QByteArray ok21 = QString(21, QChar(0x8868)).toUtf8();   // 63 bytes
    const QByteArray long64 = QByteArray(64, 'k');
    Names({long22.constData(), "\"emp\" copy", long64.constData(), ok21.constData()}, {true, true});
    Boxes.clear();
    f->Action(u("actPaste"))->trigger();
    Flush();
    ASSERT_EQ(Prompts.size(), 4) << Prompts.join(u(" | ")).toStdString();
    EXPECT_TRUE(Prompts.at(1).startsWith(u("新規オブジェクト名="))) << "asked again";
    EXPECT_TRUE(Prompts.at(3).startsWith(u("新規インデックス名="))) << "asked again";
    EXPECT_EQ(Boxes.count(u("名前が長すぎます。63バイト以内で入力して下さい。")), 2) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Exists(u("\"emp\" copy")));
    EXPECT_EQ(scalar(u("SELECT string_agg(id::text, ',') FROM \"%1\".\"\"\"emp\"\" copy\"").arg(schema())), u("7"));
    EXPECT_TRUE(Exists(QString::fromUtf8(ok21)));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM \"%1\".emp").arg(schema())), u("2"));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_class WHERE relnamespace = '\"%1\"'::regnamespace AND relkind = 'r'").arg(schema())), u("3"));
    f->close();
    Flush();
}

TEST_F(PasteTest, FunctionNameInCapitalsIsQuotedAndLowerCaseAsTyped)
{
    exec(u("CREATE FUNCTION calc(a int) RETURNS int LANGUAGE sql AS $$ SELECT a + 1 $$"));
    TfrmObject *f = Open();
    SelectType(f, 52);
    SelectRows(f, {u("calc")});
    f->Action(u("actCopy"))->trigger();
    Names({"CalcCopy"});
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = '%1' AND p.proname = 'CalcCopy'").arg(schema())),
              u("1"));
    Names({"calc_lower"});
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(scalar(u("SELECT \"%1\".calc_lower(1)").arg(schema())), u("2"));
    f->close();
    Flush();
}

// Functions whose bodies hold line breaks inside literals (LF, CR LF, a lone CR; escape and
// Unicode literals, continued too), dollar bodies and quoted names, copied and pasted under
// new names in one paste: each copy's body holds the original's bytes. Before, the renamed
// script was cut at every LF, inside tokens too, and its lines run joined by CR LF: a body
// with 'x<LF>y' returned 'x<CR><LF>y'.
TEST_F(PasteTest, PastedFunctionsKeepEveryTokenOfTheirBodies)
{
    QStringList bodies;
    for (const tokensamples::TSample &v : tokensamples::ValueSamples())
        bodies << u("SELECT %1::text").arg(v.Text);
    for (const tokensamples::TSample &n : tokensamples::NameSamples())
        bodies << u("SELECT x.%1 FROM (SELECT 'v'::text AS %1) x").arg(n.Text);
    QStringList originals;
    for (int i = 0; i < bodies.size(); ++i) {
        originals << u("fv%1").arg(i + 1);
        exec(u("CREATE FUNCTION %1() RETURNS text LANGUAGE sql AS $f$%2$f$").arg(originals.last(), bodies.at(i)));
    }
    TfrmObject *f = Open();
    SelectType(f, 52);
    SelectRows(f, originals);
    f->Action(u("actCopy"))->trigger();
    // Each copy is named after the original its name box offers: fvN becomes fcN, whatever order
    // the list asks them in.
    Prompts.clear();
    Answer = [this](MessageBoxRequest &r) {
        if (r.kind != MessageBoxRequest::Kind::Input)
            return (r.flags & MB_YESNO) ? IDYES : IDOK;
        Prompts << r.text + u("=") + r.value;
        if (!r.value.startsWith(u("fv")))
            return IDCANCEL;
        r.value = u("fc") + r.value.mid(2);
        return IDOK;
    };
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(Prompts.size(), bodies.size()) << Prompts.join(u(" | ")).toStdString();
    // Each copy's body and answer, byte for byte, against its own original's.
    auto bytesOf = [&](const QString &name) {
        return scalar(u("SELECT encode(convert_to(prosrc, 'UTF8'), 'hex') || ' ' || encode(convert_to(%1.%2(), 'UTF8'), 'hex') "
                        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = %3 AND p.proname = %4")
                          .arg(QuoteIdentifier(schema(), true), name, QuoteLiteral(schema()), QuoteLiteral(name)));
    };
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = %1 AND p.proname LIKE 'fc%'").arg(QuoteLiteral(schema()))),
              QString::number(bodies.size()));
    for (int i = 1; i <= bodies.size(); ++i) {
        SCOPED_TRACE(bodies.at(i - 1).toStdString());
        const QString original = bytesOf(u("fv%1").arg(i));
        ASSERT_FALSE(original.isEmpty());
        EXPECT_EQ(bytesOf(u("fc%1").arg(i)), original);
    }
    f->close();
    Flush();
}

// A copied function whose OID did not convert (a list laid out otherwise) ends the paste with
// the conversion error before its name is asked; before, it was read as 0 and passed without
// a word, as if the function were missing.
TEST_F(PasteTest, AFunctionWhoseOidDoesNotConvertEndsThePasteWithTheConversionError)
{
    exec(u("CREATE FUNCTION calc(a int) RETURNS int LANGUAGE sql AS $$ SELECT a + 1 $$"));
    TfrmObject *f = Open();
    SelectType(f, 52);
    AppendRowWithOid(f, u("calc"), u("calc_bad"), u("x1"));
    SelectRows(f, {u("calc_bad")});
    f->Action(u("actCopy"))->trigger();
    Names({"calc_copy"});
    Boxes.clear();
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("'x1' は有効な整数値ではありません")});
    EXPECT_TRUE(Prompts.isEmpty()) << Prompts.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = '%1' AND p.proname = 'calc_copy'").arg(schema())),
              u("0"));
    f->close();
    Flush();
}

// Cancel at the second name ends the paste: the first copy stays and nothing more is made.
// The paste itself fills nothing again; the connection window's catalog notice shows the
// copy that was made in the list, as after any change of the catalog.
TEST_F(PasteTest, CancelAtTheSecondOfThreeKeepsTheFirstWhichTheListShows)
{
    for (const char *t : {"p1", "p2", "p3"})
        exec(u("CREATE TABLE %1 (a int)").arg(u(t)));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("p1"), u("p2"), u("p3")});
    f->Action(u("actCopy"))->trigger();
    Names({"p1_copy", nullptr}, {false, false});
    f->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_EQ(Prompts.size(), 2);
    EXPECT_TRUE(Exists(u("p1_copy")));
    EXPECT_FALSE(Exists(u("p2")) && Exists(u("p2_copy")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(f, u("p1_copy")) >= 0; }, 10000));
    EXPECT_EQ(RowOf(f, u("p2_copy")), -1);
    f->close();
    Flush();
}

// A table dropped between the copy and the paste makes nothing, and the paste says so, naming
// it, before any question about it; the next copied table is pasted under the name asked next.
// Before, nothing happened for it after the name dialog, with no word; then its new name was
// asked before the paste said it was gone.
TEST_F(PasteTest, AnObjectGoneSinceTheCopyIsNamedAndNothingRunsForIt)
{
    exec(u("CREATE TABLE gone (a int)"));
    exec(u("CREATE TABLE kept (a int)"));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("gone"), u("kept")});
    f->Action(u("actCopy"))->trigger();
    exec(u("DROP TABLE gone"));
    TfrmObject *g = Open();
    SelectType(g, 45);
    Names({"kept2"}, {false, false});
    Boxes.clear();
    g->Action(u("actPaste"))->trigger();
    Flush();
    EXPECT_TRUE(Exists(u("kept2")));
    EXPECT_EQ(Prompts, QStringList{u("新規オブジェクト名=kept")}) << "no name asked for the table gone";
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.at(0).startsWith(u("コピーしたオブジェクト「%1.gone」のスクリプトを作成できないため、貼り付けませんでした。").arg(schema())))
        << Boxes.at(0).toStdString();
    EXPECT_EQ(Boxes.at(1), u("新規オブジェクト名"));
    g->close();
    Flush();
    f->close();
    Flush();
}

// A table copied from the list, then renamed by another session, which makes its own table
// under the name: committed before the paste (the copied names lead to the other table: nothing
// is pasted and the box says where the copied table went) or left open across it (the copy's
// rows, read by name, waited for that session and then met its table: the copy is taken back).
// No copy stands, and neither table changes. Before, the paste copied the other session's table.
TEST_F(PasteTest, ACopiedTableRenamedElsewhereIsNeverSwappedForTheOneMadeUnderItsName)
{
    const QString s = QuoteIdentifier(schema(), true);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open across the paste" : "committed before it");
        exec(u("CREATE TABLE %1.src (a int); INSERT INTO %1.src VALUES (1)").arg(s));
        const QString mine = scalar(u("SELECT to_regclass('%1.src')::oid").arg(s));
        TfrmObject *f = Open();
        SelectType(f, 45);
        SelectRows(f, {u("src")});
        f->Action(u("actCopy"))->trigger();
        ASSERT_TRUE(Enabled(f, "actPaste"));

        const QString rename = u("ALTER TABLE %1.src RENAME TO src_old").arg(s);
        const QString newcomer = u("CREATE TABLE %1.src (other text); INSERT INTO %1.src VALUES ('theirs')").arg(s);
        bool committed = false;
        const auto session = testdb::ChangedBySession(f, f->dbsMain()->backendPid(), held, rename, newcomer, committed);
        Names({"dst"});
        Boxes.clear();
        f->Action(u("actPaste"))->trigger();
        Flush();
        QTest::qWaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 60000);
        const std::string told = Boxes.join(u("|")).toStdString();
        if (held)
            EXPECT_TRUE(committed) << told;
        EXPECT_FALSE(Exists(u("dst"))) << told;
        EXPECT_EQ(scalar(u("SELECT to_regclass('%1.src_old')::oid").arg(s)), mine) << told;
        EXPECT_EQ(scalar(u("SELECT string_agg(a::text, ',') FROM %1.src_old").arg(s)), u("1")) << told;
        EXPECT_EQ(scalar(u("SELECT string_agg(other, ',') FROM %1.src").arg(s)), u("theirs")) << told;
        if (!held)
            EXPECT_TRUE(Boxes.join(u("|")).contains(u("に変更されています。何も実行しませんでした。このオブジェクトは貼り付けませんでした。"))) << told;
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        if (session)
            session->Release();
        f->close();
        Flush();
        exec(u("DROP TABLE IF EXISTS %1.src, %1.src_old, %1.dst").arg(s));
    }
}

TEST_F(PasteTest, FailedPasteWithUpdateToCommitOffLeavesThePendingChangeCommittable)
{
    TkdOption::Global().UpdateToCommit = false;
    exec(u("CREATE TABLE dup (a int)"));
    exec(u("CREATE TABLE dup2 (a int)"));
    TfrmObject *f = Open();
    f->ExecuteSQL(u("CREATE TABLE pending_one (a int)"));
    SelectType(f, 45);
    SelectRows(f, {u("dup")});
    f->Action(u("actCopy"))->trigger();
    Names({"dup2"}, {false, false}); // already there: the CREATE fails in the run log
    f->Action(u("actPaste"))->trigger();
    Flush();
    f->ExecuteSQL(u("COMMIT"));
    EXPECT_TRUE(Exists(u("pending_one")));
    f->close();
    Flush();
}

} // namespace
