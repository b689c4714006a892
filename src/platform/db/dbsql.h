#pragma once
// Reading of statement text: colon parameters and the kind of a statement, on the tokens of
// the shared lexer (dbsqllex.h). String literals, quoted identifiers, dollar quotes and
// comments are passed over; "::" casts, ":=" and array slices are not parameters. Each
// routine takes the lexer's options: a connection passes its standard_conforming_strings
// (Connection::sqlLexOptions), so a backslash in '…' is read as the server reads it.
#include "platform/db/dbsqllex.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
    // The offset in text of an offset in the original statement (a place inside a ":NAME"
    // gives the start of its "$n").
    qsizetype textOffset(qsizetype sqlOffset) const;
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
    QString keyword; // first keyword, its ASCII letters in capitals as the server folds them ("SELECT", "WITH", …); empty for blank text
    bool cursorable = false; // may run behind DECLARE … CURSOR (plain read-only query, one statement)
    QString cursorText;      // the text to put behind DECLARE (a closing ";" removed)
    bool returning = false;  // the word RETURNING stands in the statement (outside literals and comments)
    // A WITH one of whose parts changes data ("WITH x AS (INSERT …) SELECT …"): it writes,
    // though the server answers with the tag of its SELECT.
    bool modifyingWith = false;
    // A name is followed by "(" where the language has no syntax of its own (not IN (…),
    // EXISTS (…), CAST (…), count (…) and the like, nor a type's modifier after "::"): the
    // statement calls a routine, which may write even under a SELECT.
    bool callsRoutine = false;
    bool changesCatalog = false; // mayChangeCatalog of the whole text
    bool changesSettings = false; // mayChangeOutputSettings of the whole text
    // Where the text's last token starts when it is a ";" (comments count as tokens, so a
    // ";" before a comment is not one): only white space follows it. -1 otherwise.
    qsizetype trailingSemicolon = -1;
};
StatementInfo classify(const QString &sql, SqlLexOptions options = {});

// classify, and with `params` parseParams, of one text from one reading of its tokens: what a
// caller reads once and passes on (the SQL window's statements, to the query that runs them),
// so that nothing reads the same text again.
struct AnalyzedSql {
    StatementInfo info; // with parameters, its cursorText is part of params.text (the text sent)
    ParsedSql params;   // read only with paramsRead
    bool paramsRead = false;
    SqlLexOptions options; // the rules the text was read with
    bool withParams() const { return paramsRead && !params.names.isEmpty(); }
    // The analysis of sql.mid(from, to - from), where sql is the text analysed, from is
    // preceded only by white space and to is info.trailingSemicolon: the statement without
    // its last ";" (the SQL window drops it from some statements), without reading it again.
    AnalyzedSql part(const QString &sql, qsizetype from, qsizetype to) const;
    // The same, with sql (the text analysed) cut to that piece in place, which the returned
    // analysis's texts share: a statement of megabytes is not copied on the way. This analysis
    // gives up its texts (they share sql's buffer).
    AnalyzedSql cutTo(QString &sql, qsizetype from, qsizetype to);
};
AnalyzedSql analyzeSql(const QString &sql, SqlLexOptions options, bool params);
// analyzeSql from the tokens of sql read already with `options` (colonParams off, as the server
// reads the text: a caller that cut sql from a longer text it read once), each token at `shift`
// from its place in sql. The tokens must be the ones sql alone reads into (every token of it,
// comments too). Nothing when a token is a lone ":" (a colon parameter may stand there): the
// caller reads the text with analyzeSql.
std::optional<AnalyzedSql> analyzeSqlTokens(const QString &sql, const SqlToken *tokens, std::size_t count,
                                            qsizetype shift, SqlLexOptions options, bool params);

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

// The output settings every session of the layer holds, written here once: the settings held
// whole, with their values, and DateStyle, held by its output part alone (its field order
// decides how typed dates are read, and stays the session's). The start-up options, the
// statements that set them again and the names mayChangeOutputSettings looks for all come from
// these.
struct HeldSetting {
    const char *name;
    const char *value;
};
inline constexpr HeldSetting kHeldOutputSettings[] = {{"extra_float_digits", "3"}, {"bytea_output", "hex"}};
inline constexpr const char *kHeldDateStyleOutput = "ISO";

// Whether running the text may change a session setting that decides how the server writes
// values (DateStyle, extra_float_digits, bytea_output: the settings a connection holds, see
// kHeldOutputSettings and Connection::outputSettingsText). Each statement of the text counts when it is
// SET or RESET of one of those settings, RESET ALL, DISCARD ALL, ROLLBACK in any form (back to a
// savepoint made while a setting stood otherwise), DO, CALL, EXECUTE, FETCH or MOVE (code the
// text does not show), or when it calls set_config with anything but a literal naming another
// setting. A routine of the user's that calls set_config inside, called from a SELECT, is not
// seen here: the caller that runs the user's own text adds StatementInfo::callsRoutine.
bool mayChangeOutputSettings(const QString &sql, SqlLexOptions options = {});

// Both of the above from one reading of the text.
struct StatementEffects {
    bool changesCatalog = false;
    bool changesSettings = false;
};
StatementEffects statementEffects(const QString &sql, SqlLexOptions options = {});

// The statements of a text that the server answers with a command tag of transaction control,
// in the order of the text: "COMMIT" (COMMIT, END, and "PREPARE TRANSACTION" for PREPARE
// TRANSACTION; each "ROLLBACK" when the block had failed), "ROLLBACK" (ROLLBACK and ABORT, with
// or without AND CHAIN, and ROLLBACK TO a savepoint), "SAVEPOINT" and "RELEASE". Among a text's
// results the i-th of those tags answers the i-th statement here (the server stops at the
// first statement that fails), which tells a block's end from a rollback to a savepoint and
// gives the savepoint each one names. BEGIN and START TRANSACTION are not listed (the session's
// state tells a block's beginning).
struct TransactionCommand {
    enum class Kind {
        Commit,      // ends the block (a new one begins at once with AND CHAIN)
        Rollback,    // ends the block without storing it (the same)
        Savepoint,   // SAVEPOINT name
        Release,     // RELEASE [SAVEPOINT] name
        RollbackTo,  // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name: the block goes on
    };
    Kind kind;
    // Savepoint, Release, RollbackTo: the name as the server keeps it before cutting it to its
    // length (sqlNameOfToken); empty when the text holds none the layer can read.
    QString name;
    bool operator==(const TransactionCommand &o) const { return kind == o.kind && name == o.name; }
};
std::vector<TransactionCommand> transactionCommands(const QString &sql, SqlLexOptions options = {});

// Whether a text run outside any block may have stored something, so that an answer lost with
// the connection leaves unknown whether it did (each statement runs in a transaction of its own,
// which the server commits before it answers). Nothing is stored by a query that changes no
// data (SELECT, VALUES, TABLE, SHOW, FETCH, a WITH of queries alone, FOR UPDATE included) and
// calls no routine, by session and cursor commands (SET, RESET, BEGIN, SAVEPOINT, PREPARE,
// CLOSE, MOVE, DISCARD, LISTEN, …) or by COMMIT and ROLLBACK, which end nothing there. Any
// other statement may store (COMMIT PREPARED and ROLLBACK PREPARED end a prepared block), and so
// does a text the layer cannot read.
bool mayStoreOutsideBlock(const QString &sql, SqlLexOptions options = {});

// True when the server cannot read more than one statement in the text, whatever its
// literals, quoted names and comments hold: the server separates statements only at a ";",
// and the text holds none but, at most, one followed by nothing but white space. Such a text
// keeps the single-statement rule over the simple protocol (one message, one plan, no
// prepared statement); any other needs the extended protocol, under which the server
// refuses a second statement.
bool atMostOneStatement(QStringView text);

} // namespace db
