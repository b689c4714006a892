#pragma once
// What the privilege window knows without its widgets: the nine privilege lines, the kinds
// of selected objects that take part, the access lists read once per load (a grantee click
// recomputes the line states from them without a statement), the rows of the granted-
// privilege list, and the GRANT and REVOKE statements a changed line or a revoked row makes.
#include "core/kdcatalogfollow.h"
#include "editors/grant_apply.h"
#include "editors/list_target.h"
#include "editors/privilege_list.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class TkdConnForm;

// One privilege line: the item text, its keyword (the text before "(") and its letter in
// an access-list item.
struct TGrantLine {
    QString Text;
    QString Keyword;
    QChar Letter;
};
constexpr int kGrantLineCount = 9;
const std::array<TGrantLine, kGrantLineCount> &GrantLines();

// The kinds of selected objects the window works on; None: passed over (indexes, triggers,
// constraints, rules, types before server 9.2 and pseudo-types, and every kind without a
// privilege of its own: schemas, roles, tablespaces, ...).
enum class TGrantKind { None, Relation, Routine, Type, Sequence };
TGrantKind GrantKindOf(const TListTarget &Target, int DBVer);
// Whether privilege line `Line` applies to objects of `Kind`.
bool GrantLineApplies(int Line, TGrantKind Kind);

// A selected object with its access list as the catalog returned it.
struct TGrantTarget {
    TListTarget Item;
    TGrantKind Kind = TGrantKind::None;
    bool Found = false;      // the catalog returned the object (it may have been dropped meanwhile)
    QString Class;           // the statement word: TABLE, FUNCTION, PROCEDURE, TYPE or SEQUENCE
    QString Owner;
    bool AclNull = true;     // no list stored: the kind's defaults hold
    QList<TAclEntry> Entries;
    // The grants on a table's columns (relations only), each with its column.
    QList<TGrantItem> ColumnGrants;
    // The object the read found (its OID; a routine's argument types as type OIDs, which tell
    // its overload): what a statement by the names above must still reach when it is sent.
    quint32 Oid = 0;
    QString ArgTypes;
};

// The object a found target's statements must reach, as core/kdcatalogfollow checks it: its
// OID under the names the statements write.
TkdCatalogObject GrantIdentity(const TGrantTarget &Target);

// The targets of selected list rows (nothing read yet).
QList<TGrantTarget> GrantTargetsOf(const QList<TListTarget> &Items, int DBVer);

// Reads the access list of every target that takes part, one catalog statement each, in
// order, then the identity of those found (GrantIdentity) in one statement more.
// `Step(done, total)` runs before each read and returns true to stop (Esc); a failed read is
// reported to `Failed` with its message and the loop goes on. Returns false when stopped.
bool ReadGrantAcls(TkdConnForm *Owner, QList<TGrantTarget> &Targets, const std::function<bool(int, int)> &Step,
                   const std::function<void(const QString &)> &Failed);

// The catalog of a target's access list.
TAclClass GrantAclClass(const TGrantTarget &Target);
// Every grant on a target: its list's, or the kind's defaults (the owner's, and public's for
// routines and types, given by the owner) where the list is NULL; then its columns' grants.
QList<TGrantItem> GrantItemsOfTarget(const TGrantTarget &Target);

// One row of the granted-privilege list: one grant, by one grantor, on the object or on one
// of its columns.
struct TGrantListRow {
    QString Grantee;
    int Line = 0;             // the privilege line
    bool GrantOption = false;
    int Target = 0;           // index into the targets
    QString Grantor;
    QString Column;           // empty: the object itself
    bool operator==(const TGrantListRow &) const = default;
};
// The rows of every target found: one per grant (grantee, grantor and privilege) in line order,
// the kind's defaults where the list is NULL (owner first, then public), then the columns'.
QList<TGrantListRow> GrantRows(const QList<TGrantTarget> &Targets);
// The privilege of a row as the list shows it: "UPDATE", or "UPDATE(name)" for a column.
QString GrantRowPrivilege(const TGrantListRow &Row);

// The left boxes that are enabled: the lines that apply to at least one found target.
std::array<bool, kGrantLineCount> GrantLinesEnabled(const QList<TGrantTarget> &Targets);

// The states of the lines for one grantee: checked when every selected object (those passed
// over included) holds the privilege, partly checked when some do, unchecked when none.
struct TGrantLineState {
    Qt::CheckState Privilege = Qt::Unchecked;
    Qt::CheckState GrantOption = Qt::Unchecked;
    bool operator==(const TGrantLineState &) const = default;
};
std::array<TGrantLineState, kGrantLineCount> GrantLineStates(const QList<TGrantTarget> &Targets, const QString &Grantee);

// The object as statements write it: "TABLE s.t", "FUNCTION s.f(integer)", "PROCEDURE
// s.p()", "TYPE s.ty", "SEQUENCE s.q" (names quoted where they need it).
QString GrantObjectText(const TGrantTarget &Target);
// The name shown in the list: schema, ".", name, unquoted.
QString GrantDisplayName(const TGrantTarget &Target);

// The changes of one changed line for one target, from what its grants are now to the line's
// state: unchecked revokes the privilege from the grantee, as every grantor that gave it;
// checked grants it where no grantor gave it, and otherwise only its grant option is granted
// or revoked as the right box says; partly checked (some objects hold it) leaves the privilege
// as each object has it and changes only a grant option the right box sets or clears. Only
// the table's own privilege: a grant on columns stays. Nothing for a line that does not apply.
QList<TGrantChange> GrantLineChanges(const TGrantTarget &Target, int Line, const TGrantLineState &State,
                                     const QString &Grantee);
// The revoke of one row of the granted-privilege list: that grant, as its grantor.
TGrantChange GrantRowRevoke(const TGrantListRow &Row, bool Cascade);
