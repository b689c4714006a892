#pragma once
// SQL text routines of the shared unit: comment stripping and first-statement cut, the
// one-pass statement analysis, the error locator's position finding and the SQL formatter.
// All of them work on UTF-16 text; words are compared without regard to case; line ends are
// CR LF. Where literals, quoted names, dollar-quoted bodies and comments begin and end they
// read from the data layer's lexer (platform/db/dbsqllex.h), so a function body is never cut
// at its first ";" and never read as SQL.
#include "core/kdlisterror.h" // TkdParseList raises EListError for an index outside 0..Count-1
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace db { struct SqlToken; }

// ---------------------------------------------------------------------------------------
// Comment stripping and statement cut

// Cleans Lines in place: drops empty and REM/REMARK lines at both ends, trims every line,
// removes line and block comments outside literals and quoted names; with Mode true keeps
// only the text before the first ";" outside literals, quoted names and comments.
// Text inside a literal, quoted name or dollar-quoted body that spans lines keeps its blanks.
void StripSQLComments(QStringList &Lines, bool Mode);

// True for a line that, trimmed of TAB, LF, CR and blanks, is "REM" or "REMARK" alone or
// followed by one of those characters (any case; "REMARKS" and "REMOVE" are no remarks).
bool IsRemarkLine(QStringView Trimmed);
// True for a line that is blank (TAB, LF, CR and blanks only) or a remark: the lines the
// comment stripper, the SQL window and the script runner drop at both ends of a text. Read in
// place: a line of megabytes is not copied.
bool IsBlankOrRemarkLine(QStringView Line);
// The lines of Lines between the blank and remark lines at both ends: [First, End), empty
// (First == End) when every line is one of them.
struct TLineSpan {
    qsizetype First = 0, End = 0;
};
TLineSpan NonBlankLineSpan(const QStringList &Lines);
// The same of `Count` lines that `Line` gives one by one.
TLineSpan NonBlankLineSpan(qsizetype Count, const std::function<QStringView(qsizetype)> &Line);

// ---------------------------------------------------------------------------------------
// Lines of SQL text

// The text as a line list: cut at every line break that stands between tokens (CR LF, LF or a
// lone CR, each one break, not kept), so that the lines joined by any line end read as the
// same statements. A line break inside a literal, a quoted name, a dollar-quoted body or a
// block comment stays in its line as the text holds it: it is part of a value the server
// keeps (a routine's body, a view's literal), and a file's line ends must not change it.
QStringList SqlTextLines(QStringView Text);

// The statements of Lines with every CREATE OR REPLACE that begins a statement written as
// CREATE: a create of an object that must not replace another of its name (one made
// meanwhile by another session, one that stands where a copy is pasted), which the server
// then refuses. Words inside literals, quoted names, bodies and comments are left alone; the
// lines stay as many as they were.
QStringList WithoutOrReplace(const QStringList &Lines);

// The text on one line where it may be: every run of white space between tokens that holds a
// line break becomes one blank, except the one behind a "--" comment, which ends the comment
// and stays as it stands; line breaks inside tokens stay. Blanks at both ends are dropped, but
// a "--" comment at the end keeps a line break (LF) behind it, so text written after it is
// no comment.
QString SqlTextOnOneLine(QStringView Text);

// True when the last token of Text is a "--" comment: text written behind it on the same
// line would be part of the comment.
bool SqlEndsInLineComment(QStringView Text);

// SqlTextLines(Text).join(End), written in one pass without the list of lines (the SQL
// window's history writes every run's whole text so).
QString SqlTextJoinedLines(QStringView Text, QStringView End);
// The same from Text's tokens read already (every token of it, in order; literals read as
// the caller's connection reads them): a run that has read the text for its statements.
QString SqlTextJoinedLines(QStringView Text, const std::vector<db::SqlToken> &Tokens, QStringView End);

// True when Text is one parenthesised group: its first token is "(" and the ")" that closes it
// is its last token (comments inside count as inside; one behind it does not).
bool SqlIsParenthesized(QStringView Text);

// ---------------------------------------------------------------------------------------
// Statement analysis

enum class TkdSQLType { sqltNone, sqltSelect, sqltInsert, sqltUpdate, sqltDelete, sqltCreateView };

struct TkdParseItem {
    QString FObjectName;
    QString FAlias;
};

// Raised by ParseSQL for text it cannot take; carries the caller's message unchanged.
class ESQLParseError : public std::runtime_error {
public:
    explicit ESQLParseError(const QString &Message);
    QString message() const { return FMessage; }
private:
    QString FMessage;
};


// An ordered list of (object name, alias) pairs with an explicit capacity.
class TkdParseList {
public:
    TkdParseList() = default;
    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int Value);
    int Add(const QString &AObjectName, const QString &AAlias);
    void Insert(int Index, const QString &AObjectName, const QString &AAlias);
    void Delete(int Index);
    void Clear();
    int IndexOf(const QString &AObjectName, const QString &AAlias) const;
    QString GetObjectName(int Index) const;
    QString GetAlias(int Index) const;
    void SetObjectName(int Index, const QString &Value);
    void SetAlias(int Index, const QString &Value);
    QString ObjectName(int Index) const { return GetObjectName(Index); }
    QString Alias(int Index) const { return GetAlias(Index); }
private:
    void Grow();
    void CheckIndex(int Index) const;
    QList<TkdParseItem> FList;
    int FCount = 0;
    int FCapacity = 0;
};

// One item of a FROM clause (or the target table of INSERT, UPDATE and DELETE) as written:
// the name or parenthesised text, its alias without AS, the join words that stand before it
// and the tokens of its ON condition. The items come from the one reader of query scopes
// (core/kdsqlscope.h), which code assist resolves qualifiers over too.
struct TkdFromItem {
    QString Name;         // a name, "schema.name" as written, or "( … )"
    QString Alias;        // empty when none
    QString JoinWord;     // "" for the first item, "," after a comma, else the join words in
                          // upper case joined by one blank ("LEFT OUTER JOIN", "CROSS JOIN")
    QStringList OnTokens; // its ON condition, read into tokens as WHERE is
    bool Using = false;   // joined with USING ( … )
    bool Parenthesised = false; // "( … )" holding a join, not a query
    bool operator==(const TkdFromItem &) const = default;
};

// Cuts one SELECT, INSERT, UPDATE, DELETE or CREATE VIEW statement into its lists (it only
// adds to them). An empty ErrorMessage selects the tolerant mode of the code assist and the
// error locator. Raises ESQLParseError carrying ErrorMessage.
// The tokens of every ON condition stand in Conditions before those of WHERE, with no AND
// between them; FromItems, when given, receives the FROM items of the first statement's own
// level (the table it writes first; for INSERT … SELECT also those of the query it takes its
// rows from) with their join words and their own ON tokens, so a caller can read each ON
// apart from WHERE. They are read before the analysis, so a text it raises on still has them.
TkdSQLType ParseSQL(const QString &SQLText, TkdParseList &Items, TkdParseList &Orders, QStringList &Conditions,
                    QStringList &Groups, QStringList &Havings, const QString &ErrorMessage, QString &ViewName,
                    QList<TkdFromItem> *FromItems = nullptr);

// The tokens of a condition's text, read as ParseSQL reads a WHERE condition (words, operator
// runs, literals and quoted names, parenthesised groups at depth 0 with their parentheses);
// what stands after a place it cannot read is left out.
QStringList ParseConditionTokens(const QString &Text);

// ---------------------------------------------------------------------------------------
// SQL error locator (the part without a widget)

// What the editor should select after a failed statement.
struct TkdErrorMark {
    enum Kind {
        mkKeep,  // leave the editor's selection as it is
        mkLines, // select whole lines StartLine..EndLine (the editor's MultiLineSelect)
        mkRange  // select SelLength characters from SelStart
    };
    Kind FKind = mkKeep;
    int FStartLine = 0;
    int FEndLine = 0;
    int FSelStart = 0;  // 0-based character offset in the editor text with CR LF line ends
    int FSelLength = 0;
};

// Answers whether table Table of owner Owner exists; std::nullopt when the look-up itself
// failed (the locator then falls back to marking the statement's lines).
using TkdTableLookup = std::function<std::optional<bool>(const QString &Owner, const QString &Table)>;

// The dictionary query of the table look-up (parameters :OWNER and :TABLE_NAME).
QString SQLErrorTableQuery();

// Decides where a failure of the statement on editor lines StartLine..EndLine (0-based,
// both included) lies. Lines are the editor's lines; HasSelection tells whether the user
// has text selected. The editor control applies the result: mkLines through its
// MultiLineSelect, mkRange through SelStart/SelLength (offsets count each line break as the
// two characters CR LF). The look-up is only asked for messages that quote the code of a
// missing table; when it is empty or fails, the statement's lines are marked and the caller
// shows the user's original message. A table of the statement is read as the server reads it
// (ReadSqlName with the database's measure Length): the look-up gets the owner (Owner for an
// unqualified table) and the table as stored.
TkdErrorMark LocateSQLError(const QStringList &Lines, int StartLine, int EndLine,
                            const QString &Owner, const QString &Message, bool HasSelection,
                            const TkdTableLookup &Lookup, const TNameLength &Length);

// ---------------------------------------------------------------------------------------
// SQL formatter

// Lays SQL text out for reading with the layout choices of Layout. Never changes the text
// of literals, quoted names or dollar-quoted bodies; never fails; a blank text gives an
// empty result. Reserved words are the built-in words alone (not the user's keyword list).
// Options: the string rule of the session the text runs in (with standard_conforming_strings
// off, a backslash in '…' escapes the next character), by which literals are read.
QString FormatSQL(const QString &Text, const TFormatOption &Layout, db::SqlLexOptions Options = {});

// The same with the program's FORMAT options (TFormatOption::Global()).
QString FormatSQL(const QString &Text, db::SqlLexOptions Options = {});

// FormatSQL(Text, Options) with the line breaks between tokens written as LineBreak (the
// formatter writes CR LF; an editor of LF lines gets LF); the line breaks inside literals,
// quoted names, bodies and comments stay as they are.
QString FormatSQLWithLineBreaks(const QString &Text, const QString &LineBreak, db::SqlLexOptions Options = {});
