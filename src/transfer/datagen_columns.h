#pragma once
// The test-data generator's column model: one entry per column of the target table or view
// with its generation kind and parameters, the facts read from the catalog (keys, the single-
// column foreign key that makes the per-parent mode), the kinds a column may take, the
// default kinds, the parameter text shown in the column list, and the INSERT and UPDATE
// texts whose placeholders the value generation fills. No widget is involved.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class TkdConnForm;

// Generation kinds; the ordinal is what the settings file stores.
enum TSetType {
    stNone = 0,  // 未指定: the column is left out of the statement
    stSeqNum,    // 連番
    stSeqDate,   // 連番(日付)
    stSeqTime,   // 連番(時間)
    stSeqDtTm,   // 連番(日時)
    stRandNum,   // 乱数値(数値)
    stRandStr,   // 乱数値(文字)
    stRandDate,  // 乱数値(日付)
    stRandTime,  // 乱数値(時間)
    stRandDtTm,  // 乱数値(日時)
    stIn,        // 選択値
    stVar,       // 固定値: its text goes into the statement
    stTemplate,  // テンプレート
    stLink,      // リンクテーブル値
    stMaster,    // 親テーブル値
};
constexpr int kSetTypeCount = 15;

// The display name of a kind (the kind box's item and the list's "設定値" text).
QString KindName(TSetType Kind);
// The kind of a display name; stNone for an empty or unknown text.
TSetType KindOfName(const QString &Name);
// A stored ordinal as a kind; stNone outside 0..14.
TSetType KindOfOrdinal(int Ordinal);

// The character classes of 乱数値(文字), in the order of their box.
const QStringList &StrTypeNames();
enum TStrType { strAlpha = 0, strDigit, strAlnum, strWide, strUrl, strMail, strPhone, strPostal };

// ---- type names -----------------------------------------------------------------------

bool IsSupportedType(const QString &DataType); // the 19 types the generator fills
bool IsStringType(const QString &DataType);    // the nine text types
bool IsNumberType(const QString &DataType);    // integer, numeric and floating types
bool IsSizedType(const QString &DataType);     // written with a length or precision
bool IsNumericType(const QString &DataType);   // "numeric", "numeric[]"
bool IsIntegerType(const QString &DataType);   // whole-number types (smallint … bigserial)
bool IsDateTimeType(const QString &DataType);  // "date" or beginning with "time"

// ---- the model --------------------------------------------------------------------------

// The zero date-time (1899-12-30 00:00:00): "not set" for the date fields.
QDateTime ZeroDateTime();
bool IsZeroDateTime(const QDateTime &Value);

struct TColParams {
    // From the catalog.
    QString ColumnName;
    QString DataType;      // type name without modifier ("character varying", "numeric")
    QString TypeText;      // the type with its modifier, as the list shows it
    int Length = 0;        // declared length or precision (0: none)
    bool CharUsed = false; // the length counts characters (text types)
    int Scale = 0;
    bool NotNull = false;
    QString Default;       // default expression; empty when none
    bool IdentityAlways = false; // GENERATED ALWAYS AS IDENTITY: the server fills it
    bool Generated = false;      // a generated column: the server computes it
    // Columns the server fills take only 未指定.
    bool ServerFilled() const { return IdentityAlways || Generated; }

    // The generation kind and its parameters.
    TSetType SetType = stNone;
    int NullPar = 0;       // NULL ratio in percent
    double NumFrom = 0;    // start (sequences), lower bound (random numbers)
    double NumTo = 0;      // upper bound (random numbers); 0: none
    double Marume = 0;     // step of a sequence; unit a random number is cut down to
    int StrType = 0;       // TStrType
    bool StrFull = false;  // fill the whole length / zero-fill a sequence
    QString StrDigit;      // most characters of a random text, as typed
    QString StrPrefix;     // prefix of a sequence
    bool FlgPrefix = false;
    QDateTime DateFrom = ZeroDateTime();
    QDateTime DateTo = ZeroDateTime();
    QStringList Variable;  // 選択値 entries, or the lines of a 固定値
    QString TemplateName1, TemplateName2, TemplateSep;
    QStringList Template1, Template2; // their lines, read when a statement is built
    QString LinkOwner, LinkTable, LinkColumn;
    int LinkQueryTabPos = 0;
    int LinkQueryColPos = 0;

    // Kind 未指定 with every parameter cleared (the catalog facts stay).
    void ResetKind();
};

enum class TGenMode { Normal = 0, Master = 1, Update = 2 };

struct TDataGenModel {
    QString Schema, Table;
    std::vector<TColParams> Columns; // catalog column order
    QStringList Primary;  // primary-key columns in key order
    QStringList Unique;   // columns of every unique constraint
    QStringList Foreign1; // the referencing column of the single-column foreign key
    QStringList Foreign2; // the column it references in the parent table
    // The parent table of that foreign key (found in whatever schema it lies); empty when
    // the table has none.
    QString MasterSchema, MasterTable;

    bool IsPrimary(const QString &Column) const { return Primary.contains(Column); }
    bool IsKey(const QString &Column) const { return Primary.contains(Column) || Unique.contains(Column); }
    int IndexOf(const QString &Column) const;
};

// Reads the columns, keys and the first single-column foreign key (by constraint name) of
// Schema.Table through the connection window's services. Throws the data-access error.
void ReadColumns(TkdConnForm *Owner, const QString &Schema, const QString &Table, TDataGenModel &Model);
// The column names of a table in catalog order (the parent column box, the link column box).
QStringList ReadColumnNames(TkdConnForm *Owner, const QString &Schema, const QString &Table);

// The kinds a column offers, in the kind box's order.
QList<TSetType> KindsOffered(const TDataGenModel &Model, const TColParams &Col, TGenMode Mode);
// The kind a column runs with in a mode: a 親テーブル値 column counts as 未指定 outside the
// per-parent mode.
TSetType EffectiveKind(const TColParams &Col, TGenMode Mode);
// Whether the column has a placeholder in the statement of the mode (neither 未指定 nor 固定値,
// and no key column of an update).
bool HasPlaceholder(const TDataGenModel &Model, const TColParams &Col, TGenMode Mode);

// Gives every column its default kind. In the per-parent mode ParentColumns are the parent
// table's columns (a column of the same name takes the parent's value); Now is the start of
// the date sequences.
void ApplyDefaultKinds(TDataGenModel &Model, TGenMode Mode, const QStringList &ParentColumns, const QDateTime &Now);

// The list's "パラメータ" text of a column (followed by " NULLn%" when the ratio is not 0).
QString ParameterText(const TColParams &Col);
// The 固定値 text as the list shows it: the lines joined by blanks, trimmed, one trailing
// comma removed.
QString FixedValueText(const QStringList &Lines);
// The 固定値 as it goes into a statement: its lines as written (a "--" comment ends at its
// line), trimmed, one trailing comma removed.
QString FixedValueSQL(const QStringList &Lines);

// The statement texts. Columns appear in model order; a placeholder is ":COL" + the model
// index. A 固定値 goes in as written, its lines kept (a "--" comment ends at its line, also at
// the value's end, which a line break closes); one that does not read as whole tokens (a ";",
// an unclosed quote or parenthesis) raises "列「…」の固定値として設定された値が無効です。". The
// target is Schema.Table of the model unless TargetSchema/TargetName are given; every name
// is put in double quotes.
QString BuildInsertText(const TDataGenModel &Model, TGenMode Mode, const QString &TargetSchema = QString(),
                        const QString &TargetName = QString());
// "UPDATE … SET …" plus "WHERE" with one ":KEY" + n placeholder per primary-key column.
QString BuildUpdateText(const TDataGenModel &Model, const QString &TargetSchema = QString(),
                        const QString &TargetName = QString());
