// 編集 → SQL整形 in the SQL window, judged by the server: the text formatted reads as the same
// statements as before (the server returns the same rows for both), a selection that starts or
// ends inside a literal, quoted name, comment or dollar-quoted body is left as it is with a
// word, the text is read by the session's own string rule (standard_conforming_strings), and
// the formatter's line breaks are the editor's own.
#include "controls/kdmemo.h"
#include "core/kdsub_sql.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

const QString kInsideAToken =
    QStringLiteral("選択範囲の始めか終わりが文字列、引用符付きの名前、コメントまたはドル引用符の本体の中にあるため、整形できません。");

class SQLFormatRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &option) override { option.UpdateToCommit = true; }
    TfrmSQL *OpenSQLWindow() { return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier); }
    // The text given to the window's editor, the lines Line1..Line2 (Index2 on the last)
    // selected, and 編集 → SQL整形 chosen; the editor's text afterwards.
    QString Formatted(TfrmSQL *Sql, const QString &Text, int Line1, int Line2, int Index2)
    {
        Boxes.clear();
        Sql->txtSQL->setText(Text);
        Sql->txtSQL->setFocus();
        if (Line1 >= 0)
            Sql->txtSQL->setSelection(Line1, 0, Line2, Index2);
        Flush();
        EXPECT_TRUE(Command(QStringLiteral("actEditFormat")));
        return Sql->txtSQL->text();
    }
    // What the statements do on the server, each in a block rolled back: the rows of the last
    // one as JSON, after the others ran.
    QString Effect(const QString &Statements, bool StandardStrings = true)
    {
        exec(QStringLiteral("BEGIN"));
        exec(QStringLiteral("SET LOCAL standard_conforming_strings = ") + (StandardStrings ? QStringLiteral("on") : QStringLiteral("off")));
        QStringList parts = Statements.split(u';', Qt::SkipEmptyParts);
        while (!parts.isEmpty() && parts.last().trimmed().isEmpty())
            parts.removeLast();
        const QString last = parts.takeLast();
        for (const QString &p : parts)
            exec(p);
        const QString rows = scalar(QStringLiteral("SELECT json_agg(q)::text FROM (") + last + QStringLiteral(") q"));
        exec(QStringLiteral("ROLLBACK"));
        return rows;
    }
};

// Selections that start (stretched to the start of their first line) or end inside a token
// whose text formatting would change: each is left as it is and the box says why. Before, a
// selection starting on the second line of a literal was formatted as if that line began
// outside it: the literal's inside became "SELECT a ⏎ ,b ⏎ FROM x" with CR characters, and the
// INSERT stored another value.
TEST_F(SQLFormatRouteTest, ASelectionStartingOrEndingInsideATokenIsLeftAsItIs)
{
    exec(QStringLiteral("CREATE TABLE ft (v text)"));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    struct Case {
        const char *name;
        QString text;
        int line1, line2, index2;
    };
    const Case cases[] = {
        {"starts in a literal", QStringLiteral("insert into ft values ('first line\nselect   a,b   from   x -- kept?\nend');"), 1, 1, 31},
        {"starts in a quoted name", QStringLiteral("select 1 as \"col\nselect   a   from   x\nname\";"), 1, 1, 21},
        {"starts in a block comment", QStringLiteral("select 1 /* note\nselect   a   from   x\n*/;"), 1, 1, 21},
        {"starts in a dollar body", QStringLiteral("select $q$first\nselect   a   from   x\nend$q$;"), 1, 1, 21},
        {"ends in a literal", QStringLiteral("select   a   from   ft where v = 'multi\nline';"), 0, 1, 2},
        {"ends in a quoted name", QStringLiteral("select   1   as \"multi\nname\";"), 0, 1, 2},
        {"ends in a line comment", QStringLiteral("select   v   from   ft -- a comment here"), 0, 0, 30},
        {"ends in a block comment", QStringLiteral("select   v   from   ft /* a\ncomment */"), 0, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatted(sql, c.text, c.line1, c.line2, c.index2), c.text);
        EXPECT_EQ(Boxes, QStringList{kInsideAToken});
    }
    // A selection of whole lines outside every token is formatted from the start of its first
    // line; what the server does with the text is the same, and the lines end as the editor's.
    const QString text = QStringLiteral("insert into ft values ('first line\nend');\nselect   v,length(v)   from   ft   where v like '%line%'");
    const QString formatted = Formatted(sql, text, 2, 2, 20);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    EXPECT_NE(formatted, text);
    EXPECT_TRUE(formatted.startsWith(QStringLiteral("insert into ft values ('first line\nend');\n"))) << formatted.toStdString();
    EXPECT_FALSE(formatted.contains(u'\r')) << formatted.toStdString();
    EXPECT_EQ(Effect(formatted), Effect(text));
    EXPECT_EQ(Effect(formatted), QStringLiteral("[{\"v\":\"first line\\nend\",\"length\":14}]"));
}

// With standard_conforming_strings set off in the window's session, a backslash in '…' escapes
// the quote after it: SQL整形 reads the literal as the session will, keeps it whole, and the
// statement returns the same values before and after. Before, the formatter read 'a\' as a
// literal of its own and laid out the rest of the literal as SQL ("c⏎  FROM d").
TEST_F(SQLFormatRouteTest, TheTextIsReadByTheSessionsStringRule)
{
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("set standard_conforming_strings = off"));
    sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    ASSERT_TRUE(WaitFor([&] { return Conn->dbsMain()->sqlLexOptions().standardStrings == false; }))
        << Boxes.join(u'\n').toStdString();
    const QString text = QStringLiteral("select 'a\\'b  c  from  d' as v,   'k  l' as w   from   (values (1)) t");
    const QString formatted = Formatted(sql, text, -1, 0, 0);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    EXPECT_NE(formatted, text) << "formatted";
    EXPECT_TRUE(formatted.contains(QStringLiteral("'a\\'b  c  from  d'"))) << formatted.toStdString();
    EXPECT_TRUE(formatted.contains(QStringLiteral("'k  l'"))) << formatted.toStdString();
    EXPECT_EQ(Effect(formatted, false), Effect(text, false));
    EXPECT_EQ(Effect(formatted, false), QStringLiteral("[{\"v\":\"a'b  c  from  d\",\"w\":\"k  l\"}]"));
}

} // namespace
