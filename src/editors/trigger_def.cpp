/*
 * Carries a PostgreSQL trigger between its catalog row, a TTriggerDef and the SQL that creates it,
 * and holds the rules by which the trigger editor's controls limit one another. Loading tries a
 * batch lookup first, for which LoadTriggerDefBlock reads many triggers at once, and otherwise
 * runs the same statement for one name; both ways go through ReadTriggerRow, which decodes the
 * type bits, arguments and WHEN text. TriggerCreateLines turns a definition back into statements.
 * ApplyTriggerRules works on the control states it is given, in numbered steps that build on one
 * another, so their order matters.
 */
#include "editors/trigger_def.h"

#include "core/kdforms.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "editors/object_trailer.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// pg_trigger.tgtype bits.
constexpr int kRow = 1 << 0;
// Neither this bit nor kInstead set means AFTER, which has no bit of its own; likewise kRow unset
// means a statement-level trigger.
constexpr int kBefore = 1 << 1;
constexpr int kInsert = 1 << 2;
constexpr int kDelete = 1 << 3;
constexpr int kUpdate = 1 << 4;
constexpr int kTruncate = 1 << 5;
constexpr int kInstead = 1 << 6;

// One statement per trigger: the type bits, the UPDATE OF names in tgattr order (as a JSON
// array, so that any name survives), the arguments as bytes, the FROM table, the function
// and the printed definition (for WHEN only); then the comment, which the script's trailer
// writes; last whether the trigger is a clone on a partition, and for a partitioned table's
// trigger the clones whose state differs from the state of the trigger each was cloned from
// (schema, partition, state as a JSON array, the nearer partitions first). A clone lies on a
// partition of its parent's table, so the clones are found through the partitions
// (pg_inherits by parent, then the partition's triggers by table: both indexed), never by a
// scan of pg_trigger for tgparentid, which has no index. The scan made the planner's estimate
// of this never-run branch grow with the square of the database's triggers, and past a few
// thousand triggers the whole block statement crossed the server's JIT threshold: at 2,500
// triggers a block of 1,000 spent a second compiling and 10 ms reading.
const char *const kTriggerSql =
    "SELECT t.tgtype, c.relkind, t.tgconstraint <> 0, "
    "(SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(t.tgattr::int2[]) WITH ORDINALITY AS k(num, ord) "
    "JOIN pg_attribute a ON a.attrelid = t.tgrelid AND a.attnum = k.num), "
    "rn.nspname, rc.relname, t.tgdeferrable, t.tginitdeferred, "
    "CASE WHEN t.tgqual IS NOT NULL THEN pg_get_triggerdef(t.oid, true) END, "
    "fn.nspname, f.proname, t.tgargs, t.tgenabled, %1, n.nspname, c.relname, t.tgname, "
    CATALOG_DESCRIPTION("t.oid", "pg_trigger", "0") ", t.tgparentid <> 0, "
    "CASE WHEN c.relkind = 'p' THEN (WITH RECURSIVE k(oid, depth, enabled, parent_enabled, relid) AS ("
    "  SELECT ct.oid, 1, ct.tgenabled, t.tgenabled, ct.tgrelid FROM pg_inherits pi "
    "  JOIN pg_trigger ct ON ct.tgrelid = pi.inhrelid AND ct.tgparentid = t.oid WHERE pi.inhparent = t.tgrelid "
    "  UNION ALL SELECT ct.oid, k.depth + 1, ct.tgenabled, k.enabled, ct.tgrelid "
    "  FROM k JOIN pg_inherits pi ON pi.inhparent = k.relid "
    "  JOIN pg_trigger ct ON ct.tgrelid = pi.inhrelid AND ct.tgparentid = k.oid) "
    "  SELECT json_agg(json_build_array(pn.nspname, pc.relname, k.enabled::text) ORDER BY k.depth, pn.nspname, pc.relname) "
    "  FROM k JOIN pg_class pc ON pc.oid = k.relid JOIN pg_namespace pn ON pn.oid = pc.relnamespace "
    "  WHERE k.enabled <> k.parent_enabled) END "
    "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_class rc ON rc.oid = t.tgconstrrelid "
    "LEFT JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
    "JOIN pg_proc f ON f.oid = t.tgfoid JOIN pg_namespace fn ON fn.oid = f.pronamespace "
    "WHERE %2 AND NOT t.tgisinternal";

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

} // namespace

// Splits tgtype into timing, level and events. 23 is 1 + 2 + 4 + 16 and so reads as BEFORE INSERT
// OR UPDATE, row level; 8 alone is AFTER DELETE at statement level.
void DecodeTriggerType(int TgType, TTriggerDef &Def)
{
    Def.Timing = (TgType & kInstead) ? TTriggerTiming::InsteadOf
                 : (TgType & kBefore) ? TTriggerTiming::Before
                                      : TTriggerTiming::After;
    Def.Row = TgType & kRow;
    Def.Insert = TgType & kInsert;
    Def.Delete = TgType & kDelete;
    Def.Update = TgType & kUpdate;
    Def.Truncate = TgType & kTruncate;
}

// The inverse of DecodeTriggerType. AFTER adds nothing, so a definition with After, Row and Insert
// gives 1 + 4 = 5.
int EncodeTriggerType(const TTriggerDef &Def)
{
    int t = 0;
    if (Def.Row)
        t |= kRow;
    if (Def.Timing == TTriggerTiming::Before)
        t |= kBefore;
    if (Def.Timing == TTriggerTiming::InsteadOf)
        t |= kInstead;
    if (Def.Insert)
        t |= kInsert;
    if (Def.Delete)
        t |= kDelete;
    if (Def.Update)
        t |= kUpdate;
    if (Def.Truncate)
        t |= kTruncate;
    return t;
}

// Cuts tgargs, in which the server ends each argument with a zero byte. The terminator is what
// keeps empty arguments: the bytes a, 0, 0 give "a" and an empty string, while no bytes at all
// give no arguments.
QStringList SplitTriggerArgs(const QByteArray &TgArgs)
{
    QStringList args;
    qsizetype start = 0;
    for (qsizetype i = 0; i < TgArgs.size(); ++i) {
        if (TgArgs.at(i) == '\0') {
            args << textcodec::fromUtf8(TgArgs.mid(start, i - start));
            start = i + 1;
        }
    }
    // Bytes after the last zero still count as an argument, so a value without its terminator is
    // not lost.
    if (start < TgArgs.size())
        args << QString::fromUtf8(TgArgs.mid(start));
    return args;
}

// Takes the WHEN condition out of the printed definition by walking its tokens through three
// stages: up to EACH, up to WHEN, then up to EXECUTE. "... FOR EACH ROW WHEN (new.a > 0) EXECUTE
// FUNCTION f()" gives "(new.a > 0)", with the parentheses, which TriggerCreateLines relies on
// since it adds none. Without a WHEN clause, or for empty text, the result is empty.
QString CutTriggerWhen(const QString &TriggerDef)
{
    using namespace kdsqltoken;
    const std::vector<TToken> tokens = Tokenize(TriggerDef);
    int depth = 0;
    bool afterEach = false;
    qsizetype whenEnd = -1;
    auto word = [&](const TToken &t, const char *w) {
        return t.FKind == TTokenKind::Word
               && QStringView(TriggerDef).mid(t.FStart, t.FLength).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    for (const TToken &t : tokens) {
        if (t.FKind == TTokenKind::Punct && t.FLength == 1) {
            const QChar c = TriggerDef.at(t.FStart);
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            continue;
        }
        // Words inside parentheses belong to the condition, for instance the WHEN of a CASE
        // expression, and must not move the search on. The depth is back at 0 when the closing
        // EXECUTE comes.
        if (depth != 0)
            continue;
        // Words ahead of EACH are names, events and clauses of the trigger head, so the search for
        // WHEN does not begin until that point is passed.
        if (!afterEach) {
            if (word(t, "EACH"))
                afterEach = true;
            continue;
        }
        if (whenEnd < 0) {
            if (word(t, "WHEN"))
                whenEnd = t.End();
            else if (word(t, "EXECUTE"))
                return QString();
            continue;
        }
        if (word(t, "EXECUTE"))
            return TriggerDef.mid(whenEnd, t.FStart - whenEnd).trimmed();
    }
    return QString();
}

// Writes the arguments as quoted literals separated by commas, the form ParseTriggerArgs splits
// again. No arguments give an empty text, which is read back as none.
QString TriggerArgsText(const QStringList &Args)
{
    QStringList parts;
    for (const QString &a : Args)
        parts << QuoteLiteral(a);
    return parts.join(QStringLiteral(", "));
}

// Splits a comma list whose items are either bare or wrapped in `Quote`, with a doubled quote
// standing for one. With the double quote, the text "a""b", c gives the quoted item a"b and the
// bare item c. The result is built aside, so `Items` keeps its old content when an error is
// returned.
TListError SplitQuotedList(const QString &Text, QChar Quote, QList<TListItem> &Items)
{
    QList<TListItem> out;
    if (Text.trimmed().isEmpty()) {
        Items = out;
        return TListError::None;
    }
    const qsizetype n = Text.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && Text.at(i).isSpace())
            ++i;
        TListItem item;
        if (i < n && Text.at(i) == Quote) {
            // Marks the item as quoted even when its text turns out empty: an empty quoted item is
            // accepted, an empty bare one is an error.
            item.Quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (Text.at(i) == Quote) {
                    // A quote followed by another is one quote character of the text, and both are
                    // stepped over. Testing this before the closing case keeps the item from
                    // ending in its middle.
                    if (i + 1 < n && Text.at(i + 1) == Quote) {
                        item.Text += Quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                item.Text += Text.at(i++);
            }
            if (!closed)
                return TListError::Unclosed;
            while (i < n && Text.at(i).isSpace())
                ++i;
            // After the closing quote only blanks may stand before the comma or the end, so 'a' b
            // is refused instead of losing the b.
            if (i < n && Text.at(i) != u',')
                return TListError::AfterQuote;
        } else {
            const qsizetype start = i;
            while (i < n && Text.at(i) != u',') {
                // A quote inside a bare item, as in a'b, is refused because it could as well be
                // the start of a literal with the comma missing.
                if (Text.at(i) == Quote)
                    return TListError::QuoteInBare;
                ++i;
            }
            item.Text = Text.mid(start, i - start).trimmed();
            // Also catches a comma at the end: after "a," the loop runs once more, finds no text
            // and reports the empty item.
            if (item.Text.isEmpty())
                return TListError::Empty;
        }
        out << item;
        if (i >= n)
            break;
        ++i; // the comma
    }
    Items = out;
    return TListError::None;
}

// Reads the argument box into plain values. 'a,b', 10, foo bar gives the three arguments a,b and
// 10 and foo bar, because commas count between tokens and not inside a literal. `Args` is written
// on success alone; on failure it keeps its content and `Error` holds the message for the user.
bool ParseTriggerArgs(const QString &Text, QStringList &Args, QString &Error)
{
    // Items apart at the commas between tokens: a literal as SQL writes it ('…', E'…', also
    // continued over a line break), read as the server reads it, or a bare text up to the comma.
    const QString unclosed = QStringLiteral("引数の引用符が閉じられていません。");
    QStringList out;
    if (TrimBlanks(Text).isEmpty()) {
        Args = out;
        return true;
    }
    // Starts with one empty item, and each comma opens another. Two commas in a row, or one at the
    // end, therefore leave an item without tokens, which is reported below.
    std::vector<std::vector<db::SqlToken>> items(1);
    for (const db::SqlToken &t : db::lexSql(Text)) {
        if (t.FKind == db::SqlTokenKind::Punct && Text.at(t.FStart) == u',')
            items.emplace_back();
        else
            items.back().push_back(t);
    }
    for (const std::vector<db::SqlToken> &item : items) {
        if (item.empty()) {
            Error = QStringLiteral("空の引数があります。空の文字列は '' と入力して下さい。");
            return false;
        }
        const db::SqlToken &first = item.front();
        const QChar lead = Text.at(first.FStart);
        // Literals with another prefix, such as B'...' or X'...', do not pass this test and are
        // refused by the bare branch, since it accepts no string token.
        const bool literal = first.FKind == db::SqlTokenKind::String && (lead == u'\'' || lead == u'e' || lead == u'E');
        if (literal) {
            // The value is decoded from the token, so doubled quotes and the escapes of an E
            // literal are resolved here and are quoted afresh when the statement is written.
            const std::optional<QString> value = db::sqlStringValue(Text, first);
            if (first.FOpen || !value) {
                Error = unclosed;
                return false;
            }
            if (item.size() > 1) {
                Error = QStringLiteral("引数の指定が正しくありません。引用符の後には「,」で次の引数を続けて下さい。");
                return false;
            }
            out << *value;
            continue;
        }
        for (const db::SqlToken &t : item)
            if (t.FKind == db::SqlTokenKind::String || t.FOpen) {
                Error = unclosed;
                return false;
            }
        // The bare argument is cut from the original text between its first and last token and not
        // joined from the tokens, so the blanks inside it stay as typed.
        out << TrimBlanks(Text.mid(first.FStart, item.back().End() - first.FStart));
    }
    Args = out;
    return true;
}

namespace {

// Completes the shared statement with the transition table columns and the caller's condition on
// the rows.
QString TriggerSql(TkdConnForm *Conn, const QString &Where)
{
    // tgoldtable and tgnewtable came with PostgreSQL 10. Older servers get two NULLs in their
    // place, so the columns behind them keep their numbers for ReadTriggerRow.
    const QString transition = Conn->DBVer() >= 100000 ? QStringLiteral("t.tgoldtable, t.tgnewtable")
                                                       : QStringLiteral("NULL::name, NULL::name");
    // Both places are filled in one call. Two chained calls would scan the inserted text again and
    // replace a % followed by a digit in it.
    return QString::fromLatin1(kTriggerSql).arg(transition, Where);
}

// The trigger of the open query's current row, named as the row names it.
TTriggerDef ReadTriggerRow(db::Query *q)
{
    // The field numbers follow the select list of kTriggerSql, where %1 stands for the two columns
    // 13 and 14. A column added in the middle shifts the numbers after it.
    TTriggerDef d;
    d.Schema = q->field(15).asString();
    d.Table = q->field(16).asString();
    d.Name = q->field(17).asString();
    DecodeTriggerType(q->field(0).asInteger(), d);
    const QString kind = q->field(1).asString();
    d.TableKind = kind.isEmpty() ? QChar() : kind.at(0);
    d.Constraint = CatalogTrue(q->field(2).asString());
    // The names arrive as a JSON array, NULL when the trigger has no UPDATE OF list, so a comma or
    // quote inside a column name cannot split it.
    if (!q->field(3).isNull())
        for (const QJsonValue &v : QJsonDocument::fromJson(q->field(3).asString().toUtf8()).array())
            d.UpdateColumns << v.toString();
    d.RefSchema = q->field(4).asString();
    d.RefTable = q->field(5).asString();
    d.Deferrable = CatalogTrue(q->field(6).asString());
    d.InitDeferred = CatalogTrue(q->field(7).asString());
    d.When = CutTriggerWhen(q->field(8).asString());
    d.FuncSchema = q->field(9).asString();
    d.FuncName = q->field(10).asString();
    d.Args = SplitTriggerArgs(q->field(11).asBytes());
    const QString enabled = q->field(12).asString();
    // 'O' is the server's code for a trigger enabled in the normal way and serves as the default
    // when the column comes back empty.
    d.Enabled = enabled.isEmpty() ? QLatin1Char('O') : enabled.at(0);
    d.OldTable = q->field(13).asString();
    d.NewTable = q->field(14).asString();
    d.Comment = q->field(18).asString();
    d.Clone = CatalogTrue(q->field(19).asString());
    // Filled for a trigger on a partitioned table when some clone differs in state. Each element
    // is itself an array of schema, partition and state, and the order of the query is kept
    // because TriggerCreateLines writes the statements in that order.
    if (!q->field(20).isNull())
        for (const QJsonValue &v : QJsonDocument::fromJson(q->field(20).asString().toUtf8()).array()) {
            const QJsonArray clone = v.toArray();
            const QString state = clone.at(2).toString();
            d.CloneStates << TTriggerCloneState{clone.at(0).toString(), clone.at(1).toString(),
                                                state.isEmpty() ? QLatin1Char('O') : state.at(0)};
        }
    return d;
}

} // namespace

// Loads one trigger by name and returns false when the catalog has none. `Def` is assigned after
// the row is complete, so on the single query a miss leaves it as it was.
bool LoadTriggerDef(TkdConnForm *Conn, const QString &Schema, const QString &Table, const QString &Name,
                    TTriggerDef &Def)
{
    if (CatalogBatchLookup<TTriggerDef>(Conn, 57, {Schema, Table, Name}, Def, &LoadTriggerDefBlock))
        return true;
    // The casts to name let the comparison use the catalog's own type, and they cut an overlong
    // text the way the server cuts identifiers.
    const std::unique_ptr<db::Query> rows = OpenCatalogRows(
        Conn,
        TriggerSql(Conn, QStringLiteral("n.nspname = CAST(:SCHEMA AS name) AND c.relname = CAST(:TABLE AS name) "
                                        "AND t.tgname = CAST(:NAME AS name)")),
        {Schema, Table, Name});
    db::Query *q = rows.get();
    if (q->eof()) {
        q->close();
        return false;
    }
    TTriggerDef d = ReadTriggerRow(q);
    q->close();
    // The definition keeps the names the caller asked with; after the cast these can be longer
    // than the ones in the row.
    d.Schema = Schema;
    d.Table = Table;
    d.Name = Name;
    Def = d;
    return true;
}

// Reads the triggers of a whole block with one statement. The result is keyed by schema, table and
// name as the row gives them, which is why ReadTriggerRow fills those three fields itself.
QHash<QString, TTriggerDef> LoadTriggerDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    return ReadCatalogBatchRows<TTriggerDef>(
        Conn, TriggerSql(Conn, CatalogBatchCondition(QStringLiteral("t.oid"), QStringLiteral("pg_trigger"))), Items,
        &ReadTriggerRow, [](db::Query *, const TTriggerDef &d) { return TScriptBatch::Key(d.Schema, d.Table, d.Name); });
}

// Writes the definition as lines, with each closing semicolon on a line of its own, so the list
// can hold several statements: the CREATE first, then the states that differ from what CREATE
// leaves. `Prefix` goes in front of the table name as it stands and so has to bring its own dot.
QStringList TriggerCreateLines(const TTriggerDef &Def, const QString &Prefix)
{
    QStringList l;
    l << (Def.Constraint ? QStringLiteral("CREATE CONSTRAINT TRIGGER ") : QStringLiteral("CREATE TRIGGER ")) + Q(Def.Name);
    QString ev;
    switch (Def.Timing) {
    case TTriggerTiming::Before: ev = QStringLiteral("BEFORE "); break;
    case TTriggerTiming::After: ev = QStringLiteral("AFTER "); break;
    case TTriggerTiming::InsteadOf: ev = QStringLiteral("INSTEAD OF "); break;
    }
    // Tells whether an event has been written already and the next one needs OR in front. Insert
    // and Delete give "INSERT OR DELETE ", Delete alone gives "DELETE ".
    bool any = false;
    if (Def.Insert) {
        ev += QStringLiteral("INSERT ");
        any = true;
    }
    if (Def.Delete) {
        ev += (any ? QStringLiteral("OR ") : QString()) + QStringLiteral("DELETE ");
        any = true;
    }
    if (Def.Update) {
        ev += (any ? QStringLiteral("OR ") : QString()) + QStringLiteral("UPDATE ");
        // PostgreSQL does not accept a column list for an INSTEAD OF trigger, so the columns are
        // left out there even when the definition holds some.
        if (!Def.UpdateColumns.isEmpty() && Def.Timing != TTriggerTiming::InsteadOf) {
            QStringList cols;
            for (const QString &c : Def.UpdateColumns)
                cols << Q(c);
            ev += QStringLiteral("OF ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ');
        }
        any = true;
    }
    if (Def.Truncate)
        ev += (any ? QStringLiteral("OR ") : QString()) + QStringLiteral("TRUNCATE ");
    l << ev;
    l << QStringLiteral("ON ") + Prefix + Q(Def.Table);
    if (Def.Constraint) {
        // A table named by blanks alone is a table: only no name at all leaves FROM out.
        if (!Def.RefTable.isEmpty())
            l << QStringLiteral("FROM ") + Q(Def.RefSchema) + QLatin1Char('.') + Q(Def.RefTable);
        // INITIALLY DEFERRED is written inside this branch because a constraint that is not
        // deferrable cannot be deferred.
        if (Def.Deferrable) {
            l << QStringLiteral("DEFERRABLE ");
            if (Def.InitDeferred)
                l << QStringLiteral("INITIALLY DEFERRED");
        }
    }
    if (!Def.OldTable.isEmpty() || !Def.NewTable.isEmpty()) {
        QString r = QStringLiteral("REFERENCING");
        if (!Def.OldTable.isEmpty())
            r += QStringLiteral(" OLD TABLE AS ") + Q(Def.OldTable);
        if (!Def.NewTable.isEmpty())
            r += QStringLiteral(" NEW TABLE AS ") + Q(Def.NewTable);
        l << r;
    }
    // Without this line the server takes FOR EACH STATEMENT, its default, so a statement-level
    // trigger needs no clause.
    if (Def.Row)
        l << QStringLiteral("FOR EACH ROW");
    // The condition has to bring its own parentheses, as CutTriggerWhen leaves them. INSTEAD OF
    // triggers cannot have a WHEN condition.
    if (!TrimBlanks(Def.When).isEmpty() && Def.Timing != TTriggerTiming::InsteadOf)
        l << QStringLiteral("WHEN ") + Def.When;
    QStringList args;
    for (const QString &a : Def.Args)
        args << QuoteLiteral(a);
    // PROCEDURE is the older spelling. Servers from version 11 on accept it beside FUNCTION, while
    // earlier ones know no other, so one text serves both.
    l << QStringLiteral("EXECUTE PROCEDURE ") + Q(Def.FuncSchema) + QLatin1Char('.') + Q(Def.FuncName) + QLatin1Char('(')
             + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    l << QStringLiteral(";");
    // Creating a trigger leaves it enabled, so any other state needs a statement after the CREATE.
    // An empty text means there is nothing to add.
    const QString state = EnableStateStatement(Prefix + Q(Def.Table), Def.Enabled, QStringLiteral("TRIGGER"), Q(Def.Name));
    if (!state.isEmpty())
        l << state << QStringLiteral(";");
    // The list holds just the clones whose state differs from the trigger they were cloned from,
    // nearer partitions first. Written after the parent's own state and in this order, a statement
    // for an outer partition does not come after one for a partition below it.
    for (const TTriggerCloneState &c : Def.CloneStates) {
        // A partition in the trigger's own schema takes the same prefix as the table, so the
        // script stays uniform; one in another schema needs that schema spelled out.
        const QString partition = (c.Schema == Def.Schema ? Prefix : Q(c.Schema) + QLatin1Char('.')) + Q(c.Table);
        l << EnableStateStatement(partition, c.Enabled, QStringLiteral("TRIGGER"), Q(Def.Name), true) << QStringLiteral(";");
    }
    return l;
}

QString TriggerDropStatement(const QString &Schema, const QString &Table, const QString &Name, bool Cascade)
{
    return QStringLiteral("DROP TRIGGER ") + Q(Name) + QStringLiteral(" ON ") + Q(Schema) + QLatin1Char('.') + Q(Table)
           + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

// ---------------------------------------------------------------------------------------------

void ApplyTriggerRules(TTriggerControls &C, const QString &Kind, bool IsNew, bool FunctionEmpty)
{
    // An empty kind means that no table is chosen yet and does not count as a view; any other kind
    // than "TABLE" does.
    const bool isView = !Kind.isEmpty() && Kind != QLatin1String("TABLE");
    // 1. Timing: a constraint trigger is AFTER.
    if (C.Constraint) {
        C.After = true;
        C.Before = C.Instead = false;
        C.AfterOn = true;
        C.BeforeOn = C.InsteadOn = false;
    } else {
        C.BeforeOn = C.AfterOn = C.InsteadOn = true;
        // An existing trigger stays on its side: from BEFORE or AFTER the user cannot switch to
        // INSTEAD OF, nor back, since the two sides belong to different kinds of relation at row
        // level. A new trigger may still choose freely.
        if (!IsNew) {
            if (C.Before || C.After)
                C.InsteadOn = false;
            if (C.Instead)
                C.BeforeOn = C.AfterOn = false;
        }
    }
    // 2. TRUNCATE: statement level on tables only.
    if (C.Constraint || ((C.Before || C.After) && C.Row) || C.Instead) {
        // This runs before the row step, so when Row and Truncate are both ticked Row wins and
        // Truncate is cleared. The row step then finds Truncate ticked just where Row was not, and
        // locks Row in turn.
        C.TruncateOn = false;
        C.Truncate = false;
    } else if (C.Before || C.After) {
        if (isView) {
            C.TruncateOn = false;
            C.Truncate = false;
        } else {
            C.TruncateOn = true;
        }
    }
    // 3. FROM of a constraint trigger.
    C.RefOn = C.Constraint;
    // 4. Row level.
    if (C.Constraint) {
        // PostgreSQL allows constraint triggers at row level alone, so the box is ticked and
        // locked.
        C.RowOn = false;
        C.Row = true;
    } else {
        if (C.Before || C.After) {
            if (C.Truncate) {
                C.RowOn = false;
                C.Row = false;
            } else {
                C.RowOn = true;
            }
        } else if (C.Instead) {
            // INSTEAD OF works for each row, so here too the level is fixed and not the user's
            // choice.
            C.RowOn = false;
            C.Row = true;
        }
        // On a view BEFORE and AFTER triggers exist at statement level alone, so the level of an
        // existing trigger there cannot be changed.
        if (!IsNew && isView)
            C.RowOn = false;
    }
    // 5. Deferral.
    C.DeferrableOn = C.Constraint;
    // The check time has a meaning just for a deferrable constraint, so the control depends on
    // both ticks.
    C.CheckTimeOn = C.Constraint && C.Deferrable;
    // 6. UPDATE OF.
    C.UpdColOn = C.Update && !C.Instead;
    // 7. WHEN, and the constraint box of an existing trigger on a view.
    C.WhenOn = C.Constraint || !C.Instead;
    // The box is locked in one case, an existing ordinary trigger on a view, because a constraint
    // trigger needs a table.
    C.ConstraintOn = C.Constraint || IsNew || !isView;
    // 8. The table must be of a kind the trigger can have.
    bool needTable = false;
    // Derives from the ticks what the trigger has to stand on. AFTER INSERT at row level needs a
    // table, the same at statement level accepts a view as well, and INSTEAD OF needs a view. Row
    // is read here after the fourth step has settled it.
    bool needView = false;
    if (C.Constraint)
        needTable = true;
    else if (C.Instead)
        needView = true;
    else if (C.Insert || C.Update || C.Delete)
        needTable = C.Row;
    else if (C.Truncate)
        needTable = true;
    else
        needTable = C.Row;
    // An empty kind counts as a mismatch too; with no table chosen there is nothing to lose by
    // clearing.
    C.ClearTable = (needTable && Kind != QLatin1String("TABLE")) || (needView && Kind != QLatin1String("VIEW"));
    // 9. Arguments need a function.
    C.ParamOn = !FunctionEmpty;
}

// Picks the kind of relation to offer for the present ticks, in line with the eighth step of
// ApplyTriggerRules. An empty result names no single kind.
QString TriggerTableListKind(const TTriggerControls &C, int DBVer)
{
    if (C.Constraint)
        return QStringLiteral("TABLE");
    // With neither BEFORE nor AFTER ticked and no constraint, INSTEAD OF remains, and that works
    // on views.
    if (!C.Before && !C.After)
        return QStringLiteral("VIEW");
    // A trigger with no event ticked yet is treated like one with INSERT, UPDATE or DELETE;
    // TRUNCATE alone falls through to tables.
    if (C.Insert || C.Update || C.Delete || !C.Truncate) {
        if (C.Row)
            return QStringLiteral("TABLE");
        // Triggers on views came with PostgreSQL 9.1, so a statement-level AFTER INSERT gives no
        // fixed kind at 90100 and "TABLE" at 90000.
        return DBVer >= 90100 ? QString() : QStringLiteral("TABLE");
    }
    return QStringLiteral("TABLE");
}
