#pragma once
// GRANT statements rebuilt from an object's access list: the catalog statements that read
// the lists, and the statements written for one row, as a DDL line list (each statement a
// line, then a line ";"). Plain functions, tested without a window.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace db { class Query; }

// One object and its access list as the catalog statements return it.
struct TAclRow {
    QString Cls;      // "TABLE", "FUNCTION", "PROCEDURE", "TYPE" or "SEQUENCE"
    QString Schema;
    QString Name;
    QString Owner;
    QString AclText;  // entries joined by CR LF
    bool AclNull = true; // no list stored: the owner holds the server's defaults
    quint32 Oid = 0;  // functions and procedures
    // Column privileges of a table or view: the column's name and its access list (entries
    // joined by CR LF), in column order.
    QList<QPair<QString, QString>> ColumnAcl;
};

// The row a query of GrantObjectSQL or GrantRoleSQL stands on (without column privileges).
TAclRow AclRowOf(db::Query *Query);

// The catalog statement of one object by its kind code (45/47 tables and views, partitioned
// and foreign tables included; 52 functions and procedures, parameter FUNCOID; 58 sequences; 55 types
// from server 9.2 on) with parameters SCHEMA and OBJNAME; empty for anything else. After the
// columns AclRowOf reads comes the object's own OID, of every kind.
QString GrantObjectSQL(int Code, int DBVer);
// The column privileges of a table or view (parameters SCHEMA and OBJNAME): the column's
// name and its access list (entries joined by CR LF), in column order.
QString GrantColumnSQL();
// The statement of every object the role (parameter UNAME) owns or holds a privilege on,
// outside the system schemas, ordered by schema and name. The role is found by its OID in
// the exploded lists, so a name holding quotes or a name that only occurs as grantor
// is handled right.
QString GrantRoleSQL(int DBVer);

// The statements of one row. Designation: "TABLE s.t", "FUNCTION s.f(integer)", ...
// RoleMode: only what Role holds, and the defaults only when Role owns the object.
// Object mode recreates a stored list exactly: REVOKE ALL FROM PUBLIC where the kind's
// default grant to PUBLIC was taken away, REVOKE ALL FROM the owner where the owner lacks
// part of its defaults, grants made by another grantor between SET ROLE and RESET ROLE
// (after the grants that give that grantor its grant option), then the column privileges.
QStringList GrantStatements(const TAclRow &Row, const QString &Designation, bool RoleMode, const QString &Role);
// The designation of a row: class word, schema prefix (by the script option Owner against
// CurrentSchema) and quoted name; Args is the argument list of a function or procedure.
QString GrantDesignation(const TAclRow &Row, const QString &CurrentSchema, const QString &Args);
