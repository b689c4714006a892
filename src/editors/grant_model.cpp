/*
 * Turns the selected list rows into targets, reads their access lists, and derives from them the
 * rows, box states and grant changes a privilege window works with. GrantTargetsOf comes first and
 * ReadGrantAcls then fills the targets in place; the rows, states and changes are computed from
 * the targets alone, without the server. The line number, an index into GrantLines, ties these
 * parts together. A NULL access list does not mean that nobody holds anything: it stands for the
 * kind's defaults, which are rebuilt wherever the grants are listed or counted.
 */
#include "editors/grant_model.h"

#include "browser/grantscript.h"
#include "core/kdsub_text.h"
#include "editors/catalog_lookup.h"

namespace {

const QString kPublic = QStringLiteral("public");

// The lines each kind's defaults cover when its access list is NULL (the owner holds them;
// functions and types also give theirs to public).
QList<int> DefaultLines(TGrantKind Kind)
{
    // The numbers index GrantLines, so {4, 7, 8} for a sequence is SELECT, UPDATE and USAGE.
    // Reordering that table means changing these and the numbers in GrantLineApplies.
    switch (Kind) {
    case TGrantKind::Relation: return {0, 2, 3, 4, 5, 6, 7};
    case TGrantKind::Routine: return {1};
    case TGrantKind::Type: return {8};
    case TGrantKind::Sequence: return {4, 7, 8};
    case TGrantKind::None: break;
    }
    return {};
}

bool PublicHoldsDefaults(TGrantKind Kind)
{
    return Kind == TGrantKind::Routine || Kind == TGrantKind::Type;
}

QString DefaultClass(TGrantKind Kind)
{
    switch (Kind) {
    case TGrantKind::Relation: return QStringLiteral("TABLE");
    case TGrantKind::Routine: return QStringLiteral("FUNCTION");
    case TGrantKind::Type: return QStringLiteral("TYPE");
    case TGrantKind::Sequence: return QStringLiteral("SEQUENCE");
    case TGrantKind::None: break;
    }
    return QString();
}

} // namespace

const std::array<TGrantLine, kGrantLineCount> &GrantLines()
{
    // Keywords must be spelled as PrivilegeOfLetter returns them, because held grants are matched
    // to lines by comparing the two.
    static const std::array<TGrantLine, kGrantLineCount> lines = {{
        {QStringLiteral("DELETE(データ削除権)"), QStringLiteral("DELETE"), u'd'},
        {QStringLiteral("EXECUTE(プログラム実行権)"), QStringLiteral("EXECUTE"), u'X'},
        {QStringLiteral("INSERT(データ追加権)"), QStringLiteral("INSERT"), u'a'},
        {QStringLiteral("REFERENCES(制約作成権)"), QStringLiteral("REFERENCES"), u'x'},
        {QStringLiteral("SELECT(データ問合せ権)"), QStringLiteral("SELECT"), u'r'},
        {QStringLiteral("TRIGGER(トリガ作成権)"), QStringLiteral("TRIGGER"), u't'},
        {QStringLiteral("TRUNCATE(データ消去権)"), QStringLiteral("TRUNCATE"), u'D'},
        {QStringLiteral("UPDATE(データ更新権)"), QStringLiteral("UPDATE"), u'w'},
        {QStringLiteral("USAGE(関数作成権)"), QStringLiteral("USAGE"), u'U'},
    }};
    return lines;
}

TGrantKind GrantKindOf(const TListTarget &Target, int DBVer)
{
    switch (Target.Code) {
    case 45: case 47: return TGrantKind::Relation;
    case 51: case 52: return TGrantKind::Routine;
    case 58: return TGrantKind::Sequence;
    case 55:
        return DBVer >= 90200 && Target.TypType != QLatin1String("p") ? TGrantKind::Type : TGrantKind::None;
    default: return TGrantKind::None;
    }
}

bool GrantLineApplies(int Line, TGrantKind Kind)
{
    switch (Kind) {
    // Written as exclusions, so the range has to be tested too; the other kinds name their lines
    // and thereby reject any other number.
    case TGrantKind::Relation: return Line != 1 && Line != 8 && Line >= 0 && Line < kGrantLineCount;
    case TGrantKind::Routine: return Line == 1;
    case TGrantKind::Type: return Line == 8;
    case TGrantKind::Sequence: return Line == 4 || Line == 7 || Line == 8;
    case TGrantKind::None: break;
    }
    return false;
}

QList<TGrantTarget> GrantTargetsOf(const QList<TListTarget> &Items, int DBVer)
{
    QList<TGrantTarget> out;
    out.reserve(Items.size());
    // Rows of kind None stay in the list: GrantLineStates counts them, and TGrantListRow::Target
    // is a position in this list.
    for (const TListTarget &i : Items) {
        TGrantTarget t;
        t.Item = i;
        t.Kind = GrantKindOf(i, DBVer);
        out << t;
    }
    return out;
}

bool ReadGrantAcls(TkdConnForm *Owner, QList<TGrantTarget> &Targets, const std::function<bool(int, int)> &Step,
                   const std::function<void(const QString &)> &Failed)
{
    const int dbVer = Owner ? Owner->DBVer() : 0;
    const int total = int(Targets.size());
    for (int i = 0; i < total; ++i) {
        TGrantTarget &t = Targets[i];
        // The results of an earlier read are cleared, but Oid is kept: it tells the check below
        // whether this target has been read before.
        t.Found = false;
        t.Entries.clear();
        t.ColumnGrants.clear();
        t.AclNull = true;
        // Stopping leaves this target cleared and the later ones untouched, and skips the identity
        // read at the end, so the list is then only partly fresh.
        if (Step && Step(i + 1, total))
            return false;
        if (t.Kind == TGrantKind::None)
            continue;
        // The statement of the code: functions and procedures by the list's OID, the others
        // by schema and name, both as values.
        const int code = t.Kind == TGrantKind::Routine ? 52 : t.Item.Code;
        const QString sql = GrantObjectSQL(code, dbVer);
        if (sql.isEmpty())
            continue;
        const QStringList values = t.Kind == TGrantKind::Routine ? QStringList{QString::number(t.Item.Oid)}
                                                                 : QStringList{t.Item.Schema, t.Item.Name};
        try {
            const QList<QStringList> rows = ReadCatalogRows(Owner, sql, values);
            if (rows.isEmpty())
                continue;
            // cls, nspname, name, rolname, stracl, lenacl, oid, objoid
            const QStringList &r = rows.first();
            // The first read must reach the object of the list's row: after a rename by another
            // session, or for a name that reads like another one in the client's encoding, the
            // names lead to an object the user did not choose. (A later read follows what the
            // window read first; a statement finds what moved since, MovedTargets.)
            if (t.Item.RowOid != 0 && t.Oid == 0 && ListOid(r.value(7)) != t.Item.RowOid) {
                // Example: the row carries OID 16400 but its name now leads to 16512. Found stays
                // false, and Oid stays 0, so the next load makes the same test again.
                if (Failed)
                    Failed(QStringLiteral("「%1.%2」の名前は、一覧で選んだオブジェクトとは別のオブジェクトを指しています"
                                          "（名前が変更されたか、この接続の文字コードでは同じ文字に見える別の名前があります）。"
                                          "このオブジェクトは対象から外しました。")
                               .arg(t.Item.Schema, t.Item.Name));
                continue;
            }
            t.Found = true;
            t.Oid = ListOid(r.value(7));
            t.Class = r.value(0);
            t.Owner = r.value(3);
            // An empty length is taken as no stored list, and later code then puts the kind's
            // defaults in place of Entries.
            t.AclNull = r.value(5).isEmpty();
            if (!t.AclNull)
                t.Entries = ReadAcl(r.value(4).split(QStringLiteral("\r\n")));
            // The grants on a table's columns, with their grantors.
            if (t.Kind == TGrantKind::Relation)
                for (const TGrantItem &g : ReadGrantItems(Owner, TAclClass::Relation, t.Oid))
                    if (!g.Column.isEmpty())
                        t.ColumnGrants << g;
        } catch (const std::exception &e) {
            if (Failed)
                Failed(QString::fromUtf8(e.what()));
        }
    }
    // A routine's overload is told by its argument types: read by its OID with the others.
    QList<TkdCatalogObject> found;
    for (const TGrantTarget &t : Targets)
        if (t.Found && t.Kind == TGrantKind::Routine)
            found << GrantIdentity(t);
    try {
        const TkdCatalogFacts facts = ReadFollowedObjects(Owner, found);
        for (TGrantTarget &t : Targets)
            if (t.Found && t.Kind == TGrantKind::Routine) {
                // For a routine the Table field carries the argument types, the same field
                // GrantIdentity fills from ArgTypes.
                if (const std::optional<TkdCatalogObject> now = facts.Find(GrantIdentity(t).Code, t.Oid))
                    t.ArgTypes = now->Table;
                else
                    t.Found = false; // dropped since its read: nothing to show or grant
            }
    } catch (const std::exception &e) {
        if (Failed)
            Failed(QString::fromUtf8(e.what()));
    }
    return true;
}

TkdCatalogObject GrantIdentity(const TGrantTarget &Target)
{
    TkdCatalogObject o;
    switch (Target.Kind) {
    case TGrantKind::Routine: o.Code = 52; break;
    case TGrantKind::Sequence: o.Code = 58; break;
    case TGrantKind::Type: o.Code = 55; break;
    default: o.Code = 45; break; // tables and views: both in pg_class
    }
    o.Oid = Target.Oid;
    o.Schema = Target.Item.Schema;
    o.Name = Target.Item.Name;
    o.Table = Target.ArgTypes;
    return o;
}

TAclClass GrantAclClass(const TGrantTarget &Target)
{
    switch (Target.Kind) {
    case TGrantKind::Routine: return TAclClass::Routine;
    case TGrantKind::Type: return TAclClass::Type;
    case TGrantKind::Sequence: return TAclClass::Sequence;
    default: return TAclClass::Relation;
    }
}

QList<TGrantItem> GrantItemsOfTarget(const TGrantTarget &Target)
{
    QList<TGrantItem> items;
    if (Target.AclNull) {
        const auto &lines = GrantLines();
        for (int line : DefaultLines(Target.Kind)) {
            // Example: a function of alice with no stored list gives EXECUTE to alice and to
            // public, both granted by alice. The server's defaults carry no grant option, hence
            // false.
            items << TGrantItem{QString(), Target.Owner, Target.Owner, lines[line].Keyword, false};
            if (PublicHoldsDefaults(Target.Kind))
                items << TGrantItem{QString(), kPublic, Target.Owner, lines[line].Keyword, false};
        }
    } else {
        items = GrantItemsOf(Target.Entries);
    }
    // Column grants are added in both cases, since a table may have no list of its own while its
    // columns do.
    return items + Target.ColumnGrants;
}

QList<TGrantListRow> GrantRows(const QList<TGrantTarget> &Targets)
{
    QList<TGrantListRow> rows;
    const auto &lines = GrantLines();
    for (int i = 0; i < Targets.size(); ++i) {
        const TGrantTarget &t = Targets.at(i);
        if (!t.Found || t.Kind == TGrantKind::None)
            continue;
        if (t.AclNull) {
            for (int line : DefaultLines(t.Kind)) {
                rows << TGrantListRow{t.Owner, line, false, i, t.Owner, QString()};
                if (PublicHoldsDefaults(t.Kind))
                    rows << TGrantListRow{kPublic, line, false, i, t.Owner, QString()};
            }
        } else {
            // Each entry has its own grantor, so a privilege that two roles gave to one grantee
            // makes two rows, and each can be revoked by itself.
            for (const TAclEntry &e : t.Entries)
                for (int line = 0; line < kGrantLineCount; ++line)
                    if (e.Has(lines[line].Letter))
                        rows << TGrantListRow{e.Grantee, line, e.HasGrantOption(lines[line].Letter), i, e.Grantor, QString()};
        }
        // Column grants carry keywords rather than letters, so the line is found by keyword; a
        // privilege without a line makes no row.
        for (const TGrantItem &g : t.ColumnGrants)
            for (int line = 0; line < kGrantLineCount; ++line)
                if (lines[line].Keyword == g.Privilege)
                    rows << TGrantListRow{g.Grantee, line, g.Option, i, g.Grantor, g.Column};
    }
    return rows;
}

QString GrantRowPrivilege(const TGrantListRow &Row)
{
    const QString keyword = GrantLines()[Row.Line].Keyword;
    return Row.Column.isEmpty() ? keyword : keyword + u'(' + Row.Column + u')';
}

std::array<bool, kGrantLineCount> GrantLinesEnabled(const QList<TGrantTarget> &Targets)
{
    std::array<bool, kGrantLineCount> on{};
    for (const TGrantTarget &t : Targets)
        if (t.Found)
            for (int line = 0; line < kGrantLineCount; ++line)
                on[line] = on[line] || GrantLineApplies(line, t.Kind);
    return on;
}

std::array<TGrantLineState, kGrantLineCount> GrantLineStates(const QList<TGrantTarget> &Targets, const QString &Grantee)
{
    // Two counts per line: the objects on which the grantee holds the privilege, and those where
    // the option comes with it. Column grants are not counted, so UPDATE on a single column does
    // not tick the UPDATE box.
    std::array<int, kGrantLineCount> held{}, option{};
    const auto &lines = GrantLines();
    for (const TGrantTarget &t : Targets) {
        if (!t.Found || t.Kind == TGrantKind::None)
            continue;
        if (t.AclNull) {
            if (Grantee == t.Owner || (Grantee == kPublic && PublicHoldsDefaults(t.Kind)))
                for (int line : DefaultLines(t.Kind))
                    ++held[line];
            continue;
        }
        // An object counts once per line, however many grantors gave the grantee the privilege.
        std::array<bool, kGrantLineCount> heldHere{}, optionHere{};
        for (const TAclEntry &e : t.Entries) {
            if (e.Grantee != Grantee)
                continue;
            for (int line = 0; line < kGrantLineCount; ++line) {
                heldHere[line] = heldHere[line] || e.Has(lines[line].Letter);
                optionHere[line] = optionHere[line] || e.HasGrantOption(lines[line].Letter);
            }
        }
        for (int line = 0; line < kGrantLineCount; ++line) {
            held[line] += heldHere[line] ? 1 : 0;
            option[line] += optionHere[line] ? 1 : 0;
        }
    }
    // Every selected object counts, those passed over too.
    const int all = int(Targets.size());
    // With three objects selected, three holders give checked, one or two partly checked, none
    // unchecked. Testing n > 0 first keeps an empty selection unchecked, where 0 >= 0 alone would
    // tick every box.
    auto state = [all](int n) {
        return n > 0 && n >= all ? Qt::Checked : n > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    };
    std::array<TGrantLineState, kGrantLineCount> out;
    for (int line = 0; line < kGrantLineCount; ++line)
        out[line] = {state(held[line]), state(option[line])};
    return out;
}

QString GrantObjectText(const TGrantTarget &Target)
{
    // Class is empty until a read has found the object. Only the catalog's word can say PROCEDURE,
    // as the fallback calls a routine FUNCTION.
    const QString cls = Target.Class.isEmpty() ? DefaultClass(Target.Kind) : Target.Class;
    QString text = cls + u' ' + QuoteIdentifier(Target.Item.Schema) + u'.' + QuoteIdentifier(Target.Item.Name);
    // The signature goes in as the list row gives it, unquoted; without it the name would not tell
    // overloads apart.
    if (Target.Kind == TGrantKind::Routine)
        text += u'(' + Target.Item.Signature + u')';
    return text;
}

QString GrantDisplayName(const TGrantTarget &Target)
{
    return Target.Item.Schema + u'.' + Target.Item.Name;
}

QList<TGrantChange> GrantLineChanges(const TGrantTarget &Target, int Line, const TGrantLineState &State,
                                     const QString &Grantee)
{
    using K = TGrantChange::Kind;
    if (!Target.Found || !GrantLineApplies(Line, Target.Kind))
        return {};
    const QString keyword = GrantLines()[Line].Keyword;
    QList<TGrantItem> held;
    bool option = false;
    // Defaults count as held too: clearing EXECUTE for public on a function with no stored list
    // finds the owner's default grant and makes a REVOKE of it. The option flag is set if at least
    // one grantor gave the option.
    for (const TGrantItem &g : GrantItemsOfTarget(Target))
        if (g.Column.isEmpty() && g.Grantee == Grantee && g.Privilege == keyword) {
            held << g;
            option = option || g.Option;
        }
    QList<TGrantChange> changes;
    if (State.Privilege == Qt::Unchecked) {
        // One revoke per grantor, since a single one would leave the others' grants and with them
        // the privilege. Without cascade the server rejects a revoke on which other grants depend.
        for (const TGrantItem &g : held)
            changes << TGrantChange{K::Revoke, g, false};
        return changes;
    }
    if (held.isEmpty()) {
        // A partly checked box makes nothing here: this is one of the objects without the
        // privilege, and it stays so.
        if (State.Privilege == Qt::Checked)
            changes << TGrantChange{K::Grant, TGrantItem{QString(), Grantee, QString(), keyword, State.GrantOption == Qt::Checked}, false};
        return changes;
    }
    // Example: alice gave the privilege with the option and carol without. Clearing the right box
    // makes one RevokeOption, for alice's grant; ticking it makes nothing, as the option is
    // already held. A partly checked right box matches neither branch.
    if (State.GrantOption == Qt::Checked && !option)
        changes << TGrantChange{K::Grant, TGrantItem{QString(), Grantee, QString(), keyword, true}, false};
    else if (State.GrantOption == Qt::Unchecked && option)
        for (const TGrantItem &g : held)
            if (g.Option)
                changes << TGrantChange{K::RevokeOption, g, false};
    return changes;
}

TGrantChange GrantRowRevoke(const TGrantListRow &Row, bool Cascade)
{
    // Grantor and column have to be passed on from the row: GrantActions runs the revoke as that
    // grantor, and without the column it would revoke the privilege on the whole table.
    return TGrantChange{TGrantChange::Kind::Revoke,
                        TGrantItem{Row.Column, Row.Grantee, Row.Grantor, GrantLines()[Row.Line].Keyword, Row.GrantOption},
                        Cascade};
}
