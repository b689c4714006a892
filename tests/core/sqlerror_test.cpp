// Where the error locator marks a failed statement.
#include "core/kdsub_sql.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// The measure of the UTF8 database these statements are read for.
const TNameLength kUtf8 = TNameLength::Utf8();

TEST(LocateSQLError, ServerMessagesMarkTheStatementLines)
{
    const QStringList lines{"SELECT 1;", "SELECT x", "  FROM t;"};
    const TkdErrorMark mark = LocateSQLError(lines, 1, 2, "scott", "ERROR:  column \"x\" does not exist", false, {}, kUtf8);
    EXPECT_EQ(mark.FKind, TkdErrorMark::mkLines);
    EXPECT_EQ(mark.FStartLine, 1);
    EXPECT_EQ(mark.FEndLine, 2);
    // A selection made by the user stays.
    EXPECT_EQ(LocateSQLError(lines, 1, 2, "scott", "ERROR:  column \"x\" does not exist", true, {}, kUtf8).FKind,
              TkdErrorMark::mkKeep);
}

TEST(LocateSQLError, NamedIdentifierThatStandsAlone)
{
    const QStringList lines{"-- first", "SELECT EMPNO2, EMPNO FROM EMP"};
    for (const char *message : {"ORA-00904: EMPNO: invalid identifier", "ORA-00904: \"EMPNO\": invalid identifier"}) {
        const TkdErrorMark mark = LocateSQLError(lines, 1, 1, "SCOTT", message, true, {}, kUtf8);
        EXPECT_EQ(mark.FKind, TkdErrorMark::mkRange) << message;
        EXPECT_EQ(mark.FSelStart, 10 + 15); // the first line and its CR LF, then the column
        EXPECT_EQ(mark.FSelLength, 5);
    }
    // Only inside longer words: the statement's lines, even over a selection.
    const TkdErrorMark lines2 = LocateSQLError({"SELECT EMPNO2 FROM EMP"}, 0, 0, "SCOTT",
                                               "ORA-00904: EMPNO: invalid identifier", true, {}, kUtf8);
    EXPECT_EQ(lines2.FKind, TkdErrorMark::mkLines);
    // No second colon: an empty name.
    EXPECT_EQ(LocateSQLError({"SELECT 1"}, 0, 0, "", "ORA-00904 EMPNO", true, {}, kUtf8).FKind, TkdErrorMark::mkLines);
}

TEST(LocateSQLError, MissingTableNamedInTheStatement)
{
    const QStringList lines{"SELECT a", "  FROM emp e, scott.dept d"};
    QStringList asked;
    auto lookup = [&asked](const QString &owner, const QString &table) -> std::optional<bool> {
        asked.append(owner + u'|' + table);
        return table != u"dept";
    };
    const TkdErrorMark mark = LocateSQLError(lines, 0, 1, "SCOTT", "ORA-00942: table or view does not exist", false, lookup, kUtf8);
    // Read as the server reads them: bare parts fold to lower case; an unqualified table is
    // the owner's.
    EXPECT_EQ(asked, (QStringList{"SCOTT|emp", "scott|dept"}));
    EXPECT_EQ(mark.FKind, TkdErrorMark::mkRange);
    EXPECT_EQ(mark.FSelStart, 10 + 14);
    EXPECT_EQ(mark.FSelLength, 10);

    // Every table exists: nothing more is marked.
    auto all = [](const QString &, const QString &) -> std::optional<bool> { return true; };
    EXPECT_EQ(LocateSQLError(lines, 0, 1, "SCOTT", "ORA-00942", true, all, kUtf8).FKind, TkdErrorMark::mkKeep);
}

TEST(LocateSQLError, FailedLookupShowsTheStatementNotAnotherError)
{
    // This server has no such dictionary view: the look-up fails and the statement's lines
    // are marked as for any other message, so the caller shows the user's own error.
    auto failing = [](const QString &, const QString &) -> std::optional<bool> { return std::nullopt; };
    const QStringList lines{"SELECT * FROM emp"};
    const TkdErrorMark mark = LocateSQLError(lines, 0, 0, "SCOTT", "ORA-00942", false, failing, kUtf8);
    EXPECT_EQ(mark.FKind, TkdErrorMark::mkLines);
    EXPECT_EQ(LocateSQLError(lines, 0, 0, "SCOTT", "ORA-00942", true, failing, kUtf8).FKind, TkdErrorMark::mkKeep);
    // Without a look-up the same.
    EXPECT_EQ(LocateSQLError(lines, 0, 0, "SCOTT", "ORA-00942", false, {}, kUtf8).FKind, TkdErrorMark::mkLines);
}

TEST(LocateSQLError, UnparsableStatementMarksItsLines)
{
    auto none = [](const QString &, const QString &) -> std::optional<bool> { return true; };
    const TkdErrorMark mark = LocateSQLError({"SELECT a) FROM t"}, 0, 0, "SCOTT", "ORA-00942", true, none, kUtf8);
    EXPECT_EQ(mark.FKind, TkdErrorMark::mkLines);
}

// The tables of the statement reach the look-up as the server reads them: a dot inside quotes
// separates nothing, a quoted part is kept whole, a long part is cut by the database's measure.
TEST(LocateSQLError, TablesAreReadAsTheServerReadsThem)
{
    const QString kana25 = QString(25, QChar(0x3055));
    struct Case {
        QString from;
        QString asked; // owner|table
    };
    const Case cases[] = {
        {"\"q.z\".tb", "q.z|tb"},
        {"q.\"z.tb\"", "q|z.tb"},
        {"\"Emp\"", "OWN|Emp"},
        {"EMP;", "OWN|emp"},
        {"db.s.t", "s|t"},
        {"qz.\"" + kana25 + "\"", "qz|" + kana25},
    };
    for (const Case &c : cases) {
        QStringList asked;
        auto lookup = [&asked](const QString &owner, const QString &table) -> std::optional<bool> {
            asked.append(owner + u'|' + table);
            return true;
        };
        LocateSQLError({"SELECT * FROM " + c.from}, 0, 0, "OWN", "ORA-00942", false, lookup,
                       TNameLength::OfEncoding("EUC_JP"));
        EXPECT_EQ(asked, QStringList{c.asked}) << c.from.toStdString();
    }
    // In a UTF-8 database the 25 kana are cut to 21, as that server cuts them.
    QStringList asked;
    LocateSQLError({"SELECT * FROM qz.\"" + kana25 + "\""}, 0, 0, "OWN", "ORA-00942", false,
                   [&asked](const QString &owner, const QString &table) -> std::optional<bool> {
                       asked.append(owner + u'|' + table);
                       return true;
                   },
                   TNameLength::Utf8());
    EXPECT_EQ(asked, QStringList{"qz|" + kana25.left(21)});
}

TEST(SQLErrorTableQuery, Text)
{
    EXPECT_EQ(SQLErrorTableQuery(),
              QStringLiteral("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME"));
}

} // namespace
