// Statements of the object-list commands (see objcommands.h).
#include "browser/objcommands.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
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

// The value of the macro that begins at Sql[At] ("&"), and its length; nothing when no macro
// begins there. &NAME, &OWNER and &TYPE in any case; &0 the caption; &n (the longest run of
// digits naming a sub-item from 1 to the last but one) sub-item n - 1.
std::optional<std::pair<QString, qsizetype>> MacroAt(QStringView Sql, qsizetype At, const QString &Caption,
                                                    const QStringList &SubItems)
{
    const QStringView rest = Sql.mid(At + 1);
    const std::pair<const char16_t *, int> words[] = {{u"NAME", -1}, {u"OWNER", 0}, {u"TYPE", 1}};
    for (const auto &[word, sub] : words) {
        const QStringView w(word);
        if (rest.startsWith(w, Qt::CaseInsensitive))
            return std::pair{sub < 0 ? Caption : Sub(SubItems, sub), w.size() + 1};
    }
    if (rest.startsWith(u'0'))
        return std::pair{Caption, qsizetype(2)};
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits) >= u'0' && rest.at(digits) <= u'9')
        ++digits;
    for (; digits > 0; --digits) {
        bool ok = false;
        const int n = rest.left(digits).toInt(&ok);
        if (ok && n >= 1 && n <= SubItems.size() - 1)
            return std::pair{SubItems.at(n - 1), digits + 1};
    }
    return std::nullopt;
}

// The token of Sql that holds the character At inside it (not at its start), its place counted
// in Sql. A body the command leaves open ($tag$ … to the end) is read as the SQL it holds, so
// the token is the innermost one.
std::optional<db::SqlToken> TokenAround(QStringView Sql, qsizetype At)
{
    for (const db::SqlToken &k : db::lexSql(Sql)) {
        if (k.FStart >= At)
            break;
        if (k.End() <= At)
            continue;
        if (k.FKind == db::SqlTokenKind::Dollar && k.FOpen) {
            const QStringView text = Sql.mid(k.FStart, k.FLength);
            const qsizetype tag = text.indexOf(u'$', 1) + 1;
            if (tag > 0 && At >= k.FStart + tag) {
                if (std::optional<db::SqlToken> inner = TokenAround(text.mid(tag), At - k.FStart - tag)) {
                    inner->FStart += k.FStart + tag;
                    return inner;
                }
            }
        }
        return k;
    }
    return std::nullopt;
}

// The macros of a text that holds no closed dollar-quoted body.
QString ExpandFlat(QStringView Sql, const QString &Caption, const QStringList &SubItems)
{
    QString out;
    out.reserve(Sql.size());
    for (qsizetype i = 0; i < Sql.size();) {
        const auto macro = Sql.at(i) == u'&' ? MacroAt(Sql, i, Caption, SubItems) : std::nullopt;
        if (!macro) {
            out += Sql.at(i++);
            continue;
        }
        QString value = macro->first;
        if (const std::optional<db::SqlToken> around = TokenAround(Sql, i)) {
            const db::SqlToken &k = *around;
            if (k.FKind == db::SqlTokenKind::QuotedName) {
                value.replace(u'"', QStringLiteral("\"\""));
            } else if (k.FKind == db::SqlTokenKind::String) {
                value.replace(u'\'', QStringLiteral("''"));
                if (Sql.at(k.FStart) == u'E' || Sql.at(k.FStart) == u'e')
                    value.replace(u'\\', QStringLiteral("\\\\"));
            }
        }
        out += value;
        i += macro->second;
    }
    return out;
}

// A dollar tag that closes Body where it ends and nowhere before: Tag itself when the body
// holds no text that would close it early, else Tag's name with a number ("$$" becomes
// "$q$", "$q1$", ...). The body's meaning is the same under any tag.
QString FreeDollarTag(const QString &Tag, const QString &Body)
{
    auto closesAtEnd = [&](const QString &t) { return (Body + t).indexOf(t) == Body.size(); };
    if (closesAtEnd(Tag))
        return Tag;
    const QString name = Tag.size() > 2 ? Tag.mid(1, Tag.size() - 2) : QStringLiteral("q");
    for (int n = Tag.size() > 2 ? 1 : 0;; ++n) {
        const QString t = u'$' + name + (n > 0 ? QString::number(n) : QString()) + u'$';
        if (closesAtEnd(t))
            return t;
    }
}

// The macros of Sql, each dollar-quoted body expanded as the SQL it holds (at every depth)
// and closed by a tag its new text does not hold.
QString ExpandText(QStringView Sql, const QString &Caption, const QStringList &SubItems)
{
    QString out;
    qsizetype done = 0;
    for (const db::SqlToken &k : db::lexSql(Sql)) {
        if (k.FKind != db::SqlTokenKind::Dollar || k.FOpen)
            continue;
        const QStringView text = Sql.mid(k.FStart, k.FLength);
        const qsizetype tagLength = text.indexOf(u'$', 1) + 1;
        if (tagLength <= 0 || text.size() < 2 * tagLength)
            continue;
        out += ExpandFlat(Sql.mid(done, k.FStart - done), Caption, SubItems);
        const QString body = ExpandText(text.mid(tagLength, text.size() - 2 * tagLength), Caption, SubItems);
        const QString tag = FreeDollarTag(text.left(tagLength).toString(), body);
        out += tag + body + tag;
        done = k.End();
    }
    out += ExpandFlat(Sql.mid(done), Caption, SubItems);
    return out;
}

} // namespace

QString ExpandUserMacros(const QString &Sql, const QString &Caption, const QStringList &SubItems)
{
    // Where each character of the command's own text stands: inside a quoted name or a string
    // literal, a value is written so that it stays inside it, also within a routine's
    // dollar-quoted body, whose tag is chosen anew when a value holds it (a table "v$$w").
    return ExpandText(Sql, Caption, SubItems);
}
