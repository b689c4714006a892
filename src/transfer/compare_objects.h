#pragma once
// Object comparison without a window: the statement that lists one side's objects of the
// chosen kinds, the pairing of two sides, the text of a script that is compared, and the rows
// of the result. Scripts themselves come from the connection windows' script service.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One object of one side.
struct TCompareObject {
    QString Kind;   // "TABLE", "INDEX", "VIEW", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE", "RULE"
    QString Name;
    QString Schema;
    QString Param;  // FUNCTION: the argument type names joined by ","
    QString Result; // FUNCTION: the return type's name
    qint64 OID = -1; // FUNCTION: the function's OID (unsigned 32-bit); -1 for the other kinds
    QString Table;  // TRIGGER and RULE: the relation
};

enum class TCompareOutcome { Same, Different, Only1, Only2, NotComparable };

// "内容一致", "内容不一致", "比較先１にのみ存在", "比較先２にのみ存在", "比較できません".
QString CompareOutcomeText(TCompareOutcome Outcome);
// The kinds in their order and their object-type codes.
const QStringList &CompareKinds();
int CompareKindCode(const QString &Kind);

// The text shown for all schemas of a side.
QString AllSchemasText();

// One statement listing the objects of the given kinds (all when Codes is empty) of Schema
// (AllSchemasText: every schema but the system ones): kind, name, schema, order number,
// argument type OIDs (one per line), return type, OID, relation, the names of the argument
// types (a JSON object of OID to name; empty for the other kinds); ordered by kind, name, schema.
QString CompareObjectSQL(const QList<int> &Codes, const QString &Schema);

// The number of domains of Schema (AllSchemasText: of every schema but the system ones). The
// object list keeps domains apart from the types, and no script is made of them: the
// comparison names how many it left out.
QString CompareDomainCountSQL(const QString &Schema);

// The argument types of a function from the JSON object the listing gives (type OID to schema
// and name), as the server identifies them: a type of the function's own schema Schema by its
// name, every other one as a statement names it (core/kdsub_catalog.h, TypeReferenceText), so a
// type of the schema named like a pg_catalog type is never taken for that one.
QHash<quint32, QString> ArgumentTypeTexts(const QString &Json, const QString &Schema);
// The argument types of a function: the OIDs (one per line) looked up in TypeNames (as
// ArgumentTypeTexts gives them), joined by ",".
QString ArgumentTypeNames(const QString &OidLines, const QHash<quint32, QString> &TypeNames);

// The text that decides whether two scripts of a kind are the same: the script with the prefix
// of the object's own schema taken out (where it starts a name outside a literal); for views,
// types and functions from after the first place the object's name stands (so parameter
// names, defaults and modes count, the header's wording does not).
QString CompareText(int Code, const QString &Schema, const QString &Name, const QString &Script);

// Whether the scripts of a pair say the same: equal as written, or equal as CompareText gives
// them. Taking the own schema's prefix out is text work: a name that merely reads like it (an
// alias spelled like one side's schema) is taken out on that side only, so scripts equal as
// written are the same whatever that cleaning makes of them.
bool SameScripts(int Code, const QString &Schema1, const QString &Name1, const QString &Script1, const QString &Schema2,
                 const QString &Name2, const QString &Script2);

// Pairs the two sides: for each object of Side1, from the last to the first, the last object of
// Side2 of the same kind and name (and arguments for functions, relation for triggers and rules,
// and schema when AllSchemas) that is still unpaired. Returns the pairs (index in Side1, index in
// Side2) in that order; Only1/Only2 receive the unpaired indexes from the last to the first.
struct TComparePairing {
    QList<QPair<int, int>> Pairs;
    QList<int> Only1;
    QList<int> Only2;
};
TComparePairing PairObjects(const QList<TCompareObject> &Side1, const QList<TCompareObject> &Side2, bool AllSchemas);

// A field of the clipboard output: put in double quotes (inner ones doubled) when it holds the
// separator, a double quote or a line break.
QString QuoteCopyField(const QString &Field, QChar Separator);
