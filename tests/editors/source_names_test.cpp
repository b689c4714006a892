// The names a source page's text gives the object of its kind: read from the statements that
// create, alter, drop, comment on or grant on it, as the server reads the names, never from a
// literal, a comment or a body.
#include "editors/source_names.h"

#include <gtest/gtest.h>

namespace {

// The references found, each as "schema.name" with " ON tableschema.table" and " +" when the
// statement creates the object, joined by " | ".
QString Shown(int Code, const QString &Text)
{
    // One entry is added per reference, in the order SourceObjectNames returns them, with repeats
    // kept. The expected strings therefore pin order and count as well as the names.
    QStringList out;
    for (const TSourceNameRef &r : SourceObjectNames(Code, Text)) {
        // The dot is written even when Schema is empty, so a name written without its schema shows
        // as ".v1" and stays distinct from "s.v1". Putting the dot in only when there is a schema
        // would hide whether the reader had found one.
        QString s = r.Schema + QLatin1Char('.') + r.Name;
        // Either part is enough to show the table: a trigger commented on with a bare "ON tt" has
        // no TableSchema and becomes ".tg1 ON .tt". With both parts empty nothing is added, which
        // is how functions, views and tables appear.
        if (!r.Table.isEmpty() || !r.TableSchema.isEmpty())
            s += QStringLiteral(" ON ") + r.TableSchema + QLatin1Char('.') + r.Table;
        // The mark comes after the table. "CREATE INDEX ON s.it (b)" names no index, so schema and
        // name are both empty and the entry reads ". ON s.it +".
        if (r.Creates)
            s += QStringLiteral(" +");
        out << s;
    }
    // A text without references gives an empty string, which the row for kind 66 expects.
    return out.join(QStringLiteral(" | "));
}

// Each row feeds several statements to the reader under one kind code and compares the whole
// joined string, so a missing, extra or reordered reference fails the row. Many rows carry decoys
// that must leave no trace: a CREATE FUNCTION inside a dollar-quoted body or a literal, a CREATE
// VIEW inside a comment, a grant on a schema in a view's text.
TEST(SourceNames, EachKindsStatementsGiveTheirObjectsNames)
{
    // The rows are brace-initialised by position, so a field added or moved here must be matched
    // in every row.
    const struct {
        const char *What;
        // The kind decides which statements count. Under 57, "ALTER TABLE s.tt DISABLE TRIGGER
        // tg1" adds nothing, so four statements give three references; under 47, CREATE
        // MATERIALIZED VIEW is passed over.
        int Code;
        // Statements share one string, so the reader has to find their ends itself: a semicolon
        // inside $function$ or a quoted literal must not start a new statement.
        QString Text;
        // Names are expected as the server stores them: FZ.F1 is folded to fz.f1, while "F 1"
        // keeps its case and space and loses its quotes. The plus belongs to the object of the
        // kind, not to the statement: in the table row CREATE TABLE gives "s.t1 +", but CREATE
        // UNIQUE INDEX and CREATE TRIGGER on that table give plain "s.t1".
        QString Expected;
    } cases[] = {
        {"function as the server writes it, with its comment", 52,
         QStringLiteral("CREATE OR REPLACE FUNCTION fz.f1(x integer)\n RETURNS integer\n LANGUAGE sql\n"
                        "AS $function$SELECT fz.f1(1); CREATE FUNCTION other.g() $function$\n;\n"
                        "COMMENT ON FUNCTION fz.f1(integer) IS 'CREATE FUNCTION q.x()';"),
         QStringLiteral("fz.f1 + | fz.f1")},
        {"quoted and bare names as the server stores them", 52,
         QStringLiteral("create function \"Fz\".\"F 1\"() returns int as 'select 1' language sql; "
                        "ALTER FUNCTION FZ.F1() OWNER TO x"),
         QStringLiteral("Fz.F 1 + | fz.f1")},
        {"procedure, aggregate, grant and drop of a routine", 51,
         QStringLiteral("CREATE PROCEDURE s.p(a int) LANGUAGE sql AS $$SELECT 1$$; GRANT EXECUTE ON PROCEDURE s.p(int) TO u; "
                        "CREATE AGGREGATE s.ag(int) (SFUNC = int4pl, STYPE = int); DROP ROUTINE IF EXISTS s.p(int), s.q()"),
         QStringLiteral("s.p + | s.p | s.ag + | s.p | s.q")},
        {"a name without its schema, a comment before the statement", 47,
         QStringLiteral("-- CREATE VIEW x.y\n/* ALTER VIEW x.z */ CREATE OR REPLACE TEMP RECURSIVE VIEW v1 (a) AS SELECT 1;\n"
                        "COMMENT ON COLUMN s.v1.a IS 'x'; COMMENT ON VIEW v1 IS 'ok'; GRANT SELECT ON s.v1 TO PUBLIC;"
                        "GRANT SELECT ON TABLE s.v2 TO PUBLIC; GRANT USAGE ON SCHEMA s TO u; CREATE MATERIALIZED VIEW m.v AS SELECT 1"),
         QStringLiteral(".v1 + | s.v1 | .v1 | s.v1 | s.v2")},
        {"trigger with its table, its enable state and its comment", 57,
         QStringLiteral("CREATE CONSTRAINT TRIGGER tg1\nAFTER INSERT OR UPDATE OF a, \"on\" ON s.tt\nFROM s.other\n"
                        "FOR EACH ROW EXECUTE PROCEDURE s.trf('ON x');\nALTER TABLE s.tt DISABLE TRIGGER tg1;\n"
                        "COMMENT ON TRIGGER tg1 ON tt IS 'c'; DROP TRIGGER IF EXISTS \"TG\" ON s.\"T t\""),
         QStringLiteral(".tg1 ON s.tt + | .tg1 ON .tt | .TG ON s.T t")},
        {"index made on a table, altered, commented", 46,
         QStringLiteral("CREATE UNIQUE INDEX CONCURRENTLY IF NOT EXISTS ix1 ON ONLY s.it USING btree (a);\n"
                        "COMMENT ON INDEX s.ix1 IS 'c'; ALTER INDEX IF EXISTS ix1 SET TABLESPACE t; CREATE INDEX ON s.it (b)"),
         QStringLiteral(".ix1 ON s.it + | s.ix1 | .ix1 | . ON s.it +")},
        {"rule with its table after TO", 127,
         QStringLiteral("CREATE OR REPLACE RULE ru1 AS\nON DELETE TO s.rt\nWHERE old.a > 5 DO INSTEAD UPDATE s.x SET a = 1;\n"
                        "COMMENT ON RULE ru1 ON s.rt IS 'c'"),
         QStringLiteral(".ru1 ON s.rt + | .ru1 ON s.rt")},
        {"table with what hangs on it; a partition attached by its parent", 45,
         QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS s.t1 (id int REFERENCES s.other (id));\n"
                        "ALTER TABLE s.t1 ADD CONSTRAINT k PRIMARY KEY (id);\nCOMMENT ON TABLE s.t1 IS 'c';\n"
                        "COMMENT ON COLUMN s.t1.id IS 'c';\nCOMMENT ON CONSTRAINT k ON s.t1 IS 'c';\n"
                        "CREATE UNIQUE INDEX ix ON s.t1 (id);\nCOMMENT ON INDEX s.ix IS 'c';\n"
                        "CREATE TRIGGER g AFTER INSERT ON ONLY s.t1 FOR EACH ROW EXECUTE FUNCTION f();\n"
                        "ALTER TABLE s.parent ATTACH PARTITION s.t1 FOR VALUES IN (1);\nALTER SEQUENCE s.q OWNED BY s.t1.id"),
         QStringLiteral("s.t1 + | s.t1 | s.t1 | s.t1 | s.t1 | s.t1 | s.t1 | s.t1")},
        {"sequence and type", 58,
         QStringLiteral("CREATE SEQUENCE IF NOT EXISTS s.sq\nINCREMENT 2\nOWNED BY s.t.c;\nCOMMENT ON SEQUENCE s.sq IS 'x'; "
                        "GRANT USAGE ON SEQUENCE s.sq TO u; SELECT setval('s.other', 1)"),
         QStringLiteral("s.sq + | s.sq | s.sq")},
        {"type with its attributes' comments", 55,
         QStringLiteral("CREATE TYPE s.ty AS (a integer);\nCOMMENT ON COLUMN s.ty.a IS 'c'; COMMENT ON TYPE s.ty IS 'c'"),
         QStringLiteral("s.ty + | s.ty | s.ty")},
        {"schema with its privileges", 4,
         QStringLiteral("CREATE SCHEMA sn\nAUTHORIZATION u\n;\nGRANT USAGE ON SCHEMA sn TO PUBLIC; REVOKE CREATE ON SCHEMA "
                        "sn FROM u; CREATE SCHEMA AUTHORIZATION u"),
         QStringLiteral(".sn + | .sn | .sn | . +")},
        {"role with its settings and memberships", 68,
         QStringLiteral("CREATE ROLE rn\nNOSUPERUSER\n;\nALTER ROLE rn SET search_path TO 'a';\nGRANT other TO rn;\n"
                        "COMMENT ON ROLE rn IS 'c'; GRANT CREATE ON SCHEMA s TO rn"),
         QStringLiteral(".rn + | .rn | .rn")},
        {"a constraint has no source page", 66, QStringLiteral("ALTER TABLE s.t ADD CONSTRAINT k CHECK (a > 0)"), QString()},
    };
    for (const auto &c : cases) {
        // The trace lasts until the end of this pass and puts the row's description into a failure
        // message. EXPECT does not stop the test, so the later rows still run.
        SCOPED_TRACE(c.What);
        // Converting to std::string lets a failure print the texts readably, and makes a null
        // QString equal to an empty one.
        EXPECT_EQ(Shown(c.Code, c.Text).toStdString(), c.Expected.toStdString());
    }
}

} // namespace

namespace {

// The argument types each routine statement of the text writes, "-" for a list not read.
QString ArgTypesOf(int Code, const QString &Text)
{
    QStringList out;
    // HasArgs separates two cases that an empty ArgTypes alone would merge: "f()" gives "()",
    // while "ALTER FUNCTION s.f OWNER TO u", which has no list, gives "-". Types are joined by a
    // semicolon because a type can hold a comma, as numeric(10,2) does.
    for (const TSourceNameRef &r : SourceObjectNames(Code, Text))
        out << (r.HasArgs ? QStringLiteral("(") + r.ArgTypes.join(QLatin1Char(';')) + QLatin1Char(')') : QStringLiteral("-"));
    // One statement may give several entries: "DROP FUNCTION s.f(int), s.g(text)" ends as "(int) |
    // (text)".
    return out.join(QStringLiteral(" | "));
}

} // namespace

// A routine is its argument types: the reader leaves out the arguments' names, modes, defaults
// and output arguments, and keeps each type as written (qualified, several words, a modifier,
// array bounds), whatever the name is called.
TEST(SourceNames, ARoutinesArgumentTypesAreReadWithoutNamesModesAndDefaults)
{
    const struct {
        const char *What;
        int Code;
        // The hard part is telling an argument's name from the first word of a type: "double
        // precision" is all type, while in "d double precision" the d must go.
        QString Text;
        // Types keep their quotes and spelling here, unlike the names checked above: "MyType"
        // stays quoted and int is not turned into integer. From "IN a int, OUT b text, c INOUT
        // numeric(10,2), VARIADIC d int[]" three types remain, since INOUT and VARIADIC arguments
        // are inputs and OUT is not.
        QString Expected;
    } cases[] = {
        {"names and types, a default", 52,
         QStringLiteral("CREATE OR REPLACE FUNCTION s.f(x integer, \"Y\" text DEFAULT 'a,b', z int = 3) RETURNS int "
                        "LANGUAGE sql AS $$SELECT 1$$"),
         QStringLiteral("(integer;text;int)")},
        {"modes before and after the name; output arguments are no part of the identity", 52,
         QStringLiteral("CREATE FUNCTION s.f(IN a int, OUT b text, c INOUT numeric(10,2), VARIADIC d int[]) LANGUAGE sql AS 'x'"),
         QStringLiteral("(int;numeric(10,2);int[])")},
        {"types of several words, with or without a name", 52,
         QStringLiteral("CREATE FUNCTION s.f(double precision, d double precision, character varying(10), t timestamp with time "
                        "zone, national character varying, bit varying(3), interval day to second) RETURNS int AS 'x'"),
         QStringLiteral("(double precision;double precision;character varying(10);timestamp with time zone;"
                        "national character varying;bit varying(3);interval day to second)")},
        {"a type of the login schema named like a catalog type, and that type", 52,
         QStringLiteral("CREATE FUNCTION mn.h(a mn.line, pg_catalog.line, \"MyType\", b \"My\".\"T\"[], c int ARRAY) AS 'x'"),
         QStringLiteral("(mn.line;pg_catalog.line;\"MyType\";\"My\".\"T\"[];int ARRAY)")},
        {"no arguments, and the signatures of other statements", 52,
         QStringLiteral("CREATE FUNCTION s.f() RETURNS int AS 'x'; COMMENT ON FUNCTION s.f(x integer) IS 'c';"
                        "ALTER FUNCTION s.f OWNER TO u; DROP FUNCTION s.f(int), s.g(text)"),
         QStringLiteral("() | (integer) | - | (int) | (text)")},
        {"a column's type is not read here", 52, QStringLiteral("CREATE FUNCTION s.f(a s.t.c%TYPE) AS 'x'"),
         QStringLiteral("-")},
        {"a procedure", 51, QStringLiteral("CREATE PROCEDURE s.p(a int, OUT b int) LANGUAGE sql AS 'x'"),
         QStringLiteral("(int)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ArgTypesOf(c.Code, c.Text), c.Expected);
    }
}

// Every role name of a role's text, wherever a line names one: the roles granted and the
// grantees, GRANTED BY, CREATE ROLE's role lists, ALTER GROUP … ADD USER, OWNER TO; never PUBLIC
// or the session's role words, never a name inside a literal or a comment.
TEST(SourceNames, EveryRoleNameOfARolesTextIsRead)
{
    // There is no kind code, because SourceRoleNames takes the text alone. It also reads grants
    // which the kind reader, given 68, leaves out: "GRANT other TO rn" gives that reader no
    // reference.
    const struct {
        const char *What;
        QString Text;
        // A name is expected once however often it is written: fzrole stands in every statement of
        // the first row but is listed a single time. Objects that are not roles, such as schema s
        // and table t, must be absent.
        QStringList Expected;
    } cases[] = {
        {"the role editor's text",
         QStringLiteral("CREATE ROLE fzrole NOLOGIN;\nCOMMENT ON ROLE fzrole IS 'GRANT x TO y';\n"
                        "ALTER ROLE fzrole SET search_path TO a;\nGRANT fzgrp TO fzrole WITH ADMIN OPTION;\n"
                        "GRANT fzrole TO \"Member One\";\nGRANT CREATE ON SCHEMA s TO fzrole WITH GRANT OPTION;"),
         {"fzrole", "fzgrp", "Member One"}},
        {"lists, GRANTED BY, revokes, PUBLIC and session words",
         QStringLiteral("GRANT a, GROUP b TO c, PUBLIC, CURRENT_USER GRANTED BY d; REVOKE ADMIN OPTION FOR e FROM f CASCADE;"
                        "REVOKE SELECT ON TABLE t FROM g, SESSION_USER; -- GRANT h TO i\n"),
         {"a", "b", "c", "d", "e", "f", "g"}},
        {"CREATE ROLE's lists and ALTER GROUP",
         QStringLiteral("CREATE USER u IN ROLE r1, r2 ADMIN r3 ROLE r4; ALTER GROUP g ADD USER u1, \"U 2\"; "
                        "ALTER TABLE t OWNER TO o"),
         {"u", "r1", "r2", "r3", "r4", "g", "u1", "U 2", "o"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        QStringList got = SourceRoleNames(c.Text);
        // A copy is needed because the row is const and the list is sorted below.
        QStringList expected = c.Expected;
        // Sorting both lists takes the order of reading out of the comparison. Repeats still
        // matter, since a name returned twice would make the lists differ in length.
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}
