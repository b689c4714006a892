#pragma once
// What the statement-statistics list and the table access matrix read from the server's view
// public.pg_stat_statements, apart from their windows: the statements they run, the patterns
// of their filters, the reset's outcome, the texts handed to other windows, and the matcher
// that finds tables in statement texts.
#include "platform/db/dbnamelength.h"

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

// A relation a statement names: a run of names joined by dots read as the server reads it
// (quoted parts whole, bare parts with A-Z folded, each cut to the length the database keeps),
// its last part and the part before it; Schema is empty for a name of one part.
struct TRelationName {
    QString Schema, Name;
    bool operator==(const TRelationName &) const = default;
};
// Every such run of the statement's names in order, those in the body of a routine it
// creates or runs (DO) included; literals and comments hold none, and a bare reserved
// keyword (SELECT, ORDER, USER) standing alone is no name (after a dot it is, as the server
// reads "s.order").
QList<TRelationName> RelationNamesIn(QStringView Statement, const TNameLength &Length);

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

// The matrix of the tables of Schema (Tables, as listed) by Statements (as read): for each
// table in order, each statement in order that names it (RelationNamesIn: as Schema.table, or
// as the table alone, since the search path it ran under is not recorded) and carries a mark.
// The statements are read once into an index of the relations they name, so the cost grows
// with the text and the rows, not with tables × statements. `Escape` (when given) is asked
// now and then; true ends the build with the rows found so far.
QList<TAccessRow> BuildAccessMatrix(const QString &Schema, const QStringList &Tables, const QStringList &Statements,
                                    const TNameLength &Length, const std::function<bool()> &Escape = {});
