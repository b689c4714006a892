#pragma once
// The index adviser's analysis without widgets: which indexes a plan uses, the statement
// checks, the condition list read from the statement's condition tokens, and the proposals
// (column sets, names, the cover test) over a value model of the existing indexes and a
// catalog look-up interface. Schema, table and index names travel as separate values.
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// ---- names --------------------------------------------------------------------------------
// A text that starts with a double quote without its enclosing quotes, doubled inner quotes
// made single; any other text unchanged.
QString ExtractDQuote(const QString &S);
// A name as written in SQL in its catalog form: one trailing ";" dropped, a quoted name
// unquoted, any other name with A-Z folded (IdentifierAsStored).
QString EraseStr(const QString &S);

// A statement whose constants were normalised to $1, $2, … (statement statistics) with each
// such marker outside literals, names and comments written as the variable :p1, :p2, …, so
// that the bind grid asks for the values.
QString PositionalParamsAsVariables(const QString &Sql);

// ---- plan ---------------------------------------------------------------------------------
// The index a plan line names in an index scan ("Index Scan using", "Index Only Scan using",
// either "Backward") or a bitmap index scan ("Bitmap Index Scan on"), unquoted; nullopt for
// any other line.
std::optional<QString> PlanIndexName(const QString &Line);

// The indexes a plan scans, read from EXPLAIN (VERBOSE, FORMAT JSON): every node that names
// an index ("Index Name": index scans, index-only scans, bitmap index scans), each with the
// schema of the table it scans (a bitmap index scan takes that of the bitmap heap scan above
// it; an index lives in its table's schema). Empty for a text that is no such plan.
struct TPlanIndex {
    QString Schema; // as the plan writes it: "pg_temp" for the session's temporary schema
    QString Name;
    bool operator==(const TPlanIndex &) const = default;
};
QList<TPlanIndex> PlanIndexes(const QString &JsonPlan);
// Whether the plan's indexes hold the index `Name` of `Schema` (the catalog's schema name;
// the plan's "pg_temp" stands for the session's own "pg_temp_<n>").
bool PlanUsesIndex(const QList<TPlanIndex> &Used, const QString &Schema, const QString &Name);

// ---- statement checks --------------------------------------------------------------------
// Only SELECT, UPDATE and DELETE are analysed.
bool AdvisableKind(TkdSQLType Kind);
// The cleaned statement text holds a refused word: CREATE, DROP, INSERT as words, or both
// SELECT and INTO.
bool HasRefusedWord(const QString &CleanText);

// ---- tables and conditions ---------------------------------------------------------------
struct TAdviceTable {
    QString Schema;    // catalog form
    QString Table;     // catalog form
    QString Alias;     // catalog form; empty when none
    QString Written;   // the name as the statement wrote it
    bool Qualified = false;
    // The tree's text: the table, or schema + "." + table when the statement qualified it.
    QString NodeText() const { return Qualified ? Schema + QLatin1Char('.') + Table : Table; }
};
// A table of the statement's FROM list (Name and Alias as written) read as the server reads
// them (QualifiedNameParts: quoted parts kept exactly, bare parts folded to lower case, a
// long part cut by the database's measure Length); DefaultSchema for an unqualified name
// (the caller finds the schema the session reads it in), the last two parts of a name
// qualified with its database. What is no table name (a subquery, a function call) gives an
// empty Table, which no look-up finds.
TAdviceTable ResolveAdviceTable(const QString &Name, const QString &Alias, const QString &DefaultSchema,
                                const TNameLength &Length);

struct TAdviceCondition {
    QString Qualifier; // catalog form of the table or alias part of a qualified name; empty when none
    int Group = 0;     // OR group: raised at each OR token (the OR token opens the new group)
    QString Column;    // catalog form of the token's name, or of the last part of a qualified one
    bool Found = false;
    bool operator==(const TAdviceCondition &) const = default;
};
// The condition tokens read into names. The statement analysis cuts a qualified name where a
// quoted part begins or ends ("O L" and .qty for "O L".qty, t. and "Col" for t."Col"); such
// fragments are joined again first. Names are read with the database's measure Length.
QList<TAdviceCondition> BuildConditionList(const QStringList &Tokens, const TNameLength &Length);

// ---- existing indexes ---------------------------------------------------------------------
struct TExistingIndex {
    QString Schema;
    QString Name;
    bool Unique = false;
    QString Params;      // the column list, or the expression text of an expression index
    QString KeyColumns;  // the key columns joined by ", " (INCLUDE columns left out); empty
                         // for an expression index
    bool Used = false;   // the statement's plan scans it (or, for a partitioned table's
                         // index, the index of one of its partitions)
    quint32 Oid = 0;     // the index's OID: what a command on it reaches
    // It serves every condition a new index on its key columns would: a btree without
    // predicate or expression, each key column with its type's default operator class and
    // its own collation. Any other index (a partial one, a hash, a pattern operator class)
    // covers a proposal only when the plan used it.
    bool Plain = false;
    // Usable by the planner (not left INVALID by a failed CREATE INDEX CONCURRENTLY): an
    // invalid index covers nothing. Last, so that the fields above keep their places in a
    // list that fills them in order.
    bool Valid = true;
    QString TypeText() const { return Unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"); }
};
struct TExistingTable {
    TAdviceTable Ref;
    QList<TExistingIndex> Indexes;
};

// The expression text of an expression index: what stands inside the parentheses after
// "USING <am> (" in its definition (up to the parenthesis that closes them, quotes and
// literals respected), followed by " INCLUDE (…)" when the index has INCLUDE columns; the
// predicate of a partial index is left out.
QString ExpressionIndexText(const QString &IndexDef, const QString &AccessMethod);

// ---- proposals ---------------------------------------------------------------------------
struct TProposal {
    QString Name;
    QString Type = QStringLiteral("NONUNIQUE INDEX");
    QString Columns;         // names joined by ", " (the list's text)
    QStringList ColumnNames; // the same names, as the catalog holds them
    bool Covered = false;
};
struct TProposalTable {
    TAdviceTable Ref;
    QList<TProposal> Items;
};

// What the proposals read from the catalog.
class TAdviceLookup
{
public:
    virtual ~TAdviceLookup() = default;
    // An ordinary or partitioned table of that schema and name exists.
    virtual bool TableExists(const QString &Schema, const QString &Table) = 0;
    // Which of Names are columns of the table (one question for all of them).
    virtual QSet<QString> ColumnsAmong(const QString &Schema, const QString &Table, const QStringList &Names) = 0;
    // How the database measures names (the proposals' names are cut by it).
    virtual TNameLength NameLength() const = 0;
    // Whether the schema holds the name already (a relation, an index, a constraint: the
    // catalog's SchemaNameTest); an index made under it would be refused.
    virtual bool SchemaHolds(const QString &Schema, const QString &Name) = 0;
};

// The column sets of one table and group: one per start position, at most ColCount names.
QList<QStringList> ProposalColumnSets(const QStringList &Candidates, int ColCount);

// Builds the proposals for Tables in order; Conditions' Found marks are set on the way
// (first table wins). An existing index covers a proposal (its name, type, Covered) when its
// key columns are the proposal's, in order, and it is Plain or the plan used it. Names: "IDX_" + table, then "2", "3", … while the table's schema holds
// the name (Lookup.SchemaHolds: the indexes of every table there, not only the statement's) or
// an existing index or an earlier proposal bears it, each cut to 63 bytes in the database's
// encoding (Lookup.NameLength) before the check, so the server keeps the name whole.
QList<TProposalTable> BuildProposals(const QList<TAdviceTable> &Tables, QList<TAdviceCondition> &Conditions,
                                     int ColCount, const QList<TExistingTable> &Existing, TAdviceLookup &Lookup);

// ---- test result ----------------------------------------------------------------------------
// The execution time of a plan: the last line holding Label (compared without case), its
// number (read in the C locale) and unit texts. nullopt when no line holds it or the number
// does not read.
struct TPlanTime {
    QString Number; // "12.345"
    QString Unit;   // "ms"
    double Value = 0;
};
std::optional<TPlanTime> FindPlanTime(const QStringList &Plan, const QString &Label);
// The time label of a server version (dbVer form).
QString PlanTimeLabel(int DbVer);
// "-" + d when the statement became faster, "+" + d when slower, " ±0" when equal; d is the
// difference of the printed times, to three decimals.
QString TimeDifferenceText(const TPlanTime &Before, const TPlanTime &After);

// The lines of the saved test report.
QStringList TestReportLines(const QStringList &Statement, const QString &CreateText, const QStringList &Before,
                            const QStringList &After, const QString &Result, const QString &Unit);
