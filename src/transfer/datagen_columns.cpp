/*
 * Turns the catalog's description of a table into a column model, picks the kinds of test value a
 * column can take, and writes the INSERT or UPDATE text for them. ReadColumns replaces the whole
 * model, so default kinds and user choices are applied after it. The mode then filters the stored
 * kinds through EffectiveKind, which the statement builders and HasPlaceholder share. A
 * placeholder carries the column's index in the model, so the column order must stay the same
 * between building a text and filling its placeholders.
 */
#include "transfer/datagen_columns.h"

#include "core/kdforms.h"
#include "core/kdsqlplace.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"

namespace {

// The position of a name is the ordinal of its TSetType, so the two lists must grow in the same
// order and together with kSetTypeCount. Ordinal 12, for example, is stTemplate and テンプレート.
const QStringList &KindNames()
{
    static const QStringList names = {
        QStringLiteral("未指定"),       QStringLiteral("連番"),           QStringLiteral("連番(日付)"),
        QStringLiteral("連番(時間)"),   QStringLiteral("連番(日時)"),     QStringLiteral("乱数値(数値)"),
        QStringLiteral("乱数値(文字)"), QStringLiteral("乱数値(日付)"),   QStringLiteral("乱数値(時間)"),
        QStringLiteral("乱数値(日時)"), QStringLiteral("選択値"),         QStringLiteral("固定値"),
        QStringLiteral("テンプレート"), QStringLiteral("リンクテーブル値"), QStringLiteral("親テーブル値"),
    };
    return names;
}

// Every row of an open query as texts (a NULL is a null QString).
QList<QStringList> AllRows(db::Query *q)
{
    QList<QStringList> rows;
    // The loop bound is the number of rows fetched so far, so the whole result has to be fetched
    // before it starts.
    q->fetchAll();
    for (int r = 0; r < q->fetchedCount(); ++r) {
        QStringList row;
        for (int c = 0; c < q->fieldCount(); ++c)
            row << (q->isNull(r, c) ? QString() : q->valueString(r, c));
        rows << row;
    }
    // The texts are copied out by now, so the query is closed before the caller opens its next
    // one.
    q->close();
    return rows;
}

// The column list of a table or view; the length and scale are read out of the type text
// with its modifier (the first and second number inside its parentheses). Only a column with
// a modifier has that text: the name of a type without one may hold parentheses and commas
// of its own (a type named x(1 is written "x(1"), which are no modifier.
QString ColumnSQL(int DBVer)
{
    // Without a modifier atttypmod is -1 and this expression is NULL; strpos then gives NULL, none
    // of the CASE branches match, and length and scale come back NULL.
    const QString typeText = QStringLiteral("(CASE WHEN ColInf.atttypmod >= 0 THEN format_type(DatTyp.oid, ColInf.atttypmod) END)");
    // Takes the text between "(" and "," or, without a comma, between "(" and ")". For
    // "numeric(10,2)" the parenthesis is character 8 and the comma 11, so substr starts at 9 and
    // takes 11 - 1 - 8 = 2 characters, "10".
    const QString piece2 = QStringLiteral(
        " CASE WHEN (strpos(%1, '(') > 0)       AND (strpos(%1, ',') > 0) THEN (substr(%1,   (strpos(%1, '(') + 1),     ( (strpos(%1, ',') - 1) -       (strpos(%1, '('))))) WHEN (strpos(%1, '(') > 0) THEN (substr(%1,   (strpos(%1, '(') + 1),     ( (strpos(%1, ')') - 1) -       (strpos(%1, '(')))))").arg(typeText);
    // Generated columns and GENERATED ALWAYS identity columns are filled by the server.
    const QString serverFilled = DBVer >= 120000 ? QStringLiteral(", ColInf.attidentity, ColInf.attgenerated")
                                 : DBVer >= 100000 ? QStringLiteral(", ColInf.attidentity, ''")
                                                   : QStringLiteral(", '', ''");
    // ReadColumns picks the result apart by position: 0 name, 1 type, 3 and 4 length and scale, 5
    // NOT NULL, 6 default, 8 the length again, 9 the character flag, 11 the modifier, 12 identity,
    // 13 generated. A new output column belongs at the end. The condition attnum > 0 leaves out
    // the system columns.
    return QStringLiteral("SELECT ColInf.attname, format_type(DatTyp.oid, null), DatRol.rolname,") + piece2
           + QStringLiteral(
               " END AS col_length1,"
               " CASE WHEN (strpos(%1, '(') > 0)       AND (strpos(%1, ',') > 0) THEN (substr(%1,   (strpos(%1, ',') + 1),     ( (strpos(%1, ')') - 1) -       (strpos(%1, ',')))))"
               " END AS col_scale,").arg(typeText) + QStringLiteral(
               " CASE WHEN ColInf.attnotnull = 'YES' THEN '1' ELSE '' END AS attnotnull, pg_get_expr(ColDef.adbin, ColDef.adrelid), col_description(TblInf.oid, ColInf.attnum) AS comments ,")
           + piece2
           + QStringLiteral(" END AS col_length2,"
                            " 'C' char_used, PriCol.attname, ColInf.atttypmod")
           + serverFilled
           + QStringLiteral(
               " FROM pg_attribute ColInf"
               " LEFT JOIN pg_class      TblInf ON TblInf.oid      = ColInf.attrelid"
               " LEFT JOIN pg_namespace  TblNsp ON TblNsp.oid      = TblInf.relnamespace"
               " LEFT JOIN pg_type       DatTyp ON DatTyp.oid      = ColInf.atttypid"
               " LEFT JOIN pg_roles      DatRol ON DatRol.oid      = DatTyp.typowner"
               " LEFT JOIN pg_attrdef    ColDef ON ColDef.adrelid  = TblInf.oid      AND ColDef.adnum = ColInf.attnum"
               " LEFT JOIN pg_constraint ConInf ON ConInf.conrelid = TblInf.oid      AND ConInf.contype = 'p'"
               " LEFT JOIN pg_attribute  PriCol ON PriCol.attrelid = ConInf.conindid AND PriCol.attname = ColInf.attname"
               " WHERE ColInf.attnum > 0 AND ColInf.attisdropped = 'false' AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME"
               " ORDER BY ColInf.attnum");
}

// The order by name decides which foreign key ReadColumns takes for the parent table, so the
// choice stays the same from one read to the next. ReadColumns uses the first two output columns,
// name and type.
const QString kConstraintSQL = QStringLiteral(
    "SELECT C.conname, C.contype, pg_get_constraintdef(C.oid), N.nspname, CL.relname, C.confdeltype FROM   pg_constraint C"
    " LEFT JOIN pg_namespace N ON C.connamespace = N.oid LEFT JOIN pg_class CL    ON C.conindid = CL.oid"
    " LEFT JOIN pg_class CL2   ON C.conrelid = CL2.oid WHERE  N.nspname = :SCHEMA AND    CL2.relname = :TABNAME"
    " ORDER BY C.conname");

// The columns come from the index behind the constraint and are ordered by their number in that
// index, which is key order and not table order: PRIMARY KEY (b, a) gives b, then a. Type is
// pasted between quotes in the text, so it has to be a plain constraint letter, while the names
// are bound as parameters.
QString KeyColumnSQL(const QString &Type)
{
    return QStringLiteral(
               "SELECT A.attname, pg_get_constraintdef(C.oid) AS constraintdef"
               "            FROM   pg_constraint C LEFT JOIN pg_namespace N ON C.connamespace = N.oid"
               "                        LEFT JOIN pg_class CL    ON C.conindid = CL.oid"
               "                           LEFT JOIN pg_attribute A ON CL.oid = A.attrelid"
               "                           LEFT JOIN pg_class CL2   ON C.conrelid = CL2.oid   WHERE  C.contype = '")
           + Type
           + QStringLiteral("'  AND    A.attnum > 0"
                            "                             AND N.nspname = :SCHEMA AND CL2.relname = :TBLNAME AND C.conname = :CONST  ORDER BY A.attnum");
}

// The pairs of a foreign key (referencing column, referenced schema, table and column), in
// key order, wherever the referenced table lies.
const QString kForeignKeySQL = QStringLiteral(
    "SELECT A.attname, RN.nspname, RC.relname, RA.attname FROM pg_constraint CO"
    " JOIN pg_class CL ON CL.oid = CO.conrelid JOIN pg_namespace NS ON NS.oid = CL.relnamespace"
    " JOIN pg_class RC ON RC.oid = CO.confrelid JOIN pg_namespace RN ON RN.oid = RC.relnamespace"
    " CROSS JOIN LATERAL unnest(CO.conkey, CO.confkey) WITH ORDINALITY AS K(attnum, refnum, n)"
    " JOIN pg_attribute A ON A.attrelid = CO.conrelid AND A.attnum = K.attnum"
    " JOIN pg_attribute RA ON RA.attrelid = CO.confrelid AND RA.attnum = K.refnum"
    " WHERE NS.nspname = :SCHEMA AND CL.relname = :TBLNAME AND CO.conname = :CONNAME ORDER BY K.n");

// The base type of every column of a domain type, through domains over domains: its name
// without and with the modifier (the innermost domain that sets one), whether a domain of the
// chain is NOT NULL, and the default of the outermost domain that has one.
const QString kDomainSQL = QStringLiteral(
    "WITH RECURSIVE d(attname, base, typmod, nn, def, depth) AS ("
    " SELECT a.attname, t.typbasetype, t.typtypmod, t.typnotnull, t.typdefault, 1"
    " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_type t ON t.oid = a.atttypid"
    " WHERE n.nspname = :SCHEMA AND c.relname = :TBLNAME AND a.attnum > 0 AND NOT a.attisdropped AND t.typtype = 'd'"
    " UNION ALL"
    " SELECT d.attname, t.typbasetype, CASE WHEN d.typmod >= 0 THEN d.typmod ELSE t.typtypmod END,"
    " d.nn OR t.typnotnull, coalesce(d.def, t.typdefault), d.depth + 1"
    " FROM d JOIN pg_type t ON t.oid = d.base WHERE t.typtype = 'd')"
    " SELECT DISTINCT ON (d.attname) d.attname, format_type(d.base, NULL),"
    " CASE WHEN d.typmod >= 0 THEN format_type(d.base, d.typmod) END, CASE WHEN d.nn THEN '1' ELSE '' END, d.def"
    " FROM d ORDER BY d.attname, d.depth DESC");

// A number inside a type's parentheses; a part that is no whole number (a type modifier of
// an extension, "geometry(Point,4326)") counts as none.
int LengthOf(const QString &Text)
{
    bool ok = false;
    // A null text and a number beyond the range of int fail here too, so they give 0, the same
    // value that stands for no declared length.
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The numbers of a base type's modifier: "numeric(10,2)" gives 10 and 2, "character
// varying(20)" 20 and 0; a text without one gives 0 and 0.
std::pair<int, int> ModifierNumbers(const QString &TypeText)
{
    // The closing parenthesis is searched after the opening one, and text behind it is ignored:
    // "timestamp(3) without time zone" gives 3 and 0. A null text finds neither and gives 0 and 0.
    const qsizetype open = TypeText.indexOf(u'(');
    const qsizetype close = TypeText.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return {0, 0};
    const QStringList parts = TypeText.mid(open + 1, close - open - 1).split(u',');
    return {LengthOf(parts.value(0)), parts.size() > 1 ? LengthOf(parts.value(1)) : 0};
}

QString Quoted(const QString &Name)
{
    return QuoteIdentifier(Name, true);
}

// TargetName decides for both parts. While it is empty, TargetSchema is ignored and the model's
// own table is used; when it is given with an empty TargetSchema, the name is written without a
// schema and the server resolves it through its search path.
QString TargetText(const TDataGenModel &Model, const QString &TargetSchema, const QString &TargetName)
{
    const QString schema = TargetName.isEmpty() ? Model.Schema : TargetSchema;
    const QString name = TargetName.isEmpty() ? Model.Table : TargetName;
    return schema.isEmpty() ? Quoted(name) : Quoted(schema) + QLatin1Char('.') + Quoted(name);
}

// Zero means "not set" for the number parameters and shows as nothing. Fifteen significant digits
// keep 0.1 from showing its binary rounding; from 1e15 upwards the text switches to exponent form.
QString NumberEditText(double V)
{
    return V == 0 ? QString() : QString::number(V, 'g', 15);
}

} // namespace

QString KindName(TSetType Kind)
{
    // The range is checked before the list is indexed, so a value cast from a bad number gives a
    // null text instead of reading past the list.
    const int i = int(Kind);
    return i >= 0 && i < kSetTypeCount ? KindNames()[i] : QString();
}

// The text must match a display name exactly, which makes this the inverse of KindName for the
// declared kinds.
TSetType KindOfName(const QString &Name)
{
    const int i = int(KindNames().indexOf(Name));
    return i < 0 ? stNone : TSetType(i);
}

TSetType KindOfOrdinal(int Ordinal)
{
    return Ordinal >= 0 && Ordinal < kSetTypeCount ? TSetType(Ordinal) : stNone;
}

// The position of a name is the value of its TStrType, so both must keep the same order: 2 is
// strAlnum and 英数字.
const QStringList &StrTypeNames()
{
    static const QStringList names = {QStringLiteral("英字のみ"), QStringLiteral("数字のみ"),
                                      QStringLiteral("英数字"),   QStringLiteral("全角文字"),
                                      QStringLiteral("URL"),      QStringLiteral("メールアドレス"),
                                      QStringLiteral("電話番号"), QStringLiteral("郵便番号")};
    return names;
}

// The names are compared whole and without a modifier, as format_type writes them when it is given
// no modifier. An array such as "integer[]" therefore does not match and is handled as a type
// without values of its own.
bool IsSupportedType(const QString &T)
{
    static const QStringList names = {
        QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("bigint"), QStringLiteral("real"),
        QStringLiteral("double precision"), QStringLiteral("numeric"), QStringLiteral("decimal"),
        QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("character varying"),
        QStringLiteral("varchar"), QStringLiteral("national character"), QStringLiteral("nchar"),
        QStringLiteral("national character varying"), QStringLiteral("nvarchar"), QStringLiteral("text"),
        QStringLiteral("date"), QStringLiteral("time without time zone"), QStringLiteral("timestamp without time zone"),
        QStringLiteral("time with time zone"), QStringLiteral("timestamp with time zone")};
    return names.contains(T);
}

// ReadColumns uses this to choose how the length is read and whether it counts characters. The
// names here are also in the list of IsSupportedType, and a text type added here has to be added
// there as well.
bool IsStringType(const QString &T)
{
    static const QStringList names = {
        QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("character varying"),
        QStringLiteral("varchar"), QStringLiteral("text"), QStringLiteral("national character"),
        QStringLiteral("nchar"), QStringLiteral("national character varying"), QStringLiteral("nvarchar")};
    return names.contains(T);
}

bool IsNumberType(const QString &T) { return IsNumberTypeName(T); }
bool IsSizedType(const QString &T) { return IsSizedTypeName(T); }
bool IsNumericType(const QString &T) { return IsNumericTypeName(T); }

bool IsIntegerType(const QString &T)
{
    static const QStringList names = {QStringLiteral("smallint"), QStringLiteral("integer"),
                                      QStringLiteral("bigint"),   QStringLiteral("smallserial"),
                                      QStringLiteral("serial"),   QStringLiteral("bigserial")};
    return names.contains(T);
}

// The prefix test covers time and timestamp, with or without a zone, but it also matches
// "timestamp without time zone[]". KindsOffered and ApplyDefaultKinds therefore rule out
// unsupported types before they ask this.
bool IsDateTimeType(const QString &T)
{
    return T == QLatin1String("date") || T.startsWith(QLatin1String("time"));
}

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// An invalid date-time counts as not set as well. The zero moment itself cannot be told from an
// unset field.
bool IsZeroDateTime(const QDateTime &Value)
{
    return !Value.isValid() || Value == ZeroDateTime();
}

// ApplyDefaultKinds calls this before it chooses, so that no parameter of an earlier kind
// survives. A parameter field added to TColParams must be cleared here too.
void TColParams::ResetKind()
{
    SetType = stNone;
    NullPar = 0;
    NumFrom = NumTo = Marume = 0;
    StrType = 0;
    StrFull = FlgPrefix = false;
    StrDigit.clear();
    StrPrefix.clear();
    DateFrom = DateTo = ZeroDateTime();
    Variable.clear();
    TemplateName1.clear();
    TemplateName2.clear();
    TemplateSep.clear();
    Template1.clear();
    Template2.clear();
    LinkOwner.clear();
    LinkTable.clear();
    LinkColumn.clear();
    LinkQueryTabPos = LinkQueryColPos = 0;
}

// The comparison is exact, including case, as quoted names are in the database. The index found is
// also the number in the column's ":COL" placeholder.
int TDataGenModel::IndexOf(const QString &Column) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].ColumnName == Column)
            return int(i);
    return -1;
}

void ReadColumns(TkdConnForm *Owner, const QString &Schema, const QString &Table, TDataGenModel &Model)
{
    TkdWaitCursor wait;
    // The caller's model is emptied before the first query runs, so an error thrown by a later one
    // leaves it partly filled and not in its earlier state.
    Model = TDataGenModel();
    Model.Schema = Schema;
    Model.Table = Table;
    // Read before the columns: a rename with a newcomer under the name between the two reads
    // leaves columns of another table under this OID, which the run's check then refuses.
    Model.Followed = ReadFollowedTable(Owner, Schema, Table);
    for (const QStringList &r : AllRows(Owner->OpenSQL(ColumnSQL(Owner->DBVer()), {Schema, Table}))) {
        TColParams c;
        c.ColumnName = r[0];
        c.DataType = r[1];
        // Both length columns come from the same SQL expression. "character varying(20)" has no
        // comma, so its length is the whole text between the parentheses, 20, and its scale stays
        // 0.
        if (IsStringType(c.DataType)) {
            c.Length = LengthOf(r[8]);
            c.CharUsed = r[9] == QLatin1String("C");
        } else {
            c.Length = LengthOf(r[3]);
            // Only a modifier with two numbers has a scale: "numeric(10,2)" gives 10 and 2, a
            // plain "numeric" gives 0 and 0.
            c.Scale = r[3].isNull() ? 0 : LengthOf(r[4]);
        }
        c.NotNull = r[5] == QLatin1String("1");
        c.Default = r[6];
        c.TypeText = FormatDataType(r[1], r[11].toInt());
        // "a" is GENERATED ALWAYS and makes the column server-filled. "d" is BY DEFAULT: a
        // statement may still supply a value, so the column keeps its choice of kinds.
        c.IdentityAlways = r[12] == QLatin1String("a");
        c.IdentityDefault = r[12] == QLatin1String("d");
        c.Generated = !r[13].trimmed().isEmpty();
        Model.Columns.push_back(c);
    }
    // A domain's values are its base type's: the kinds and the values follow that type.
    for (const QStringList &r : AllRows(Owner->OpenSQL(kDomainSQL, {Schema, Table}))) {
        const int i = Model.IndexOf(r[0]);
        if (i < 0)
            continue;
        TColParams &c = Model.Columns[std::size_t(i)];
        // This pass has to follow the column loop, since it overwrites what was read for the
        // domain's own name. A domain over numeric(10,2) ends up as "numeric" with 10 and 2, while
        // TypeText keeps what the first pass gave it.
        c.DataType = r[1];
        const auto [length, scale] = ModifierNumbers(r[2]);
        c.Length = length;
        c.Scale = IsStringType(c.DataType) ? 0 : scale;
        c.CharUsed = IsStringType(c.DataType);
        // NOT NULL can be set on the column or on a domain of its chain, and either one binds.
        c.NotNull = c.NotNull || r[3] == QLatin1String("1");
        // The column's own default takes precedence over the domain's, as it does on the server.
        if (c.Default.isEmpty())
            c.Default = r[4];
    }
    struct Constraint { QString Name, Type; };
    QList<Constraint> constraints;
    for (const QStringList &r : AllRows(Owner->OpenSQL(kConstraintSQL, {Schema, Table})))
        constraints << Constraint{r[0], r[1]};
    bool masterChosen = false;
    for (const Constraint &con : constraints) {
        if (con.Type == QLatin1String("p")) {
            Model.Primary.clear();
            for (const QStringList &r : AllRows(Owner->OpenSQL(KeyColumnSQL(QStringLiteral("p")), {Schema, Table, con.Name})))
                Model.Primary << r[0];
            Model.Keys << Model.Primary;
        } else if (con.Type == QLatin1String("u")) {
            // Unique flattens the constraints into one list of distinct columns, while Keys keeps
            // one entry for each constraint. UNIQUE (a, b) and UNIQUE (b, c) give Unique a, b, c
            // and Keys (a, b) and (b, c). SequenceRunsOn needs that grouping.
            QStringList key;
            for (const QStringList &r : AllRows(Owner->OpenSQL(KeyColumnSQL(QStringLiteral("u")), {Schema, Table, con.Name}))) {
                key << r[0];
                if (!Model.Unique.contains(r[0]))
                    Model.Unique << r[0];
            }
            Model.Keys << key;
        } else if (con.Type == QLatin1String("f") && !masterChosen) {
            // The first foreign key (by constraint name) makes the parent table; each of its
            // columns takes the value of the parent's column it references.
            const QList<QStringList> pairs = AllRows(Owner->OpenSQL(kForeignKeySQL, {Schema, Table, con.Name}));
            // A foreign key without pairs does not count as the choice, so the next one by name is
            // still tried.
            if (pairs.isEmpty())
                continue;
            // The two lists run in parallel: position n of Foreign1 references position n of
            // Foreign2. ApplyDefaultKinds relies on it, so they must be filled together.
            for (const QStringList &pair : pairs) {
                Model.Foreign1 << pair[0];
                Model.Foreign2 << pair[3];
            }
            Model.MasterSchema = pairs[0][1];
            Model.MasterTable = pairs[0][2];
            masterChosen = true;
        }
    }
}

// An empty table name gives an empty list without asking the server. Columns the server fills are
// listed too, since they can be read from even though they cannot be written.
QStringList ReadColumnNames(TkdConnForm *Owner, const QString &Schema, const QString &Table)
{
    QStringList names;
    if (Table.isEmpty())
        return names;
    TkdWaitCursor wait;
    for (const QStringList &r : AllRows(Owner->OpenSQL(ColumnSQL(Owner->DBVer()), {Schema, Table})))
        names << r[0];
    return names;
}

QList<TSetType> KindsOffered(const TDataGenModel &Model, const TColParams &Col, TGenMode Mode)
{
    if (Col.ServerFilled())
        return {stNone};
    const QString &t = Col.DataType;
    QList<TSetType> kinds;
    // A NOT NULL column is not offered 未指定, even when it has a default.
    if (!Col.NotNull)
        kinds << stNone;
    if (!IsSupportedType(t)) {
        // No values of its own are made for such a type (an array, uuid, json, …); a value
        // written as SQL, a link table's and the parent's values go to the server as they are.
        kinds << stVar << stLink;
        if (Mode == TGenMode::Master)
            kinds << stMaster;
        return kinds;
    }
    // "timestamp" has to be tested before "time", because a timestamp name begins with both. The
    // random kinds below keep the same order.
    if (t == QLatin1String("date"))
        kinds << stSeqDate;
    else if (t.startsWith(QLatin1String("timestamp")))
        kinds << stSeqDtTm;
    else if (t.startsWith(QLatin1String("time")))
        kinds << stSeqTime;
    else
        kinds << stSeqNum;
    kinds << stVar;
    // Random and picked values can repeat, which a key would reject, so key columns are not
    // offered these kinds. A column that is only one part of a composite key is treated the same
    // way.
    if (!Model.IsKey(Col.ColumnName)) {
        if (IsNumberType(t))
            kinds << stRandNum;
        else if (!IsDateTimeType(t))
            kinds << stRandStr;
        else if (t == QLatin1String("date"))
            kinds << stRandDate;
        else if (t.startsWith(QLatin1String("timestamp")))
            kinds << stRandDtTm;
        else
            kinds << stRandTime;
        kinds << stIn << stTemplate;
    }
    kinds << stLink;
    if (Mode == TGenMode::Master)
        kinds << stMaster;
    return kinds;
}

// The stored kind is left alone, so a 親テーブル値 choice is back when the user returns to the
// per-parent mode. Code that builds or fills a statement must ask this and not read SetType
// directly.
TSetType EffectiveKind(const TColParams &Col, TGenMode Mode)
{
    if (Col.SetType == stMaster && Mode != TGenMode::Master)
        return stNone;
    return Col.SetType;
}

// The answer must agree with the two builders: a column reported here has its ":COL" name in the
// text, one not reported has none. In an update, a primary-key column gives false whatever its
// kind, because it is matched in WHERE through ":KEY", while a merely unique column can still be
// set.
bool HasPlaceholder(const TDataGenModel &Model, const TColParams &Col, TGenMode Mode)
{
    const TSetType kind = EffectiveKind(Col, Mode);
    if (kind == stNone || kind == stVar)
        return false;
    return !(Mode == TGenMode::Update && Model.IsPrimary(Col.ColumnName));
}

// The first rule that fits decides: server-filled, parent value, catalog default, unsupported
// type, key, NOT NULL, then nullable. The order matters, since a column can fit several of them.
void ApplyDefaultKinds(TDataGenModel &Model, TGenMode Mode, const QStringList &ParentColumns, const QDateTime &Now)
{
    for (TColParams &c : Model.Columns) {
        c.ResetKind();
        if (c.ServerFilled())
            continue;
        const QString &t = c.DataType;
        if (Mode == TGenMode::Master) {
            // The foreign key is tried before the match by name. With Foreign1 "order_id" and
            // Foreign2 "id", the column order_id takes the parent's id, although the parent may
            // have no column called order_id.
            const int fk = int(Model.Foreign1.indexOf(c.ColumnName));
            if (fk >= 0 && fk < Model.Foreign2.size()) {
                c.SetType = stMaster;
                c.LinkColumn = Model.Foreign2[fk];
                continue;
            }
            // A column that alone is a key of the table keeps its own values: the parent's
            // would repeat for each of the parent's children.
            if (ParentColumns.contains(c.ColumnName) && !Model.IsSoleKey(c.ColumnName)) {
                c.SetType = stMaster;
                c.LinkColumn = c.ColumnName;
                continue;
            }
        }
        // The default expression becomes a 固定値 and is evaluated by the server for each row. As
        // this comes before the key rule, a key whose default is nextval(...) goes on drawing from
        // its sequence and does not start at 1.
        if (!TrimBlanks(c.Default).isEmpty()) {
            c.SetType = stVar;
            c.Variable = {c.Default};
        } else if (!IsSupportedType(t)) {
            // The column stays 未指定. If it is NOT NULL, ColumnsLeftWithoutValue reports it, and the
            // user has to give it a value.
            continue;
        } else if (Model.IsKey(c.ColumnName)) {
            if (IsDateTimeType(t)) {
                // The sequence kind the column offers.
                c.SetType = t == QLatin1String("date") ? stSeqDate
                            : t.startsWith(QLatin1String("timestamp")) ? stSeqDtTm
                                                                       : stSeqTime;
                // Fractions of a second are dropped, so the sequence begins on a whole second:
                // 10:15:30.789 becomes 10:15:30. A date column keeps the time in DateFrom as well,
                // but its parameter text shows the date alone.
                c.DateFrom = QDateTime(Now.date(), QTime(Now.time().hour(), Now.time().minute(), Now.time().second()));
            } else {
                // A key counts 1, 2, 3 and so on. StrFull is set for text keys only, as
                // zero-filling has no meaning for a number.
                c.SetType = stSeqNum;
                c.NumFrom = 1;
                c.Marume = 1;
                c.StrFull = !IsNumberType(t);
            }
        } else if (c.NotNull) {
            // The random kind the column offers (a timestamp 乱数値(日時), a time 乱数値(時間)).
            c.SetType = IsNumberType(t)                             ? stRandNum
                        : t == QLatin1String("date")                ? stRandDate
                        : t.startsWith(QLatin1String("timestamp")) ? stRandDtTm
                        : IsDateTimeType(t)                         ? stRandTime
                                                                    : stRandStr;
        } else {
            // A nullable text column still gets random text; other nullable columns are left out
            // of the statement.
            c.SetType = IsStringType(t) ? stRandStr : stNone;
        }
    }
}

QStringList ColumnsLeftWithoutValue(const TDataGenModel &Model, TGenMode Mode)
{
    QStringList names;
    // An UPDATE leaves the columns it does not name unchanged, so none can be short of a value.
    if (Mode == TGenMode::Update)
        return names;
    // A column counts as covered when it has a kind in this mode, a default, or a value from the
    // server. BY DEFAULT identity needs its own test, because it has no default expression in the
    // catalog.
    for (const TColParams &c : Model.Columns)
        if (c.NotNull && EffectiveKind(c, Mode) == stNone && TrimBlanks(c.Default).isEmpty() && !c.ServerFilled()
            && !c.IdentityDefault)
            names << c.ColumnName;
    return names;
}

bool IsSequenceKind(TSetType Kind)
{
    return Kind == stSeqNum || Kind == stSeqDate || Kind == stSeqTime || Kind == stSeqDtTm;
}

// Tells whether a sequence must go on counting across parents instead of starting again for each
// one. In a key (order_id, line_no) with order_id taken from the parent, line_no may start again;
// if line_no is also unique alone, repeated numbers would collide and the answer is true.
bool SequenceRunsOn(const TDataGenModel &Model, const TColParams &Col, TGenMode Mode)
{
    if (Mode != TGenMode::Master || !IsSequenceKind(EffectiveKind(Col, Mode)))
        return false;
    for (const QStringList &key : Model.Keys) {
        if (!key.contains(Col.ColumnName))
            continue;
        bool parent = false;
        for (const QString &k : key) {
            const int i = Model.IndexOf(k);
            parent = parent || (i >= 0 && EffectiveKind(Model.Columns[std::size_t(i)], Mode) == stMaster);
        }
        // One key without a parent value is enough. A key column not found in the model counts as
        // not taken from the parent.
        if (!parent)
            return true;
    }
    return false;
}

// For display only: on a single line a "--" comment would swallow the lines joined after it, which
// is why statements use FixedValueSQL. The lines "a" and "b," show as "a b".
QString FixedValueText(const QStringList &Lines)
{
    QString text = TrimBlanks(Lines.join(QLatin1Char(' ')));
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

QString FixedValueSQL(const QStringList &Lines)
{
    QString text = Lines.join(QLatin1Char('\n'));
    // White space at the end goes first, otherwise an empty last line would hide the comma:
    // "now()," followed by a blank line becomes "now()". Only one comma is removed.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return TrimBlanks(text);
}

QString ParameterText(const TColParams &Col)
{
    const QString dateFmt = QStringLiteral("yyyy/MM/dd");
    const QString timeFmt = QStringLiteral("HH:mm:ss");
    const QString dtFmt = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    QString text;
    // Works from the stored kind and not from EffectiveKind, so a 親テーブル値 column shows its parent
    // column in the other modes too.
    switch (Col.SetType) {
    case stSeqNum:
    case stRandNum:
        if (Col.FlgPrefix && !Col.StrPrefix.isEmpty())
            text += Col.StrPrefix + QStringLiteral(" + ");
        // A bound of 0 shows as blank. Prefix "A", start 1, no end and step 1 give "A + 1～(1)";
        // bounds 0 and 100 give "～100".
        if (Col.NumFrom != 0 || Col.NumTo != 0)
            text += NumberEditText(Col.NumFrom) + QStringLiteral("～") + NumberEditText(Col.NumTo);
        if (Col.Marume != 0)
            text += QLatin1Char('(') + NumberEditText(Col.Marume) + QLatin1Char(')');
        break;
    case stRandStr:
        text = StrTypeNames().value(Col.StrType);
        break;
    // The sequence kinds show an open end, since they have a start and no upper bound; the random
    // kinds below show both ends.
    case stSeqDate:
        text = Col.DateFrom.toString(dateFmt) + QStringLiteral("～");
        break;
    case stSeqTime:
        text = Col.DateFrom.toString(timeFmt) + QStringLiteral("～");
        break;
    case stSeqDtTm:
        text = Col.DateFrom.toString(dtFmt) + QStringLiteral("～");
        break;
    case stRandDate:
        text = Col.DateFrom.toString(dateFmt) + QStringLiteral("～") + Col.DateTo.toString(dateFmt);
        break;
    case stRandTime:
        text = Col.DateFrom.toString(timeFmt) + QStringLiteral("～") + Col.DateTo.toString(timeFmt);
        break;
    case stRandDtTm:
        text = Col.DateFrom.toString(dtFmt) + QStringLiteral("～") + Col.DateTo.toString(dtFmt);
        break;
    case stIn: {
        text = Col.Variable.join(QLatin1Char(',')).trimmed();
        // Empty entries at the end leave commas behind, and all of those are dropped: "a", "b" and
        // an empty entry show as "a,b". Empty entries in the middle keep theirs.
        while (text.endsWith(QLatin1Char(',')))
            text.chop(1);
        break;
    }
    case stVar:
        text = FixedValueText(Col.Variable);
        break;
    case stTemplate:
        text = Col.TemplateName1 + QLatin1Char(' ') + Col.TemplateName2;
        break;
    case stLink: {
        QStringList parts;
        // Empty parts are skipped together with their dot, so a link without an owner reads
        // "table.column".
        for (const QString &p : {Col.LinkOwner, Col.LinkTable, Col.LinkColumn})
            if (!p.isEmpty())
                parts << p;
        text = parts.join(QLatin1Char('.'));
        break;
    }
    case stMaster:
        text = Col.LinkColumn;
        break;
    case stNone:
        break;
    }
    // The ratio is appended whatever the kind, as in "1～100 NULL10%".
    if (Col.NullPar != 0)
        text += QStringLiteral(" NULL") + QString::number(Col.NullPar) + QLatin1Char('%');
    return text;
}

namespace {

// A 固定値 as it stands among the values of a statement, placed as SQL the user wrote there
// (PlaceSqlValue): a "--" comment at its end is ended by a line break, so it never comments
// out the values and the parenthesis after it; a text that does not read as whole tokens (a
// ";", an unclosed quote or parenthesis) is refused.
QString FixedValueInStatement(const TColParams &Col)
{
    // The same surroundings describe a value in the INSERT list and one in an UPDATE assignment,
    // so both builders share this check.
    TSqlPlace place;
    place.Before = QStringLiteral(", ");
    place.After = QStringLiteral(", ");
    const std::optional<QString> v = PlaceSqlValue(FixedValueSQL(Col.Variable), TSqlValueKind::Sql, place);
    // The exception leaves the builder before any statement text is returned. toStdString encodes
    // as UTF-8, so whoever shows the message has to decode it as such.
    if (!v)
        throw std::runtime_error(
            QStringLiteral("列「%1」の固定値として設定された値が無効です。").arg(Col.ColumnName).toStdString());
    return *v;
}

} // namespace

// Names and values are appended in the same step, which keeps the two lists paired. The
// placeholder number is the model index and not the place in the list: with column 0 fixed to
// now(), column 1 未指定 and column 2 random, the values are now() and :COL2. If all columns are 未指定,
// both lists come out empty.
QString BuildInsertText(const TDataGenModel &Model, TGenMode Mode, const QString &TargetSchema, const QString &TargetName)
{
    QStringList names, values;
    for (std::size_t i = 0; i < Model.Columns.size(); ++i) {
        const TColParams &c = Model.Columns[i];
        const TSetType kind = EffectiveKind(c, Mode);
        if (kind == stNone)
            continue;
        names << Quoted(c.ColumnName);
        values << (kind == stVar ? FixedValueInStatement(c) : QStringLiteral(":COL") + QString::number(i));
    }
    return QStringLiteral("INSERT INTO ") + TargetText(Model, TargetSchema, TargetName) + QLatin1Char('(')
           + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

// Needs a model with a primary key and at least one other column to set, since SET and WHERE are
// built from these. With key a and a random column b at index 1, the result is SET "b" = :COL1
// and, on the next line, WHERE "a" = :KEY0.
QString BuildUpdateText(const TDataGenModel &Model, const QString &TargetSchema, const QString &TargetName)
{
    QStringList sets;
    for (std::size_t i = 0; i < Model.Columns.size(); ++i) {
        const TColParams &c = Model.Columns[i];
        const TSetType kind = EffectiveKind(c, TGenMode::Update);
        if (kind == stNone || Model.IsPrimary(c.ColumnName))
            continue;
        sets << Quoted(c.ColumnName) + QStringLiteral(" = ")
                    + (kind == stVar ? FixedValueInStatement(c) : QStringLiteral(":COL") + QString::number(i));
    }
    QStringList keys;
    // The number after ":KEY" is the position in Primary and not the model index, so the old key
    // values have to be bound in key order.
    for (int k = 0; k < Model.Primary.size(); ++k)
        keys << Quoted(Model.Primary[k]) + QStringLiteral(" = :KEY") + QString::number(k);
    return QStringLiteral("UPDATE ") + TargetText(Model, TargetSchema, TargetName) + QStringLiteral(" SET ")
           + sets.join(QStringLiteral(", ")) + QStringLiteral("\nWHERE ") + keys.join(QStringLiteral(" AND "));
}
