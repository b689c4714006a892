// Colon parameters and statement kinds, read the way the server's lexer reads the text.
#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"
#include "support/qstring_printer.h"
#include <gtest/gtest.h>

namespace {

struct ParamCase {
    const char *sql;
    const char *text;
    QStringList names;
};

TEST(DbSql, ColonParametersOutsideLiteralsCommentsCastsAndSlices)
{
    const ParamCase cases[] = {
        {"SELECT * FROM t WHERE a = :A AND b = :b AND c = :a",
         "SELECT * FROM t WHERE a = $1 AND b = $2 AND c = $1", {"A", "b"}},
        {"SELECT :x::int, ':y', E'\\':z', 'it''s :w', \"q:v\"",
         "SELECT $1::int, ':y', E'\\':z', 'it''s :w', \"q:v\"", {"x"}},
        {"SELECT $$ :d $$, $t$ :e $$ :e2 $t$, :k -- :f\n/* :g /* :h */ :i */ :j",
         "SELECT $$ :d $$, $t$ :e $$ :e2 $t$, $1 -- :f\n/* :g /* :h */ :i */ $2", {"k", "j"}},
        {"SELECT a[1:n], a[lo:hi], ARRAY[:p, :q], f(x := :v)",
         "SELECT a[1:n], a[lo:hi], ARRAY[$1, $2], f(x := $3)", {"p", "q", "v"}},
        {"SELECT :\"My Name\", :my, :\"My Name\", :MY",
         "SELECT $1, $2, $1, $2", {"My Name", "my"}},
        {"SELECT 1::text, now()::date", "SELECT 1::text, now()::date", {}},
        {"SELECT :社員番号, '社員:x'", "SELECT $1, '社員:x'", {"社員番号"}},
        {"SELECT e'\\'' || :a", "SELECT e'\\'' || $1", {"a"}},
        {"SELECT ':unterminated", "SELECT ':unterminated", {}},
        // A CR ends a line comment and a full-width blank is part of a name, as on the server.
        {"SELECT 1 -- c\r, :p", "SELECT 1 -- c\r, $1", {"p"}},
        {"SELECT :aãb", "SELECT $1", {"aã" "b"}},
        // A literal continued on the next line is read as its first part: ":z" stands inside.
        {"SELECT E'a'\n'\\':z' , :p", "SELECT E'a'\n'\\':z' , $1", {"p"}},
    };
    for (const ParamCase &c : cases) {
        const db::ParsedSql p = db::parseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

struct KindCase {
    const char *sql;
    db::CommandKind kind;
    const char *keyword;
    bool cursorable;
};

TEST(DbSql, ClassifiesStatements)
{
    using K = db::CommandKind;
    const KindCase cases[] = {
        {"select * from t", K::Select, "SELECT", true},
        {"  -- note\n/* c */ (SELECT 1) UNION (SELECT 2);", K::Select, "SELECT", true},
        {"VALUES (1), (2)", K::Select, "VALUES", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", K::Select, "WITH", true},
        {"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", K::Select, "WITH", false},
        {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", K::Insert, "WITH", false},
        {"SELECT * FROM t FOR UPDATE", K::SelectForLock, "SELECT", false},
        {"SELECT * FROM t FOR NO KEY UPDATE NOWAIT", K::SelectForLock, "SELECT", false},
        {"SELECT (SELECT 1 FOR UPDATE)", K::Select, "SELECT", true},
        {"SELECT 1 INTO newtable", K::Other, "SELECT", false},
        {"SELECT 1; SELECT 2", K::Select, "SELECT", false},
        {"SELECT 'for update'", K::Select, "SELECT", true},
        {"SHOW search_path", K::Select, "SHOW", false},
        {"EXPLAIN SELECT 1", K::Select, "EXPLAIN", false},
        {"insert into t values (1)", K::Insert, "INSERT", false},
        {"UPDATE t SET a = 1", K::Update, "UPDATE", false},
        {"DELETE FROM t", K::Delete, "DELETE", false},
        {"CREATE TABLE t (a int)", K::Create, "CREATE", false},
        {"ALTER TABLE t ADD b int", K::Alter, "ALTER", false},
        {"DROP TABLE t", K::Drop, "DROP", false},
        {"COMMIT", K::Commit, "COMMIT", false},
        {"end", K::Commit, "END", false},
        {"ROLLBACK", K::Rollback, "ROLLBACK", false},
        {"BEGIN", K::Other, "BEGIN", false},
        {"SET CLIENT_ENCODING TO 'SJIS'", K::Other, "SET", false},
        {"   ", K::Other, "", false},
    };
    for (const KindCase &c : cases) {
        const db::StatementInfo info = db::classify(QString::fromUtf8(c.sql));
        EXPECT_EQ(info.kind, c.kind) << c.sql;
        EXPECT_EQ(info.keyword, QString::fromUtf8(c.keyword)) << c.sql;
        EXPECT_EQ(info.cursorable, c.cursorable) << c.sql;
    }
    EXPECT_EQ(db::classify(QStringLiteral("SELECT 1;\n-- end\n")).cursorText, QStringLiteral("SELECT 1"));
}

TEST(DbSql, ReturningIsAWordOfTheStatementNotOfItsLiterals)
{
    struct Case { const char *sql; bool returning; };
    const Case cases[] = {
        {"UPDATE t SET a = 1 RETURNING a", true},
        {"insert into t values (1) returning *", true},
        {"WITH d AS (DELETE FROM t RETURNING *) INSERT INTO u SELECT * FROM d", true},
        {"INSERT INTO t VALUES ($$ RETURNING $$)", false},
        {"INSERT INTO t VALUES (E'\\' RETURNING ')", false},
        {"DELETE FROM t -- RETURNING *", false},
        {"UPDATE t SET \"returning\" = 1", false},
        {"UPDATE t SET a = 1; SELECT 1 RETURNING", false}, // behind the statement's end
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::classify(QString::fromUtf8(c.sql)).returning, c.returning) << c.sql;
}

// What a query's tag cannot tell of its writes: a WITH whose part changes data writes; a call of
// a routine may. The syntax of the language that takes parentheses, the standard aggregates, a
// type's modifier and a column list are no call; literals, quoted words and comments say nothing.
TEST(DbSql, AQueryThatWritesOrCallsARoutine)
{
    struct Case { const char *sql; bool modifyingWith; bool callsRoutine; };
    const Case cases[] = {
        {"WITH u AS (UPDATE t SET a = 1 RETURNING a) SELECT * FROM u", true, false},
        {"with d as (delete from t returning *), i as (insert into u select * from d) select 1", true, false},
        {"WITH x AS (SELECT 1), y AS MATERIALIZED (VALUES (2)) SELECT * FROM x, y", false, false},
        {"SELECT f()", false, true},
        {"SELECT * FROM s.gen(3) g", false, true},
        {"SELECT \"Bump\"(1)", false, true},
        {"SELECT count(*), sum(a), coalesce(max(b), 0) FROM t WHERE a IN (1, 2) AND EXISTS (SELECT 1)", false, false},
        {"SELECT a::numeric(10, 2), CAST(b AS varchar(5)) FROM t AS x (a, b)", false, false},
        {"SELECT 'f(1)', $$g(2)$$ FROM t -- h(3)", false, false},
        {"SELECT a FROM t JOIN u USING (id) ORDER BY a LIMIT (1)", false, false},
    };
    for (const Case &c : cases) {
        const db::StatementInfo info = db::classify(QString::fromUtf8(c.sql));
        EXPECT_EQ(info.modifyingWith, c.modifyingWith) << c.sql;
        EXPECT_EQ(info.callsRoutine, c.callsRoutine) << c.sql;
    }
}

TEST(DbSql, StatementsThatMayChangeTheCatalog)
{
    struct Case { const char *sql; bool changes; };
    const Case cases[] = {
        // Reading and writing rows, cursors, settings, transaction commands that keep the block.
        {"SELECT * FROM t", false},
        {"(SELECT 1) UNION (SELECT 2)", false},
        {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", false},
        {"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", false},
        {"VALUES (1)", false},
        {"TABLE t", false},
        {"SELECT * FROM t FOR UPDATE", false},
        {"insert into t values ('CREATE TABLE x ()')", false},
        {"UPDATE t SET a = 1 -- ; DROP TABLE t", false},
        {"DELETE FROM t /* ; DROP TABLE t; */", false},
        {"MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE", false},
        {"COPY t FROM STDIN", false},
        {"TRUNCATE t", false},
        {"BEGIN", false},
        {"START TRANSACTION", false},
        {"SAVEPOINT s", false},
        {"RELEASE SAVEPOINT s", false},
        {"COMMIT", false},
        {"END", false},
        {"SET search_path TO a, public", false},
        {"SET CLIENT_ENCODING TO 'SJIS'", false},
        {"RESET search_path", false},
        {"SHOW search_path", false},
        {"DECLARE c CURSOR FOR SELECT 1", false},
        {"FETCH 10 FROM c", false},
        {"CLOSE c", false},
        {"PREPARE p AS SELECT 1", false},
        {"EXECUTE p", false},
        {"DEALLOCATE p", false},
        {"EXPLAIN SELECT 1", false},
        {"EXPLAIN ANALYZE VERBOSE SELECT 1", false},
        {"EXPLAIN (ANALYZE, BUFFERS) UPDATE t SET a = 1", false},
        {"VACUUM ANALYZE t", false},
        {"LOCK TABLE t", false},
        {"NOTIFY ch", false},
        {"SELECT 1; INSERT INTO t VALUES (1);", false},
        {"SELECT $$; DROP TABLE t; $$", false},
        {"SELECT ';DROP TABLE t'", false},
        {"   ", false},
        {"-- only a comment", false},
        // Changes of the catalog, and what undoes or ends them.
        {"CREATE TABLE t (a int)", true},
        {"create or replace view v as select 1", true},
        {"ALTER TABLE t ADD b int", true},
        {"ALTER TABLE t RENAME TO u", true},
        {"DROP TABLE t", true},
        {"COMMENT ON TABLE t IS 'x'", true},
        {"GRANT SELECT ON t TO PUBLIC", true},
        {"REVOKE SELECT ON t FROM PUBLIC", true},
        {"SELECT 1 INTO newtable", true},
        {"WITH x AS (SELECT 1) SELECT * INTO newtable FROM x", true},
        {"EXPLAIN ANALYZE CREATE TABLE t2 AS SELECT 1", true},
        {"ROLLBACK", true},
        {"ABORT", true},
        {"ROLLBACK TO SAVEPOINT s", true},
        {"PREPARE TRANSACTION 'x'", true},
        {"COMMIT PREPARED 'x'", true},
        {"SET ROLE other", true},
        {"SET LOCAL ROLE other", true},
        {"SET SESSION AUTHORIZATION other", true},
        {"RESET ROLE", true},
        {"RESET ALL", true},
        {"CALL p()", true},
        {"DO $$ BEGIN EXECUTE 'DROP TABLE t'; END $$", true},
        {"DISCARD TEMP", true},
        {"IMPORT FOREIGN SCHEMA s FROM SERVER f INTO t", true},
        {"SECURITY LABEL ON TABLE t IS 'x'", true},
        {"SOMETHINGNEW t", true},
        {"\"CREATE\" TABLE t ()", true},
        // A text of several statements counts as changing when any of them does.
        {"SELECT 1; CREATE TABLE t (a int)", true},
        {"-- note\nINSERT INTO t VALUES (1);\n/* c */ DROP TABLE u;", true},
        {"CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2)", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::mayChangeCatalog(QString::fromUtf8(c.sql)), c.changes) << c.sql;
}

// The statements after which a connection sets its output settings again: those that set or
// reset one of them, or may run code that does (set_config with anything but a literal naming
// another setting, DO, CALL, a prepared statement, a cursor's query), and rollbacks, which may
// go back to a savepoint made while a setting stood otherwise. Settings of other names, reads
// and writes of rows are not.
TEST(DbSql, WhichStatementsMayChangeTheOutputSettings)
{
    struct Case {
        const char *sql;
        bool changes;
    };
    const Case cases[] = {
        {"SET DateStyle = 'SQL, DMY'", true},
        {"set datestyle to german", true},
        {"SET SESSION \"DateStyle\" = ISO", true},
        {"SET LOCAL \"DateStyle\" = sql", true},
        {"SET extra_float_digits = 0", true},
        {"SET bytea_output TO escape", true},
        {"RESET DateStyle", true},
        {"RESET ALL", true},
        {"DISCARD ALL", true},
        {"SELECT set_config('extra_float_digits', '0', false)", true},
        {"SELECT pg_catalog.set_config('DateStyle', 'SQL', true)", true},
        {"SELECT set_config(:name, :value, false)", true},
        {"SELECT set_config($1, $2, false)", true},
        {"SELECT set_config(E'DateStyle', 'SQL', false)", true},
        {"SELECT 1; SET DateStyle = SQL", true},
        {"DO $$ BEGIN PERFORM 1; END $$", true},
        {"CALL p()", true},
        {"EXECUTE p", true},
        {"FETCH 10 FROM c", true},
        {"ROLLBACK", true},
        {"ROLLBACK TO SAVEPOINT s", true},
        {"ABORT", true},
        {"SET search_path TO a, public", false},
        // IntervalStyle decides how typed intervals are read: the session keeps the user's.
        {"SET LOCAL IntervalStyle = sql_standard", false},
        {"SET intervalstyle TO iso_8601", false},
        {"RESET IntervalStyle", false},
        {"SELECT set_config('IntervalStyle', 'sql_standard', false)", false},
        {"SET CLIENT_ENCODING TO 'SJIS'", false},
        {"SET TIME ZONE 'UTC'", false},
        {"SET ROLE other", false},
        {"SET SESSION AUTHORIZATION other", false},
        {"RESET work_mem", false},
        {"DISCARD TEMP", false},
        {"SELECT pg_catalog.set_config('search_path', 'x', false)", false},
        {"SELECT current_setting('DateStyle')", false},
        {"SELECT 'SET DateStyle = SQL'", false},
        {"SELECT now(), upper(t) FROM t", false},
        {"INSERT INTO t VALUES (1, 'v1')", false},
        {"UPDATE t SET v = 'w2' WHERE id = 1", false},
        {"COMMIT", false},
        {"BEGIN", false},
        {"SHOW DateStyle", false},
        {"-- SET DateStyle = SQL\nSELECT 1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::mayChangeOutputSettings(QString::fromUtf8(c.sql)), c.changes) << c.sql;
}

// One reading (analyzeSql) says of a text what classify, mayChangeCatalog and parseParams say
// of it, under either string rule; with parameters the cursor text is the part of the text
// sent. A statement cut before its last ";" (part) reads as the cut text does.
TEST(DbSql, OneReadingSaysWhatEachReaderSays)
{
    const char *const texts[] = {
        "SELECT * FROM t WHERE a = :a AND b = ':b';",
        "  (SELECT :x) UNION (SELECT 2) ;\n",
        "WITH d AS (DELETE FROM t RETURNING *) INSERT INTO u SELECT * FROM d",
        "insert into t values (:v, 'x;y') returning *;",
        "UPDATE t SET a = :\"My A\" -- ;\n;",
        "SELECT 'x\\' :p ';' ;",
        "CREATE TABLE t (a int); SELECT :q",
        "select ſelect from t",
        "SELECT 1 INTO n;   \n\t",
        "COMMENT ON TABLE t IS 'a;b' /* c */;",
        "SELECT 1 /* ; */",
        "",
    };
    for (const bool standard : {true, false})
        for (const bool params : {true, false})
            for (const char *raw : texts) {
                const QString sql = QString::fromUtf8(raw);
                db::SqlLexOptions o;
                o.standardStrings = standard;
                const std::string what = std::string(raw) + (standard ? " (standard strings" : " (backslashes")
                                         + (params ? ", parameters)" : ")");
                const db::AnalyzedSql a = db::analyzeSql(sql, o, params);
                const db::ParsedSql p = db::parseParams(sql, o);
                const bool withParams = params && !p.names.isEmpty();
                const db::StatementInfo expected = db::classify(withParams ? p.text : sql, o);
                EXPECT_EQ(a.info.kind, expected.kind) << what;
                EXPECT_EQ(a.info.keyword, expected.keyword) << what;
                EXPECT_EQ(a.info.cursorable, expected.cursorable) << what;
                EXPECT_EQ(a.info.cursorText, expected.cursorText) << what;
                EXPECT_EQ(a.info.returning, expected.returning) << what;
                EXPECT_EQ(a.info.changesCatalog, db::mayChangeCatalog(sql, o)) << what;
                EXPECT_EQ(a.info.changesSettings, db::mayChangeOutputSettings(sql, o)) << what;
                EXPECT_EQ(a.withParams(), withParams) << what;
                if (params) {
                    EXPECT_EQ(a.params.text, p.text) << what;
                    EXPECT_EQ(a.params.names, p.names) << what;
                }
                const qsizetype semicolon = a.info.trailingSemicolon;
                if (semicolon < 0)
                    continue;
                EXPECT_EQ(sql.at(semicolon), u';') << what;
                qsizetype from = 0;
                while (from < semicolon && db::isSqlSpace(sql.at(from)))
                    ++from;
                const QString cut = sql.mid(from, semicolon - from);
                const db::AnalyzedSql part = a.part(sql, from, semicolon);
                const db::AnalyzedSql again = db::analyzeSql(cut, o, params);
                EXPECT_EQ(part.info.kind, again.info.kind) << what;
                EXPECT_EQ(part.info.cursorable, again.info.cursorable) << what;
                EXPECT_EQ(part.info.cursorText, again.info.cursorText) << what;
                EXPECT_EQ(part.info.changesCatalog, again.info.changesCatalog) << what;
                EXPECT_EQ(part.info.trailingSemicolon, -1) << what;
                EXPECT_EQ(part.params.text, again.params.text) << what;
                EXPECT_EQ(part.params.names, again.params.names) << what;
                ASSERT_EQ(part.params.markers.size(), again.params.markers.size()) << what;
                for (qsizetype m = 0; m < part.params.markers.size(); ++m) {
                    EXPECT_EQ(part.params.markers[m].textStart, again.params.markers[m].textStart) << what;
                    EXPECT_EQ(part.params.markers[m].sqlStart, again.params.markers[m].sqlStart) << what;
                }
                // The same cut in place: the piece keeps the text's buffer, which the analysis's
                // texts share when no "$n" was written in.
                QString inPlace = QString(sql.constData(), sql.size()); // a buffer of its own
                const QChar *buffer = inPlace.constData();
                db::AnalyzedSql whole = db::analyzeSql(inPlace, o, params);
                const db::AnalyzedSql cutTo = whole.cutTo(inPlace, from, semicolon);
                EXPECT_EQ(inPlace, cut) << what;
                EXPECT_TRUE(inPlace.constData() >= buffer && inPlace.constData() <= buffer + sql.size()) << what;
                EXPECT_EQ(cutTo.info.cursorText, part.info.cursorText) << what;
                EXPECT_EQ(cutTo.params.text, part.params.text) << what;
                if (params && !cutTo.withParams())
                    EXPECT_TRUE(cutTo.params.text.isSharedWith(inPlace)) << what;
            }
}

// Where the text's last token is a ";" with nothing but white space after it (comments are
// tokens too).
TEST(DbSql, TheLastSemicolonOfAText)
{
    struct Case { const char *sql; qsizetype at; };
    const Case cases[] = {
        {"SELECT 1;", 8},
        {"SELECT 1 ;\r\n\t ", 9},
        {"SELECT 1; -- c", -1},
        {"SELECT ';'", -1},
        {"SELECT 1; SELECT 2;", 18},
        {"SELECT $$;$$", -1},
        {"SELECT 1;;", 9},
        {"SELECT 1", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::classify(QString::fromUtf8(c.sql)).trailingSemicolon, c.at) << c.sql;
}

// A text the server could read as two statements is any text with a ";" before its end,
// whatever the literals, names and comments around it: only a text with no ";" but, at
// most, one at its end followed by white space may go over the simple protocol.
TEST(DbSql, AtMostOneStatementOnlyWithoutASemicolonBeforeTheEnd)
{
    struct Case { const char *sql; bool one; };
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", true},
        {"INSERT INTO t VALUES (1);", true},
        {"INSERT INTO t VALUES (1) ;\r\n \t\f\v", true},
        {"", true},
        {"INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)", false},
        {"INSERT INTO t VALUES ('a;b')", false},
        {"INSERT INTO t VALUES ($$;$$)", false},
        {"INSERT INTO t VALUES (1) -- ;", true}, // whatever the last ";" is, nothing follows it
        {"INSERT INTO t VALUES (1); -- done", false},
        {"INSERT INTO t VALUES (1);;", false},
        {"INSERT INTO t VALUES ('x\\'); DELETE FROM t; --')", false},
        {"INSERT INTO t VALUES (1);\u3000", false}, // a full-width blank is a letter to the server
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::atMostOneStatement(QString::fromUtf8(c.sql)), c.one) << c.sql;
}

// The statements behind the command tags of transaction control, in order, each with the
// savepoint it names as the server keeps the name: read as the server reads the text, so a
// word in a literal, a comment or a body is no statement, and the ";" inside the BEGIN ATOMIC
// body of a routine ends none.
TEST(DbSql, TheTransactionCommandsOfATextAndTheSavepointsTheyName)
{
    using K = db::TransactionCommand::Kind;
    using C = db::TransactionCommand;
    struct Case { const char *sql; std::vector<C> commands; };
    const Case cases[] = {
        {"ROLLBACK", {{K::Rollback, {}}}},
        {"rollback and chain", {{K::Rollback, {}}}},
        {"ABORT AND CHAIN", {{K::Rollback, {}}}},
        {"ROLLBACK TO SAVEPOINT s", {{K::RollbackTo, "s"}}},
        {"rollback work to S", {{K::RollbackTo, "s"}}},
        {"ROLLBACK TRANSACTION TO SAVEPOINT \"TO\"", {{K::RollbackTo, "TO"}}},
        {"ROLLBACK TO savepoint", {{K::RollbackTo, "savepoint"}}},
        {"ROLLBACK /* TO s */ AND CHAIN", {{K::Rollback, {}}}},
        {"ROLLBACK; BEGIN", {{K::Rollback, {}}}},
        {"SAVEPOINT a; ROLLBACK TO a; COMMIT AND CHAIN; END; ABORT",
         {{K::Savepoint, "a"}, {K::RollbackTo, "a"}, {K::Commit, {}}, {K::Commit, {}}, {K::Rollback, {}}}},
        {"SAVEPOINT \"A \"\"b\"\"\"; RELEASE SAVEPOINT Ab; release \"Ab\"; RELEASE savepoint",
         {{K::Savepoint, "A \"b\""}, {K::Release, "ab"}, {K::Release, "Ab"}, {K::Release, "savepoint"}}},
        {"SAVEPOINT U&\"\\0061b\"; SAVEPOINT U&\"!0061!!\" UESCAPE '!'", {{K::Savepoint, "ab"}, {K::Savepoint, "a!"}}},
        {"SAVEPOINT \xe5\x90\x8d\xe5\x89\x8d", {{K::Savepoint, QStringLiteral("名前")}}},
        {"SAVEPOINT U&\"\\00\"; SAVEPOINT; SAVEPOINT a b", {{K::Savepoint, {}}, {K::Savepoint, {}}, {K::Savepoint, {}}}},
        {"PREPARE TRANSACTION 'x'", {{K::Commit, {}}}},
        {"PREPARE p AS SELECT 1", {}},
        {"COMMIT PREPARED 'x'", {}},
        {"ROLLBACK PREPARED 'x'", {}},
        {"SELECT 'ROLLBACK; COMMIT'", {}},
        {"DO $$ BEGIN COMMIT; ROLLBACK; END $$", {}},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT CASE WHEN true THEN 1 END; END; ROLLBACK TO a",
         {{K::RollbackTo, "a"}}},
        {"create or replace procedure p() begin atomic end; end", {{K::Commit, {}}}},
        {"SELECT 1 AS begin; END", {{K::Commit, {}}}},
        {"-- ROLLBACK\nBEGIN", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::transactionCommands(QString::fromUtf8(c.sql)), c.commands) << c.sql;
}

} // namespace
