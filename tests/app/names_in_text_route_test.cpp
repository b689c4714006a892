// Text in the SQL editor that names an object, read as the server reads it, on the real
// program with the real keys: 定義情報 (Ctrl+O) and 表・列 (Ctrl+T) on a selection, code assist
// (F6) at the caret. The look-alike tables differ by case, a blank, a quote, a dot inside
// quotes and full-width letters; every case reaches exactly the table the text names (told by
// the table's own comment or columns, read from the server) or says that there is none.
#include "controls/kdcodeassist.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/table_editor.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "editors/editor_route_fixture.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class NamesInTextRouteTest : public editorroute::EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        option.UpdateToCommit = true;
        option.CodeAssist = true;
    }
    // Each table holds one column named after it ("c" + its tag) and a comment naming it.
    void BeforeLogon() override
    {
        Kb = schema() + u("_kb");
        KbUpper = schema() + u("_KB");
        KbDot = schema() + u("_k.b");
        for (const QString &x : {Kb, KbUpper, KbDot})
            exec(u("CREATE SCHEMA %1").arg(QuoteIdentifier(x, true)));
        for (const auto &[schemaName, table, tag] : Tables()) {
            const QString q = QuoteIdentifier(schemaName, true) + u'.' + QuoteIdentifier(table, true);
            exec(u("CREATE TABLE %1 (%2 int)").arg(q, QuoteIdentifier(u("c_") + tag, true)));
            exec(u("COMMENT ON TABLE %1 IS %2").arg(q, QuoteLiteral(tag)));
        }
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        const testdb::ConnPtr c = testdb::connect();
        for (const QString &x : {Kb, KbUpper, KbDot})
            if (!x.isEmpty())
                testdb::exec(c.get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QuoteIdentifier(x, true)));
    }
    struct TTable {
        QString Schema, Table, Tag;
    };
    QList<TTable> Tables() const
    {
        const QString s = schema();
        return {{s, u("pt"), u("pt")},        {s, u("PT"), u("PT")},      {s, u("pt "), u("pt_blank")},
                {s, u(" pt"), u("blank_pt")}, {s, u("p\"t"), u("p_q_t")}, {s, u("p.t"), u("p_dot_t")},
                {s, u("ＰＴ"), u("ＰＴ")},       {s, u("ｐｔ"), u("ｐｔ")},     {s, u(" "), u("blank")},
                {Kb, u("pt"), u("kb")},       {KbUpper, u("pt"), u("KB")}, {KbDot, u("pt"), u("k_dot_b")}};
    }
    // The SQL window of Ctrl+S, holding "SELECT * FROM " + `name`, with `name` selected.
    TfrmSQL *SqlWindowWithSelection(const QString &name)
    {
        if (!FSql) {
            FSql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        }
        if (!FSql)
            return nullptr;
        ShowThroughTaskBar(FSql);
        FSql->txtSQL->setText(u("SELECT * FROM ") + name);
        FSql->txtSQL->setSelection(0, 14, 0, 14 + int(name.size()));
        QApplication::setActiveWindow(Main);
        FSql->txtSQL->setFocus();
        Flush();
        return FSql;
    }
    // The table editors open now, by the comment of their table.
    QStringList OpenTableComments() const
    {
        QStringList out;
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<TfrmTable *>(w))
                out << t->txtComment->text();
        out.sort();
        return out;
    }
    void CloseTableEditors()
    {
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<TfrmTable *>(w))
                Close(t);
    }
    // F6 with the caret between `before` and `after` in the SQL window: the popup lists
    // `listed` (none opens when it is empty), and no box is shown.
    void ExpectF6Lists(TfrmSQL *sql, const QString &before, const QString &after, const QStringList &listed)
    {
        SCOPED_TRACE((before + u("|") + after).toStdString());
        sql->txtSQL->CloseCodeAssist();
        sql->txtSQL->setText(before + after);
        sql->txtSQL->setCursorPosition(0, int(before.size()));
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        Boxes.clear();
        Key(Qt::Key_F6);
        TkdCodeAssist *popup = sql->txtSQL->CodeAssist;
        if (listed.isEmpty()) {
            EXPECT_EQ(popup, nullptr) << (popup ? popup->CaptionList.join(u("|")).toStdString() : std::string());
        } else {
            ASSERT_NE(popup, nullptr) << Boxes.join(u("|")).toStdString();
            EXPECT_EQ(popup->CaptionList, listed);
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    }
    QString Kb, KbUpper, KbDot;
    TfrmSQL *FSql = nullptr;
};

} // namespace

// 定義情報 (Ctrl+O) on the selected text: the selection read as SQL, then exactly that object.
TEST_F(NamesInTextRouteTest, OpenDefinitionOfASelectionOpensExactlyTheNamedTableOrSaysSo)
{
    const QString s = schema();
    struct Case {
        QString selected;
        QString opened; // the comment of the table whose editor opens; empty: none
        QString box;
    };
    const Case cases[] = {
        {u("pt"), u("pt"), {}},
        {u("PT"), u("pt"), {}},                  // bare: folded A-Z, as the server reads it
        {u("\"PT\""), u("PT"), {}},
        {u("\"pt \""), u("pt_blank"), {}},
        {u("\" pt\""), u("blank_pt"), {}},
        {u("\"p\"\"t\""), u("p_q_t"), {}},
        {u("\"p.t\""), u("p_dot_t"), {}},          // a dot inside quotes separates nothing
        {u("ＰＴ"), u("ＰＴ"), {}},                  // full-width letters are never folded
        {u("ｐｔ"), u("ｐｔ"), {}},
        {u("\" \""), u("blank"), {}},
        {Kb + u(".pt"), u("kb"), {}},
        {KbUpper + u(".PT"), u("kb"), {}},        // both parts fold
        {QuoteIdentifier(KbUpper, true) + u(".pt"), u("KB"), {}},
        {QuoteIdentifier(KbDot, true) + u(".\"pt\""), u("k_dot_b"), {}},
        {u("\"Pt\""), {}, u("オブジェクト %1.\"Pt\" は見つかりません。").arg(s)},
        {u("p.t"), {}, u("オブジェクト p.t は見つかりません。")},
        {u("\"pt"), {}, u("選択された文字列は名前として読めません。\r\n引用符が閉じていません。")},
        {u("pt x"), {}, u("選択された文字列は名前として読めません。\r\n名前として読めません。")},
        {u("a.b.c"), {}, u("選択された文字列は名前として読めません。\r\n名前として読めません。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        ASSERT_NE(SqlWindowWithSelection(c.selected), nullptr);
        Boxes.clear();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(OpenTableComments(), c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(Boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        CloseTableEditors();
    }
}

// 表・列 (Ctrl+T) on the selected text: the browser shows exactly the named table's columns.
TEST_F(NamesInTextRouteTest, TableAndColumnsOfASelectionShowExactlyTheNamedTable)
{
    struct Case {
        QString selected;
        QString column; // the one column the browser lists; empty: no table chosen
    };
    const Case cases[] = {
        {u("PT"), u("c_pt")},
        {u("\"PT\""), u("c_PT")},
        {u("\" pt\""), u("c_blank_pt")},
        {u("ＰＴ"), u("c_ＰＴ")},
        {QuoteIdentifier(KbUpper, true) + u(".pt"), u("c_KB")},
        {QuoteIdentifier(KbDot, true) + u(".pt"), u("c_k_dot_b")},
        {u("\"Pt\""), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        ASSERT_NE(SqlWindowWithSelection(c.selected), nullptr);
        Boxes.clear();
        Key(Qt::Key_T, Qt::ControlModifier);
        TfrmField *w = Main->findChild<TfrmField *>();
        ASSERT_NE(w, nullptr);
        QStringList columns;
        for (int i = 0; i < w->lstColumn->topLevelItemCount(); ++i)
            columns << w->lstColumn->topLevelItem(i)->text(0);
        EXPECT_EQ(columns, c.column.isEmpty() ? QStringList() : QStringList{c.column});
        EXPECT_EQ(Boxes.size(), c.column.isEmpty() ? 1 : 0) << Boxes.join(u("|")).toStdString();
        w->close();
        Flush();
    }
}

// Code assist (F6) at the caret of the SQL window: the token read as the server reads it, an
// alias compared as the server compares names; the columns listed are exactly the named
// table's.
TEST_F(NamesInTextRouteTest, CodeAssistListsTheColumnsOfExactlyTheTableTheTextNames)
{
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    const QString kbDot = QuoteIdentifier(KbDot, true);
    struct Case {
        QString before, after; // the text before and after the caret
        QStringList listed;    // the captions of the popup; empty: none opens
    };
    const Case cases[] = {
        {u("SELECT x."), u(" FROM ＰＴ x"), {u("*"), u("c_ＰＴ")}},
        {u("SELECT x."), u(" FROM ｐｔ x"), {u("*"), u("c_ｐｔ")}},
        {u("SELECT X."), u(" FROM pt x, \"PT\" \"X\""), {u("*"), u("c_pt")}},
        {u("SELECT \"X\"."), u(" FROM pt x, \"PT\" \"X\""), {u("*"), u("c_PT")}},
        {u("SELECT \"X\"."), u(" FROM pt x"), {}},
        {u("SELECT * FROM \" pt\"."), QString(), {u("*"), u("c_blank_pt")}},
        {u("SELECT * FROM PT."), QString(), {u("*"), u("c_pt")}},
        {u("SELECT * FROM \"PT\"."), QString(), {u("*"), u("c_PT")}},
        {u("SELECT * FROM \"p.t\"."), QString(), {u("*"), u("c_p_dot_t")}},
        {u("SELECT * FROM \"p\"\"t\"."), QString(), {u("*"), u("c_p_q_t")}},
        {u("SELECT * FROM ") + kbDot + u(".\"pt\"."), QString(), {u("*"), u("c_k_dot_b")}},
        {u("SELECT * FROM ") + KbUpper + u(".PT."), QString(), {u("*"), u("c_kb")}},
        {u("SELECT * FROM ") + QuoteIdentifier(KbUpper, true) + u(".pt."), QString(), {u("*"), u("c_KB")}},
        {u("SELECT y."), u(" FROM ") + kbDot + u(".pt y"), {u("*"), u("c_k_dot_b")}},
        {u("SELECT * FROM \"Pt\"."), QString(), {}},
    };
    for (const Case &c : cases)
        ExpectF6Lists(sql, c.before, c.after, c.listed);
    sql->txtSQL->CloseCodeAssist();
    // A quoted name the popup puts in keeps its quotes: typed "p, the name accepted.
    sql->txtSQL->setText(u("SELECT * FROM \"p"));
    sql->txtSQL->setCursorPosition(0, 16);
    sql->txtSQL->setFocus();
    Flush();
    Key(Qt::Key_F6);
    TkdCodeAssist *popup = sql->txtSQL->CodeAssist;
    ASSERT_NE(popup, nullptr);
    const int at = popup->CaptionListW.indexOf(u("p.t"));
    ASSERT_GE(at, 0) << popup->CaptionListW.join(u("|")).toStdString();
    popup->setCurrentItem(popup->topLevelItem(at));
    popup->topLevelItem(at)->setSelected(true);
    QTest::keyClick(popup, Qt::Key_Return);
    Flush();
    EXPECT_EQ(sql->txtSQL->text(), u("SELECT * FROM \"p.t\""));
}

// Code assist (F6) at a caret inside the rows of an INSERT: the table the INSERT writes is not
// seen there (the server: "cannot be referenced from this part of the query"), so vw. names the
// FROM item "M_N".vw, or the CTE vw; with a column list the table is no function call. Only
// RETURNING sees the written table. Before, the written table's columns were listed, or (with
// a column list) nothing.
TEST_F(NamesInTextRouteTest, CodeAssistInTheRowsOfAnInsertListsWhatTheServerReadsThere)
{
    const QString man = schema() + u("_man");
    const QString mn = schema() + u("_M_N");
    testdb::ExtraSchemas extra({man, mn});
    exec(u("CREATE TABLE %1.vw (id int, m int)").arg(QuoteIdentifier(man, true)));
    exec(u("CREATE TABLE %1.vw (mn_a int, mn_b int)").arg(QuoteIdentifier(mn, true)));
    const QString target = QuoteIdentifier(man, false) + u(".vw");
    const QString rows = QuoteIdentifier(mn, false) + u(".vw");
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    struct Case {
        QString before, after;
        QStringList listed;
    };
    const Case cases[] = {
        {u("INSERT INTO ") + target + u(" SELECT vw."), u(" FROM ") + rows, {u("*"), u("mn_a"), u("mn_b")}},
        {u("INSERT INTO ") + target + u(" (id, m) SELECT vw."), u(" FROM ") + rows, {u("*"), u("mn_a"), u("mn_b")}},
        {u("WITH vw AS (SELECT mn_b AS cte_b FROM ") + rows + u(") INSERT INTO ") + target + u(" (id) SELECT vw."),
         u(" FROM vw"), {u("*"), u("cte_b")}},
        {u("INSERT INTO ") + target + u(" (id, m) VALUES (1, 2) RETURNING vw."), QString(), {u("*"), u("id"), u("m")}},
    };
    for (const Case &c : cases)
        ExpectF6Lists(sql, c.before, c.after, c.listed);
    sql->txtSQL->CloseCodeAssist();
}

// Code assist (F6) names a table written without its schema as the window's session reads it:
// after a SET search_path run in the window (F9) that puts another schema first, that schema's
// table; with a temporary table of the name, the temporary one; the login schema's again once
// the path is set back and the temporary table is gone. Before, the login schema's table was
// listed whatever the session read.
TEST_F(NamesInTextRouteTest, CodeAssistListsTheColumnsOfTheTableTheSessionReads)
{
    const QString other = schema() + u("_sp");
    testdb::ExtraSchemas extra({other});
    const QString login = QuoteIdentifier(schema(), true);
    const QString o = QuoteIdentifier(other, true);
    exec(u("CREATE TABLE %1.st (login_col int)").arg(login));
    exec(u("CREATE TABLE %1.st (other_col int)").arg(o));
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    auto run = [&](const QString &text) {
        sql->txtSQL->CloseCodeAssist();
        sql->txtSQL->setText(text);
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Boxes.clear();
        Key(Qt::Key_F9);
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
    };
    struct Case {
        QString setup; // run with F9 first
        QStringList listed;
    };
    const Case cases[] = {
        {u("SET search_path TO %1, %2").arg(o, login), {u("*"), u("other_col")}},
        {u("CREATE TEMPORARY TABLE st (temp_col int)"), {u("*"), u("temp_col")}},
        {u("DROP TABLE pg_temp.st"), {u("*"), u("other_col")}},
        {u("SET search_path TO %1").arg(login), {u("*"), u("login_col")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup.toStdString());
        run(c.setup);
        ExpectF6Lists(sql, u("SELECT x."), u(" FROM st x"), c.listed);
        ExpectF6Lists(sql, u("SELECT * FROM st."), QString(), c.listed);
        ExpectF6Lists(sql, u("SELECT st."), u(" FROM st"), c.listed);
    }
    sql->txtSQL->CloseCodeAssist();
}

// Code assist (F6) in a statement that writes a table: the table written is the table even
// where a CTE of its name is in scope (the server reads table t for UPDATE t), and `excluded.`
// in ON CONFLICT … DO UPDATE lists the written table's columns (the row proposed for insertion),
// also beside a CTE named excluded. Before, the CTE's columns were listed for both.
TEST_F(NamesInTextRouteTest, CodeAssistTakesTheWrittenTableAndExcludedAsTheServerReadsThem)
{
    exec(u("CREATE TABLE %1.w (a int PRIMARY KEY, b int)").arg(QuoteIdentifier(schema(), true)));
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    const QString cte = u("WITH w AS (SELECT 1 AS q) ");
    const QString excluded = u("WITH excluded AS (SELECT 1 AS zz) ");
    const QStringList table{u("*"), u("a"), u("b")};
    struct Case {
        QString before, after;
        QStringList listed;
    };
    const Case cases[] = {
        {cte + u("UPDATE w SET a = 2 WHERE w."), QString(), table},
        {cte + u("DELETE FROM w WHERE w."), QString(), table},
        {cte + u("INSERT INTO w VALUES (1, 2) RETURNING w."), QString(), table},
        {cte + u("UPDATE w SET a = 2 FROM w AS c WHERE c."), QString(), {u("*"), u("q")}},
        {u("INSERT INTO w VALUES (1, 2) ON CONFLICT (a) DO UPDATE SET b = excluded."), QString(), table},
        {excluded + u("INSERT INTO w VALUES (1, 2) ON CONFLICT (a) DO UPDATE SET b = excluded."), u(" + 1"), table},
        {u("INSERT INTO w AS t VALUES (1, 2) ON CONFLICT (a) DO UPDATE SET b = 1 WHERE excluded."), QString(), table},
        {u("INSERT INTO w VALUES (1, 2) ON CONFLICT (a) DO NOTHING RETURNING excluded."), QString(), {}},
    };
    for (const Case &c : cases)
        ExpectF6Lists(sql, c.before, c.after, c.listed);
    sql->txtSQL->CloseCodeAssist();
}

namespace {

// The program logged on to a database of its own holding the look-alike names of
// tests/support/data/look_alike_names.sql: tables in pairs whose names differ only by case, a
// blank, double quotes or a dot, in schemas that differ the same way, each with a column "who"
// whose default names its table.
class LookAlikeSelectionRouteTest : public editorroute::EditorRouteTest
{
protected:
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return u("la"); }
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.CodeAssist = true;
    }
    void BeforeLogon() override
    {
        FDatabase = testdb::uniqueName(u("vantor_la"));
        testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(FDatabase));
        FNames = testdb::loadLookAlikeNames(FDatabase);
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        testdb::dropDatabase(FDatabase);
        testdb::dropLookAlikeRoles(FNames);
    }
    QString FDatabase;
    testdb::LookAlikeNames FNames;
};

} // namespace

// Code assist (F6) after a schema's name and a dot lists that schema's objects when the name
// begins with "pg" and another letter: only "pg_" is the server's. Before, the check whether a
// word is a schema the program shows read 'pg_%' as a pattern and took pgla for none.
TEST_F(LookAlikeSelectionRouteTest, CodeAssistListsTheObjectsOfASchemaNamedPgAndALetter)
{
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(u("SELECT * FROM pgla."));
    sql->txtSQL->setCursorPosition(0, 19);
    QApplication::setActiveWindow(Main);
    sql->txtSQL->setFocus();
    Flush();
    Boxes.clear();
    Key(Qt::Key_F6);
    TkdCodeAssist *popup = sql->txtSQL->CodeAssist;
    ASSERT_NE(popup, nullptr) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(popup->CaptionList.contains(u("t"))) << popup->CaptionList.join(u("|")).toStdString();
    sql->txtSQL->CloseCodeAssist();
}

// 定義情報 (Ctrl+O) on each look-alike written as SQL opens exactly the table the text names,
// told by the default of its column "who" as the editor shows it from the server.
TEST_F(LookAlikeSelectionRouteTest, EachLookAlikeSelectedOpensExactlyItsOwnTable)
{
    struct Case {
        QString selected, who; // who: the table the text names
    };
    const Case cases[] = {
        {u("la.t"), u("la.t")},
        {u("LA.T"), u("la.t")},               // bare parts fold A-Z
        {u("t"), u("la.t")},                  // the current schema is la
        {u("la.\"T\""), u("la.\"T\"")},
        {u("la.\"t \""), u("la.\"t \"")},
        {u("la.\" t\""), u("la.\" t\"")},
        {u("la.\"\"\"t\"\"\""), u("la.\"\"\"t\"\"\"")},
        {u("la.\"t.x\""), u("la.\"t.x\"")},   // a dot inside quotes separates nothing
        {u("\"La\".t"), u("\"La\".t")},
        {u("\"la \".t"), u("\"la \".t")},
        {u("\"la.x\".t"), u("\"la.x\".t")},
    };
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        ShowThroughTaskBar(sql);
        sql->txtSQL->setText(u("SELECT * FROM ") + c.selected);
        sql->txtSQL->setSelection(0, 14, 0, 14 + int(c.selected.size()));
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        ClearBoxes();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        QList<TfrmTable *> opened;
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<TfrmTable *>(w))
                opened << t;
        ASSERT_EQ(opened.size(), 1);
        TfrmTable *t = opened.first();
        QString who;
        for (int r = 1; r < t->grdColumn->RowCount(); ++r)
            if (t->grdColumn->Cells(tgcName, r) == u("who"))
                who = t->grdColumn->Cells(tgcDefault, r);
        EXPECT_EQ(who, QuoteLiteral(c.who) + u("::text"));
        Close(t);
    }
}
