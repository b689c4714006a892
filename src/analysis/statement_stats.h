#pragma once
// What the statement-statistics list and the table access matrix read from the server's view
// public.pg_stat_statements, apart from their windows: the statements they run, the patterns
// of their filters, the reset's outcome, the texts handed to other windows, and the matcher
// that finds tables in statement texts.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// One row when the view exists in schema public.
QString StatStatementsCheckSQL();
// The statement list (parameters :datname, :kensaku, :rolname): user, database, calls, total
// time in seconds (the view's milliseconds / 1000: total_exec_time from 130000, total_time
// before), rows, statement text. The search covers every column, the time as to_char
// '999999D999999' shows the seconds. With ExactUser :rolname is a role name taken whole (a
// role chosen from the user box's list); otherwise a LIKE pattern compared without case.
QString StatementListSQL(int DBVer, bool ExactUser = false);
// The statement texts of the matrix (parameters :datname, :rolname; an empty :rolname takes
// every user whose role still exists, otherwise the role of exactly that name).
QString StatementTextsSQL();
// The reset of the view's statistics.
QString StatementResetSQL();
// The login roles for the user box (column usename), by name.
QString StatementUsersSQL();

// The entry of the user box that stands for every user.
QString AllUsersEntry();
// The LIKE pattern of the search text: every row for an empty text, else the rows containing
// it ("%" and "_" stay wildcards, a backslash matches itself).
QString StatementSearchPattern(const QString &FindText);
// The :rolname value of the user box: with ExactUser the role name itself; else the LIKE
// pattern of every user for AllUsersEntry(), and of the roles whose name contains the typed
// text otherwise.
QString StatementUserPattern(const QString &UserName, bool ExactUser = false);

// True when a failed reset still reset: the answers a void result gave some drivers.
bool ResetFailureMeansSuccess(const QString &Message);

// The text the view shows in place of another user's statement without the right to read it.
bool IsHiddenStatement(const QString &Query);
// The total time as the list shows it: six decimals.
QString StatementSeconds(double Seconds);
// The statement as the list's cell shows it: on one line, cut after a few thousand
// characters with "…"; the whole text stays with the row.
QString StatementCellText(const QString &Query);

// ---- table access matrix -------------------------------------------------------------------

// Text with a to z turned into A to Z and nothing else changed (other letters, Japanese ones
// included, stay as they are).
QString AsciiUpper(QStringView Text);

// True when the upper-cased statement names the upper-cased table in one of the six forms:
// " N ", CR LF "N ", " N" CR LF, a double quote + N + a double quote, ".N ", ".N" CR LF.
bool TableNamedIn(QStringView UpperStatement, QStringView UpperName);

// The marks of a statement: INSERT, SELECT, UPDATE and DELETE anywhere in its upper-cased
// text (a plain substring test, so a column updated_at counts as UPDATE).
struct TCrudMarks {
    bool Create = false;
    bool Read = false;
    bool Update = false;
    bool Delete = false;
    bool Any() const { return Create || Read || Update || Delete; }
    bool operator==(const TCrudMarks &) const = default;
};
TCrudMarks CrudMarksOf(QStringView UpperStatement);

// One row of the matrix: indexes into the tables and the statements given.
struct TAccessRow {
    int Table = 0;
    int Statement = 0;
    TCrudMarks Marks;
    bool operator==(const TAccessRow &) const = default;
};

// The matrix of Tables (as listed) by Statements (as read): for each table in order, each
// statement in order that names it (TableNamedIn) and carries a mark. Each text is upper-cased
// once; the statements are read once into an index of the names their forms can hold, so the
// cost grows with the text and the rows, not with tables × statements. `Escape` (when given)
// is asked now and then; true ends the build with the rows found so far.
QList<TAccessRow> BuildAccessMatrix(const QStringList &Tables, const QStringList &Statements,
                                    const std::function<bool()> &Escape = {});
