#pragma once
// Cutting the SQL window's text into statements and cleaning each statement's lines. A line
// that is ";" once trimmed of blanks and control characters ends a statement; everything
// else belongs to the statement being collected. No server is involved.
#include "core/kdsub_sql.h"  // IsRemarkLine, IsBlankOrRemarkLine
#include "core/kdsub_text.h" // TrimControl
#include "platform/db/dbsqllex.h" // SqlLexOptions

#include <QList>
#include <QString>
#include <QStringList>

namespace db { enum class CommandKind; struct AnalyzedSql; }

// True when the line ends a statement: ";" alone once trimmed (Exact: the line is exactly ";").
bool IsStatementEnd(const QString &Line, bool Exact = false);

struct TSqlStatementLines
{
    QStringList Lines;  // the collected lines, uncleaned
    QStringList Breaks; // the line break after each line as the text has it (empty after its last
                        // line); without them each line counts as ended by LF
    int FirstLine = 0; // index of the first collected line in the lines being run
    int LastLine = 0;  // index of the ";" line that ended it, or of the last line run
};

// Every statement of Lines in order, including statements that clean to nothing (the
// caller skips them). A statement after the last ";" line ends at the last line. A ";"
// line inside a literal ends nothing; literals are read with Options (the connection's
// rules: with standard_conforming_strings off, a backslash escapes a quote in '…').
// Breaks (SelectionLines), when given, go with the lines into each statement. BreakInToken,
// when given, gets what db::sqlStatementEndLines reads of the lines' breaks in the same pass.
QList<TSqlStatementLines> SplitStatements(const QStringList &Lines, bool Exact = false,
                                          db::SqlLexOptions Options = {}, const QStringList &Breaks = {},
                                          std::vector<char> *BreakInToken = nullptr);

// IsRemarkLine and IsBlankOrRemarkLine: core/kdsub_sql.h.
// The lines without leading and trailing lines that are blank or a REM / REMARK remark.
QStringList TrimRemarkLines(const QStringList &Lines);
// Leading and trailing lines that are blank or a REM / REMARK remark are removed; when the
// first or last remaining line starts with "select" (any case), TABs outside literals (read
// with Options) become blanks.
QStringList CleanStatementLines(const QStringList &Lines, db::SqlLexOptions Options = {});
// The statement's text to send: its lines cleaned (CleanStatementLines), each followed by the
// line break it has in the text (a literal or a body that spans lines holds the user's line
// ends, as psql sends them); the text's last line is followed by none.
QString StatementText(const TSqlStatementLines &Statement, db::SqlLexOptions Options = {});

// Where a place of the text that ran lies in the statement's uncleaned lines. RunText is the
// statement text that was sent (StatementText, possibly trimmed of its last ";"); Position
// counts from 1 in it, as a server error's position does. Line is an index into the
// statement's Lines, Column a QString index in that line; false when the place lies outside.
bool StatementPlace(const TSqlStatementLines &Statement, const QString &RunText, int Position, int &Line,
                    int &Column);
// The length of the token that starts at Column of Line: a name or number, a quoted name or
// literal through its closing quote, else one character (0 at the end of the line).
int TokenLengthAt(const QString &Line, int Column);

// The lines of a selection: cut at each line break (CR LF, LF or CR); the part after the last
// break is the last line, even when empty. Breaks, when given, gets the break after each line
// as the text has it (empty after the last).
QStringList SelectionLines(const QString &Selection, QStringList *Breaks = nullptr);

// True when a statement of this kind loses its trailing ";" before it runs: DELETE, INSERT,
// UPDATE, CREATE, ALTER, DROP, COMMIT, ROLLBACK, except CREATE of a code object written in
// capitals (the test is case-sensitive, as users rely on it to keep a body's last ";").
bool DropsTrailingSemicolon(db::CommandKind Kind, const QString &Text);
// Text trimmed without its last ";" (the text unchanged when it does not end with one).
QString WithoutTrailingSemicolon(const QString &Text);
// True when the last token of Text is a ";" (not one inside a literal, a quoted name, a
// body or a comment) and nothing but white space follows it.
bool EndsWithSemicolon(const QString &Text);

// True when parameter creation is off for the statement: it starts with "CREATE".
bool IsCreateStatement(const QString &Text);

// The text the SQL window sends for a statement: Text, without its last ";" for a statement
// that returns rows (Rows) and for the kinds DropsTrailingSemicolon names. Analysis holds what
// analyzeSql read from Text and becomes what it says of the text returned, without a second
// reading where the text only lost its last ";" and the white space around it.
QString StatementRunText(const QString &Text, bool Rows, db::AnalyzedSql &Analysis);
