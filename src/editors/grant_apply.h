#pragma once
// Changing grants exactly as a privilege window shows them. Each grant is one item of an
// access list: a privilege on an object (or on one of a table's columns) given to a grantee
// by a grantor. A REVOKE removes only the grants its own role made, so a grant is revoked as
// its grantor (SET LOCAL ROLE inside the window's transaction) where the logged-on session may
// act as that role, and refused, naming the grantor, where it may not. After the statements
// the access lists are read again in the same transaction: what they show must be exactly
// what the window said, else nothing is changed and the differences are named.
//
// Used by the privilege window, the role and user editors' object privileges and the role
// editor's schema privileges.
#include "editors/privilege_list.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class TkdConnForm;

// One grant: the privilege's keyword (SELECT, UPDATE, ..., CREATE, USAGE) on the object, or
// on one of its columns, from the grantor to the grantee ("public" for PUBLIC).
struct TGrantItem {
    QString Column; // empty: the object itself
    QString Grantee;
    QString Grantor;
    QString Privilege;
    bool Option = false; // with the grant option
    bool operator==(const TGrantItem &) const = default;
};

// The keyword of a privilege letter of an access list ('r' SELECT, 'C' CREATE, ...); empty
// for a letter of no privilege.
QString PrivilegeOfLetter(QChar Letter);
// The grants of access-list items (Column for a column's list).
QList<TGrantItem> GrantItemsOf(const QList<TAclEntry> &Entries, const QString &Column = QString());

// The catalogs whose access lists the windows change.
enum class TAclClass { Relation, Sequence, Routine, Type, Schema };
// The grants on an object as the server holds them now (a relation's columns' too): an object
// without an access list holds its kind's defaults (the owner's, and PUBLIC's for routines
// and types), as the server applies them.
QList<TGrantItem> ReadGrantItems(TkdConnForm *Owner, TAclClass Class, quint32 Oid);

// One change the window asks for. A grant names no grantor (the server records the role that
// gives it); a revoke takes one grantor's grant (Item.Grantor), a RevokeOption only its grant
// option. Cascade: dependent grants go along.
struct TGrantChange {
    enum class Kind { Grant, Revoke, RevokeOption };
    Kind What = Kind::Grant;
    TGrantItem Item;
    bool Cascade = false;
    bool operator==(const TGrantChange &) const = default;
};

// The grantee as statements write it: PUBLIC for "public", else the quoted role name.
QString GranteeText(const QString &Grantee);

// A statement and the role it runs as (empty: the logged-on role as it is).
struct TGrantAction {
    QString ActAs;
    QString Sql;
    bool operator==(const TGrantAction &) const = default;
};

// The statements of the changes on one object (ObjectText: "TABLE s.t", "SCHEMA s", ...), in
// order. A revoke of a table's privilege takes the same grantor's grants of that privilege on
// the columns along (the server's rule): those the window keeps are given back, as their
// grantor, right after.
QList<TGrantAction> GrantActions(const QString &ObjectText, const QList<TGrantItem> &Before,
                                 const QList<TGrantChange> &Changes);

// Who the session may act as: the current role, and every role the session's user may SET
// ROLE to (its memberships; any role for a superuser).
struct TGrantorAccess {
    QString Current;
    QSet<QString> Settable;
    bool CanActAs(const QString &Role) const { return Role.isEmpty() || Role == Current || Settable.contains(Role); }
};
TGrantorAccess ReadGrantorAccess(TkdConnForm *Owner);

// A grant as the messages name it: 「grantee」の SELECT(col) 権限（付与者 grantor）.
QString GrantItemText(const TGrantItem &Item);
// One line per revoke the session cannot run as the grant's grantor, naming the object (as
// shown to the user) and who granted it; empty when every revoke can run.
QStringList GrantorRefusals(const QList<TGrantChange> &Changes, const TGrantorAccess &Access, const QString &Object);
// The whole message for such lines.
QString GrantorRefusalText(const QStringList &Lines);

// Runs the actions through Run, each as its role: SET LOCAL ROLE before it and back to the
// current role after it. Inside a transaction only.
void RunGrantActions(const QList<TGrantAction> &Actions, const TGrantorAccess &Access,
                     const std::function<void(const QString &)> &Run);

// What the access lists after the run show otherwise than the changes said (Before as read
// in the same transaction before the statements): a revoked grant still there, a grant not
// made, a grant option left, a grant lost or added that no change asked for (dependent grants
// of a revoke with Cascade may go). One line each, empty when the lists are exactly as said.
QStringList GrantDifferences(const QList<TGrantItem> &Before, const QList<TGrantChange> &Changes,
                             const QList<TGrantItem> &After);
// The message of such lines, each prefixed with the object shown: nothing was changed.
QString GrantDifferenceText(const QStringList &Lines);
