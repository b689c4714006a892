#pragma once
// Reading of statement text: colon parameters and the kind of a statement, on the tokens of
// the shared lexer (dbsqllex.h). String literals, quoted identifiers, dollar quotes and
// comments are passed over; "::" casts, ":=" and array slices are not parameters. Each
// routine takes the lexer's options: a connection passes its standard_conforming_strings
// (Connection::sqlLexOptions), so a backslash in '…' is read as the server reads it.
#include "platform/db/dbsqllex.h"

#include <QString>
#include <QStringList>

namespace db {

// The statement with every ":NAME" replaced by "$n", n being the 1-based index of NAME
// among the distinct names in order of first appearance. Names compare without regard to
// case; a quoted name (:"Name") keeps its case and may hold any character but '"'.
struct ParsedSql {
    QString text;
    QStringList names; // one per distinct parameter, as first written (without quotes)
    // Each replaced marker: where its "$n" starts in text and how long it is, where its
    // ":NAME" starts in the original and how long that is.
    struct Marker {
        qsizetype textStart, textLength, sqlStart, sqlLength;
    };
    QList<Marker> markers;
    // The offset in the original statement of an offset in text (a place inside a "$n"
    // gives the start of its ":NAME").
    qsizetype sqlOffset(qsizetype textOffset) const;
};
ParsedSql parseParams(const QString &sql, SqlLexOptions options = {});

enum class CommandKind {
    Select,        // returns rows: SELECT, VALUES, TABLE, WITH … SELECT, SHOW, EXPLAIN, FETCH
    SelectForLock, // SELECT … FOR UPDATE / FOR SHARE / FOR NO KEY UPDATE / FOR KEY SHARE
    Insert,
    Update,
    Delete,
    Create,
    Alter,
    Drop,
    Commit, // COMMIT, END
    Rollback,
    Other, // everything else (SET, BEGIN, GRANT, CALL, SELECT … INTO, …)
};

struct StatementInfo {
    CommandKind kind = CommandKind::Other;
    QString keyword; // first keyword, upper case ("SELECT", "WITH", "CREATE", …); empty for blank text
    bool cursorable = false; // may run behind DECLARE … CURSOR (plain read-only query, one statement)
    QString cursorText;      // the text to put behind DECLARE (a closing ";" removed)
    bool returning = false;  // the word RETURNING stands in the statement (outside literals and comments)
};
StatementInfo classify(const QString &sql, SqlLexOptions options = {});

// Whether running the text may change what the catalog shows this session: names, columns,
// privileges. Each statement of the text (split at ";" outside parentheses, literals and
// comments) is judged by its first keyword. Reads and data changes (SELECT, VALUES, TABLE,
// WITH, INSERT, UPDATE, DELETE, MERGE, COPY, TRUNCATE), cursor, prepared-statement,
// session-setting and transaction commands that keep the block (BEGIN, COMMIT, SAVEPOINT,
// RELEASE) and maintenance (VACUUM, ANALYZE, CLUSTER, REINDEX, REFRESH, CHECKPOINT, LOCK,
// LISTEN, NOTIFY) do not; EXPLAIN is judged by the statement it explains. Everything else
// may: CREATE, ALTER, DROP, COMMENT, GRANT, REVOKE, SELECT … INTO, ROLLBACK (it can undo
// DDL), PREPARE TRANSACTION, COMMIT PREPARED, SET ROLE / SESSION AUTHORIZATION and RESET
// ALL (privileges decide what the catalog views show), CALL and DO, DISCARD, and any
// keyword not named here. A routine called from a SELECT is not looked into.
bool mayChangeCatalog(const QString &sql, SqlLexOptions options = {});

// True for a keyword that starts or ends a transaction or savepoint (BEGIN, START, COMMIT,
// END, ROLLBACK, ABORT, SAVEPOINT, RELEASE).
bool isTransactionControl(const QString &keyword);

} // namespace db
