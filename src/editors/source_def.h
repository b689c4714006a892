#pragma once
// Functions, procedures and types as the source editor shows them: the catalog reads, the
// CREATE text of each kind, the templates of a new object, the DROP statements, and the
// statement cut of a source text. Plain values and functions, used by the window and by
// the script entry of the editor table alike.
#include "core/kdforms.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class TkdConnForm;

// The kind of object a source window edits.
enum class TSourceKind { Function, Procedure, Type };

// The kind name shown in captions and menus: "FUNCTION", "PROCEDURE", "TYPE".
QString SourceKindName(TSourceKind Kind);
// The object-type code of the kind (52, 51, 55): the type name of saved sources and scripts.
int SourceKindCode(TSourceKind Kind);

// A function or procedure as read from pg_proc.
struct TRoutineDef {
    quint32 Oid = 0;
    QString Schema, Name;
    QChar ProKind;          // 'f' function, 'p' procedure, 'w' window function, 'a' aggregate
    QString ArgList;        // identity argument types (FormatFunctionArgs, modes i, b, v)
    QStringList Definition; // pg_get_functiondef split into lines (an aggregate's: AggregateDefinition)
    QString QuotedSchema;   // schema and name as the server quotes them in the definition
    QString QuotedName;
    // The object the routine is an internal part of (an internal dependency): the
    // constructors the server makes with a range or multirange type. Such a routine comes and
    // goes with that object; it is never compiled, dropped or scripted on its own (a CREATE OR
    // REPLACE would take it from the type, and the next dump would fail to restore). Empty for
    // a routine of its own; PartOfType: the object is a type, PartOf its qualified name (else
    // the server's description of the object).
    QString PartOf;
    bool PartOfType = false;
    bool IsPart() const { return !PartOf.isEmpty(); }
    bool IsProcedure() const { return ProKind == u'p'; }
    // What the script's trailer writes, when the routine was read with the other routines of
    // a script loop (BatchedRoutineDef): the owner, the comment (empty when none) and the kind
    // as pg_proc.prokind; the trailer names the routine by ArgList.
    bool HasTrailerFacts = false;
    QString Owner, Comment, TrailerKind;
};

// Reads the routine with Oid (when not 0) or, with Oid 0, the first routine of that schema
// and name in identity-argument order (procedures only when Procedure is true, else every
// routine but procedures). With an Oid, the schema and name must match as well when they
// are given, so a stale list entry never opens another object. False when there is none;
// server errors are thrown.
bool LoadRoutineDef(TkdConnForm *Conn, quint32 Oid, const QString &Schema, const QString &Name,
                    bool Procedure, TRoutineDef &Def);

// The routine with Oid from the live script batch of Conn (core/kdscriptbatch.h), announced
// under the editor code Code (51, 52) with that OID: read with the other announced routines
// a block at a time, with what its trailer writes. False when there is no batch, the routine
// was not announced (or without an OID), or the block did not hold it with that schema and name.
bool BatchedRoutineDef(TkdConnForm *Conn, int Code, quint32 Oid, const QString &Schema, const QString &Name,
                       TRoutineDef &Def);

// CREATE OR REPLACE AGGREGATE of the aggregate with Oid, composed from pg_aggregate (the
// server writes no text for aggregates), without the closing ";"; empty when there is none.
QStringList AggregateDefinition(TkdConnForm *Conn, quint32 Oid);
// The OIDs of the routines of one schema and name.
QList<quint32> RoutineOids(TkdConnForm *Conn, const QString &Schema, const QString &Name);

// The source lines of a routine followed by a line ";". Script (text-only mode): the first
// line's qualification "schema." of the routine's own name becomes SchemaPrefix (the script
// option's rule); the body and every other line stay as the server wrote them.
QStringList RoutineSourceLines(const TRoutineDef &Def, bool Script, const QString &SchemaPrefix);
// The script of a routine (the editor table's script entry): the lines above in text-only
// mode; a function's or procedure's between "SET check_function_bodies = false" and "RESET
// check_function_bodies", so that it is made again as the server holds it even where its body
// names an object that is no longer there (as a restore of pg_dump's does). An aggregate's
// text has no body to check. The editor's source page keeps the plain lines.
QStringList RoutineScriptLines(const TRoutineDef &Def, const QString &SchemaPrefix);

// A type as read from pg_type (composite, enum, range, base or shell).
struct TTypeDef {
    quint32 Oid = 0;
    QChar TypType;          // c, e, r, b, p
    QString Comment;        // the type's comment; empty when none
    bool HasComment = false;
    QList<QPair<QString, QString>> AttributeComments; // composite: attribute, comment
    QString Owner;
    bool HasAcl = false;    // false: the default privileges (owner and PUBLIC)
    struct TGrant {
        QString Grantee;    // empty for PUBLIC
        bool Grantable = false;
    };
    QList<TGrant> UsageGrants;
    // The detail of the type's text, when it was read together with the type (the block
    // reads of a script loop); otherwise the text reads it.
    bool HasDetail = false;
    struct TAttribute {
        QString Name, Type;  // Type as format_type writes it without the modifier
        int TypMod = -1;
        bool HasCollation = false; // a collation other than the attribute type's own
        QString Collation, CollationSchema;
    };
    QList<TAttribute> Attributes; // composite
    QStringList EnumLabels;       // enum, in their order
    // range and base types: the columns of the one-object read of their facts, in its order,
    // as texts (nullopt for NULL); empty when the type has no such row
    QList<std::optional<QString>> Facts;
};

// Reads the kind of a type of the source editor (domains and built-in base types are not
// among them). False when there is none; server errors are thrown.
bool LoadTypeDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTypeDef &Def);

// The facts of a type from the live script batch of Conn (core/kdscriptbatch.h), read with
// the other announced types a block at a time: false when there is no batch, the type was not
// announced, or the block did not hold it.
bool BatchedTypeDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTypeDef &Def);

// How names of other objects are qualified in a type's text: Mode smText follows the script
// option Owner, compared with LoginSchema; objects of pg_catalog are never qualified.
struct TTypeTextContext {
    TSourceMode Mode = smShow;
    QString LoginSchema;
};

// The CREATE TYPE text of a type already read with LoadTypeDef, followed by ")" (every kind
// but a shell type) and ";". Errors of the detail reads of a composite type are thrown;
// those of the other kinds leave the lines read so far.
QStringList TypeSourceLines(TkdConnForm *Conn, const QString &Schema, const QString &Name, const TTypeDef &Def,
                            const TTypeTextContext &Context);

// One attribute line of a composite type: four blanks, the quoted name padded to 30
// characters (at least one blank), the type.
QString CompositeAttributeLine(const QString &QuotedName, const QString &TypeText, bool Last);

// The templates of a new function (22 lines) and a new type (40 lines).
QStringList FunctionTemplate(const QString &Schema, const QString &Name);
QStringList TypeTemplate(const QString &Schema, const QString &Name);

// The statements that give a re-created type the owner and the access list the old one had
// (no access-list statements when it had the defaults), each followed by a line ";".
QStringList TypeOwnerAndAclLines(const TTypeDef &Def, const QString &Schema, const QString &Name);

// DROP statements of Delete (no ";").
// A routine's is DROP FUNCTION, DROP PROCEDURE or DROP AGGREGATE by its kind (ProKind).
QString RoutineDropStatement(QChar Kind, const QString &Schema, const QString &Name, const QString &ArgList,
                             bool Cascade);
QString TypeDropStatement(const QString &Schema, const QString &Name, bool Cascade);

// Cuts source lines into statements at the lines that are ";" alone (blanks around it
// allowed) outside literals, quoted names, dollar-quoted bodies and block comments; a ";"
// line inside one of them belongs to the statement. Statements that hold nothing but
// blanks are left out.
QStringList SplitSourceStatements(const QStringList &Lines);

