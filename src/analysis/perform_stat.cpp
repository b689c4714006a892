/*
 * Supplies the SQL and the display texts for the five statistics views, each picked by a TStatTab
 * value. ReadStatColumns runs the catalog query for one view, and the columns it returns go to
 * StatValueSQL, which builds the SELECT for the values; the caption and alignment functions judge
 * the same columns by name and position. Reading the columns first lets the statement follow
 * whatever the connected server's view holds. Nothing is kept between calls: the shared data are
 * constant text tables.
 */
#include "analysis/perform_stat.h"

#include "core/kdsub_text.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QStringList>

namespace {

struct TItemText {
    const char16_t *Name;
    const char16_t *Lines; // lines separated by "\n"
};

// The database items with a description, in the order the window lists them.
const TItemText kItems[] = {
    {u"datid", u"データベースのOIDです。"},
    {u"datname", u"データベースの名前です。"},
    {u"numbackends", u"現在データベースに接続しているバックエンドの個数です。\n"
                     u"これは、このビューの中で、現在の状態を反映した値を返す唯一の列です。\n"
                     u" 他の列はすべて、最後にリセットされてから累積された値を返します。"},
    {u"xact_commit", u"このデータベースの中でコミットされたトランザクション数です。"},
    {u"xact_rollback", u"このデータベースの中でロールバックされたトランザクション数です。 "},
    {u"blks_read", u"データベース内で読み取られたディスクブロック数です。"},
    {u"blks_hit", u"読み取りが不要だったディスクブロック数です。\n"
                  u"バッファキャッシュに既にあることが分かっているために\n"
                  u"読み取りが不要だったディスクブロック数です。\n"
                  u"（これにはPostgreSQLのバッファキャッシュにおけるヒットのみが含まれ、\n"
                  u"オペレーティングシステムのファイルシステムキャッシュは含まれません）"},
    {u"tup_returned", u"データベース内の問い合わせで返された行数です。"},
    {u"tup_fetched", u"データベース内の問い合わせで取り出された行数です。"},
    {u"tup_inserted", u"データベース内の問い合わせで挿入された行数です。"},
    {u"tup_updated", u"データベース内の問い合わせで更新された行数です。"},
    {u"tup_deleted", u"データベース内の問い合わせで削除された行数です。"},
    {u"conflicts", u"データベース内のリカバリで競合したためキャンセルされた問い合わせ数です。\n"
                   u"（競合はスタンバイサーバ上でのみ起こります。）"},
    {u"temp_files", u"データベース内の問い合わせによって書き出された一時ファイルの個数です。\n"
                    u"一時ファイルが作成された理由（ソート処理やハッシュ処理）や\n"
                    u"log_temp_filesの設定に関わらず、すべての一時ファイルが計上されます。"},
    {u"temp_bytes", u"データベース内の問い合わせによって一時ファイルに書き出されたデータ量です。\n"
                    u"一時ファイルが作成された理由やlog_temp_filesの設定に関わらず、\n"
                    u"すべての一時ファイルが計上されます。"},
    {u"deadlocks", u"データベース内で検知されたデッドロック数です。"},
    {u"blk_read_time", u"データベース内でバックエンドによりデータファイルブロックの読み取りに費やされた、ミリ秒単位の時間です。"},
    {u"blk_write_time", u"データベース内でバックエンドによりデータファイルブロックの書き出しに費やされた、ミリ秒単位の時間です。"},
    {u"stats_reset", u"統計情報がリセットされた最終時刻です。"},
};

struct TTabText {
    const char16_t *View;
    const char16_t *Stem;
    const char16_t *Caption;
};

// TabText uses the enumerator's number as the row, so these rows must stay in the order of
// TStatTab; a new tab needs its row at the same position and a higher kStatTabCount.
const TTabText kTabs[kStatTabCount] = {
    {u"pg_stat_database", u"DBSTAT", u"ﾃﾞｰﾀﾍﾞｰｽ統計"},
    {u"pg_statio_user_tables", u"TBLIOSTAT", u"ﾃｰﾌﾞﾙIO統計"},
    {u"pg_stat_user_tables", u"TBLACSTAT", u"ﾃｰﾌﾞﾙｱｸｾｽ統計"},
    {u"pg_statio_user_indexes", u"IDXIOSTAT", u"ｲﾝﾃﾞｯｸｽIO統計"},
    {u"pg_stat_user_indexes", u"IDXACSTAT", u"ｲﾝﾃﾞｯｸｽｱｸｾｽ統計"},
};

const TTabText &TabText(TStatTab Tab)
{
    return kTabs[int(Tab)];
}

bool IsIndexTab(TStatTab Tab)
{
    return Tab == TStatTab::IndexIo || Tab == TStatTab::IndexAccess;
}

} // namespace

QString StatViewName(TStatTab Tab)
{
    return QString::fromUtf16(TabText(Tab).View);
}

QString StatStem(TStatTab Tab)
{
    return QString::fromUtf16(TabText(Tab).Stem);
}

QString StatTabCaption(TStatTab Tab)
{
    return QString::fromUtf16(TabText(Tab).Caption);
}

// Both joins act as inner joins, because the WHERE clause tests nspname and attnum and so drops
// rows where they are null. attnum > 0 leaves out the system columns. col_datetime compares type
// OIDs, so a column of another type, a plain date included, comes back false.
QString StatColumnsSQL()
{
    // The views' own columns in attribute order; dropped ones are never listed.
    return QStringLiteral(
        "SELECT A.attname AS \"col_name\","
        " (A.atttypid IN ('pg_catalog.timestamptz'::regtype, 'pg_catalog.timestamp'::regtype)) AS \"col_datetime\""
        " FROM pg_catalog.pg_class C"
        " LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid"
        " LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid"
        " WHERE 0 = 0 AND (C.relkind = 'r' OR C.relkind = 'v') AND N.nspname = 'pg_catalog'"
        " AND C.relname = :relname AND A.attnum > 0 AND NOT A.attisdropped"
        " ORDER BY A.attnum");
}

// A view the server does not have gives no rows and so an empty list, not an error; StatValueSQL
// then selects with *.
QList<TStatColumn> ReadStatColumns(db::Connection *C, TStatTab Tab)
{
    QList<TStatColumn> columns;
    db::Query q(C);
    q.setSmallResult(true);
    q.setSql(StatColumnsSQL());
    q.paramByName(QStringLiteral("relname")).setAsString(StatViewName(Tab));
    q.open();
    for (; !q.eof(); q.next())
        columns << TStatColumn{q.fieldByName(QStringLiteral("col_name")).asString(),
                               q.fieldByName(QStringLiteral("col_datetime")).asBoolean()};
    q.close();
    return columns;
}

QString StatValueSQL(TStatTab Tab, const QList<TStatColumn> &Columns, bool Search)
{
    QStringList list;
    for (const TStatColumn &c : Columns) {
        const QString name = QuoteIdentifier(c.Name, true);
        // The same quoted name fills both %1 marks, as expression and as alias, so a formatted
        // column keeps its own name in the result.
        list << (c.DateTime ? QStringLiteral("TO_CHAR( %1 , 'yyyy/mm/dd hh24:mi:ss') AS %1").arg(name) : name);
    }
    if (list.isEmpty())
        list << QStringLiteral("*");
    QString sql = QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM pg_catalog.")
                  + StatViewName(Tab);
    // The database tab leaves here: its row is picked by :datname, so Search has no effect on it
    // and no ordering is added.
    if (Tab == TStatTab::Database)
        return sql + QStringLiteral(" WHERE datname = :datname");
    sql += QStringLiteral(" WHERE 0 = 0");
    // The outer parentheses keep the OR terms together under the AND. The index columns join the
    // search only on the index tabs, since the table views have no indexrelid or indexrelname and
    // the server would refuse the statement.
    if (Search) {
        sql += QStringLiteral(" AND ( ( CAST(relid AS varchar) LIKE :kensaku )"
                              " OR ( UPPER(schemaname) LIKE UPPER(:kensaku) )"
                              " OR ( UPPER(relname) LIKE UPPER(:kensaku) )");
        if (IsIndexTab(Tab))
            sql += QStringLiteral(" OR ( CAST(indexrelid AS varchar) LIKE :kensaku )"
                                  " OR ( UPPER(indexrelname) LIKE UPPER(:kensaku) )");
        sql += QStringLiteral(" )");
    }
    // In the order the list shows first (its first column, an OID, as a number), so the
    // fill has nothing to sort.
    return sql + QStringLiteral(" ORDER BY 1");
}

QString StatColumnCaption(TStatTab Tab, const QString &Name)
{
    if (Name == u"relid")
        return QStringLiteral("ﾃｰﾌﾞﾙOID");
    if (Name == u"schemaname")
        return QStringLiteral("ｽｷｰﾏ名");
    if (Name == u"relname")
        return QStringLiteral("ﾃｰﾌﾞﾙ名");
    if (IsIndexTab(Tab)) {
        if (Name == u"indexrelid")
            return QStringLiteral("ｲﾝﾃﾞｯｸｽOID");
        if (Name == u"indexrelname")
            return QStringLiteral("ｲﾝﾃﾞｯｸｽ名");
    }
    return Name;
}

bool StatColumnRightAligned(TStatTab Tab, int Index, const TStatColumn &Column)
{
    if (Column.Name == u"relid" || Column.Name == u"indexrelid")
        return true;
    // Positions count from 0: the table views begin with relid, schemaname, relname (0 to 2), the
    // index views with relid, indexrelid, schemaname, relname, indexrelname (0 to 4). So column 3
    // is a counter and goes right on a table tab, but is relname and stays left on an index tab.
    return !Column.DateTime && Index > (IsIndexTab(Tab) ? 4 : 2);
}

QStringList DbItemNames()
{
    QStringList names;
    for (const TItemText &i : kItems)
        names << QString::fromUtf16(i.Name);
    return names;
}

QString DbItemDescription(const QString &Name)
{
    // The name must match exactly, case included.
    for (const TItemText &i : kItems)
        if (Name == QString::fromUtf16(i.Name))
            return QString::fromUtf16(i.Lines).replace(u'\n', QStringLiteral("\r\n"));
    return QString();
}
