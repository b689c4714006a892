#pragma once
// The statistics views shown by the performance window, as SQL and texts without widgets:
// the five views, the catalog read of a view's columns, the value statements built from
// those columns (every column under its own name, date-time columns as
// "yyyy/mm/dd hh24:mi:ss" in the session's time zone), the object search, the column
// captions and alignments, and the descriptions of the database items.
#include <QList>
#include <QString>

namespace db {
class Connection;
}

// The five tabs of the window, in tab order.
enum class TStatTab { Database, TableIo, TableAccess, IndexIo, IndexAccess };
inline constexpr int kStatTabCount = 5;

// One column of a statistics view as the catalog lists it.
struct TStatColumn {
    QString Name;
    bool DateTime = false; // timestamp or timestamp with time zone
};

// "pg_stat_database", "pg_statio_user_tables", "pg_stat_user_tables",
// "pg_statio_user_indexes", "pg_stat_user_indexes".
QString StatViewName(TStatTab Tab);
// The stem of the workbook file a tab is written to ("DBSTAT", "TBLIOSTAT", ...).
QString StatStem(TStatTab Tab);
// The tab's caption.
QString StatTabCaption(TStatTab Tab);

// The columns of a view in attribute order (parameter :relname): fields "col_name" and
// "col_datetime".
QString StatColumnsSQL();
// The columns of the view of `Tab` in attribute order, read from the catalog.
QList<TStatColumn> ReadStatColumns(db::Connection *C, TStatTab Tab);

// The values of a view: every column of `Columns` under its own name, date-time ones through
// TO_CHAR. The database tab reads one row (parameter :datname); the object tabs read every
// row (ordered by the first column), and with `Search` also the search condition (parameter
// :kensaku, a LIKE pattern): OIDs as text, schema and names without regard to case.
QString StatValueSQL(TStatTab Tab, const QList<TStatColumn> &Columns, bool Search);

// The caption of an object tab's column: "ﾃｰﾌﾞﾙOID" for relid and so on; the name itself
// for the rest.
QString StatColumnCaption(TStatTab Tab, const QString &Name);
// Whether an object tab's column is right-aligned (and sorted as a number): the OIDs and the
// counters after the names; date-time columns stay left-aligned, so they sort by their text.
bool StatColumnRightAligned(TStatTab Tab, int Index, const TStatColumn &Column);

// The database items that carry a description, in their order, and the description of an
// item (lines joined by CR LF; empty for an item without one).
QStringList DbItemNames();
QString DbItemDescription(const QString &Name);
