#pragma once
// The statements and rules of the object-list commands that need no window: drop, rename in
// place and index rebuild statements, who may be renamed, and the macros of user commands.
// An object travels as its list row: type code, schema, name and the sub-items the list
// query filled (table of a trigger, constraint or rule; argument signature of a function).
#include "core/kdcatalogfollow.h"
#include "platform/db/dbsqllex.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

// The fields of one object-list row the commands read.
struct TListObject {
    int Type = 0;
    QString Schema;
    QString Name;
    QString Table;     // trigger, constraint, rule: the table (sub-item 11)
    QString Arguments; // function: the argument signature (sub-item 12)
    QString Oid;       // function or type: the OID (sub-item 8)
    // function: the routine's kind letter ('f', 'p' procedure, 'a' aggregate, 'w'), which the
    // row does not carry: the commands read it from the catalog by the OID (RoutineKindSQL).
    QChar RoutineKind = QLatin1Char('f');
    // The OID of the object the row stands for (every kind): what its commands must reach.
    quint32 Identity = 0;
};

// The object a list row stands for, as the gate follows it: its code and OID and the names a
// statement of the row writes (for a trigger, constraint or rule its table; for a routine the
// argument types ArgTypes as type OIDs, which the caller reads by the OID).
TkdCatalogObject ListIdentity(const TListObject &O, const QString &ArgTypes = QString());

// Sub-item positions of an object-list row.
enum : int {
    kSubSchema = 0,
    kSubTypeName = 1,
    kSubOid = 8,
    kSubTable = 11,
    kSubArguments = 12,
};

// Builds the fields of a row from its caption, image and sub-items.
TListObject ListObjectOf(const QString &Caption, int ImageIndex, const QStringList &SubItems);

// The OID of a function or type row as a number (blanks around it allowed). Any other text
// raises the conversion error "'…' は有効な整数値ではありません" (a std::runtime_error).
quint32 ObjectOid(const TListObject &O);
// The same for an OID kept apart from its row (a copied object's).
quint32 ObjectOid(const QString &Oid);

// The DROP statement of an object (empty for a type the list never holds). Cascade is
// written for tables, functions and types only. A routine is dropped by its kind (DROP
// FUNCTION, PROCEDURE or AGGREGATE).
QString DropStatement(const TListObject &O, bool Cascade);
// True when Cascade can apply to the type (tables and types offer the box).
bool OffersCascade(int Type);

// The rename statement; empty when the type cannot be renamed (a routine's ALTER by its kind). The table of a trigger is
// schema-qualified, so it never resolves through the search path to another schema's table;
// ConstraintTable is the table column of a constraint row.
QString RenameStatement(const TListObject &O, const QString &NewName,
                        const QString &ConstraintTable = QString());
// Whether a row's caption may be edited: the types 45, 46, 47, 52, 55, 57, 58, 66, only in
// the login schema (exact), a constraint only from server 9.2 (90200) on.
bool MayRenameObject(const TListObject &O, const QString &LoginSchema, int DBVer);

// The two lines ("REINDEX INDEX schema.name", ";") of one index.
QStringList ReindexLines(const QString &Schema, const QString &Name);

// A user command's text with the macros replaced for one row, in one pass over the command's
// own text (a value put in is never read for macros again): &NAME and &0 the caption, &OWNER
// sub-item 0, &TYPE sub-item 1 (those three in any case), &n sub-item n - 1 for n from 1 to
// the last sub-item but one (the longest such number the digits spell). Each value is written
// by the token it stands in (core/kdsqlplace.h): inside a quoted name ("&OWNER"."&NAME") or a
// literal it stays that one name or text, inside a comment it never ends the comment, and
// between tokens the caption and the schema are written as identifiers, any other value only
// where it reads as whole tokens. A dollar-quoted body is read as the SQL it holds and closed
// by a tag its new text does not hold. Literals are read with Options (the connection's
// standard_conforming_strings). Raises EUserMacroValue for a value that cannot stand where its
// macro is.
QString ExpandUserMacros(const QString &Sql, const QString &Caption, const QStringList &SubItems,
                         db::SqlLexOptions Options = {});

// A value that a user command cannot hold where its macro stands: the message names the value
// (control characters as \xNN) and the macro.
class EUserMacroValue : public std::runtime_error {
public:
    EUserMacroValue(const QString &Macro, const QString &Value, bool Glued);
    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};
