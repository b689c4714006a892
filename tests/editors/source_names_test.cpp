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
    QStringList out;
    for (const TSourceNameRef &r : SourceObjectNames(Code, Text)) {
        QString s = r.Schema + QLatin1Char('.') + r.Name;
        if (!r.Table.isEmpty() || !r.TableSchema.isEmpty())
            s += QStringLiteral(" ON ") + r.TableSchema + QLatin1Char('.') + r.Table;
        if (r.Creates)
            s += QStringLiteral(" +");
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

TEST(SourceNames, EachKindsStatementsGiveTheirObjectsNames)
{
    const struct {
        const char *What;
        int Code;
        QString Text;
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
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Shown(c.Code, c.Text).toStdString(), c.Expected.toStdString());
    }
}

} // namespace
