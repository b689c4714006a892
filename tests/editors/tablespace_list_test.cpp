// The plain pieces of the tablespace list: the size cell in every unit, the statement by
// version, superuser and search, the rename rule and the script files.
#include "core/kdsub_options.h"
#include "editors/tablespace_list.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a unit and a byte count with the exact cell text, so a change in rounding or in
// the cut-off shows up by row.
TEST(TablespaceList, SizeText)
{
    // A negative size stands for one the logon may not see, and zero stays a bare 0. The 0.1 limit
    // is tested before rounding: 104857 bytes are 0.0999994 MB, which would round to 0.1 but must
    // read as below it, while 104858 bytes just pass. Plain bytes carry no decimal and switch to
    // an exponent beyond 15 digits.
    struct Case { const char *unit; double bytes; const char *text; };
    const Case cases[] = {
        {"MB", -1, "(非表示)"},         {"B", -1, "(非表示)"},
        {"GB", 50.0 * 1048576, "0.1未満"}, {"GB", 0, "0"},
        {"GB", 107374182.4, "0.1"},     {"GB", 1.5 * 1073741824, "1.5"},
        {"MB", 0, "0"},                 {"MB", 104857, "0.1未満"},
        {"MB", 104858, "0.1"},          {"MB", 7.0 * 1048576 + 300000, "7.3"},
        {"MB", 1234567.0 * 1048576, "1234567.0"},
        {"KB", 8192, "8.0"},            {"KB", 103, "0.1"},  {"KB", 100, "0.1未満"},
        {"B", 0, "0"},                  {"B", 8192, "8192"},
        {"B", 123456789012345.0, "123456789012345"},
        {"B", 1e20, "1e+20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TablespaceSizeText(QLatin1String(c.unit), c.bytes), QString::fromUtf8(c.text)) << c.unit << " " << c.bytes;
}

TEST(TablespaceList, StatementByVersionSuperuserAndSearch)
{
    // Without superuser the statement selects a constant -1 as the size, the value that the size
    // cell turns into its hidden text.
    const QString plain = TablespaceListSQL(150000, false, false);
    EXPECT_TRUE(plain.contains(QStringLiteral("pg_tablespace_location(t.oid)")));
    EXPECT_TRUE(plain.contains(QStringLiteral("-1 AS \"use_size\"")));
    EXPECT_FALSE(plain.contains(QStringLiteral(":kensaku")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("ORDER BY t.spcname ASC")));
    const QString super = TablespaceListSQL(150000, true, true);
    EXPECT_TRUE(super.contains(QStringLiteral("pg_tablespace_size(t.spcname)")));
    EXPECT_TRUE(super.contains(QStringLiteral("( spcname LIKE :kensaku ) OR ( rolname LIKE :kensaku )")));
    // PostgreSQL before 9.2 keeps the folder in a column of pg_tablespace;
    // pg_tablespace_location() exists only from 9.2 on.
    EXPECT_TRUE(TablespaceListSQL(90100, false, false).contains(QStringLiteral("t.spclocation,")));
}

TEST(TablespaceList, RenameRuleAndStatements)
{
    EXPECT_TRUE(TablespaceMayRename(QStringLiteral("clerk"), QStringLiteral("clerk"), false));
    EXPECT_FALSE(TablespaceMayRename(QStringLiteral("vantor"), QStringLiteral("clerk"), false));
    EXPECT_FALSE(TablespaceMayRename(QStringLiteral("Clerk"), QStringLiteral("clerk"), false)) << "compared exactly";
    EXPECT_TRUE(TablespaceMayRename(QStringLiteral("vantor"), QStringLiteral("clerk"), true));

    TkdOption &o = TkdOption::Global();
    // The option is global to the process, so it is put back below; an ASSERT in between could
    // return early and leak it into later tests.
    const bool saved = o.UseLowerName;
    o.UseLowerName = false;
    EXPECT_EQ(TablespaceRenameSQL(QStringLiteral("old"), QStringLiteral("new")), QStringLiteral("ALTER TABLESPACE old RENAME TO new"));
    EXPECT_EQ(TablespaceRenameSQL(QStringLiteral("a\"b c"), QStringLiteral("表領域")),
              QStringLiteral("ALTER TABLESPACE \"a\"\"b c\" RENAME TO 表領域"));
    // Unquoted, the server would fold this name to lower case and look for another tablespace.
    EXPECT_EQ(TablespaceDropSQL(QStringLiteral("Mixed")), QStringLiteral("DROP TABLESPACE \"Mixed\""));
    o.UseLowerName = true;
    EXPECT_EQ(TablespaceDropSQL(QStringLiteral("plain")), QStringLiteral("DROP TABLESPACE \"plain\""));
    o.UseLowerName = saved;

    EXPECT_EQ(TablespaceScriptFile(QStringLiteral("/out/"), false, QStringLiteral("ts")), QStringLiteral("/out/ts.SQL"));
    EXPECT_EQ(TablespaceScriptFile(QStringLiteral("/out/"), true, QStringLiteral("ts")), QStringLiteral("/out/TABLESPACE/ts.SQL"));
    const QString odd = TablespaceScriptFile(QStringLiteral("/out/"), true, QStringLiteral("../a/b"));
    EXPECT_TRUE(odd.startsWith(QStringLiteral("/out/TABLESPACE/")));
    // The prefix check alone would also pass "/out/TABLESPACE/../a/b.SQL". The prefix is 16
    // characters long, so the rest is the file name, which must hold no separator.
    EXPECT_FALSE(odd.mid(16).contains(QLatin1Char('/'))) << odd.toStdString();
}

} // namespace
