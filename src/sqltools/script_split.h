#pragma once
// Reading a script file statement by statement, as the script runner sends it: which line
// ends a statement, what the statement is (a COPY from the script's own lines, a SELECT
// that reads no table), and how a failed statement is shown in the log. No server is
// involved.
#include "platform/db/dbsqllex.h" // SqlLexOptions

#include <QString>
#include <QStringList>

namespace db { struct StatementInfo; }

// The lines of one statement as one text: the lines joined by the line break that followed
// each in the file ("\r\n", "\n", "\r"; the last line's left out), and where each line
// begins and ends in it. A statement of megabytes is held once, as psql's query buffer holds
// it, not once more line by line.
struct TScriptStatementLines {
    QString Text;
    QList<qsizetype> Starts; // line i is Text[Starts[i], Ends[i])
    QList<qsizetype> Ends;
    // The lines hold nothing but blanks, closed comments and ";": nothing is sent for them, as
    // psql sends nothing for a comment at the end of a file.
    bool Empty = false;
    qsizetype LineCount() const { return Starts.size(); }
    QStringView Line(qsizetype i) const { return QStringView(Text).mid(Starts[i], Ends[i] - Starts[i]); }
    // Every line (for a short statement: a log line, a test).
    QStringList Lines() const;
};

// Collects the lines of one statement. A statement ends, as psql ends it,
// - at a line that is ";" alone once trimmed of the characters up to code 32 (the line is
//   not part of the statement), except inside a literal, quoted name, block comment or
//   dollar-quoted body that an earlier line opened (the line is part of that token); and
// - at a ";" outside string literals, quoted names, comments, dollar-quoted bodies,
//   parentheses and the BEGIN … END body of a CREATE FUNCTION or PROCEDURE. When only blanks
//   and comments that close on the line follow it, the whole line belongs to the statement;
//   otherwise the line is cut behind the ";" and the rest of it (TakeRest) begins the next
//   statement, so that "INSERT …; INSERT …;" on one line are two statements.
// A backslash outside literals, names, comments and bodies begins a psql command, which runs
// to the line's end (psql sends the query collected so far with \g, \gset, \gexec, …): the
// line is the statement's last (TLine::Command).
// The tokens are the server's (the data layer's lexer, with the connection's rules for
// literals given by SetOptions); each line is read once, and a line
// inside a literal, name, comment or body that cannot close it is not read again.
class TScriptStatementCutter
{
public:
    enum class TLine {
        Added,      // the line belongs to the statement, which goes on
        Ends,       // the line (or its part up to the ";", see TakeRest) ends the statement
        EndLine,    // the line is a ";" line: the statement ends before it
        Command,    // the line holds a psql command: the statement ends with it, unsent
    };
    TLine AddLine(const QString &Line, const QString &Break = QStringLiteral("\n"));
    // The characters of the lines collected so far, with their breaks, and how many lines.
    qsizetype HeldCharacters() const { return FText.size(); }
    qsizetype HeldLines() const { return FStarts.size(); }
    // True while the collected lines hold nothing but blanks and comments (a statement
    // boundary: a backslash line there is a client command, not statement text).
    bool AtBoundary() const { return !FHasTokens && !FOpen; }
    // The collected lines; the cutter starts a new statement. A statement that ended inside
    // its last line holds that line up to its ";".
    TScriptStatementLines Take();
    // After Take: the rest of a line cut behind its ";" (without the blanks that began it) and
    // the line's break, to be added as the next line; false when no line was cut.
    bool TakeRest(QString &Line, QString &Break);
    void Reset();
    // The rules for literals the lines are read with from now on: the connection's (with
    // standard_conforming_strings off a backslash escapes a quote in '…'). Set between
    // statements, as a statement of the script may change them.
    void SetOptions(db::SqlLexOptions Options) { FOptions = Options; }

private:
    void Scan(qsizetype lineStart);
    void Word(QStringView word);

    QString FText;             // the lines with their breaks
    QList<qsizetype> FStarts;  // where each line begins in FText
    QList<qsizetype> FEnds;    // and ends (its break follows)
    qsizetype FScanFrom = 0;   // where the next read starts (an open token's start)
    qsizetype FCheckedTo = 0;  // the text searched for the open token's closer so far
    qsizetype FLineStart = 0;  // where the last line starts in FText
    qsizetype FCutAt = -1;     // where the last line is cut (behind its ";"), -1: not cut
    bool FCommand = false;     // the last line holds a psql command
    bool FOpen = false;        // a literal, name, comment or body runs past the last line
    QString FCloser;           // what can close it
    bool FHasTokens = false;   // a token other than a comment was read
    bool FHasText = false;     // ... and one other than ";"
    bool FEndsLine = false;    // the last line read ends the statement at depth 0
    int FParens = 0;
    int FBegins = 0;
    int FWords = 0;            // words read at depth 0 (the first four are kept)
    char FFirst[4] = {0, 0, 0, 0};
    db::SqlLexOptions FOptions;
    bool FHasRest = false;     // a line was cut: its rest waits for TakeRest
    QString FRest;
    QString FRestBreak;
};

// The statement text to send: the lines without leading and trailing blank and REM lines,
// joined by the line breaks they had in the file (so a literal that spans lines keeps its
// line ends); empty when nothing remains but blanks or a ";" alone, or when the statement is
// Empty (comments only). The statement's own text when no line was left out (no copy).
QString ScriptStatementText(const TScriptStatementLines &Statement);
// The same, taken out of the statement (its Text left empty): the text is cut in place, so a
// statement of megabytes is never held twice.
QString TakeScriptStatementText(TScriptStatementLines &Statement);
// The lines a failed statement shows in the log: up to 4 lines as they are; a longer one
// as its first three lines, "  -- (中略) --" and its last line.
QStringList ShortenedStatementLines(const QStringList &Lines);
// The same of the lines of a text (broken at CR LF, LF and CR), read only at its two ends.
QStringList ShortenedTextLines(QStringView Text);
// The lines a statement shows in the log when it fails: those between its blank and REM
// lines at both ends, shortened.
QStringList ShownStatementLines(const TScriptStatementLines &Statement);

// What the runner does with a statement.
enum class TScriptStatementKind {
    Command,       // runs as a command
    Call,          // a SELECT without FROM at its top level: runs, its rows are dropped
    RowsRefused,   // any other statement that returns rows: refused before sending
    CopyFromStdin, // COPY … FROM STDIN: the following lines up to "\." are its data
    CopyToStdout,  // COPY … TO STDOUT: rows for the client, refused as RowsRefused is
};
TScriptStatementKind ClassifyScriptStatement(const QString &Text);
// The same for a text that db::classify (or db::analyzeSql) has read already: only a COPY and
// a statement that returns rows are read again, every other statement is a command.
TScriptStatementKind ClassifyScriptStatement(const QString &Text, const db::StatementInfo &Info);

// A backslash line at a statement boundary: the client commands "\restrict" and
// "\unrestrict" that pg_dump writes are skipped, any other one is an error of the script.
bool IsBackslashLine(const QString &Line);
bool IsSkippedBackslashLine(const QString &Line);
// The end of COPY data: "\." alone on its line.
bool IsCopyDataEnd(const QString &Line);
