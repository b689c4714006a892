// Statements of the object-list commands (see objcommands.h).
#include "browser/objcommands.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdsqlplace.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

QString Q(const QString &S)
{
    return QuoteIdentifier(S);
}

QString Qualified(const QString &Schema, const QString &Name)
{
    return Q(Schema) + u'.' + Q(Name);
}

QString Sub(const QStringList &Items, int Index)
{
    return Index >= 0 && Index < Items.size() ? Items.at(Index) : QString();
}

} // namespace

TListObject ListObjectOf(const QString &Caption, int ImageIndex, const QStringList &SubItems)
{
    TListObject o;
    o.Type = ImageIndex;
    o.Name = Caption;
    o.Schema = Sub(SubItems, kSubSchema);
    o.Table = Sub(SubItems, kSubTable);
    o.Arguments = Sub(SubItems, kSubArguments);
    o.Oid = Sub(SubItems, kSubOid);
    return o;
}

TkdCatalogObject ListIdentity(const TListObject &O, const QString &ArgTypes)
{
    TkdCatalogObject id;
    id.Code = O.Type;
    id.Oid = O.Identity;
    id.Schema = O.Schema;
    id.Name = O.Name;
    if (O.Type == 57 || O.Type == 66 || O.Type == 127)
        id.Table = O.Table;
    else if (O.Type == 52)
        id.Table = ArgTypes;
    return id;
}

quint32 ObjectOid(const TListObject &O)
{
    return ObjectOid(O.Oid);
}

quint32 ObjectOid(const QString &Oid)
{
    bool ok = false;
    const quint32 oid = Oid.trimmed().toUInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' は有効な整数値ではありません").arg(Oid).toStdString());
    return oid;
}

bool OffersCascade(int Type)
{
    return Type == 45 || Type == 55;
}

QString DropStatement(const TListObject &O, bool Cascade)
{
    const QString cascade = Cascade ? QStringLiteral(" CASCADE") : QString();
    switch (O.Type) {
    case 45:
        return QStringLiteral("DROP TABLE ") + Qualified(O.Schema, O.Name) + cascade;
    case 46:
        return QStringLiteral("DROP INDEX ") + Qualified(O.Schema, O.Name);
    case 47:
        return QStringLiteral("DROP VIEW ") + Qualified(O.Schema, O.Name);
    case 52:
        return QStringLiteral("DROP ") + RoutineKindWord(O.RoutineKind) + u' ' + Qualified(O.Schema, O.Name) + u'('
               + O.Arguments + u')' + cascade;
    case 55:
        return QStringLiteral("DROP TYPE ") + Qualified(O.Schema, O.Name) + cascade;
    case 57:
        return QStringLiteral("DROP TRIGGER ") + Q(O.Name) + QStringLiteral(" ON ") + Qualified(O.Schema, O.Table);
    case 58:
        return QStringLiteral("DROP SEQUENCE ") + Qualified(O.Schema, O.Name);
    case 66:
        return QStringLiteral("ALTER TABLE ") + Qualified(O.Schema, O.Table) + QStringLiteral(" DROP CONSTRAINT ") + Q(O.Name);
    case 127:
        return QStringLiteral("DROP RULE ") + Q(O.Name) + QStringLiteral(" ON ") + Qualified(O.Schema, O.Table);
    default:
        return QString();
    }
}

QString RenameStatement(const TListObject &O, const QString &NewName, const QString &ConstraintTable)
{
    const QString to = QStringLiteral(" RENAME TO ") + Q(NewName);
    switch (O.Type) {
    case 45:
        return QStringLiteral("ALTER TABLE ") + Qualified(O.Schema, O.Name) + to;
    case 46:
        return QStringLiteral("ALTER INDEX  ") + Qualified(O.Schema, O.Name) + to;
    case 47:
        return QStringLiteral("ALTER VIEW ") + Qualified(O.Schema, O.Name) + to;
    case 52:
        return QStringLiteral("ALTER ") + RoutineKindWord(O.RoutineKind) + u' ' + Qualified(O.Schema, O.Name)
               + QStringLiteral(" (") + O.Arguments
               + QStringLiteral(") ") + to;
    case 55:
        return QStringLiteral("ALTER TYPE ") + Qualified(O.Schema, O.Name) + to;
    case 57:
        return QStringLiteral("ALTER TRIGGER ") + Q(O.Name) + QStringLiteral(" ON ") + Qualified(O.Schema, O.Table) + to;
    case 58:
        return QStringLiteral("ALTER SEQUENCE ") + Qualified(O.Schema, O.Name) + to;
    case 66:
        return QStringLiteral("ALTER TABLE ") + Qualified(O.Schema, ConstraintTable) + QStringLiteral(" RENAME CONSTRAINT ")
               + Q(O.Name) + QStringLiteral(" TO ") + Q(NewName);
    default:
        return QString();
    }
}

bool MayRenameObject(const TListObject &O, const QString &LoginSchema, int DBVer)
{
    switch (O.Type) {
    case 45: case 46: case 47: case 52: case 55: case 57: case 58:
        break;
    case 66:
        if (DBVer < 90200)
            return false;
        break;
    default:
        return false;
    }
    return O.Schema == LoginSchema;
}

QStringList ReindexLines(const QString &Schema, const QString &Name)
{
    return {QStringLiteral("REINDEX INDEX ") + Qualified(Schema, Name), QStringLiteral(";")};
}

namespace {

// A macro found in a command's text: its value, what the value is, and its length.
struct TMacro {
    QString Value;
    TSqlValueKind Kind = TSqlValueKind::Text;
    qsizetype Length = 0;
};

// The macro that begins at Sql[At] ("&"); nothing when no macro begins there. &NAME, &OWNER and
// &TYPE in any case; &0 the caption; &n (the longest run of digits naming a sub-item from 1 to
// the last but one) sub-item n - 1. The caption and the schema (&NAME, &0, &OWNER, &1) are
// names; every other value is a text.
std::optional<TMacro> MacroAt(QStringView Sql, qsizetype At, const QString &Caption, const QStringList &SubItems)
{
    const QStringView rest = Sql.mid(At + 1);
    const std::pair<const char16_t *, int> words[] = {{u"NAME", -1}, {u"OWNER", 0}, {u"TYPE", 1}};
    for (const auto &[word, sub] : words) {
        const QStringView w(word);
        if (rest.startsWith(w, Qt::CaseInsensitive))
            return TMacro{sub < 0 ? Caption : Sub(SubItems, sub), sub <= 0 ? TSqlValueKind::Name : TSqlValueKind::Text,
                          w.size() + 1};
    }
    if (rest.startsWith(u'0'))
        return TMacro{Caption, TSqlValueKind::Name, 2};
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits) >= u'0' && rest.at(digits) <= u'9')
        ++digits;
    for (; digits > 0; --digits) {
        bool ok = false;
        const int n = rest.left(digits).toInt(&ok);
        if (ok && n >= 1 && n <= SubItems.size() - 1)
            return TMacro{SubItems.at(n - 1), n == 1 ? TSqlValueKind::Name : TSqlValueKind::Text, digits + 1};
    }
    return std::nullopt;
}

// The macros of a text that holds no closed dollar-quoted body, each value written by the
// token it stands in (PlaceSqlValue).
QString ExpandFlat(QStringView Sql, const QString &Caption, const QStringList &SubItems, db::SqlLexOptions Options)
{
    QString out;
    out.reserve(Sql.size());
    for (qsizetype i = 0; i < Sql.size();) {
        const std::optional<TMacro> macro = Sql.at(i) == u'&' ? MacroAt(Sql, i, Caption, SubItems) : std::nullopt;
        if (!macro) {
            out += Sql.at(i++);
            continue;
        }
        TSqlPlace place = SqlPlaceAt(Sql, i, Options);
        // The text beside the value, from the last token written before it and up to the end
        // of the command's next token: the value must not run together with them.
        const std::vector<db::SqlToken> written = db::lexSql(out, Options);
        place.Before = written.empty() ? out : out.mid(written.back().FStart);
        db::SqlLexer next(Sql, i + macro->Length, Options);
        db::SqlToken after{};
        place.After = next.next(after) ? Sql.mid(i + macro->Length, after.End() - i - macro->Length).toString()
                                       : Sql.mid(i + macro->Length).toString();
        const std::optional<QString> text = PlaceSqlValue(macro->Value, macro->Kind, place);
        if (!text)
            throw EUserMacroValue(Sql.mid(i, macro->Length).toString(), SqlCommentText(macro->Value), InWord(place));
        out += *text;
        i += macro->Length;
    }
    return out;
}

// The macros of Sql, each dollar-quoted body expanded as the SQL it holds (at every depth)
// and closed by a tag its new text does not hold.
QString ExpandText(QStringView Sql, const QString &Caption, const QStringList &SubItems, db::SqlLexOptions Options)
{
    QString out;
    qsizetype done = 0;
    for (const db::SqlToken &k : db::lexSql(Sql, Options)) {
        if (k.FKind != db::SqlTokenKind::Dollar || k.FOpen)
            continue;
        const QStringView text = Sql.mid(k.FStart, k.FLength);
        const qsizetype tagLength = text.indexOf(u'$', 1) + 1;
        if (tagLength <= 0 || text.size() < 2 * tagLength)
            continue;
        out += ExpandFlat(Sql.mid(done, k.FStart - done), Caption, SubItems, Options);
        const QString body = ExpandText(text.mid(tagLength, text.size() - 2 * tagLength), Caption, SubItems, Options);
        out += DollarQuoted(body, text.left(tagLength).toString());
        done = k.End();
    }
    out += ExpandFlat(Sql.mid(done), Caption, SubItems, Options);
    return out;
}

QString MacroValueMessage(const QString &Macro, const QString &Value, bool Glued)
{
    if (Glued)
        return QStringLiteral("「%1」は、マクロ %2 の位置には置けません。前後の文字と続いて一つの名前になる位置には、"
                              "文字・数字・_ だけの値しか置けません。")
            .arg(Value, Macro);
    return QStringLiteral("「%1」は、マクロ %2 の位置には置けません。引用符の外には、文の区切り(;)・コメント・"
                          "閉じていない引用符や括弧・改行を含む値は置けません。\"…\" または '…' の中に書いて下さい。")
        .arg(Value, Macro);
}

} // namespace

EUserMacroValue::EUserMacroValue(const QString &Macro, const QString &Value, bool Glued)
    : std::runtime_error(MacroValueMessage(Macro, Value, Glued).toStdString()),
      FMessage(MacroValueMessage(Macro, Value, Glued))
{
}

QString ExpandUserMacros(const QString &Sql, const QString &Caption, const QStringList &SubItems, db::SqlLexOptions Options)
{
    // One pass over the command's own text: each value is written by the token it stands in
    // (a quoted name, a literal, a comment, between tokens), also within a routine's
    // dollar-quoted body, whose tag is chosen anew when a value holds it (a table "v$$w").
    return ExpandText(Sql, Caption, SubItems, Options);
}
