#pragma once
// Value generation of the test-data generator: one value per placeholder of the statement
// for each row, by the column's kind and parameters; the random date-time rule; the link
// tables read row by row; the NULL ratio. The random source is injected, so a test drives
// every value with a scripted sequence. Values come out as texts in locale-independent
// forms (numbers with ".", dates as ISO texts) or as NULL, for the server to convert by the
// column's type.
#include "transfer/datagen_columns.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The pseudo-random source.
class TRandomSource {
public:
    virtual ~TRandomSource() = default;
    // A uniform whole number in [0, n); 0 for n <= 0. Ranges wider than 32 bits draw from 64 bits.
    virtual qint64 Random(qint64 n) = 0;
};
// The program's one source, seeded once when first used; the generator never reseeds it.
TRandomSource &ProgramRandom();

// A value that cannot be given to its column (a fractional or oversized whole number, a
// list entry or link value that is not a number or a date). The message names the column
// and the value.
class EDataGenConvert : public std::runtime_error {
public:
    explicit EDataGenConvert(const QString &Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    const QString &Message() const { return FMessage; }
private:
    QString FMessage;
};

// Rows of a table read forward (the link tables and the parent table): Open starts at the
// first row, Next moves on; Eof is true past the last row.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual int FieldCount() const = 0;
    virtual bool IsNull(int Col) const = 0;
    virtual QString Text(int Col) const = 0;
};
// Makes the row source of "SELECT <columns> FROM <schema>.<table>" (names separate, quoted
// by the source). An empty schema leaves the table to the search path.
using TRowSourceFactory =
    std::function<std::unique_ptr<TRowSource>(const QString &Schema, const QString &Table, const QStringList &Columns)>;

enum class TDateKind { Date, Time, DateTime };
// A random date-time between From and To, drawn component by component (year first); the
// components not drawn keep From's values (a Date result has From's time of day, a Time
// result From's date).
QDateTime RandomDateTime(const QDateTime &From, const QDateTime &To, TDateKind Kind, TRandomSource &R);

// The text of a number: up to 15 significant digits, "." as the decimal point, a whole
// number without one.
QString NumberText(double V);

class TValueGenerator {
public:
    TValueGenerator(TDataGenModel &Model, TGenMode Mode, TRandomSource &Random);
    ~TValueGenerator();

    // Opens one row source per distinct link table (in model order of first use) and sets
    // each link column's query and position.
    void OpenLinkQueries(const TRowSourceFactory &Factory);
    void CloseLinkQueries();
    // The parent row of the per-parent mode (read by 親テーブル値); its columns are the
    // parent table's columns in catalog order.
    void SetMaster(TRowSource *Master, const QStringList &MasterColumns);

    // The values of one row: one entry per placeholder, in model order (nullopt: NULL).
    // RowNo is the row's number where sequences start again (for each parent in the
    // per-parent mode); RunNo, when given, the row's number in the whole run, which the
    // sequences that run on over the parents take (SequenceRunsOn).
    // Throws EDataGenConvert, and what a link source throws.
    std::vector<std::optional<QString>> RowValues(qint64 RowNo, qint64 RunNo = -1);
    // Moves every link source on (before each row): it stays with chance 1/20, otherwise
    // moves on, and starts over after its last row; a source without rows gives NULL.
    void StepLinkQueries();

private:
    std::optional<QString> ColumnValue(const TColParams &Col, qint64 RowNo);
    std::optional<QString> FromText(const TColParams &Col, const QString &Text) const;
    QString NumberValue(const TColParams &Col, double V) const;
    QString WholeValue(const TColParams &Col, double V) const;
    QString DateValue(const TColParams &Col, const QDateTime &V) const;
    QString RandomNumber(const TColParams &Col);
    QString RandomString(const TColParams &Col);

    struct TLink {
        QString Schema, Table;
        QStringList Columns;
        std::unique_ptr<TRowSource> Rows;
        bool Empty = false;
    };
    TDataGenModel &FModel;
    TGenMode FMode;
    TRandomSource &FRandom;
    std::vector<TLink> FLinks;
    TRowSource *FMaster = nullptr;
    QStringList FMasterColumns;
    std::vector<bool> FRunsOn; // per column: a sequence that runs on over the parents
};

// The largest and the smallest value of a whole-number type (smallint, integer, bigint and
// their serial forms); nothing for any other type.
std::optional<qint64> IntegerTypeMax(const QString &DataType);
std::optional<qint64> IntegerTypeMin(const QString &DataType);

// The longest text a character class of 乱数値(文字) makes for Col (its length and class): a
// telephone number 12 characters, a postal code 8, a URL and a mail address as long as the
// column or at least 13 and 12 ("www." + 3 letters + the longest domain; 4 letters, "@" and
// one repeated, the longest domain). nullopt for the other classes, whose count the column's
// length and the 最大桁数 check already bound.
std::optional<int> RandomStringLongest(const TColParams &Col);
