// The function runner on the sandbox server as the user reaches it: the connection window's
// 実行 over the selected routines, the source editor's 実行 and the work space's 実行, one
// window per routine; the signature read from the catalogs (names, modes, arrays by their
// category, composite types by OID, in any schema); values typed into the tree; the output;
// failures; Esc during a long call; a huge result.
#include "../browser/objcommands_fixture.h"
#include "sqltools_fixture.h"
#include "core/kdworkspace.h"
#include "main/program_windows.h"
#include "sqltools/function_runner.h"
#include "support/session_wait.h"
#include "support/testdb.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

using namespace objcmds;

class FunctionRunnerTest : public ProgramWindowsTest
{
protected:
    QList<TfrmExecProc *> Runners() const
    {
        QList<TfrmExecProc *> l;
        for (QWidget *w : Main->ChildWindows())
            if (auto *r = qobject_cast<TfrmExecProc *>(w))
                l << r;
        return l;
    }
    QString Oid(const QString &signature)
    {
        return scalar(u("SELECT '%1.%2'::regprocedure::oid").arg(schema(), signature));
    }
    // Opens the runners of the named routines from the connection window's list.
    QList<TfrmExecProc *> OpenFromList(TfrmObject *f, const QStringList &names)
    {
        SelectType(f, 52);
        SelectRows(f, names);
        f->Action(u("actExec"))->trigger();
        Flush();
        return Runners();
    }
    // Opens the runners of the routines with these signatures ("fo(bigint)") from the
    // connection window's list, each row chosen by its OID as the user tells overloads apart;
    // the runner of each, in the order given (nullptr where none shows it).
    QList<TfrmExecProc *> OpenByOid(TfrmObject *f, const QStringList &signatures)
    {
        SelectType(f, 52);
        f->lstObject->clearSelection();
        QList<quint32> oids;
        for (const QString &sig : signatures) {
            const QString oid = Oid(sig);
            oids << oid.toUInt();
            for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
                if (f->lstObject->Model()->Row(r).SubItems.value(kSubOid) == oid)
                    f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        f->mnuObjectClick();
        EXPECT_EQ(f->lstObject->SelectedRows().size(), signatures.size()) << signatures.join(u' ').toStdString();
        f->Action(u("actExec"))->trigger();
        Flush();
        QList<TfrmExecProc *> found;
        for (quint32 oid : oids) {
            TfrmExecProc *w = nullptr;
            for (TfrmExecProc *r : Runners())
                if (r->Signature().Oid == oid)
                    w = r;
            found << w;
        }
        return found;
    }
    // The tree as "name|type|image|children".
    static QStringList Tree(TfrmExecProc *w)
    {
        QStringList rows;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *i, int depth) {
            rows << QString(depth * 2, u' ') + i->text(0) + u'|' + i->text(1) + u'|'
                        + QString::number(i->data(0, Qt::UserRole).toBool()) + u'|' + QString::number(i->childCount());
            for (int c = 0; c < i->childCount(); ++c)
                walk(i->child(c), depth + 1);
        };
        for (int i = 0; i < w->lstParam->topLevelItemCount(); ++i)
            walk(w->lstParam->topLevelItem(i), 0);
        return rows;
    }
    // Types a value into the node at `row` (in tree order) as the user does.
    static void Type(TfrmExecProc *w, int row, const QString &value)
    {
        QTreeWidgetItem *item = w->lstParam->topLevelItem(0);
        for (int i = 0; i < row; ++i)
            item = w->lstParam->itemBelow(item);
        w->lstParam->setCurrentItem(item);
        w->txtParam->selectAll();
        if (value.isEmpty())
            QTest::keyClick(w->txtParam, Qt::Key_Backspace);
        else
            QTest::keyClicks(w->txtParam, value);
    }
    QString Run(TfrmExecProc *w)
    {
        Boxes.clear();
        w->btnExec->trigger();
        Flush();
        return w->txtOutput->toPlainText();
    }
};

TEST_F(FunctionRunnerTest, SignaturesComeFromTheCatalogByOid)
{
    const QString other = schema() + u("_o");
    exec(u("CREATE SCHEMA %1").arg(other));
    exec(u("CREATE TYPE %1.addr AS (zip text, city text)").arg(schema()));
    exec(u("CREATE TYPE %1.addr AS (x int)").arg(other)); // same name, other attributes
    exec(u("SET search_path TO %1").arg(schema()));
    exec(u("CREATE FUNCTION f0() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    exec(u("CREATE FUNCTION fnames(int, text) RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    exec(u("CREATE FUNCTION flast(a int, int) RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    exec(u("CREATE FUNCTION fmodes(a int, OUT b int, INOUT c int, VARIADIC d int[]) LANGUAGE sql AS 'SELECT 1, 2'"));
    exec(u("CREATE FUNCTION ftab(n int) RETURNS TABLE (x int, y text) LANGUAGE sql AS 'SELECT 1, ''a'''"));
    exec(u("CREATE FUNCTION fnp(n name, p point, a text[]) RETURNS int[] LANGUAGE sql AS 'SELECT ARRAY[1]'"));
    exec(u("CREATE FUNCTION fcomp(a addr, o %1.addr, l addr[]) RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(other));
    TfrmObject *f = Open();
    struct Case {
        const char *name;
        QStringList tree;
    };
    const Case cases[] = {
        {"f0", {"RESULT|int4|0|0"}},
        {"fnames", {"RESULT|int4|0|0", "$1|int4|0|0", "$2|text|0|0"}},
        {"flast", {"RESULT|int4|0|0", "a|int4|0|0", "|int4|0|0"}},
        {"fmodes", {"RESULT|record|0|0", "a|int4|0|0", "b|int4|0|0", "c|int4|0|0", "d|int4[]|0|0"}},
        {"ftab", {"RESULT|record|0|0", "n|int4|0|0", "x|int4|0|0", "y|text|0|0"}},
        {"fnp", {"RESULT|int4[]|0|0", "n|name|0|0", "p|point|0|0", "a|text[]|0|0"}},
        {"fcomp", {"RESULT|int4|0|0", "a|addr|1|2", "  zip|text|0|0", "  city|text|0|0", "o|addr|1|1", "  x|int4|0|0",
                   "l|addr[]|0|0"}},
    };
    for (const Case &c : cases) {
        const QList<TfrmExecProc *> open = OpenFromList(f, {u(c.name)});
        ASSERT_EQ(open.size(), 1) << c.name;
        EXPECT_EQ(Tree(open.last()), c.tree) << c.name;
        open.last()->close();
        Flush();
    }
    // Images: 79 the result, 80 IN and VARIADIC, 81 OUT, 82 IN/OUT.
    TfrmExecProc *w = OpenFromList(f, {u("fmodes")}).last();
    QList<int> images;
    images << w->Signature().Result.ImageIndex();
    for (const TFuncCallNode &a : w->Signature().Args)
        images << a.ImageIndex();
    EXPECT_EQ(images, (QList<int>{79, 80, 81, 82, 80}));
}

TEST_F(FunctionRunnerTest, OneWindowPerRoutineFromTheListTheSourceEditorAndTheWorkSpace)
{
    exec(u("SET search_path TO %1").arg(schema()));
    exec(u("CREATE FUNCTION calc(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1'"));
    exec(u("CREATE FUNCTION calc(text) RETURNS text LANGUAGE sql AS 'SELECT $1'"));
    TfrmObject *f = Open();
    // Two overloads selected: two windows, each with its own argument types in the caption.
    SelectType(f, 52);
    f->lstObject->clearSelection();
    for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
        if (f->lstObject->Model()->Row(r).Caption == u("calc"))
            f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f->Action(u("actExec"))->trigger();
    Flush();
    QList<TfrmExecProc *> open = Runners();
    ASSERT_EQ(open.size(), 2);
    QStringList captions;
    for (TfrmExecProc *w : open)
        captions << w->windowTitle();
    const QString at = u(" @ ") + testdb::params().database + u("/") + testdb::params().host + u(":") + testdb::params().port;
    captions.sort();
    EXPECT_EQ(captions, (QStringList{u("ストアドプログラム実行 - ") + schema() + u(".calc(int4)") + at,
                                     u("ストアドプログラム実行 - ") + schema() + u(".calc(text)") + at}));

    // The source editor of calc(integer) and the work space entry reach the same window.
    const quint32 oid = Oid(u("calc(integer)")).toUInt();
    QWidget *editor = f->OpenObject(52, schema(), u("calc"), omSource, false, 0, oid);
    ASSERT_NE(editor, nullptr);
    Flush();
    QAction *exec = nullptr;
    for (QAction *a : editor->findChildren<QAction *>())
        if (a->objectName() == u("actExec"))
            exec = a;
    ASSERT_NE(exec, nullptr);
    exec->trigger();
    Flush();
    EXPECT_EQ(Runners().size(), 2);
    WorkSpaceStore() = {{52, u("calc(integer) (x)"), schema(), u("calc"), f->Identity(), qint64(oid), QString()}};
    SaveWorkSpace();
    Main->ShowWorkSpace(nullptr);
    Main->lstWorkSpace->topLevelItem(0)->setSelected(true);
    QAction *wsExec = Main->findChild<QAction *>(u("mnuWSExec"));
    ASSERT_NE(wsExec, nullptr);
    wsExec->trigger();
    Flush();
    EXPECT_EQ(Runners().size(), 2);
    EXPECT_TRUE(Main->mdiMain->activeSubWindow() && Main->mdiMain->activeSubWindow()->widget()->windowTitle().contains(u("calc(int4)")));
    WorkSpaceStore().clear();
    SaveWorkSpace();
}

TEST_F(FunctionRunnerTest, ValuesTypedRunTheCallAndTheOutputShowsWhatCameBack)
{
    exec(u("SET search_path TO %1").arg(schema()));
    exec(u("CREATE TYPE addr AS (zip text, city text)"));
    exec(u("CREATE FUNCTION mix(a int, b int DEFAULT 10, c int DEFAULT 20) RETURNS text LANGUAGE sql "
           "AS $$SELECT concat_ws('/', coalesce(a::text, 'null'), coalesce(b::text, 'null'), c)$$"));
    exec(u("CREATE FUNCTION arr(v text[], VARIADIC n int[]) RETURNS text[] LANGUAGE sql AS $$SELECT v || n::text[]$$"));
    exec(u("CREATE FUNCTION place(p addr, OUT label text, INOUT k int) LANGUAGE sql AS $$SELECT p.zip || ' ' || p.city, k * 2$$"));
    exec(u("CREATE FUNCTION rows3() RETURNS TABLE (i int, t text) LANGUAGE sql AS $$VALUES (1, 'a'), (2, 'b')$$"));
    exec(u("CREATE FUNCTION \"Mixed Case\"() RETURNS int LANGUAGE sql AS 'SELECT 42'"));
    TfrmObject *f = Open();

    TfrmExecProc *w = OpenFromList(f, {u("mix")}).last();
    EXPECT_EQ(w->txtOutput->toPlainText(), u("【 デバッグ情報 】"));
    Type(w, 1, u("1")); // a; b and c left to their defaults
    // "実行中" leaves the status bar when the call has ended, before its message.
    QStringList atTheBox;
    Answer = [&](MessageBoxRequest &) {
        atTheBox << Main->StatusText(2);
        return IDOK;
    };
    EXPECT_EQ(Run(w), u("【 実行後パラメータ値 】\nRESULT : 1/10/20\na : 1\nb : \nc : "));
    Answer = nullptr;
    EXPECT_EQ(Boxes, QStringList{u("プログラムを実行しました。")});
    ASSERT_EQ(atTheBox.size(), 1);
    EXPECT_FALSE(atTheBox.at(0).contains(u("実行中"))) << atTheBox.at(0).toStdString();
    EXPECT_FALSE(Main->StatusText(2).contains(u("実行中")));
    Type(w, 1, QString());
    Type(w, 3, u("3")); // the empty ones before it are NULL: nothing moves
    EXPECT_TRUE(Run(w).contains(u("RESULT : null/null/3\n"))) << w->txtOutput->toPlainText().toStdString();
    w->close();

    w = OpenFromList(f, {u("arr")}).last();
    Type(w, 1, u("it's,\"x y\""));
    Type(w, 2, u("1,2"));
    // An array result as the server writes it.
    EXPECT_EQ(Run(w), u("【 実行後パラメータ値 】\nRESULT : {it's,\"x y\",1,2}\nv : it's,\"x y\"\nn : 1,2"));
    w->close();

    w = OpenFromList(f, {u("place")}).last();
    // The composite's own row has no editor; its attributes do.
    Type(w, 1, QString());
    EXPECT_FALSE(w->txtParam->isVisible());
    w->resize(w->width() + 40, w->height() + 20);
    Flush();
    EXPECT_FALSE(w->txtParam->isVisible());
    Type(w, 2, u("'100'"));
    Type(w, 3, u("'Tokyo'"));
    Type(w, 4, u("ignored")); // label is OUT: not passed
    Type(w, 5, u("21"));
    // The OUT and IN/OUT lines show what the call gave back.
    EXPECT_EQ(Run(w), u("【 実行後パラメータ値 】\nRESULT : 100 Tokyo\t42\np.zip : '100'\np.city : 'Tokyo'\nlabel : 100 Tokyo\nk : 42"));
    Type(w, 3, u("'Tokyo'"));
    sqltools_test::SaveShot(Main, w, u("function_runner.png"), QSize(900, 560));
    w->close();

    w = OpenFromList(f, {u("rows3")}).last();
    EXPECT_TRUE(Run(w).startsWith(u("【 実行後パラメータ値 】\nRESULT : 1\ta\t2\tb")));
    w->close();
    w = OpenFromList(f, {u("Mixed Case")}).last();
    EXPECT_EQ(w->CallSQL(), u("SELECT * \r\n  FROM %1.\"Mixed Case\"()").arg(schema()));
    EXPECT_TRUE(Run(w).contains(u("RESULT : 42")));
}

TEST_F(FunctionRunnerTest, FailuresAndEscShowTheMessageAndRewriteTheOutput)
{
    exec(u("SET search_path TO %1").arg(schema()));
    exec(u("CREATE FUNCTION boom(a int) RETURNS int LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'boom %', a; END$$"));
    exec(u("CREATE FUNCTION sleepy() RETURNS void LANGUAGE sql AS 'SELECT pg_sleep(30)'"));
    TfrmObject *f = Open();
    TfrmExecProc *w = OpenFromList(f, {u("boom")}).last();
    Type(w, 1, u("7"));
    EXPECT_EQ(Run(w), u("【 実行後パラメータ値 】\nRESULT : \na : 7"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("boom 7"))) << Boxes.first().toStdString();
    EXPECT_EQ(w->ExecStatus, TfrmExecProc::esEndError);
    w->close();

    w = OpenFromList(f, {u("sleepy")}).last();
    // Esc once the function sleeps in the server.
    testdb::WhenSessionWaits(w, f->dbsMain()->backendPid(), u("Timeout"), [w] {
        QApplication::postEvent(w->lstParam, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    QElapsedTimer clock;
    clock.start();
    Run(w);
    EXPECT_LT(clock.elapsed(), 30000) << "the function's 30 s ran out";
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("cancel"))) << Boxes.first().toStdString();
    // The window stays usable: the connection answers.
    EXPECT_EQ(f->OpenSQL(u("SELECT 1"), {})->valueString(0, 0), u("1"));
}

// The RESULT line puts a tab before a value only when text was gathered before it: NULL (or
// empty) values at the start leave no tab behind (the line read "RESULT : <tab>x"), later
// ones keep their place between the tabs.
TEST_F(FunctionRunnerTest, TheResultLineWritesATabOnlyAfterGatheredText)
{
    exec(u("SET search_path TO %1").arg(schema()));
    const struct {
        const char *function, *outs, *body, *line;
    } cases[] = {
        {"null_first", "OUT a text, OUT b text", "SELECT NULL, 'x'", "RESULT : x"},
        {"two_nulls_first", "OUT a text, OUT b text, OUT c text, OUT d text", "SELECT NULL, '', 'x', 'y'", "RESULT : x\ty"},
        {"null_between", "OUT a text, OUT b text, OUT c text", "SELECT 'x', NULL, 'y'", "RESULT : x\t\ty"},
        {"all_null", "OUT a text, OUT b text", "SELECT NULL::text, NULL::text", "RESULT : "},
    };
    for (const auto &c : cases)
        exec(u("CREATE FUNCTION %1(%2) LANGUAGE sql AS $$%3$$").arg(u(c.function), u(c.outs), u(c.body)));
    // Rows: a NULL first value of a later row follows the earlier rows' text with its tab.
    exec(u("CREATE FUNCTION null_rows() RETURNS SETOF text LANGUAGE sql AS $$VALUES (NULL), ('x'), (NULL), ('y')$$"));
    TfrmObject *f = Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        TfrmExecProc *w = OpenFromList(f, {u(c.function)}).last();
        EXPECT_EQ(Run(w).split(u'\n').value(1), u(c.line));
        w->close();
        Flush();
    }
    TfrmExecProc *w = OpenFromList(f, {u("null_rows")}).last();
    EXPECT_EQ(Run(w).split(u'\n').value(1), u("RESULT : x\t\ty"));
}

TEST_F(FunctionRunnerTest, AHugeResultEndsItsLineAfterTenThousandValues)
{
    exec(u("CREATE FUNCTION %1.many() RETURNS SETOF int LANGUAGE sql AS 'SELECT generate_series(1, 20000)'").arg(schema()));
    TfrmObject *f = Open();
    TfrmExecProc *w = OpenFromList(f, {u("many")}).last();
    const QString out = Run(w);
    const QString line = out.split(u'\n').value(1);
    EXPECT_TRUE(line.endsWith(u("\t10000 …"))) << line.right(40).toStdString();
    EXPECT_EQ(line.count(u'\t'), 9999);
}

TEST_F(FunctionRunnerTest, KeysMoveThroughTheValuesAndTheWindowGoesWithItsConnection)
{
    exec(u("CREATE TYPE %1.addr AS (zip text, city text)").arg(schema()));
    exec(u("CREATE FUNCTION %1.k(a int, p %1.addr, z int) RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(schema()));
    TfrmObject *f = Open();
    QPointer<TfrmExecProc> w = OpenFromList(f, {u("k")}).last();
    w->lstParam->setCurrentItem(w->lstParam->topLevelItem(0));
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(w->txtParam->isVisible() ? static_cast<QWidget *>(w->txtParam) : w->lstParam, Qt::Key_Tab);
        visited << w->lstParam->currentItem()->text(0);
    }
    EXPECT_EQ(visited, (QStringList{"a", "p", "zip", "city", "z"}));
    QTest::keyClick(w->txtParam, Qt::Key_Up);
    QTest::keyClick(w->txtParam, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(w->lstParam->currentItem()->text(0), u("zip"));
    f->close();
    Flush();
    EXPECT_TRUE(w.isNull());
}

} // namespace

// An argument of any length typed or pasted into the value box is passed whole. Before, the
// box cut it at 32,767 characters.
TEST_F(FunctionRunnerTest, ALongArgumentIsPassedWhole)
{
    exec(u("SET search_path TO %1").arg(schema()));
    exec(u("CREATE FUNCTION measure(t text) RETURNS text LANGUAGE sql AS $$SELECT length(t) || ' ' || md5(t)$$"));
    TfrmObject *f = Open();
    TfrmExecProc *w = OpenFromList(f, {u("measure")}).last();
    QString value;
    for (int i = 0; i < 10000; ++i)
        value += u("引数%1 abc ").arg(i % 10000, 4, 10, QLatin1Char('0'));
    ASSERT_GT(value.size(), 100000);
    // A text argument is typed as SQL: the literal's opening quote and the value pasted, the
    // end typed.
    QApplication::clipboard()->setText(u("'") + value);
    Type(w, 1, u("x"));
    w->txtParam->selectAll();
    QTest::keyClick(w->txtParam, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(w->txtParam, u("z'"));
    const QString whole = value + u("z");
    EXPECT_TRUE(w->txtParam->text() == u("'") + whole + u("'")) << w->txtParam->text().size();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString output = Run(w);
    EXPECT_TRUE(output.contains(u("RESULT : %1 %2\n").arg(whole.size()).arg(md5))) << output.left(200).toStdString() << " … " << output.right(300).toStdString();
}

// The runner calls the routine its window was opened for, judged by psql calling that same
// routine (schema-qualified, every value cast to its declared type) with the same values:
// each routine returns a marker naming itself. Before, the call named the routine without
// its schema (the login schema's) and passed the values as typed, so the server chose among
// the overloads: fo(bigint) given 5 ran fo(integer), fg(varchar) ran fg(text), fn(integer)
// left empty ran fn(text), fo(integer) given NULL failed as "not unique", the login schema's
// upper(text) lost to pg_catalog's; array results were flattened by array_to_string (NULL
// elements dropped, dimensions lost), and OUT and IN/OUT lines showed the values typed.
TEST_F(FunctionRunnerTest, TheRunnerCallsTheRoutineItsWindowShowsAsPsqlDoes)
{
    exec(u("SET search_path TO %1").arg(schema()));
    const char *routines[] = {
        "fo(a integer) RETURNS text AS $$SELECT 'fo(integer):' || coalesce(a::text, 'null')$$",
        "fo(a bigint) RETURNS text AS $$SELECT 'fo(bigint):' || coalesce(a::text, 'null')$$",
        "fo(a numeric) RETURNS text AS $$SELECT 'fo(numeric):' || coalesce(a::text, 'null')$$",
        "fg(a text) RETURNS text AS $$SELECT 'fg(text):' || a$$",
        "fg(a varchar) RETURNS text AS $$SELECT 'fg(varchar):' || a$$",
        "fn(a integer) RETURNS text AS $$SELECT 'fn(integer):' || coalesce(a::text, 'null')$$",
        "fn(a text) RETURNS text AS $$SELECT 'fn(text):' || coalesce(a, 'null')$$",
        "upper(a text) RETURNS text AS $$SELECT 'mine:' || a$$",
        "fio(a integer, INOUT b integer, OUT c text) AS $$SELECT b * 2, 'fio:' || a$$",
        "fio(a bigint, INOUT b bigint, OUT c text) AS $$SELECT b * 3, 'fio(bigint):' || a$$",
        "fv(VARIADIC a integer[]) RETURNS text AS $$SELECT 'fv(integer[]):' || a::text$$",
        "fv(a numeric, b numeric) RETURNS text AS $$SELECT 'fv(numeric,numeric)'$$",
        "fd(a integer, b integer DEFAULT 7) RETURNS text AS $$SELECT 'fd(integer,integer):' || a || '/' || b$$",
        "fd(a bigint) RETURNS text AS $$SELECT 'fd(bigint):' || a$$",
        "fa(a integer[]) RETURNS integer[] AS $$SELECT a$$",
        "fa(a text[]) RETURNS text[] AS $$SELECT ARRAY['fa(text[])']$$",
    };
    for (const char *r : routines)
        exec(u("CREATE FUNCTION %1.%2 LANGUAGE sql").arg(schema(), u(r)));
    struct Case {
        const char *routine;     // the window's routine
        QStringList values;      // typed into the arguments, in tree order
        const char *psql;        // psql's call of the same routine with the same values
        QStringList lines;       // the output lines that must show what psql got, %1 its value
    };
    const QString s = schema();
    const Case cases[] = {
        {"fo(bigint)", {"5"}, "SELECT %1.fo(5::bigint)", {"RESULT : %1"}},
        {"fo(integer)", {"5"}, "SELECT %1.fo(5::integer)", {"RESULT : %1"}},
        {"fo(integer)", {""}, "SELECT %1.fo(NULL::integer)", {"RESULT : %1"}},
        {"fo(numeric)", {"5"}, "SELECT %1.fo(5::numeric)", {"RESULT : %1"}},
        {"fg(character varying)", {"'a'"}, "SELECT %1.fg('a'::varchar)", {"RESULT : %1"}},
        {"fg(text)", {"'a'"}, "SELECT %1.fg('a'::text)", {"RESULT : %1"}},
        {"fn(integer)", {""}, "SELECT %1.fn(NULL::integer)", {"RESULT : %1"}},
        {"upper(text)", {"'a'"}, "SELECT %1.upper('a'::text)", {"RESULT : %1"}},
        {"fio(integer,integer)", {"1", "21", ""}, "SELECT b FROM %1.fio(1::integer, 21::integer)", {"b : %1"}},
        {"fio(integer,integer)", {"1", "21", ""}, "SELECT c FROM %1.fio(1::integer, 21::integer)", {"c : %1", "a : 1"}},
        {"fio(bigint,bigint)", {"1", "21", ""}, "SELECT b || E'\\t' || c FROM %1.fio(1::bigint, 21::bigint)",
         {"RESULT : %1"}},
        {"fv(integer[])", {"1,2"}, "SELECT %1.fv(VARIADIC '{1,2}'::integer[])", {"RESULT : %1"}},
        {"fd(integer,integer)", {"5", ""}, "SELECT %1.fd(5::integer)", {"RESULT : %1"}},
        {"fa(integer[])", {"1,NULL,3"}, "SELECT %1.fa('{1,NULL,3}'::integer[])", {"RESULT : %1"}},
        {"fa(integer[])", {"{1,2},{3,NULL}"}, "SELECT %1.fa('{{1,2},{3,NULL}}'::integer[])", {"RESULT : %1"}},
    };
    const QStringList markers = {"fo(bigint):5",      "fo(integer):5", "fo(integer):null", "fo(numeric):5",
                                 "fg(varchar):a",     "fg(text):a",    "fn(integer):null", "mine:a",
                                 "42",                "fio:1",         "63\tfio(bigint):1", "fv(integer[]):{1,2}",
                                 "fd(integer,integer):5/7", "{1,NULL,3}", "{{1,2},{3,NULL}}"};
    TfrmObject *f = Open();
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.routine) + " " + c.values.join(u'|').toStdString());
        // The judge: psql calling the routine, which names itself.
        const QString judged = testdb::psqlValue(u(c.psql).arg(s), s);
        EXPECT_EQ(judged, markers.at(i++));
        TfrmExecProc *w = OpenByOid(f, {u(c.routine)}).value(0);
        ASSERT_NE(w, nullptr);
        for (int v = 0; v < c.values.size(); ++v)
            Type(w, v + 1, c.values.at(v));
        const QStringList out = Run(w).split(u'\n');
        EXPECT_EQ(Boxes, QStringList{u("プログラムを実行しました。")});
        for (const QString &line : c.lines)
            EXPECT_TRUE(out.contains(line.contains(u("%1")) ? line.arg(judged) : line)) << out.join(u" / ").toStdString();
        w->close();
        Flush();
    }
}

// Two routines whose captions read alike each get a window of their own, which runs its own
// routine: the caption leaves OUT arguments in and writes types without their schema, so
// f2(a int, OUT b text) and f2(a int, b text) read "f2(int4,text)" both, and f3 of a.t and of
// b.t "f3(t)". Before, the windows were found by caption: both chosen and 実行 opened one
// window, which ran the first.
TEST_F(FunctionRunnerTest, RoutinesWhoseCaptionsReadAlikeGetAWindowEach)
{
    const QString s = schema();
    exec(u("CREATE SCHEMA %1_a; CREATE SCHEMA %1_b").arg(s));
    exec(u("CREATE TYPE %1_a.t AS (x int); CREATE TYPE %1_b.t AS (x int)").arg(s));
    exec(u("CREATE FUNCTION %1.f2(a int, OUT b text) AS $$SELECT 'f2(out)'$$ LANGUAGE sql").arg(s));
    exec(u("CREATE FUNCTION %1.f2(a int, b text) RETURNS text AS $$SELECT 'f2(in)'$$ LANGUAGE sql").arg(s));
    exec(u("CREATE FUNCTION %1.f3(v %1_a.t) RETURNS text AS $$SELECT 'f3(a.t)'$$ LANGUAGE sql").arg(s));
    exec(u("CREATE FUNCTION %1.f3(v %1_b.t) RETURNS text AS $$SELECT 'f3(b.t)'$$ LANGUAGE sql").arg(s));
    TfrmObject *f = Open();
    const struct {
        QStringList routines, markers;
    } pairs[] = {
        {{u("f2(integer)"), u("f2(integer,text)")}, {u("f2(out)"), u("f2(in)")}},
        {{u("f3(%1_a.t)").arg(s), u("f3(%1_b.t)").arg(s)}, {u("f3(a.t)"), u("f3(b.t)")}},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.routines.join(u' ').toStdString());
        const QList<TfrmExecProc *> open = OpenByOid(f, p.routines);
        ASSERT_EQ(open.size(), 2);
        ASSERT_TRUE(open.at(0) && open.at(1));
        EXPECT_NE(open.at(0), open.at(1));
        EXPECT_EQ(open.at(0)->windowTitle(), open.at(1)->windowTitle()); // alike, yet two
        for (int k = 0; k < 2; ++k) {
            const QString out = Run(open.at(k));
            EXPECT_TRUE(out.contains(u("RESULT : ") + p.markers.at(k))) << out.toStdString();
        }
        // Asked again, each routine's own window comes to the front.
        const QList<TfrmExecProc *> again = OpenByOid(f, {p.routines.at(1)});
        EXPECT_EQ(again.value(0), open.at(1));
        EXPECT_EQ(Runners().size(), 2);
        for (TfrmExecProc *w : open)
            w->close();
        Flush();
    }
}
