#pragma once
// How a change finds its row again: by the values the row was read with, each read back as
// the session read it when the row arrived and compared byte for byte in its binary form (or
// its text), in the relation the row came from, then named by its address.
//
// A row is read as text written under the session's settings of that moment. Comparing that
// text with the column's text written now (under a TimeZone, search path or IntervalStyle the
// user may have set since) found no row or another one, and "=" compares in the column's
// collation, which for a nondeterministic one calls 'a' and 'A' equal. So each value is read
// back into its type (a parameter of the column's type), under the settings of the moment it
// was read where those have changed since, and the type's binary output function compares it
// with the column's value: equal bytes, equal value. Where "=" exists it is asked too, so
// that an index can find the candidates.
//
// A data set holds one RowIdentity per result: what the catalog says of the result's base
// table and of the column behind each field (read once, when the result is first found
// changeable), from which each change builds the identity of its row and the WHERE that
// finds it.
#include "platform/db/dbconnection.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db {

// The session's settings a block of rows was written under, as far as the server reads
// those texts back by them: a row is found again by its values read as they were written.
struct ReadSettings {
    QByteArray timeZone, dateStyle, intervalStyle; // as the server reported them
    bool named = false;    // the two below were read: the result holds values that need them
    QByteArray searchPath; // names of tables, types, routines (regclass and its kin)
    QByteArray monetary;   // money (lc_monetary)
    bool operator==(const ReadSettings &) const = default;
};
using ReadSettingsPtr = std::shared_ptr<const ReadSettings>;

// The parameters of a statement, each with its format (0 text, 1 binary).
struct StatementParams {
    std::vector<unsigned> types;
    std::vector<std::optional<QByteArray>> values;
    std::vector<int> formats;
    // Adds one and returns its number ($n).
    int add(unsigned type, std::optional<QByteArray> value, int format = 0)
    {
        types.push_back(type);
        values.push_back(std::move(value));
        formats.push_back(format);
        return int(values.size());
    }
};

namespace detail {
// The text of a value of a libpq result as it came (empty for NULL).
QByteArray resultValue(const pg_result *res, int row, int col);
} // namespace detail

class RowIdentity {
public:
    // The column of the base table behind one field of the result.
    struct Column {
        int number = 0;        // its attnum
        unsigned typeOid = 0;  // the type the result reads it as
        QString name;          // its name in the table
        // A domain's column is compared as the type the result reads it as (its base type all
        // the way down), named here as SQL names it; empty for other columns.
        QString readType;
        // The binary output function of that type, by which values are compared byte for byte;
        // empty where a part of the type has no binary form or takes no text input (the value
        // is then compared by its text).
        QString sendFunction;
        bool hasEquality = false; // the type has an equality operator
        // A part of its type is float4 or float8, whose NaNs differ in bits the text does not
        // show (such a value holding NaN is compared by its text).
        bool floatParts = false;
    };
    // The base table as the catalog showed it when the result was found changeable.
    struct Table {
        QString schema, name;
        std::vector<Column> columns; // one per field of the result, in order
        bool coversTable = false;    // the fields show every column of the table
        bool addressable = false;    // the login may read the rows' addresses (the table's SELECT)
        // The fields show every column of a key of the table (primary, or unique over columns
        // that are NOT NULL, without expressions or a predicate): a row found by the texts
        // alone is the row.
        bool keyShown = false;
    };
    // Settings a row's texts were written under (name, value) where they differ from now.
    using Pins = std::vector<std::pair<QByteArray, QByteArray>>;
    // One row's values as the condition that finds it again compares them.
    struct Values {
        struct Term {
            QByteArray column;   // the column's name, quoted
            QByteArray compared; // the column as compared: a domain's as the type the result reads it as
            QByteArray send;     // the binary output function; empty: compared by its text
            bool null = false;
            bool equal = false;  // "=" compares too
            int param = 0;       // the value: of the column's type, or its text (compared by text)
            int equalParam = 0;  // compared by text with "=": the value of the column's type
            QByteArray text;     // the value's text as read (in the encoding of the change)
            QString name;        // the column's name
        };
        std::vector<Term> terms;
        StatementParams params;
        // The settings the row's texts were written under where they differ from the
        // session's now: the terms compared by their text are compared under them.
        Pins pins;
        bool textTerms = false; // some term is compared by its text
    };

    const Table &table() const { return FTable; }
    void clear() { FTable = Table(); }

    // How the identity runs its statements on the session, given by the data set that holds
    // it: `sql` with `params`, its result in `resultFormat` (0 text, 1 binary), under the
    // settings `pins` for that statement alone when there are any (a savepoint of its own,
    // set_config's local, rolled back after), raised whatever the error filter says, inside
    // the block that holds the result's cursor under a savepoint, in the caller's block
    // protected. Set before anything else is asked.
    using Run = std::function<detail::ResultPtr(const QByteArray &sql, const StatementParams &params, int resultFormat,
                                                const Pins &pins)>;
    void setRun(Run run) { FRun = std::move(run); }

    // A field of the result as the result describes it: the column of its base table it comes
    // from and the type it reads it as.
    struct ShownColumn {
        int number = 0;
        unsigned typeOid = 0;
    };
    // What the catalog says of a field's column besides what a change needs to find its row.
    struct ColumnFacts {
        bool assigned = false;  // the server assigns its value (generated, identity ALWAYS)
        unsigned baseType = 0;  // its type, a domain's base type
        char category = 0;      // that type's category
    };
    // Reads from the catalog what a change of the result needs to know of its base table
    // `table` and of the columns behind the fields (`shown`, one per field, in order): the
    // table's names, whether the login may read the rows' addresses and whether a key is shown,
    // and each column's name and how its values compare. True, with one ColumnFacts per field
    // in `facts`, when the result can be changed through it: an ordinary or partitioned table
    // whose every shown column stands; false otherwise. A failed look-up throws its error and
    // decides nothing.
    bool read(Connection *c, unsigned table, const std::vector<ShownColumn> &shown, std::vector<ColumnFacts> &facts);
    // Whether the text of a value of built-in type `oid` follows the search path or the
    // monetary locale (regclass and its kin, money, their arrays).
    static bool isNamedType(unsigned oid);
    // An SQL condition: a type of OID `start` (an expression) is made of such a type.
    static QByteArray madeOfNamedTypesSql(const QByteArray &start);

    // Inside the change's block: the values of row `index` of `res` (arrived in the encoding
    // `codec`, written under `then`), read back as the session read them when the row arrived,
    // under the settings of that moment where they differ from `now` (and from `namedNow`, a
    // result whose first row holds the search path and monetary locale now, when the result
    // reads them).
    Values valuesOf(Connection *c, const pg_result *res, int index, const QByteArray &codec, const ReadSettings &then,
                    const ReadSettings &now, const pg_result *namedNow) const;
    // The WHERE of a change to the row of `values` (its parameters appended to `params`), in
    // `relation` when not 0 (the relation the row came from). `direct`: the identity's
    // condition in a subquery of the change, which the server refuses when it meets more than
    // one row; the caller then asks again without it. Otherwise, or where texts must be
    // compared under other settings, the row is looked for first under the settings it was
    // read with and named by its address: one of the rows alike taken when they are alike in
    // every column of their relation, refused when they may differ in columns not shown. A
    // login that may not read the rows' addresses gets the condition itself.
    QByteArray where(Connection *c, const Values &values, unsigned relation, StatementParams &params, bool direct) const;

private:
    // The condition on the values, their parameters numbered from `first` + 1.
    static QByteArray condition(const Values &values, int first);
    // The catalog's facts on the columns of the base table: $1 the table, $2 the shown column
    // numbers, $3 the types the result reads them as. A row per column, read by the names of its
    // columns: attnum, attname, assigned, has_equality, float_parts, base_type, category,
    // read_type, send_function.
    static const QByteArray &columnFactsSql();
    // The identity's row found by its texts alone does not equal the identity in the columns
    // compared by their binary form: those columns are named in the refusal.
    void refuseUnequal(const Values &values, const QByteArray &table, const pg_result *found) const;

    Table FTable;
    Run FRun;
};

} // namespace db
