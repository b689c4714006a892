#pragma once
// Cutting the SQL window's text into statements and cleaning each statement's lines. A line
// that is ";" once trimmed of blanks and control characters ends a statement; everything
// else belongs to the statement being collected. No server is involved.
#include "core/kdsub_sql.h"  // IsRemarkLine, IsBlankOrRemarkLine
#include "core/kdsub_text.h" // TrimControl
#include "platform/db/dbsql.h"    // AnalyzedSql
#include "platform/db/dbsqllex.h" // SqlLexOptions, SqlToken

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// True when the line ends a statement: ";" alone once trimmed (Exact: the line is exactly ";").
bool IsStatementEnd(const QString &Line, bool Exact = false);

// A text to run, read once: its lines are places in it (no string is made for a line) and its
// tokens are read in one pass that also cuts it into statements (CutStatements); each
// statement's text to send and what the data layer reads of it come from that one reading.
struct TSqlRunText
{
    QString Text;
    std::vector<qsizetype> Starts;    // where each line begins
    std::vector<qsizetype> Ends;      // where each line's own characters end: its break follows
    std::vector<db::SqlToken> Tokens; // the text's tokens in order (CutStatements)
    qsizetype lineCount() const { return qsizetype(Starts.size()); }
    QStringView line(qsizetype i) const { return QStringView(Text).mid(Starts[size_t(i)], Ends[size_t(i)] - Starts[size_t(i)]); }
    // Where line i's break ends: the next line's start, the text's end after the last line.
    qsizetype breakEnd(qsizetype i) const { return i + 1 < lineCount() ? Starts[size_t(i + 1)] : Text.size(); }
};
// Text cut at each line break (CR LF, LF or CR); the part after the last break is the last
// line, even when empty. No tokens are read yet.
TSqlRunText RunTextLines(const QString &Text);

// A statement of a run text.
struct TSqlRunStatement
{
    int FirstLine = 0; // its first line
    int EndLine = 0;   // one past its last line: the ";" line that ended it, or the line count
    int LastLine = 0;  // the ";" line that ended it, or the text's last line
    // Its tokens in the run text's Tokens: [FirstToken, EndToken), read with Options.
    qsizetype FirstToken = 0, EndToken = 0;
    db::SqlLexOptions Options;
};

// Every statement of Text from line From on, in order, including statements that clean to
// nothing (the caller skips them): a line that is ";" once trimmed of the characters up to
// U+0020 (Exact: exactly ";") ends a statement where that ";" is a token of its own, not a
// character inside a literal, quoted name, dollar-quoted body or block comment; what follows
// the last ";" line is a statement that ends at the text's last line. The text from line From
// is read with Options (the connection's rules: with standard_conforming_strings off, a
// backslash escapes a quote in '…'), its tokens taking the place of those read before from
// that line on.
QList<TSqlRunStatement> CutStatements(TSqlRunText &Text, int From, db::SqlLexOptions Options, bool Exact = false);

// A statement's text to send (see StatementText below), and its tokens where the reading of
// the run text gave the ones the statement's text alone reads into.
struct TSqlStatementText
{
    QString Text;
    qsizetype From = 0;                     // where Text begins in the run text
    const db::SqlToken *Tokens = nullptr;   // its tokens, at From from their places in Text
    qsizetype TokenCount = 0;               // (valid until the run text is cut again)
    bool SharedTokens = false;              // false: Text must be read on its own
    db::SqlLexOptions Options;              // the rules it is read with
};
// The statement's lines cleaned (CleanStatementLines) and each followed by the break it has
// in the text: one piece of the run text, or a SELECT's with its TABs outside literals made
// blanks. Its tokens are shared when they were read with Options and no token crosses the
// blank and remark lines dropped at its ends (a "REM it's" line opens a literal).
TSqlStatementText ReadStatementText(const TSqlRunText &Text, const TSqlRunStatement &Statement,
                                    db::SqlLexOptions Options);
// What db::analyzeSql(Statement.Text, Statement.Options, Params) reads, from the shared tokens
// when it has them (and they hold no colon that may be a parameter), else from a reading of
// its own.
db::AnalyzedSql AnalyzeStatementText(const TSqlStatementText &Statement, bool Params);
// Where a place of the text that ran lies in the run text. RunText is the statement text that
// was sent (ReadStatementText, possibly trimmed of its last ";"); Position counts from 1 in it,
// as a server error's position does. Line is a line of the run text, Column a QString index in
// that line; false when the place lies outside.
bool StatementPlace(const TSqlRunText &Text, const TSqlRunStatement &Statement, const QString &RunText, int Position,
                    int &Line, int &Column);
// The run text for the history: each line break between tokens made End, one inside a literal,
// quoted name, body or block comment kept (SqlTextJoinedLines from the tokens CutStatements
// read from line 0).
QString RunHistoryText(const TSqlRunText &Text, QStringView End);

// The same cut of text held as a list of lines, each statement's lines as strings.
struct TSqlStatementLines
{
    QStringList Lines;  // the collected lines, uncleaned
    QStringList Breaks; // the line break after each line as the text has it (empty after its last
                        // line); without them each line counts as ended by LF
    int FirstLine = 0; // index of the first collected line in the lines being run
    int LastLine = 0;  // index of the ";" line that ended it, or of the last line run
};

// CutStatements of Lines (joined by their Breaks when given, else by LF). Breaks
// (SelectionLines), when given, go with the lines into each statement.
QList<TSqlStatementLines> SplitStatements(const QStringList &Lines, bool Exact = false,
                                          db::SqlLexOptions Options = {}, const QStringList &Breaks = {});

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

// StatementPlace of a statement held as lines: Line is an index into the statement's Lines.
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
// reading where the text only lost its last ";" and the white space around it. Text is cut in
// place when the caller gives it up (std::move): a statement of megabytes is held once.
QString StatementRunText(QString Text, bool Rows, db::AnalyzedSql &Analysis);
