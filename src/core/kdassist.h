#pragma once
// Text rules of the SQL editor that need no widget: the word and code-assist token rules,
// the "--" line-comment toggle, the multi-word keyword text, the quoting of accepted
// candidates and the filtering of code-assist candidates. The editor control and the
// code-assist popup call these; tests call them directly.
#include "core/kdsub_text.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <vector>

namespace kdassist {

// Delimiters of words: blank ( ) % ; . , + - < > { } [ ] " ' CR LF TAB.
bool IsWordDelimiter(QChar c);

// The word under a point of a row. `column` is the number of characters before the nearest
// column boundary of the point. Returns false (nothing to select) when the column is 0, the
// row is empty or the character just before the boundary is a delimiter; otherwise `start`
// (0-based) and `length` of the word.
bool WordAt(const QString &row, int column, int *start, int *length);

// The word fragment before the caret that code assist completes.
struct TAssistToken {
    QString Text;        // the token, "" when there is none
    int PrefixStart = 0; // 0-based column where the part being typed (after the last ".") starts
};
// `caretColumn` is the number of characters of the row before the caret. The row before the
// caret is read with the SQL lexer: the token is the chain of names joined by "." that ends at
// the caret, written as in the row (quoted names with their quotes, so a blank or a dot inside
// quotes stays inside its name), ending with the part being typed (a word, or a quoted name
// still open) or with the "." after which nothing is typed yet. A "." that follows no name (a
// blank, a literal) is the token "." alone. A bare word at the caret takes in the one name
// character right of it. Nothing when the caret follows anything else.
TAssistToken CodeAssistToken(const QString &row, int caretColumn);

// A token split into its parts: the names before the last "." as the server of the database
// reads them (cut by its measure of names; an empty first part for a token that begins with
// "."), and the part being typed.
struct TAssistChain {
    bool Ok = false;        // false: no chain of names (nothing to list)
    QStringList Parts;      // the complete parts, stored names
    bool HasPrefix = false; // a part being typed follows them (it may be empty)
    QString Prefix;         // that part as typed: a word, or the text inside an open or closed quote
};
TAssistChain SplitAssistToken(const QString &Token, const TNameLength &Length);

// Line-comment toggle of a range of rows.
struct TCommentToggle {
    bool BoxMode = false; // box selection: rows are taken from BoxLeft on
    int BoxLeft = 0;      // 0-based column of the box's left edge
    int WrapByte = 0;     // fixed wrap width; 0 when rows are not wrapped
    int TabWidth = 8;
};
// Returns the rows with "--" added to or removed from each (all rows count as commented when
// every one, after its leading characters up to U+0020, begins with "--"). `changeable`
// may mark rows that must stay as they are (continuation rows of a wrapped line).
QStringList ToggleLineComments(const QStringList &rows, const TCommentToggle &opt,
                               const QVector<bool> &changeable = {});
// Whether all rows count as commented for the toggle above.
bool RowsCommented(const QStringList &rows, const TCommentToggle &opt);

// Marker that switches on multi-word keyword matching when the first word list entry holds it.
inline constexpr const char *StatsPackMarker = "KDSTS";
// Characters that continue a multi-word keyword: A-Z, a-z, 1-9, "(", ")", "-".
bool IsStatsPackChar(QChar c);
// The multi-word keyword text of the token at [tokenStart, tokenStart + tokenLength) of `line`:
// the text of the line before the token followed by the token extended to the right.
QString TokenStringStatsPack(const QString &line, int tokenStart, int tokenLength);

// S without its characters up to U+0020 at both ends (core/kdsub_text.h).
using ::TrimControl;

// A candidate name as it is inserted into the editor: in double quotes (inner ones doubled)
// when it needs them.
QString QuoteForInsert(const QString &name);

// Candidates of one code-assist popup, kept in three lists of equal length.
struct TAssistCandidates {
    QStringList Captions;
    QStringList Details;
    QVector<int> Images;
    void append(const QString &caption, const QString &detail, int image)
    {
        Captions << caption;
        Details << detail;
        Images << image;
    }
    int size() const { return Captions.size(); }
};
// Image index of keyword candidates; such candidates are inserted without quoting.
inline constexpr int KeywordImage = 10;

// Indexes of the candidates whose caption begins with the filter (trimmed, compared without
// regard to case); every index when the filter is empty.
QVector<int> FilterCandidates(const QStringList &captions, const QString &filter);

// Case conversion of one character at a time, so the length of the text never changes.
QString ConvertCase(const QString &text, bool upper);

} // namespace kdassist

namespace db { class Query; }

namespace kdassist {

// ---- code-assist provider --------------------------------------------------------------------
// What the user asked for with F6, and what the catalogs offer for it. The provider reads the
// catalogs through the window's query; showing the popup is the control layer's part.

// What a qualifier `x.` names at a place of SQL text, resolved as the server resolves it in the
// statement that holds the place (statements end at ";"; the bodies of plpgsql and sql
// routines are read as statements of their own): among the FROM items of the query level of
// the place first (an item whose alias is x, else an item without an alias whose own name, its
// schema aside, is x: "tb" for FROM "QZ".tb; an aliased item's own name is hidden behind its
// alias), then among those of the levels around it, nearest first (a subquery in FROM without
// LATERAL, the body of a CTE and the query of an INSERT's rows do not see the FROM items of the
// level they stand in: the table an INSERT writes is seen by its ON CONFLICT and RETURNING). A FROM
// item written as one name is a CTE when one of that name is in scope there (the WITH lists of
// its own query and the queries around it; in a CTE's body the CTEs before it, all of them
// under RECURSIVE), else a table or view. A qualifier that no FROM item has is a CTE in scope
// at the place (its FROM item not written yet), else nothing (Kind None): the caller goes on
// to the current schema's tables and the schemas.
struct TAssistSource {
    enum class TKind {
        None,     // no FROM item and no CTE of that name
        Relation, // a table or view: Relation
        Derived,  // a CTE, a subquery or VALUES in FROM: Columns
        Unknown   // a FROM item whose columns the text does not tell (a function, a join)
    };
    TKind Kind = TKind::None;
    QString Relation;   // the table or view as the statement writes it (possibly qualified and quoted)
    QStringList Renames; // the column list of its alias or CTE: the names of its first columns
    struct TColumn {
        QString Name;   // the output name as the server gives it (stored); empty for a star
        QString Ref;    // a plain column reference: the column it takes (for its data type)
        std::vector<TAssistSource> From; // a star's sources in order; where the reference's column is looked for
    };
    std::vector<TColumn> Columns; // Derived: the output columns of the query's first arm
};
// `Qualifier` is a stored name; empty: the first FROM item without an alias (" ." after a
// blank). `Caret` is a place in Text (characters); out of range: the end. The text's names are
// read as the server reads them (Length: the database's measure) and compared exactly ("X" is
// no alias x; X is).
TAssistSource ResolveQualifier(const QString &Text, qsizetype Caret, const QString &Qualifier, const TNameLength &Length);

struct TAssistRequest {
    QString Token;        // the editor's code-assist token
    QString EditorText;   // the editor's whole text, read for the FROM items and CTEs around the caret
    qsizetype Caret = -1; // the caret's place in EditorText (characters); -1: its end
    QString Schema;       // the connection's current schema
    QStringList Keywords; // the editor's reserved-word list
    // The edited routine of a function source editor that exists on the server; 0 otherwise.
    quint32 FunctionOid = 0;
};

enum class TAssistListKind { None, Objects, Columns };

struct TAssistResult {
    TAssistListKind Kind = TAssistListKind::None;
    QString ListSchema;   // the schema of the list
    QString ListTable;    // the table of a column list
    bool HasPrefix = false;
    QString Filter;       // the part being typed, upper-cased
    TAssistCandidates Candidates;
    QString Caption0, Caption1; // column captions of the popup
    // An object list holds at most kAssistObjectRows objects; when the schema offers more,
    // ObjectsCut is set, the objects end at ObjectsEnd in Candidates (the keywords follow)
    // and ReadRemainingObjects gives the rest, in order, to be put in at ObjectsEnd.
    bool ObjectsCut = false;
    int ObjectsBegin = 0, ObjectsEnd = 0;
};

// Objects read for the first showing of an object list: the popup shows 100 rows at once,
// so the rest is read only when the user pages beyond what is held.
inline constexpr int kAssistObjectRows = 1000;

// Image indexes of candidates (the main window's image list).
inline constexpr int ImageTable = 45, ImageView = 47, ImageIndex = 46, ImageFunction = 52,
                     ImageType = 55, ImageTrigger = 57, ImageSequence = 58, ImageConstraint = 66,
                     ImageRule = 127, ImageArgIn = 80, ImageArgOut = 81, ImageArgInOut = 82,
                     ImagePrimaryKey = 46;

// The catalog statement of kind 0 to 12: existence of a table (0), view (1), schema (2),
// index (3), function (4), type (5), trigger (6), sequence (7), constraint (8), rule (9) of a
// name in a schema; the objects of a schema (10); the columns of a table or view (11); the
// primary-key columns of a table (12); the objects of a schema whose name matches the regular
// expression :PATTERN (13, the same rows as 10 narrowed on the server); the schemas that kind 2
// accepts (14).
QString CodeAssistSQL(int kind);
// The object list of a schema (:OWNER): names, kinds and kind numbers in the list's order,
// from `Offset` on, at most `Limit` rows (0: all). `Variants` < 0: every object; otherwise
// only the names matching :PATTERN (PrefixPattern), narrowed first by the LIKE patterns
// :LIKE0 .. :LIKE<Variants - 1> (PrefixVariants, each followed by "%"); without `Pattern` the
// LIKE patterns alone decide (variants that spell the whole prefix) and :PATTERN is not used.
QString ObjectsSQL(int Variants, int Offset, int Limit, bool Pattern = true);
// The case variants of the beginning of Prefix that the popup's filter takes as it: every
// spelling of its first characters with each character replaced by one of its case class
// (see PrefixPattern), as many characters as keep the variants at most `Most`. Empty for an
// empty prefix. A name the filter keeps starts with one of them.
QStringList PrefixVariants(const QString &Prefix, int Most);
inline constexpr int kAssistPrefixVariants = 8;
// The object list's statement for `Schema` and the names starting with `Prefix` (every object
// for an empty prefix), with the values of its parameters by name.
struct TObjectsStatement {
    QString Sql;
    QList<QPair<QString, QString>> Params;
};
TObjectsStatement ObjectsStatement(const QString &Schema, const QString &Prefix, int Offset, int Limit);
// The regular expression (the server's advanced syntax, anchored at the start) that accepts
// exactly the names the popup's filter keeps for Prefix: every name that starts with Prefix
// compared ignoring case (QString::startsWith with Qt::CaseInsensitive, i.e. Unicode simple
// case folding per character). Empty for an empty prefix.
QString PrefixPattern(const QString &Prefix);
// A name the statement analysis gives (a table, an alias): one trailing ";" removed, then read
// as the server reads it (ReadSqlName with the database's measure of names).
TSqlName ReadAssistName(const QString &name, const TNameLength &Length);
// Works out what the token names and gathers the candidates. Catalog errors propagate
// (db::Error); nothing is left behind when they do. The schema list, whether a name is a
// table or view, and column lists are kept with the query's connection and read again only
// after the connection's catalog generation moved on (db::Connection::catalogGeneration);
// object lists are read each time.
TAssistResult GatherCodeAssist(db::Query &query, const TAssistRequest &request);
// Objects of the object list of `schema` whose name starts with `filter` (ignoring case as
// the popup does; every object for an empty filter), in the list's order: from `offset` on,
// at most `limit` (0: all). Parts read with offsets join up to the whole list.
TAssistCandidates ReadObjects(db::Query &query, const QString &schema, const QString &filter, int offset,
                              int limit);

} // namespace kdassist
