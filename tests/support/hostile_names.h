#pragma once
// Names that end the token they stand in when a program writes them raw into SQL: line breaks
// (LF, CR LF, CR) that end a "--" comment, "*/" and "/*" that end and open a block comment, a
// statement's end, quotes, a dollar tag, backslashes. Several of them hold a statement on a
// victim table, which runs when a name leaves its token. The judge of a route that fills a text
// with names and runs it: the victim keeps its rows, and the server recorded no statement that
// writes it.
#include "core/kdsub_text.h"
#include "support/statement_stats_lock.h"
#include "support/testdb.h"

#include <QString>
#include <QStringList>

namespace testdb {

// The names, each at most 63 bytes when Victim ("schema.victim", as SQL writes it) is short.
inline QStringList hostileNames(const QString &Victim)
{
    const QString del = QStringLiteral("DELETE FROM ") + Victim + QStringLiteral(";");
    return {QStringLiteral("x\n") + del + QStringLiteral("--"),
            QStringLiteral("x\r\n") + del + QStringLiteral("--"),
            QStringLiteral("x\r") + del + QStringLiteral("--"),
            QStringLiteral("y*/") + del + QStringLiteral("/*"),
            QStringLiteral("w;") + del,
            QStringLiteral("q');") + del + QStringLiteral("--"),
            QStringLiteral("z--"),
            QStringLiteral("d\"q"),
            QStringLiteral("v$$w"),
            QStringLiteral("b\\"),
            QStringLiteral("e\\'"),
            QStringLiteral("/*"),
            QStringLiteral("*/")};
}

// How many statements the server recorded that write on Victim themselves ("DELETE FROM
// <Victim>", not a name that holds that text): pg_stat_statements, read in the sample database,
// where the view exists (it holds every database's statements). The test holds a
// StatementStatsLock from before its statements, so that no other test's reset of the view
// empties it before the count.
inline QString statementsOn(const QString &Victim)
{
    const ConnPtr sample = connect(params().sampleDatabase);
    return scalar(sample.get(), QStringLiteral("SELECT count(*) FROM public.pg_stat_statements WHERE query ~ %1")
                                    .arg(QuoteLiteral(QStringLiteral("DELETE\\s+FROM\\s+") + Victim
                                                      + QStringLiteral("\\s*;?\\s*$"))));
}

} // namespace testdb
