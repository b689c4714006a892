#pragma once
// The round trip every object editor proves itself with on the sandbox server: the object's
// script is written through the editor table, the object is dropped, the script is run, and
// `pg_dump --schema-only` of the object reads the same as before (comment lines and the
// random "\restrict" lines of newer pg_dump versions left out).
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"

#include <QProcess>
#include <algorithm>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

namespace roundtrip {

// The dump text of `args` in `database` (the test database when empty), without "--" lines,
// "\restrict"/"\unrestrict" lines and blank lines; with `schemaOnly` the definitions alone,
// else the data as well, each table's COPY rows sorted: a table's rows are a set, and pg_dump
// writes them in the order of the table's pages, which a restore need not give them (the
// server may place a page of rows behind a later one as it extends the table). Fails the test
// when pg_dump fails.
inline QString DumpText(const QStringList &args, const QString &database, bool schemaOnly)
{
    const testdb::Params &p = testdb::params();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    proc.setProcessEnvironment(env);
    QStringList all;
    if (schemaOnly)
        all << QStringLiteral("--schema-only");
    all << QStringList{QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port, QStringLiteral("-U"), p.user}
        << args << (database.isEmpty() ? p.database : database);
    proc.start(QStringLiteral("pg_dump"), all);
    if (!proc.waitForFinished(120000) || proc.exitCode() != 0) {
        ADD_FAILURE() << "pg_dump failed: " << proc.readAllStandardError().toStdString();
        return QString();
    }
    QStringList kept;
    qsizetype rowsFrom = -1; // the first row of the COPY block being read
    for (const QString &line : QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (rowsFrom >= 0) {
            if (line == QLatin1String("\\.")) {
                std::sort(kept.begin() + rowsFrom, kept.end());
                rowsFrom = -1;
            }
            kept << line;
            continue;
        }
        if (line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("\\restrict"))
            || line.startsWith(QLatin1String("\\unrestrict")) || line.trimmed().isEmpty())
            continue;
        kept << line;
        if (line.startsWith(QLatin1String("COPY ")) && line.endsWith(QLatin1String(" FROM stdin;")))
            rowsFrom = kept.size();
    }
    return kept.join(QLatin1Char('\n'));
}

// The definitions of `args` (for example {"-t", pattern} or {"-n", pattern}).
inline QString SchemaDump(const QStringList &args, const QString &database = QString())
{
    return DumpText(args, database, true);
}

// A pg_dump pattern that matches exactly one name (each part in double quotes).
inline QString ExactPattern(const QString &schema, const QString &name = QString())
{
    auto quote = [](const QString &s) { return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    return name.isEmpty() ? quote(schema) : quote(schema) + QLatin1Char('.') + quote(name);
}

// Runs a DDL line list (a line ";" ends a statement) statement by statement on the window.
inline void RunLines(TkdConnForm *conn, const QStringList &lines)
{
    QStringList statement;
    auto flush = [&] {
        const QString text = statement.join(QLatin1Char('\n'));
        statement.clear();
        if (!TrimBlanks(text).isEmpty())
            conn->ExecuteSQL(text);
    };
    for (const QString &line : lines) {
        if (line.trimmed() == QLatin1String(";"))
            flush();
        else
            statement << line;
    }
    flush();
}

// Scripts the object through the editor table, drops it with `dropSql`, runs the script and
// compares the dumps of `dumpArgs` before and after. Returns the script.
inline QStringList CheckScriptRoundTrip(TkdConnForm *conn, int code, const QString &schema, const QString &name,
                                        const QString &dropSql, const QStringList &dumpArgs)
{
    const QString before = SchemaDump(dumpArgs);
    EXPECT_FALSE(before.isEmpty()) << "the object is in the dump";
    TScriptSink sink;
    EXPECT_TRUE(conn->OutputScript(code, schema, name, sink)) << name.toStdString();
    conn->ExecuteSQL(dropSql);
    RunLines(conn, sink.Lines());
    EXPECT_EQ(SchemaDump(dumpArgs), before) << sink.Lines().join(QLatin1Char('\n')).toStdString();
    return sink.Lines();
}

} // namespace roundtrip
