#include <gtest/gtest.h>

#include "editors/object_editor.h"

namespace {

// A create of an object that is gone (or new from the window's controls) must not replace
// another object of its name: only the CREATE OR REPLACE that begins a statement loses its
// OR REPLACE, as the server reads the text, and the lines stay as many as they were.
TEST(WithoutOrReplace, TakesOrReplaceOnlyFromTheStartOfEachStatement)
{
    struct Case {
        const char *what;
        QStringList before;
        QStringList after;
    };
    const QList<Case> cases = {
        {"view head", {"CREATE OR REPLACE VIEW s.v AS", " SELECT 1;"}, {"CREATE VIEW s.v AS", " SELECT 1;"}},
        {"lower case, several blanks",
         {"create   or    replace function s.f() returns int"},
         {"create   function s.f() returns int"}},
        {"the words on three lines keep the line count",
         {"CREATE OR", "REPLACE", "RULE r AS ON INSERT TO t DO NOTHING"},
         {"CREATE ", "", "RULE r AS ON INSERT TO t DO NOTHING"}},
        {"every statement, after comments",
         {"-- first", "CREATE OR REPLACE VIEW a AS SELECT 1", ";", "/* second */ CREATE OR REPLACE VIEW b AS SELECT 2;"},
         {"-- first", "CREATE VIEW a AS SELECT 1", ";", "/* second */ CREATE VIEW b AS SELECT 2;"}},
        {"a comment between the words",
         {"CREATE /* x */ OR REPLACE VIEW v AS SELECT 1"},
         {"CREATE /* x */ VIEW v AS SELECT 1"}},
        {"inside a body, a literal, a quoted name or a comment it stays",
         {"CREATE OR REPLACE FUNCTION f() RETURNS text AS $$ SELECT 'CREATE OR REPLACE VIEW x'; $$ LANGUAGE sql;",
          "COMMENT ON FUNCTION f() IS 'CREATE OR REPLACE';",
          "-- CREATE OR REPLACE VIEW y"},
         {"CREATE FUNCTION f() RETURNS text AS $$ SELECT 'CREATE OR REPLACE VIEW x'; $$ LANGUAGE sql;",
          "COMMENT ON FUNCTION f() IS 'CREATE OR REPLACE';",
          "-- CREATE OR REPLACE VIEW y"}},
        {"not at a statement's start",
         {"SELECT 1 AS create, 2 AS or_replace", "; ALTER VIEW v RENAME TO \"CREATE OR REPLACE\";"},
         {"SELECT 1 AS create, 2 AS or_replace", "; ALTER VIEW v RENAME TO \"CREATE OR REPLACE\";"}},
        {"a quoted name is no word", {"CREATE OR \"REPLACE\" x"}, {"CREATE OR \"REPLACE\" x"}},
        {"nothing to take", {"CREATE TABLE t (a int)", ";"}, {"CREATE TABLE t (a int)", ";"}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithoutOrReplace(c.before), c.after) << WithoutOrReplace(c.before).join(u'|').toStdString();
    }
}

} // namespace
