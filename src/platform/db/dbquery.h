#pragma once
// A statement on a connection: SQL text as a line list, colon parameters, prepare with a
// command kind, open (a data set over the result) and execute (rows affected).
#include "platform/db/dbdataset.h"
#include "platform/db/dbsql.h"
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {

// Types a parameter is sent as. Text goes out untyped so that the server infers the type
// from the context, as it does for a quoted literal.
enum class ParamType { Text, Integer, LargeInt, Float, Decimal, Date, Time, DateTime, Boolean };
// The type OID a parameter of that type is sent with (0 for text: untyped).
unsigned paramTypeOid(ParamType type);

class Param {
public:
    explicit Param(const QString &name = QString()) : FName(name) {}
    const QString &name() const { return FName; }
    ParamType dataType() const { return FType; }
    void setDataType(ParamType type) { FType = type; FTypeOid = 0; }
    // The type OID the value is sent with: the one setAsTypedText gave, else that of dataType().
    unsigned typeOid() const { return FTypeOid ? FTypeOid : paramTypeOid(FType); }
    bool isNull() const { return !FValue.isValid() || FValue.isNull(); } // unassigned is NULL
    const QVariant &value() const { return FValue; }
    void setValue(const QVariant &value) { FValue = value; }
    void clear() { FValue = QVariant(); }

    // Setters that also choose the type the value is sent as.
    void setAsString(const QString &v) { setTyped(ParamType::Text, v); }
    void setAsInteger(int v) { setTyped(ParamType::Integer, v); }
    void setAsLargeInt(qint64 v) { setTyped(ParamType::LargeInt, v); }
    void setAsFloat(double v) { setTyped(ParamType::Float, v); }
    void setAsDecimal(const QString &v) { setTyped(ParamType::Decimal, v); }
    void setAsDate(const QDate &v) { setTyped(ParamType::Date, v); }
    void setAsTime(const QTime &v) { setTyped(ParamType::Time, v); }
    void setAsDateTime(const QDateTime &v) { setTyped(ParamType::DateTime, v); }
    void setAsBoolean(bool v) { setTyped(ParamType::Boolean, v); }
    // The value as its text, sent with TypeOid (0: untyped) for the server to read exactly as
    // it reads that text in a literal of the type: no digit, fraction or form is lost on the
    // way. A null QString is NULL.
    void setAsTypedText(const QString &v, unsigned typeOid)
    {
        FType = ParamType::Text;
        FValue = v.isNull() ? QVariant() : QVariant(v);
        FTypeOid = typeOid;
    }
    QString asString() const; // the value as the text that is sent; empty for NULL

private:
    void setTyped(ParamType type, const QVariant &v) { FType = type; FTypeOid = 0; FValue = v; }

    QString FName;
    ParamType FType = ParamType::Text;
    unsigned FTypeOid = 0; // set by setAsTypedText; 0: the OID of FType
    QVariant FValue;
};

// One result column as the server describes a prepared statement.
struct ColumnDescription {
    QString name;
    unsigned typeOid = 0;
    int typeModifier = -1;
    FieldType type = FieldType::WideString; // fieldTypeOf(typeOid)
    unsigned tableOid = 0; // base table of the column, 0 when none
    int tableColumn = 0;   // its attribute number, 0 when none
};

// What the server says of a statement it parsed and planned but never ran.
struct StatementDescription {
    std::vector<ColumnDescription> columns; // empty for a statement that returns no rows
    std::vector<unsigned> paramTypes;       // the type the server chose for each $n
};

class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(Connection *conn = nullptr, QObject *parent = nullptr);

    void setConnection(Connection *conn); // closes the query first
    // ---- text ------------------------------------------------------------------------
    // The statement is the lines joined by "\n". Changing the text closes the query and
    // unprepares it; with parameter creation on, the parameter list is rebuilt (values of
    // names that stay are kept).
    const QStringList &sql() const;
    void setSql(const QStringList &lines);
    void setSql(const QString &text);
    // The text with what analyzeSql read from it with `paramsRead` equal to this query's
    // parameter creation: the query takes the kind and the parameters from it instead of
    // reading the text again. An analysis made under other rules than the connection's now, or
    // with the other parameter creation, is not taken: the text is read again.
    void setSql(const QString &text, const AnalyzedSql &analysis);
    const QString &sqlText() const { return FText; }

    // ---- parameters ------------------------------------------------------------------
    // When on, ":NAME" markers become parameters (see parseParams); when off, the text is
    // sent exactly as written. Switching rebuilds or clears the list.
    bool paramCreation() const { return FParamCreation; }
    void setParamCreation(bool on);
    int paramCount() const { return int(FParams.size()); }
    Param &param(int i);                    // throws Error (Usage) when out of range
    Param *findParam(const QString &name);  // name compared without case; null when none
    Param &paramByName(const QString &name); // throws Error (Usage) when none
    void clearParams();                     // drops the list (parameter creation stays)

    // When on, the server refuses a text that holds more than one statement instead of
    // running them all (for text the user typed, and statements built around it such as
    // EXPLAIN). A text the server cannot read as two statements (atMostOneStatement: no ";"
    // but at its end) still goes over the simple protocol, as psql sends a statement; any
    // other goes over the extended protocol, under which the server refuses a second
    // statement. Default off. Such text is the user's: a routine it calls counts as one that
    // may have written in the caller's block (the report of a lost session says so).
    bool singleStatement() const { return FSingleStatement; }
    void setSingleStatement(bool on) { FSingleStatement = on; }

    // ---- running -------------------------------------------------------------------
    void prepare(); // classifies the statement; nothing is sent
    bool isPrepared() const { return FPrepared; }
    CommandKind commandKind();   // prepares when needed
    QString commandKeyword();    // first keyword, upper case
    // Runs the statement and opens the data set on its rows. A plain query runs behind a
    // server-side cursor and shows its first block at once. Throws when the statement
    // returns no rows.
    void open();
    // For results the caller knows to be small and reads whole (catalog look-ups): open()
    // then sends a plain query as it is, in one message, and reads every row at once, so no
    // cursor is declared, fetched and closed around it (one round trip instead of two or
    // more outside a block). Inside the caller's block the statement still runs under its
    // savepoint. Off by default; kept until changed.
    bool smallResult() const { return FSmallResult; }
    void setSmallResult(bool on) { FSmallResult = on; }
    // Runs a statement that returns no rows. A plain query (CommandKind::Select) is refused
    // before anything is sent, with a message that holds "SELECT-like commands".
    void execute();
    qint64 rowsAffected() const { return FRowsAffected; } // -1 when the command reports none
    // The first row a statement run by execute() returned (CALL of a procedure with output
    // arguments, a change with RETURNING): column names and values as text (a null value is
    // a null QString). Empty when it returned none.
    const QStringList &returnedNames() const { return FReturnedNames; }
    const QStringList &returnedValues() const { return FReturnedValues; }
    // Asks the server to prepare the statement (the unnamed prepared statement) and to
    // describe it: result columns and parameter types. Nothing is executed, so a statement
    // with side effects has none and a slow query costs only its planning. The parameters'
    // types are sent, their values are not. Errors are never dropped by the filter (an empty
    // description always means a statement without result columns). Inside a block the
    // prepare runs under a savepoint, so a refused text leaves the block usable. Does not
    // open the query.
    StatementDescription describe();

private:
    detail::ResultPtr runStatement(bool forOpen);
    // Sends the statement; bodyStart receives where the statement's text starts (in
    // characters) in the command text last sent, -1 while nothing of it was sent.
    detail::ResultPtr sendStatement(bool forOpen, qsizetype &bodyStart);
    // Turns a server error's position in the command text into one in the caller's text.
    void mapErrorPosition(Error &e, qsizetype bodyStart) const;
    void rebuildParams();
    // Reads the text once with the connection's rules: its kind and, with parameter creation,
    // its parameters.
    void analyze();
    void adopt(AnalyzedSql analysis);
    // After the statement ran in the caller's block: what its tag cannot tell of its writes.
    void noteUntaggedWrite() const;

    QString FText;
    mutable QStringList FSql;      // the lines of FText, split when asked for
    mutable bool FLinesSplit = true;
    bool FParamCreation = true;
    bool FSingleStatement = false;
    std::vector<Param> FParams;
    bool FPrepared = false;
    bool FSmallResult = false;
    StatementInfo FInfo;
    ParsedSql FParsed;
    bool FAnalyzed = false;               // FInfo (and FParsed) belong to FText
    bool FAnalyzedStandardStrings = true; // the string rule they were read with
    qint64 FRowsAffected = -1;
    QStringList FReturnedNames;
    QStringList FReturnedValues;
};

} // namespace db
