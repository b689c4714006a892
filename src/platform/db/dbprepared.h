#pragma once
// A statement prepared on the server once and run many times with new parameter values, so
// that the server parses and plans it once. Many rows can be run as one batch in libpq's
// pipeline mode: the rows are sent without waiting for each answer, each under a savepoint
// of its own, so that a failing row is undone alone while the others stay.
#include "platform/db/dbquery.h"

#include <QString>
#include <optional>
#include <vector>

namespace db {

class PreparedStatement {
public:
    explicit PreparedStatement(Connection *conn = nullptr);
    ~PreparedStatement(); // drops the statement on the server (best effort)
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    Connection *connection() const { return FConn; }
    void setConnection(Connection *conn); // drops what was prepared and the pending rows

    // The text with colon parameters, read as a Query reads it (":NAME" becomes "$n", one
    // parameter per distinct name in order of first appearance). Setting another text drops
    // the statement prepared for the old one and the pending rows.
    void setSql(const QString &text);
    const QString &sql() const { return FSql; }
    int paramCount() const { return int(FParams.size()); }
    Param &param(int i); // throws Error (Usage) when out of range

    // Prepares the text on the server under a name of its own (once per text and session).
    // Each parameter is declared with its current data type; text goes untyped, so the server
    // takes the type from the place of the parameter (the column of an INSERT or of a
    // comparison). Throws Error.
    void prepare();
    bool isPrepared() const;

    // Runs the statement once with the current values (preparing it first when needed) and
    // returns the rows affected (-1 when the command reports none). Inside a block it runs
    // under a savepoint when the connection asks for statement savepoints.
    qint64 execute();

    // ---- batches ---------------------------------------------------------------------
    // Keeps the current values (encoded now) as one row of the next batch.
    void addRow();
    int pendingRows() const { return int(FRows.size()); }
    void clearRows() { FRows.clear(); }

    struct BatchResult {
        int succeeded = 0;            // rows at the front of the batch that ran and stay
        std::optional<Error> failure; // the error of the row after them, which was undone
    };
    // Sends the pending rows in one pipeline (a savepoint around the batch, and SAVEPOINT,
    // the statement and RELEASE for each row), then reads every answer: one round trip for
    // the whole batch. Needs an open block (Error Usage otherwise).
    // The rows up to the first failing one leave the batch: those before it ran and stay,
    // the failing one was rolled back to its own savepoint (the block stays usable) and its
    // error is returned; the rows after it were skipped by the server and stay pending for
    // the next call. When anything else fails (a savepoint command, the connection) the
    // whole batch is rolled back, every row stays pending and the error is thrown.
    // Waits go through the call waiter, which may cancel (the cancelled row then fails with
    // Error::Kind::Cancelled).
    BatchResult executeBatch();

private:
    void drop(); // DEALLOCATE on the server when still there
    std::vector<unsigned> paramTypes() const;

    Connection *FConn = nullptr;
    QString FSql;
    QByteArray FText;       // the text prepared, in the client encoding it was sent in
    ParsedSql FParsed;
    std::vector<Param> FParams;
    QByteArray FName;       // the server's name of the statement; empty when not prepared
    quint64 FSession = 0;   // the connection's session it was prepared in
    bool FChangesCatalog = false;
    bool FChangesSettings = false;
    std::vector<std::vector<std::optional<QByteArray>>> FRows;
};

} // namespace db
