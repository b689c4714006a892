#pragma once
#include <memory>
// Text, identifier and value helpers of the shared unit: quoting of identifiers and
// literals for generated SQL, trimming and copying of text, list and combo-box look-ups,
// conversions of variant values with a default, display widths, hexadecimal dumps, file
// names, blank-line removal, Esc polling and committing the focused control's edit.
// None of them keeps state of its own.
#include "platform/db/dbnamelength.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <initializer_list>

class QComboBox;
namespace db { class Connection; }

// Stands for a blank inside a name list while the list is split (private-use character).
inline constexpr char16_t BlankPlaceholder = 0xF8F3;

// ---- identifiers and literals ----------------------------------------------------------

// Two routines write a name into SQL, one for each kind of text a caller holds:
//
// QuoteIdentifier: a name as data, whatever it holds: a name read from the catalog, and a
// name the user typed into a name box (a new table, column or schema name). It is written
// by the server's rule, as quote_ident() and psql's fmtId write it: in double quotes, every
// double quote in it doubled, whenever it would not read back unchanged unquoted, that is
// unless it is "_" or a lower-case letter followed by lower-case letters, digits, "_" or "$"
// (characters beyond ASCII pass as the server's scanner passes them, except blanks and
// letters with a lower-case form) and is no keyword the server refuses as a bare name
// (IsReservedIdentifier). A name beginning or ending with a double quote is a name like any
// other: `"emp"` is written `"""emp"""`, never taken for the name emp. "(", ")", "（", "）",
// "@", "=" and the blank placeholder also ask for quotes. With `useLowerName` on every name
// is quoted. An empty name stays empty when the option is off.
QString QuoteIdentifier(const QString &Name, bool useLowerName);
// The same, with `TkdOption.UseLowerName`.
QString QuoteIdentifier(const QString &Name);

// QuoteTypedName: SQL text the user typed where a name stands and may write it already
// quoted, as the server would read it (an operator class typed into the constraint
// editor's grid, whose loaded entries show the server's SQL text). A text that is exactly one double-quoted name
// (blanks around it dropped) is written as typed; anything else is a name, through
// QuoteIdentifier. Never for a name read from the catalog.
QString QuoteTypedName(const QString &Text, bool useLowerName);
QString QuoteTypedName(const QString &Text);

// True when `word` (lower-case) is a keyword that needs quotes when used as a name: a
// keyword that is not in the server's "unreserved" category.
bool IsReservedIdentifier(const QString &word);

// True when `word` (any case) may stand as a column label only after AS: a keyword the
// server does not take as a bare label ("SELECT 1 AS year" runs, "SELECT 1 year" does not).
bool NeedsAsBeforeLabel(const QString &word);

// The keywords quoting uses come from the connected servers. A connection registers the
// words its server's pg_get_keywords() lists outside the "unreserved" category (catcode not
// 'U') and withdraws them when it closes; LabelWords are the keywords it takes as a column
// label only after AS (NeedsAsBeforeLabel). While any connection has registered, a word is a
// keyword when one of them lists it (quoting a name that needs no quotes, or an AS where none
// was needed, never changes what a statement does); with none, the built-in lists of
// PostgreSQL 15 apply.
void SetServerKeywords(const void *Connection, const QStringList &Words, const QStringList &LabelWords = {});
void DropServerKeywords(const void *Connection);
// The keywords quoting uses now, sorted.
QStringList QuotingKeywords();

// Passes every name of a list through QuoteIdentifier. CommaList: the text is a comma list
// and the names are joined with ","; else the text is split at the first character of
// Delimiter (a text without Delimiter comes back as it is). Blanks survive the split.
QString QuoteNameList(const QString &Names, bool CommaList, const QString &Delimiter,
                      bool useLowerName);
QString QuoteNameList(const QString &Names, bool CommaList, const QString &Delimiter);

// Value inside a quoted token: every character of Doubled written twice, between Open and
// Close (made in one allocation: a script of many objects quotes every name it writes).
QString SqlDoubled(QStringView Value, QStringView Doubled, QStringView Open = {}, QStringView Close = {});

// A SQL string literal of S that reads the same whatever the server's
// standard_conforming_strings is: 'S' with quotes doubled, or E'S' with quotes and
// backslashes doubled when S holds a backslash.
QString QuoteLiteral(const QString &S);

// The text of a one-dimensional array value of Items for a text[] or name[] parameter:
// "{" + the items, each in double quotes with inner double quotes and backslashes escaped,
// joined by "," + "}". Sent as a parameter value, never spliced into the statement.
QString TextArrayLiteral(const QStringList &Items);

bool NameTooLong(const QString &Name, const TNameLength &Length);
// "名前が長すぎます。63バイト以内で入力して下さい。"
QString NameTooLongMessage();

// The inverse of QuoteIdentifier: a text that begins with a double quote gives the text up
// to the matching closing quote with doubled quotes made single (the rest is dropped);
// any other text comes back unchanged.
QString UnquoteIdentifier(const QString &S);

// ---- names written in SQL ----------------------------------------------------------------
// The one reading of text that names an object (a selection, a word under the caret, a line of
// a stored file, a typed box that takes SQL, a statement's FROM item) as the server reads it:
// - a quoted part ("…", U&"…" with its UESCAPE) is kept whole, "" inside made one ";
// - a bare part has A-Z folded to a-z and nothing else (full-width and other letters stay as
//   they are: the server's scanner folds ASCII letters only, never by the locale);
// - a "." separates parts only outside quotes; white space and comments may stand around it;
// - a part over 63 bytes in the database's encoding is cut at a character boundary, as the
//   server cuts it (TNameLength: the caller says whose database the text is read for).
// Never QString::toLower/toUpper or QLocale for a name: they fold far more than the server.

enum class TSqlNameStatus {
    Ok,
    Empty,         // nothing but white space and comments
    UnclosedQuote, // a double quote that is never closed
    EmptyQuoted,   // "" (the server refuses a zero-length quoted name)
    Malformed,     // anything else: two words, an operator, a literal, "a..b", a dot at an end
};

struct TSqlName {
    TSqlNameStatus Status = TSqlNameStatus::Empty;
    QStringList Parts; // Ok: the stored name of each part, first to last; otherwise empty
    bool Ok() const { return Status == TSqlNameStatus::Ok; }
    // The last part (the object's own name) and the one before it (its schema or table).
    QString Name() const { return Parts.isEmpty() ? QString() : Parts.last(); }
    QString Qualifier() const { return Parts.size() >= 2 ? Parts.at(Parts.size() - 2) : QString(); }
};

// Text read as a possibly qualified name: the whole text is one name, nothing after it.
TSqlName ReadSqlName(QStringView Text, const TNameLength &Length);
// Why a text is no name, in Japanese (empty for Ok): "名前が指定されていません。",
// "引用符が閉じていません。", "空の引用符付き名前は使えません。", "名前として読めません。".
QString SqlNameProblem(TSqlNameStatus Status);
// The parts of ReadSqlName, or nothing when the text is no name.
QStringList QualifiedNameParts(const QString &S, const TNameLength &Length);
// One part as the server stores it: a quoted name without its quotes (UnquoteIdentifier),
// any other text with A-Z folded to lower case (FoldBareName). For one token already known
// to be a name; a qualified or doubtful text goes through ReadSqlName.
QString IdentifierAsStored(const QString &S);
// A-Z folded to a-z, every other character as it is: what the server does to a bare name,
// and what a box that writes names in lower case does to typed text.
QString FoldBareName(QStringView S);
// a-z raised to A-Z, every other character as it is (a box that writes in upper case).
QString RaiseBareName(QStringView S);

// Reads the double-quoted text that begins at S[Pos] (a double quote): the text up to the
// closing quote with doubled quotes made single. Pos moves past the closing quote, or to
// the end when there is none.
QString ReadQuotedText(const QString &S, qsizetype &Pos);

// S without its first and last character when both are a double quote.
QString StripQuotes(const QString &S);

// The LIKE pattern that finds S anywhere in a text: "%" + S + "%" ("%%" for an empty S).
// "%" and "_" typed in S stay wildcards; a backslash is doubled, so it matches itself and a
// trailing one is no dangling escape. For text the user types as a search only.
QString LikeContaining(const QString &S);
// S as a LIKE pattern that matches S itself only: "_", "%" and "\" escaped with a backslash
// (LIKE's default escape). A pattern the program writes from a name goes through this.
QString LikeEscaped(const QString &S);
// The SQL literal (QuoteLiteral) of the LIKE pattern of every text that begins with Prefix:
// "pg_" gives E'pg\\_%', which matches "pg_toast" but never "pgx".
QString LikePrefixLiteral(const QString &Prefix);

// ---- text ------------------------------------------------------------------------------

// TAB, LF, CR and blank: the white space the SQL text routines trim and step over.
inline bool IsBlankChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == '\r' || u == ' ';
}
// S without TAB, LF, CR and blank at both ends (other control characters stay).
QString TrimBlanks(const QString &S);
// S without its characters up to U+0020 at both ends.
QString TrimControl(const QString &S);
// Characters From..To (1-based, both included); a start below 1 counts as 1.
QString CopyRange(const QString &S, int From, int To);
// True when b is the first byte of a double-byte character of CP932.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 1-based byte position of Sub in S (CP932 bytes) at or after Offset, matching only at
// character starts; 0 when not found or S is shorter than Offset.
int AnsiPosFrom(const QByteArray &Sub, const QByteArray &S, int Offset);
// True when S equals one of Items exactly.
bool StrInArray(const QString &S, std::initializer_list<QString> Items);
bool StrInArray(const QString &S, const QStringList &Items);

// Index of the first item of Combo equal to Text (case-sensitive); -1 when none.
int IndexOfComboItem(const QComboBox *Combo, const QString &Text);
// Selects that item; a text not in the list clears the selection.
void SelectComboItem(QComboBox *Combo, const QString &Text);

// ---- values ----------------------------------------------------------------------------

inline QVariant IfThenVar(bool Flag, const QVariant &A, const QVariant &B) { return Flag ? A : B; }
// Conversions with a default: a null (invalid) value or one that does not convert gives
// Default.
double VarToFloatDef(const QVariant &V, double Default);
int VarToIntDef(const QVariant &V, int Default);
QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default);

// Width of S in half-width cells: 1 for printable ASCII and half-width katakana, else 2.
int TextDisplayWidth(const QString &S);
// Upper-case hexadecimal text of the UTF-16LE bytes of S, cut or zero-filled to Count
// bytes when Count >= 0.
QString TextToHex(const QString &S, int Count);

// ---- files -----------------------------------------------------------------------------

// S without / * ? \ : < > " and |: a file name proposed to the user (a report's book), made
// unique where it is written. A file the program keeps per object is ObjectFileName.
QString SafeFileName(const QString &S);
// The file name the program keeps for one catalog object (its WHERE history and column
// widths, the generator's settings): the parts (schema and table, or one name) joined by ".",
// each part with "%", / * ? \ : < > " |, the control characters and (with two parts or more)
// "." written as "%XX" (never dropped), then Suffix. So two objects never share a file, whatever their names hold,
// and a name holding none of those characters gives the name the program always gave it
// (schema + "." + table), so its file is read as before. A name over 255 bytes (the longest
// file name) is cut and ends with "%" and a digest of the whole.
QString ObjectFileName(const QStringList &Parts, const QString &Suffix);
// FileName when no such file exists, else the first of Base01.ext, Base02.ext, ...,
// Base100.ext, ... that does not exist. Never returns an existing file.
QString UniqueFileName(const QString &FileName);
// Deletes the empty lines of Lines when `nullLine` is on (a line of blanks stays).
void RemoveBlankLines(QStringList &Lines, bool nullLine);
// The same, with `TScriptOption.NullLine`.
void RemoveBlankLines(QStringList &Lines);

// ---- user interface --------------------------------------------------------------------

// True when Esc has been pressed for the active window since the work began: a step of a long
// loop lets the pending events run (paints, timers) under the one input filter of work in the
// window thread (core/kdcallwait.h). The Esc stops the work and goes no further; other input
// waits and is handed on once the work has ended. The events run also while no window is
// active (the moment after a question box closes), so the loop paints and the activation that
// comes then is read; an Esc counts only for the active window.
bool EscapePressed();
// Lets the pending events run once the same way, with or without an active window. True when
// Esc for the active window has been pressed since the work began.
bool RunEventsHoldingInput();

// A piece of work that lets the events run and then goes on to call the server: the input
// held while it runs (by its own RunEvents and by the waits of its calls) is handed on once it
// has ended, never in between.
class TkdHeldInput
{
public:
    TkdHeldInput();
    ~TkdHeldInput();
    TkdHeldInput(const TkdHeldInput &) = delete;
    TkdHeldInput &operator=(const TkdHeldInput &) = delete;
    // Lets the pending events run once as RunEventsHoldingInput does; true when Esc for the
    // active window has been pressed since the work began.
    bool RunEvents();
    // Ends the holding before the holder ends: what waits is handed on once no other work runs.
    void Release();

private:
    struct THeld;
    std::unique_ptr<THeld> FHeld;
};

