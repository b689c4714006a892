// Cutting script files into statements without a server: ";" lines, a ";" outside literals,
// names, comments, bodies, parentheses and BEGIN ATOMIC bodies (two on one line are two
// statements), psql commands inside a statement, REM lines,
// the log's shortened statement, what each statement is, and reading files in every
// encoding in pieces small enough to cut characters and line breaks.
#include "core/kdsub_service.h"
#include "sqltools/script_engine.h"
#include "sqltools/script_split.h"
#include "support/qstring_printer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The statements the runner would send for a text, in order (empty ones left out); a psql
// command inside a statement shows as "<command> " and the lines it ends.
QStringList Statements(const QString &text)
{
    // Feeds the text to a cutter the way a caller must: AddLine until it reports an end, Take the
    // statement, then TakeRest for what stands behind the semicolon, and a last Take for an
    // unterminated tail.
    QStringList out;
    TScriptStatementCutter cutter;
    auto take = [&](bool command) {
        // A command's lines are joined raw instead of going through ScriptStatementText, and the
        // prefix keeps the string from being empty, so a command shows up in the result whatever
        // lines it ended.
        const QString s = command ? QStringLiteral("<command> ") + cutter.Take().Lines().join(u'\n')
                                  : ScriptStatementText(cutter.Take());
        // Two semicolon lines in a row, or comments alone, give an empty text here, which is why
        // "A\n;\n;\nB" yields two entries and not three.
        if (!s.isEmpty())
            out << s;
    };
    // The line is a copy because TakeRest overwrites it with the remainder. Splitting at "\n" also
    // means that a text ending in a break gives one more, empty, line.
    for (QString line : text.split(u'\n')) {
        QString brk = QStringLiteral("\n");
        // One physical line can hold several statements. For "SELECT 1; SELECT 2;" the first pass
        // ends at the first semicolon, TakeRest puts the remainder into line, and the second pass
        // ends "SELECT 2;". The loop stops when AddLine reports Added or when no rest is left.
        for (bool more = true; more;) {
            const TScriptStatementCutter::TLine r = cutter.AddLine(line, brk);
            more = false;
            if (r != TScriptStatementCutter::TLine::Added) {
                // Ends and Command both close a statement; only Command gets the prefix, so the
                // table can tell the two endings apart.
                take(r == TScriptStatementCutter::TLine::Command);
                more = cutter.TakeRest(line, brk);
            }
        }
    }
    // Fetches a last statement that no semicolon closed, such as "C" in "A;\nB 1;\nC". When the
    // text ended with a terminator, the result is empty and is dropped.
    take(false);
    return out;
}

TEST(ScriptCutter, StatementsEndAtSemicolonLinesAndAtEverySemicolonOutsideLiteralsAsPsqlEndsThem)
{
    struct Case {
        const char *name;
        QString text;
        QStringList statements;
    };
    // A semicolon alone on its line is a separator and is left out of the statement ("A\n ;" gives
    // "A"), while one that follows text stays in it ("A;" gives "A;"). Inside a literal, quoted
    // name, comment or dollar body, a semicolon line is plain content and is kept. A comment
    // closed on the semicolon's own line stays with the statement before it; one that runs on to
    // the next line belongs to the following statement.
    const Case cases[] = {
        {"no terminator at all", "CREATE TABLE a (x int)\nINSERT INTO a VALUES (1)", {"CREATE TABLE a (x int)\nINSERT INTO a VALUES (1)"}},
        {"semicolon lines, blanks and tabs around", "A\n ;\t\nB\n\t;\nC", {"A", "B", "C"}},
        {"two semicolon lines give an empty statement", "A\n;\n;\nB", {"A", "B"}},
        {"line ends", "A;\nB 1;\nC", {"A;", "B 1;", "C"}},
        {"a comment after the semicolon", "A; -- done\nB; /* c */\nC", {"A; -- done", "B; /* c */", "C"}},
        {"two statements on one line, as psql sends them", "SELECT 1; SELECT 2;\nX", {"SELECT 1;", "SELECT 2;", "X"}},
        {"a statement that goes on over the next line", "SELECT 1; SELECT\n2\n;", {"SELECT 1;", "SELECT\n2"}},
        {"empty statements between semicolons", "A;; ;B;", {"A;", "B;"}},
        {"a comment opened behind the semicolon", "A; /* note\n*/ B;", {"A;", "/* note\n*/ B;"}},
        {"a literal behind the semicolon", "A; INSERT INTO t VALUES ('x;\ny');", {"A;", "INSERT INTO t VALUES ('x;\ny');"}},
        {"semicolons inside parentheses on one line", "CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2); X;",
         {"CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2);", "X;"}},
        {"a psql command ends the query it follows", "SELECT 'INSERT INTO g VALUES (1)'\n\\gexec\nINSERT INTO g VALUES (2);",
         {"<command> SELECT 'INSERT INTO g VALUES (1)'\n\\gexec", "INSERT INTO g VALUES (2);"}},
        {"a psql command on the query's own line", "SELECT 3 AS x \\gset\nINSERT INTO g VALUES (4);",
         {"<command> SELECT 3 AS x \\gset", "INSERT INTO g VALUES (4);"}},
        {"a backslash inside a literal is no command", "INSERT INTO g VALUES ('a\\gset');\nX;", {"INSERT INTO g VALUES ('a\\gset');", "X;"}},
        {"literal over lines", "INSERT INTO t VALUES ('a;\nb;');\nX", {"INSERT INTO t VALUES ('a;\nb;');", "X"}},
        {"doubled quote", "INSERT INTO t VALUES ('it''s;\n'';');\nX;", {"INSERT INTO t VALUES ('it''s;\n'';');", "X;"}},
        {"escape string", "SELECT E'a\\';\nb';\nX;", {"SELECT E'a\\';\nb';", "X;"}},
        {"quoted name", "CREATE TABLE \"a;\nb\" (x int);\nX;", {"CREATE TABLE \"a;\nb\" (x int);", "X;"}},
        {"block comment, nested", "/* a;\n/* b; */ c;\n*/ D;\nX;", {"/* a;\n/* b; */ c;\n*/ D;", "X;"}},
        {"line comment", "-- a;\nB;", {"-- a;\nB;"}},
        {"dollar body with a semicolon line inside",
         "CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n  RETURN 1;\n;\nEND;\n$body$ LANGUAGE plpgsql;\nX;",
         {"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n  RETURN 1;\n;\nEND;\n$body$ LANGUAGE plpgsql;", "X;"}},
        {"DO block", "DO $$\nBEGIN\n  PERFORM 1;\nEND\n$$;\nX;", {"DO $$\nBEGIN\n  PERFORM 1;\nEND\n$$;", "X;"}},
        {"parentheses", "CREATE RULE r AS ON INSERT TO t DO ALSO (\nINSERT INTO a VALUES (1);\nINSERT INTO b VALUES (2);\n);\nX;",
         {"CREATE RULE r AS ON INSERT TO t DO ALSO (\nINSERT INTO a VALUES (1);\nINSERT INTO b VALUES (2);\n);", "X;"}},
        {"BEGIN ATOMIC body with CASE",
         "CREATE OR REPLACE FUNCTION f(x int) RETURNS int\n    LANGUAGE sql\n    BEGIN ATOMIC\n SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END;\n SELECT 2;\nEND;\nX;",
         {"CREATE OR REPLACE FUNCTION f(x int) RETURNS int\n    LANGUAGE sql\n    BEGIN ATOMIC\n SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END;\n SELECT 2;\nEND;", "X;"}},
        {"BEGIN of a transaction ends at its semicolon", "BEGIN;\nCOMMIT;", {"BEGIN;", "COMMIT;"}},
        {"semicolon lines inside a literal", "INSERT INTO t VALUES ('a\n;\n ;\nb');\nX;", {"INSERT INTO t VALUES ('a\n;\n ;\nb');", "X;"}},
        {"a semicolon line inside a quoted name", "CREATE TABLE \"a\n;\nb\" (x int)\n;\nX;", {"CREATE TABLE \"a\n;\nb\" (x int)", "X;"}},
        {"semicolon lines inside a block comment", "/*\nA\n;\n*/\nB\n;\nX;", {"/*\nA\n;\n*/\nB", "X;"}},
        {"a semicolon line after a line comment ends the statement", "A -- note\n;\nB;", {"A -- note", "B;"}},
        {"an unclosed literal takes the semicolon lines after it", "SELECT 'abc\n;\nSELECT 2;", {"SELECT 'abc\n;\nSELECT 2;"}},
        {"comments alone are no statement", "A;\n-- c\n;\n/* d;\n*/ ;\n-- last", {"A;"}},
        {"an unclosed comment at the end is sent", "A;\n/* open", {"A;", "/* open"}},
        {"REM lines around are dropped, inside kept", "REM first\n\nA\nREM inside\nB\nremark last\n;", {"A\nREM inside\nB"}},
        {"REMARKS is no remark", "REMARKS x\n;", {"REMARKS x"}},
        {"only blanks and remarks", "  \nREM x\n\t\n;\nREMARK\n;", {}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the printed name tells which row
    // failed.
    for (const Case &c : cases)
        EXPECT_EQ(Statements(c.text), c.statements) << c.name;
}

// A boundary means that no statement has begun, not that the cutter holds nothing: the header
// comment is pending at a boundary and still comes out as part of the next statement.
TEST(ScriptCutter, LinesKeepTheirOwnBreaksAndBoundariesAreKnown)
{
    TScriptStatementCutter cutter;
    EXPECT_TRUE(cutter.AtBoundary());
    cutter.AddLine(QStringLiteral("-- header"), QStringLiteral("\r\n"));
    EXPECT_TRUE(cutter.AtBoundary()); // comments only
    cutter.AddLine(QStringLiteral("INSERT INTO t VALUES ('a"), QStringLiteral("\r\n"));
    // The open quote leaves the cutter in the middle of a statement, so the next line is still
    // literal text.
    EXPECT_FALSE(cutter.AtBoundary());
    // The break passed with the closing line does not appear in the statement's text; only breaks
    // between its lines do.
    EXPECT_EQ(cutter.AddLine(QStringLiteral("b');"), QStringLiteral("\n")), TScriptStatementCutter::TLine::Ends);
    // The literal keeps the file's CR LF.
    EXPECT_EQ(ScriptStatementText(cutter.Take()), QStringLiteral("-- header\r\nINSERT INTO t VALUES ('a\r\nb');"));
    // Take has emptied the cutter, so the next line starts a new statement.
    EXPECT_TRUE(cutter.AtBoundary());
}

TEST(ScriptCutter, LongBodiesAreReadInLinearTime)
{
    // A body of 20,000 lines ending in ";" would be read 20,000 times over if every line
    // scanned the whole statement again.
    TScriptStatementCutter cutter;
    // The $fn$ opened here stays open over the loop below, so the semicolons there must not end
    // the statement.
    cutter.AddLine(QStringLiteral("CREATE FUNCTION f() RETURNS void AS $fn$ BEGIN"));
    // Each line has a semicolon and an odd number of apostrophes, which would end the statement or
    // confuse quote tracking if the dollar body were lost. ASSERT stops at the first wrong line
    // instead of reporting thousands.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(cutter.AddLine(QStringLiteral("  PERFORM %1; -- it's 'quoted' \"x\"").arg(i)), TScriptStatementCutter::TLine::Added);
    EXPECT_EQ(cutter.AddLine(QStringLiteral("END $fn$ LANGUAGE plpgsql;")), TScriptStatementCutter::TLine::Ends);
    // The opening line, 20,000 body lines and the closing line make 20,002.
    EXPECT_EQ(cutter.Take().LineCount(), 20002);
}

TEST(ScriptStatements, KindsAndLogText)
{
    using K = TScriptStatementKind;
    struct Case {
        const char *text;
        K kind;
    };
    // A SELECT counts as a call when it has no FROM outside parentheses, so the one with FROM only
    // in its subquery is a Call, while a FROM in the second half of a UNION makes it RowsRefused.
    // INTO turns a SELECT into a Command. For COPY, the word FROM or TO decides the direction, not
    // the stream's name: "FROM STDOUT" is still CopyFromStdin. A COPY with a file path is a
    // Command.
    const Case cases[] = {
        {"SELECT pg_catalog.setval('public.s', 5, true);", K::Call},
        {"SELECT pg_catalog.set_config('search_path', '', false);", K::Call},
        {"select (select count(*) from t)", K::Call},
        {"SELECT lo_create(16400)", K::Call},
        {"SELECT * FROM t", K::RowsRefused},
        {"SELECT 1 UNION SELECT 2 FROM t", K::RowsRefused},
        {"-- c\nSELECT a\n  from t;", K::RowsRefused},
        {"WITH x AS (SELECT 1) SELECT * FROM x", K::RowsRefused},
        {"VALUES (1)", K::RowsRefused},
        {"TABLE t", K::RowsRefused},
        {"SHOW search_path", K::RowsRefused},
        {"EXPLAIN SELECT 1", K::RowsRefused},
        {"SELECT 1 INTO x FROM t", K::Command},
        {"COPY public.t (a, b) FROM stdin;", K::CopyFromStdin},
        {"copy t from STDIN with (format csv)", K::CopyFromStdin},
        {"COPY (SELECT 1) TO STDOUT", K::CopyToStdout},
        {"COPY t FROM STDOUT", K::CopyFromStdin},
        {"COPY t TO stdin", K::CopyToStdout},
        {"COPY t FROM '/tmp/x'", K::Command},
        {"INSERT INTO t VALUES (1) RETURNING a", K::Command},
        {"CREATE TABLE t (a int)", K::Command},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClassifyScriptStatement(QString::fromUtf8(c.text)), c.kind) << c.text;

    const QStringList five{"1", "2", "3", "4", "5"};
    // Five lines is the shortest input that gets cut: the first three, the mark in place of "4",
    // and the last. Four lines pass unchanged.
    EXPECT_EQ(ShortenedStatementLines(five), (QStringList{"1", "2", "3", "  -- (中略) --", "5"}));
    EXPECT_EQ(ShortenedStatementLines(five.mid(0, 4)), five.mid(0, 4));
    // The same of a statement's text, whatever its breaks; the lines between its first three
    // and its last are never read.
    struct TextCase {
        QString text;
        QStringList shown;
    };
    const QString mark = QStringLiteral("  -- (中略) --");
    // CR LF, a lone CR and a lone LF each count as one break. A break at the very end opens an
    // empty last line, so "a\nb\nc\nd\n" has five lines: "d" falls under the mark and the last
    // shown line is empty.
    const TextCase texts[] = {
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("a\r\nb\rc\nd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\r\n\r\nc\nd\ne"), {"a", "", "c", mark, "e"}},
        {QStringLiteral("a\nb\nc\nd\n"), {"a", "b", "c", mark, ""}},
        {QStringLiteral("1\n2\n3\n") + QString(100000, u'x') + QStringLiteral("\r\nlast"), {"1", "2", "3", mark, "last"}},
    };
    // Only the first 40 characters go into the message, since one case holds a line of 100,000.
    for (const TextCase &c : texts)
        EXPECT_EQ(ShortenedTextLines(c.text), c.shown) << c.text.left(40).toStdString();
    // A statement's shown lines leave out its blank and REM lines at both ends, as its text.
    TScriptStatementCutter cutter;
    // None of these lines has a semicolon, so the statement is still open when Take is called. The
    // blank and REM lines stand at both ends, where they are to be dropped.
    for (const char *line : {"", "REM start", "INSERT INTO t", "VALUES (1)", "", "REMARK end"})
        cutter.AddLine(QString::fromUtf8(line), QStringLiteral("\r\n"));
    const TScriptStatementLines st = cutter.Take();
    EXPECT_EQ(ShownStatementLines(st), (QStringList{"INSERT INTO t", "VALUES (1)"}));
    EXPECT_EQ(ScriptStatementText(st), QStringLiteral("INSERT INTO t\r\nVALUES (1)"));
    // TakeScriptStatementText empties the Text of its argument, so it works on a copy and st stays
    // whole for the comparison.
    TScriptStatementLines taken = st;
    EXPECT_EQ(TakeScriptStatementText(taken), ScriptStatementText(st));
    EXPECT_TRUE(taken.Text.isEmpty());

    EXPECT_TRUE(IsBackslashLine(QStringLiteral("  \\connect x")));
    EXPECT_TRUE(IsSkippedBackslashLine(QStringLiteral("\\restrict aBc123")));
    EXPECT_TRUE(IsSkippedBackslashLine(QStringLiteral("\\unrestrict aBc123")));
    // The command word has to match as a whole; a longer word that merely begins with "\restrict"
    // is not skipped.
    EXPECT_FALSE(IsSkippedBackslashLine(QStringLiteral("\\restricted")));
    EXPECT_TRUE(IsCopyDataEnd(QStringLiteral("\\.")));
    // The end mark of COPY data must likewise stand alone, or a data line beginning with the same
    // two characters would end the data early.
    EXPECT_FALSE(IsCopyDataEnd(QStringLiteral("\\.x")));
}

TEST(ScriptFileReader, EveryEncodingAndBreakSurvivesAnyCut)
{
    // Mixes the three kinds of break with characters that take several bytes. The two CRs in a row
    // are two breaks with an empty line between them, not one.
    const QString text = QStringLiteral("始め\r\nline2\nline3\r\rＡ表\r\n\r\nlast");
    // Pairs of a line and the break that ended it. The last line has no break, and the empty
    // string says so; no extra empty line follows it.
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("始め"), QStringLiteral("\r\n")}, {QStringLiteral("line2"), QStringLiteral("\n")},
        {QStringLiteral("line3"), QStringLiteral("\r")},      {QString(), QStringLiteral("\r")},
        {QStringLiteral("Ａ表"), QStringLiteral("\r\n")},     {QString(), QStringLiteral("\r\n")},
        {QStringLiteral("last"), QString()}};
    // Declared before the readers, so they are destroyed, and their files released, before the
    // folder is removed.
    QTemporaryDir dir;
    for (TFileEncoding enc : {TFileEncoding::Utf8, TFileEncoding::Utf16LE, TFileEncoding::Utf16BE, TFileEncoding::Ansi,
                              TFileEncoding::Utf7}) {
        // UTF-8 and UTF-16 files start with their byte-order mark, which is not text.
        const QString written = text;
        const QString path = dir.filePath(QStringLiteral("f%1.sql").arg(int(enc)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeFileText(written, enc));
        // Closing writes out the buffered bytes; the reader opens the file by its path and would
        // otherwise miss them.
        f.close();
        // A chunk of 1 cuts every multi-byte character and every CR LF, 2, 3 and 5 shift the cuts
        // to other places, and 4096 is larger than the whole file. A CR at the end of a piece can
        // be judged only once the next character is known.
        for (qint64 chunk : {1, 2, 3, 5, 4096}) {
            TScriptFileReader reader(enc);
            reader.SetChunkSize(chunk);
            QString error;
            ASSERT_TRUE(reader.Open(path, error));
            QList<QPair<QString, QString>> got;
            QString line, brk;
            // ReadLine returns false only when nothing is left, so the unterminated last line and
            // the empty lines still arrive as pairs.
            while (reader.ReadLine(line, brk))
                got.append({line, brk});
            EXPECT_EQ(got, expected) << int(enc) << " chunk " << chunk;
        }
    }
    // Read as the system code page, a file that begins with the UTF-8 mark is UTF-8 to its end,
    // not only in the first piece read (the program writes such files when CP932 lacks a
    // character). Before, the lines after the first piece were read as CP932.
    {
        const QString marked = dir.filePath(QStringLiteral("marked.sql"));
        QFile f(marked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeFileText(QStringLiteral("-- café\nアイウ\nアイウ\nアイウ"), TFileEncoding::Ansi));
        f.close();
        // 3 bytes is just the length of the UTF-8 mark. With 9, the first piece holds the mark and
        // "-- caf", so the first character beyond ASCII comes in a later piece and shows whether
        // the choice of UTF-8 lasts.
        for (qint64 chunk : {3, 9, 4096}) {
            TScriptFileReader ansi(TFileEncoding::Ansi);
            ansi.SetChunkSize(chunk);
            QString error;
            ASSERT_TRUE(ansi.Open(marked, error));
            QStringList lines;
            QString line, brk;
            while (ansi.ReadLine(line, brk)) {
                lines << line;
                // Asked after each ReadLine, as it speaks of the line just read.
                EXPECT_FALSE(ansi.LineUndecodable()) << chunk << qPrintable(line);
            }
            EXPECT_EQ(lines, (QStringList{"-- café", "アイウ", "アイウ", "アイウ"})) << chunk;
            // The title names the encoding found in the file, not the one the reader was created
            // with.
            EXPECT_EQ(ansi.EncodingTitle(), QStringLiteral("UTF-8"));
        }
    }
    TScriptFileReader reader(TFileEncoding::Utf8);
    QString error;
    EXPECT_FALSE(reader.Open(dir.filePath(QStringLiteral("missing.sql")), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("ファイルが見つかりません。"))) << qPrintable(error);
    // The same reader is tried again after a failed Open. The folder exists, so it has to be told
    // apart from a missing file, and the new message must replace the earlier one in error.
    EXPECT_FALSE(reader.Open(dir.path(), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("フォルダー"))) << qPrintable(error);
}

} // namespace
