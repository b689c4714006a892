// The formatter with the program's FORMAT options (kept apart from the formatter itself so
// that the formatter builds without the option store, for instance in the fuzz targets).
#include "core/kdsub_sql.h"

QString FormatSQL(const QString &Text, db::SqlLexOptions Options)
{
    return FormatSQL(Text, TFormatOption::Global(), Options);
}

QString FormatSQLWithLineBreaks(const QString &Text, const QString &LineBreak, db::SqlLexOptions Options)
{
    const QString formatted = FormatSQL(Text, Options);
    if (LineBreak == QLatin1String("\r\n"))
        return formatted;
    QString r;
    r.reserve(formatted.size());
    qsizetype at = 0;
    auto gap = [&](qsizetype to) {
        const QStringView g = QStringView(formatted).mid(at, to - at);
        for (qsizetype i = 0; i < g.size(); ++i) {
            if (g[i] == u'\r' && i + 1 < g.size() && g[i + 1] == u'\n') {
                r += LineBreak;
                ++i;
            } else {
                r += g[i];
            }
        }
    };
    for (const db::SqlToken &t : db::lexSql(formatted, Options)) {
        gap(t.FStart);
        r += QStringView(formatted).mid(t.FStart, t.FLength);
        at = t.End();
    }
    gap(formatted.size());
    return r;
}
