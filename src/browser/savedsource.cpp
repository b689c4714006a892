/*
 * Works out where a saved source goes and what its first line says, and keeps the option list that
 * maps a database to its script-name table. The path is built in two steps, SavedSourceFolder and
 * then SavedSourceFile on its result. An entry of the list is parted by NameTableEntrySplit for
 * reading and replacing alike, and its value passes through ReadNameTableValue before it becomes
 * SQL. Nothing here writes a file or runs a statement.
 */
#include "browser/savedsource.h"

#include "core/kddialogsupport.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"

#include <QFileInfo>

TSavedSourceOptions SavedSourceOptions(bool After)
{
    const TkdOption &o = TkdOption::Global();
    // The values fill TSavedSourceOptions by position, so their order must follow its fields; two
    // swapped flags would still compile.
    if (After)
        return {o.SaveAfterSrc, o.SaveAfterSrcDir, o.SaveAfterSrcRenum, o.SaveAfterSrcDialog, o.SaveAfterSrcHead};
    return {o.SaveBeforeSrc, o.SaveBeforeSrcDir, o.SaveBeforeSrcRenum, o.SaveBeforeSrcDialog, o.SaveBeforeSrcHead};
}

QString SavedSourceFolder(const QString &Dir, const QString &Schema, const QString &TypeName)
{
    QString dir = Dir;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With plain names, Dir "D:\src\" gives "D:/src/app/TABLE", but "D:\src" gives
    // "D:/srcapp/TABLE".
    return dir + SafePathPart(Schema) + QStringLiteral("/") + SafePathPart(TypeName);
}

QString SavedSourceFile(const QString &Folder, const QString &Base, bool Renum)
{
    const QString stem = Folder + QStringLiteral("/") + SafePathPart(Base);
    if (!Renum)
        return stem + QStringLiteral(".SQL");
    // The number is only looked up, not reserved: until the file is written, a second call returns
    // the same name. With _00 and _01 present the result ends in "_02.SQL".
    for (int n = 0; n < 100; ++n) {
        const QString name = stem + QStringLiteral("_%1.SQL").arg(n, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
    return stem + QStringLiteral("_100.SQL");
}

QString SavedSourceHeader(const QDateTime &When, bool After)
{
    const TkdFormatSettings &f = TkdFormatSettings::Global();
    const QString stamp = When.toString(DelphiToQtFormat(f.ShortDateFormat)) + QLatin1Char(' ')
        + When.toString(DelphiToQtFormat(f.LongTimeFormat));
    return QStringLiteral("-- ") + stamp + (After ? QStringLiteral(" 変更後ソース") : QStringLiteral(" 変更前ソース"));
}

qsizetype NameTableEntrySplit(const QString &Entry)
{
    // A "=" outside double quotes after position From.
    auto bareEquals = [&Entry](qsizetype From) {
        // A doubled quote inside a name flips this twice and so leaves it as it was.
        bool quoted = false;
        for (qsizetype i = From; i < Entry.size(); ++i) {
            if (Entry.at(i) == u'"')
                quoted = !quoted;
            else if (Entry.at(i) == u'=' && !quoted)
                return true;
        }
        return false;
    };
    const qsizetype first = Entry.indexOf(u'=');
    // For a=b="s"."t=1" the first "=" is passed over because a bare one follows; the second has
    // only the quoted one after it, so the database is "a=b".
    for (qsizetype eq = first; eq >= 0; eq = Entry.indexOf(u'=', eq + 1))
        if (!bareEquals(eq + 1))
            return eq;
    return first;
}

QString NameTableOf(const QStringList &NameTable, const QString &Database)
{
    for (const QString &entry : NameTable) {
        const qsizetype eq = NameTableEntrySplit(entry);
        if (eq >= 0 && QStringView(entry).left(eq) == Database)
            return entry.mid(eq + 1);
    }
    return QString();
}

void SetNameTableOf(QStringList &NameTable, const QString &Database, const QString &Value)
{
    // Every entry NameTableOf could read for the database goes; other databases' stay.
    for (qsizetype i = NameTable.size() - 1; i >= 0; --i) {
        const qsizetype eq = NameTableEntrySplit(NameTable.at(i));
        if (eq >= 0 && QStringView(NameTable.at(i)).left(eq) == Database)
            NameTable.removeAt(i);
    }
    if (!Value.isEmpty())
        NameTable << Database + u'=' + Value;
}

QString NameTableValue(const QString &Schema, const QString &Table)
{
    // The forced quotes matter: ReadNameTableValue knows this form by its leading double quote.
    const QString table = QuoteIdentifier(Table, true);
    return Schema.isEmpty() ? table : QuoteIdentifier(Schema, true) + u'.' + table;
}

TNameTableName ReadNameTableValue(const QString &Value)
{
    TNameTableName n;
    if (Value.startsWith(u'"')) {
        // Stored whole by NameTableValue: nothing to cut.
        const TSqlName read = ReadSqlName(Value, TNameLength::AsStored());
        if (!read.Ok() || read.Parts.size() > 2)
            return n;
        n.Schema = read.Qualifier();
        n.Table = read.Name();
    } else {
        // "app.log.x" reads as schema "app" and table "log.x".
        const qsizetype dot = Value.indexOf(u'.');
        n.Schema = dot < 0 ? QString() : Value.left(dot);
        n.Table = dot < 0 ? Value : Value.mid(dot + 1);
    }
    // An empty value, or one like "app.", leaves no table name and is not Ok.
    n.Ok = !n.Table.isEmpty();
    return n;
}

QString NameTableReference(const QString &Table)
{
    const TNameTableName n = ReadNameTableValue(Table);
    if (!n.Ok)
        return QString();
    return n.Schema.isEmpty() ? QuoteIdentifier(n.Table) : QuoteIdentifier(n.Schema) + u'.' + QuoteIdentifier(n.Table);
}

QString NameTableSQL(const QString &Table)
{
    // A table name cannot be a bound parameter, so it is quoted into the text. Table must name a
    // table, or nothing stands after FROM.
    return QStringLiteral(" SELECT SCRIPT_NAME FROM   ") + NameTableReference(Table)
        + QStringLiteral(" WHERE  OWNER         = :OWNER AND    OBJECT_NAME   = :OBJECT_NAME"
                         " AND    OBJECT_TYPE   = :OBJECT_TYPE");
}
