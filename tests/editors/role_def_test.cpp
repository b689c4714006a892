// The role text pieces that need no server: clear-text PASSWORD literals of a source text
// become verifiers (only where PASSWORD is the keyword before a literal, never inside
// dollar-quoted bodies, comments or identifiers), the bare PASSWORD line test, connection
// limit texts, and the ALTER text of membership and schema privilege changes.
#include "editors/role_def.h"
#include "support/options_guard.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

QString Fake(const QString &pw)
{
    return QStringLiteral("SCRAM-SHA-256$X:") + pw;
}

TEST(RoleDef, PasswordLiteralsBecomeVerifiers)
{
    struct Case {
        QString source, expected;
    };
    const QList<Case> cases = {
        {"CREATE USER u\nPASSWORD 'secret'\n;", "CREATE USER u\nPASSWORD 'SCRAM-SHA-256$X:secret'\n;"},
        {"ALTER USER u password  'it''s'", "ALTER USER u password  'SCRAM-SHA-256$X:it''s'"},
        {"PASSWORD 'a\\b c 日本'", "PASSWORD E'SCRAM-SHA-256$X:a\\\\b c 日本'"},
        // Verifiers already in the text stay as they are.
        {"PASSWORD 'SCRAM-SHA-256$4096:abc'", "PASSWORD 'SCRAM-SHA-256$4096:abc'"},
        {"PASSWORD 'md50123456789abcdef0123456789abcdef'", "PASSWORD 'md50123456789abcdef0123456789abcdef'"},
        // Not the keyword: other literals, comments, identifiers and dollar bodies.
        {"COMMENT ON ROLE u IS 'PASSWORD ''x'''", "COMMENT ON ROLE u IS 'PASSWORD ''x'''"},
        {"-- PASSWORD 'x'\nSELECT 1", "-- PASSWORD 'x'\nSELECT 1"},
        {"/* PASSWORD 'x' */", "/* PASSWORD 'x' */"},
        {"SELECT \"PASSWORD\" 'x'", "SELECT \"PASSWORD\" 'x'"},
        {"DO $b$ BEGIN PERFORM 'PASSWORD ''x'''; END $b$", "DO $b$ BEGIN PERFORM 'PASSWORD ''x'''; END $b$"},
        {"SELECT my_password 'x'", "SELECT my_password 'x'"},
        {"PASSWORD NULL", "PASSWORD NULL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncryptPasswordLiterals(c.source, Fake), c.expected) << c.source.toStdString();
}

TEST(RoleDef, BarePasswordLine)
{
    EXPECT_TRUE(HasBarePasswordLine("CREATE USER u\nPASSWORD\n;"));
    EXPECT_TRUE(HasBarePasswordLine("CREATE USER u\n  PASSWORD  ;"));
    EXPECT_FALSE(HasBarePasswordLine("CREATE USER u\nPASSWORD 'x'\n;"));
    EXPECT_FALSE(HasBarePasswordLine("CREATE USER u\n;"));
}

TEST(RoleDef, ConnectionLimitTexts)
{
    struct Case {
        QString in;
        bool ok;
        QString out;
    };
    for (const Case &c : QList<Case>{{"-", true, "-1"}, {" 5 ", true, "5"}, {"", true, ""}, {"-1", true, "-1"},
                                     {"2.5", false, "2.5"}, {"1e3", false, "1e3"}, {"99999999999", false, "99999999999"}}) {
        QString t = c.in;
        EXPECT_EQ(NormalizeConnLimit(t), c.ok) << c.in.toStdString();
        if (c.ok) {
            EXPECT_EQ(t, c.out) << c.in.toStdString();
        }
    }
}

TEST(RoleDef, AlterTextOfMembershipsAndSchemas)
{
    TRoleDef saved;
    saved.MemberOf = {{"g1", true}, {"g2", false}};
    saved.Schemas["s"] = TSchemaGrant{true, true, true, false};
    TRoleDef now = saved;
    now.MemberOf["g1"] = false;   // admin option removed
    now.MemberOf["g3"] = true;    // new with admin option
    now.MemberOf.remove("g2");    // membership removed
    now.Schemas["s"] = TSchemaGrant{true, false, true, true};
    TRoleText t;
    t.GroupOrder = {"g1", "g2", "g3"};
    t.SchemaOrder = {"s"};
    // An option alone is given or taken alone: the membership and the privilege stay.
    EXPECT_EQ(RoleAlterLines(saved, now, "u", t).join("\n"),
              QStringLiteral("REVOKE ADMIN OPTION FOR g1 FROM u\n;\n"
                             "REVOKE g2 FROM u\n;\n"
                             "GRANT g3 TO u WITH ADMIN OPTION\n;\n"
                             "REVOKE GRANT OPTION FOR CREATE ON SCHEMA s FROM u\n;\n"
                             "GRANT USAGE ON SCHEMA s TO u WITH GRANT OPTION\n;"));
    EXPECT_TRUE(RoleAlterLines(saved, saved, "u", t).isEmpty());

    // A schema privilege given by two roles is revoked as each of them, the session's role
    // taken back after each; a script (no session role) writes the plain statements.
    TRoleDef two;
    two.Schemas["s"] = TSchemaGrant{true, false, false, false};
    two.SchemaGrantors["s"] = {TGrantItem{"", "u", "me", "CREATE", false}, TGrantItem{"", "u", "a", "CREATE", false}};
    TRoleDef none = two;
    none.Schemas.remove("s");
    t.CurrentRole = "me";
    EXPECT_EQ(RoleAlterLines(two, none, "u", t).join("\n"),
              QStringLiteral("REVOKE CREATE ON SCHEMA s FROM u\n;\n"
                             "SET LOCAL ROLE a\n;\nREVOKE CREATE ON SCHEMA s FROM u\n;\nSET LOCAL ROLE me\n;"));
    t.CurrentRole.clear();
    EXPECT_EQ(RoleAlterLines(two, none, "u", t).join("\n"),
              QStringLiteral("REVOKE CREATE ON SCHEMA s FROM u\n;"));
}

TEST(RoleDef, CreateTextKeepsEveryAttribute)
{
    TRoleDef d;
    d.Login = true;
    d.BypassRls = true;
    d.ConnLimit = "3";
    d.ValidUntil = "2030-01-02 03:04:05";
    d.Comment = "it's";
    d.Settings = {"work_mem=8MB"};
    d.MemberOf = {{"g", true}};
    d.Members = {{"m", false}};
    TRoleText t;
    t.Keyword = "USER";
    t.PasswordVerifier = "SCRAM-SHA-256$v";
    const QString text = RoleCreateLines(d, "U x", t).join("\n");
    for (const char *part : {"CREATE USER \"U x\"", "BYPASSRLS", "PASSWORD 'SCRAM-SHA-256$v'",
                             "VALID UNTIL '2030-01-02 03:04:05'", "CONNECTION LIMIT 3",
                             "COMMENT ON ROLE \"U x\" IS 'it''s'", "ALTER USER \"U x\" SET work_mem TO '8MB'",
                             "GRANT g TO \"U x\" WITH ADMIN OPTION", "GRANT \"U x\" TO m\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

// A stored setting is written so that the server stores it again as it was: the items of a
// list setting (its stored text quotes each item as an identifier where needed) each as a
// literal, any other value as one literal. A text that is no such list stays one literal.
TEST(RoleDef, ListSettingsAreWrittenAsTheirItems)
{
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = false;
    struct Case {
        QString item, clause;
    } cases[] = {
        {R"(search_path=a, "B", public)", R"( SET search_path TO 'a', 'B', 'public')"},
        {R"(search_path="a, ""B"", public")", R"( SET search_path TO 'a, "B", public')"},
        {R"(search_path="$user", public)", R"( SET search_path TO '$user', 'public')"},
        {R"(search_path="it's", "x y ", " z")", R"( SET search_path TO 'it''s', 'x y ', ' z')"},
        {"search_path=a\\b", "search_path TO E'a\\\\b'"},
        {"search_path=\t a ,b\t", " SET search_path TO 'a', 'b'"},
        {R"(search_path="")", R"( SET search_path TO '')"},
        {R"(temp_tablespaces="ts ", "x,y", ts)", R"( SET temp_tablespaces TO 'ts ', 'x,y', 'ts')"},
        {R"(session_preload_libraries="$libdir/a b", c)", R"( SET session_preload_libraries TO '$libdir/a b', 'c')"},
        {R"(local_preload_libraries=x)", R"( SET local_preload_libraries TO 'x')"},
        {R"(Search_Path=x, "Y")", R"( SET "Search_Path" TO 'x', 'Y')"},
        {R"(DateStyle=ISO, MDY)", R"( SET "DateStyle" TO 'ISO, MDY')"},
        {R"(application_name=a, "B")", R"( SET application_name TO 'a, "B"')"},
        {R"(my.list=a, "B")", R"( SET "my.list" TO 'a, "B"')"},
        {"work_mem=8MB", " SET work_mem TO '8MB'"},
        {"search_path=", " SET search_path TO ''"},
        {R"(search_path="unclosed)", R"( SET search_path TO '"unclosed')"},
        {"search_path=a,,b", " SET search_path TO 'a,,b'"},
        {"search_path=a,", " SET search_path TO 'a,'"},
        {R"(search_path="a"b)", R"( SET search_path TO '"a"b')"},
        {"noequals", ""},
        {"=x", ""},
    };
    for (const Case &c : cases) {
        if (c.clause.startsWith(u' ') || c.clause.isEmpty())
            EXPECT_EQ(SettingClause(c.item), c.clause) << c.item.toStdString();
        else
            EXPECT_TRUE(SettingClause(c.item).endsWith(c.clause)) << c.item.toStdString() << " " << SettingClause(c.item).toStdString();
    }
    EXPECT_TRUE(IsListQuotedSetting("TEMP_TABLESPACES"));
    EXPECT_FALSE(IsListQuotedSetting("search_path "));
}

// A role's settings in one database follow those of every database, one database at a time.
TEST(RoleDef, CreateTextKeepsTheSettingsOfEachDatabase)
{
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = false;
    TRoleDef d;
    d.Settings = {"work_mem=8MB"};
    d.DatabaseSettings = {{"Db 1", {R"(search_path=a, "B")", "work_mem=1MB"}}, {"db0", {"temp_tablespaces=t"}}};
    TRoleText t;
    const QStringList l = RoleCreateLines(d, "r", t);
    const qsizetype all = l.indexOf("ALTER ROLE r SET work_mem TO '8MB'");
    const qsizetype a = l.indexOf(R"(ALTER ROLE r IN DATABASE "Db 1" SET search_path TO 'a', 'B')");
    const qsizetype b = l.indexOf(R"(ALTER ROLE r IN DATABASE "Db 1" SET work_mem TO '1MB')");
    const qsizetype c = l.indexOf("ALTER ROLE r IN DATABASE db0 SET temp_tablespaces TO 't'");
    EXPECT_TRUE(all >= 0 && a > all && b > a && c > b) << l.join("\n").toStdString();
}

// A stored expiry carries the offset it was read in: replayed in another time zone the
// script gives the same instant. "infinity" has no offset.
TEST(RoleDef, ExpiryIsWrittenWithItsTimeZone)
{
    TRoleDef d;
    d.Login = true;
    d.ValidUntil = "2030-01-02 03:04:05";
    d.ValidUntilZone = "+09";
    TRoleText t;
    t.Keyword = "USER";
    EXPECT_TRUE(RoleCreateLines(d, "u", t).contains("VALID UNTIL '2030-01-02 03:04:05+09'"));
    d.ValidUntil = "infinity";
    EXPECT_TRUE(RoleCreateLines(d, "u", t).contains("VALID UNTIL 'infinity'"));
}

} // namespace
