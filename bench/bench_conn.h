#pragma once
// A connection window for benchmarks of windows and frames that need only its services: one
// connection of the data layer to a benchmark database, its lookups on one query, and a
// selection of object-list rows given by the benchmark. Each lookup (statement and values)
// can be recorded, so that a peer can send the very same statements.
#include "bench_db.h"
#include "core/kdforms.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QWidget>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>

namespace bench {

class BenchConn : public QWidget, public TkdConnForm
{
public:
    explicit BenchConn(const QString &database)
    {
        setParams(Db, database);
        Db.open();
        Query = std::make_unique<db::Query>(&Db);
    }
    db::Connection Db;
    std::unique_ptr<db::Query> Query;
    QList<TObjectItem> Selection;
    bool Record = false;
    QList<QPair<QString, QStringList>> Recorded;

    db::Connection *dbsMain() const override { return const_cast<db::Connection *>(&Db); }
    QString ConnectionParam(const QString &n) const override { return Db.param(n); }
    int DBVer() const override { return Db.dbVer(); }
    int DBAMODE() const override { return 0; }
    QWidget *Widget() override { return this; }
    int ObjectCount() const override { return int(Selection.size()); }
    int SelectedObjectCount() const override { return int(Selection.size()); }
    QList<TObjectItem> SelectedObjectItems() const override { return Selection; }
    qint64 ExecuteSQL(const QString &s) override { return Db.execute(s); }
    void FormActivate() override {}
    db::Query *OpenSQL(const QString &sql, const QStringList &values) override { return Open(sql, values, false); }
    db::Query *OpenLookup(const QString &sql, const QStringList &values) override { return Open(sql, values, true); }

private:
    db::Query *Open(const QString &sql, const QStringList &values, bool small)
    {
        if (Record)
            Recorded.append({sql, values});
        Query->close();
        Query->setParamCreation(true);
        Query->setSql(sql);
        for (int i = 0; i < Query->paramCount(); ++i)
            Query->param(i).setAsString(values.value(i));
        Query->setSmallResult(small);
        Query->open();
        return Query.get();
    }
};

// Object-list rows of the tables t0 .. t<count - 1> of a schema, as a selection.
inline QList<TkdConnForm::TObjectItem> TableSelection(const QString &schema, int count)
{
    QList<TkdConnForm::TObjectItem> rows;
    for (int i = 0; i < count; ++i) {
        TkdConnForm::TObjectItem item;
        item.Caption = QStringLiteral("t%1").arg(i);
        item.ImageIndex = 45;
        item.SubItems = QStringList(14, QString());
        item.SubItems[0] = schema;
        rows << item;
    }
    return rows;
}

// A plain libpq connection to a benchmark database for a peer, with the sandbox's values;
// nullptr (the reason printed) when it cannot be made.
inline PGconn *peerConnection(const char *database)
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                .arg(env("PGHOST"), env("PGPORT"), QLatin1String(database), env("PGUSER"), env("PGPASSWORD"))
                                .toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "peer connection: %s\n", PQerrorMessage(pg));
        PQfinish(pg);
        return nullptr;
    }
    return pg;
}

// The statement with its colon parameters as $n, in order of first appearance.
inline QByteArray Positional(const QString &sql)
{
    static const QRegularExpression param(QStringLiteral("(?<!:):([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList names;
    QString out;
    qsizetype last = 0;
    auto it = param.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        qsizetype n = names.indexOf(m.captured(1));
        if (n < 0) {
            names << m.captured(1);
            n = names.size() - 1;
        }
        out += sql.mid(last, m.capturedStart() - last) + QLatin1Char('$') + QString::number(n + 1);
        last = m.capturedEnd();
    }
    out += sql.mid(last);
    return out.toUtf8();
}

// The recorded statements sent one after another over plain libpq, every value read: the time
// and this process's processor time.
inline TCost Replay(PGconn *pg, const QList<QPair<QByteArray, QList<QByteArray>>> &statements)
{
    TStopwatch t;
    qint64 bytes = 0;
    for (const auto &[sql, values] : statements) {
        std::vector<const char *> v;
        for (const QByteArray &b : values)
            v.push_back(b.constData());
        PGresult *r = PQexecParams(pg, sql.constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "peer: %s\n", PQresultErrorMessage(r));
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                bytes += QString::fromUtf8(PQgetvalue(r, row, col), PQgetlength(r, row, col)).size();
        PQclear(r);
    }
    if (bytes < 0)
        std::fprintf(stderr, "?\n");
    return t.cost();
}

// Recorded look-ups (statement with colon parameters, values) as Replay takes them.
inline QList<QPair<QByteArray, QList<QByteArray>>> Replayable(const QList<QPair<QString, QStringList>> &Recorded)
{
    QList<QPair<QByteArray, QList<QByteArray>>> out;
    for (const auto &[sql, values] : Recorded) {
        QList<QByteArray> v;
        for (const QString &s : values)
            v << s.toUtf8();
        out.append({Positional(sql), v});
    }
    return out;
}

} // namespace bench
