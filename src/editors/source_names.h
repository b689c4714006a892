#pragma once
// The names a source page's text gives the object of its window. A compile sends the text as
// the user left it; before it does, the names its statements give their object (and, for a
// trigger, index or rule, the table they put it on) are compared with the object the window
// follows, so that a text written before another session renamed the object never reaches
// whatever bears the old names now. Read with the SQL lexer: names inside literals, comments
// and bodies are no names.
#include <QList>
#include <QString>

// One statement of the text that names the object of the window's kind.
struct TSourceNameRef {
    // The object's schema and name as the server stores them (quoted names unquoted, bare ones
    // with A-Z folded). An empty Schema: the text writes none (a trigger or rule has its
    // table's; an index made by CREATE INDEX its table's; anything else goes by the search
    // path, or to the current schema when the statement creates it).
    QString Schema;
    QString Name;
    // The table the statement puts a trigger, index or rule on (empty: the statement names
    // none), and its schema (empty: not written).
    QString TableSchema;
    QString Table;
    // The statement creates the object.
    bool Creates = false;
    // A routine named with its argument list (HasArgs): the types of the arguments that make
    // its identity (IN, INOUT and VARIADIC ones; names, modes and defaults left out), each as
    // the text writes it. An argument the reader cannot take apart (a %TYPE reference) leaves
    // HasArgs false.
    bool HasArgs = false;
    QStringList ArgTypes;
};

// One role name of a role's text: the role the statements act on, grant to or from, or grant
// as (CREATE, ALTER and COMMENT ON ROLE / USER / GROUP, GRANT role TO role, GRANT … ON … TO
// role, REVOKE … FROM role, GRANTED BY, IN ROLE / ROLE / ADMIN / USER of CREATE ROLE, ALTER
// GROUP … ADD / DROP USER), as the server stores it. PUBLIC and CURRENT_USER, SESSION_USER,
// CURRENT_ROLE are no names.
QStringList SourceRoleNames(const QString &Text);

// The statements of Text that name an object of the kind Code (its object-type code): those
// that create, alter, drop or comment on one, grant or revoke on one, and, for a table, those
// that put an index, trigger or rule on a table, comment on its columns or constraints, or alter
// it; for a trigger also ALTER TABLE … ENABLE / DISABLE TRIGGER. In the order of the text.
// Statements on objects of other kinds, and texts of kinds without a source page of their own
// (constraints), give nothing.
QList<TSourceNameRef> SourceObjectNames(int Code, const QString &Text);

// Whether an object of the kind Code lives in a schema of its own (trigger and rule: their
// table's; schema, role, tablespace: none).
bool SourceKindInSchema(int Code);
