#include "editors/catalog_lookup.h"

#include "core/kdforms.h"
#include "platform/db/dbquery.h"
#include "platform/json_rows.h"
#include "platform/textcodec.h"

bool CatalogTrue(const QString &Text)
{
    return Text == QLatin1String("t") || Text == QLatin1String("true");
}

QStringList ReadFirstColumn(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    QStringList list;
    db::Query *q = Conn->OpenSQL(Sql, Values);
    while (!q->eof()) {
        list << q->field(0).asString(); // catalog names, whole
        q->next();
    }
    q->close();
    return list;
}

QList<QStringList> ReadCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    QList<QStringList> rows;
    db::Query *q = Conn->OpenSQL(Sql, Values);
    for (; !q->eof(); q->next()) {
        QStringList row;
        for (int i = 0; i < q->fieldCount(); ++i)
            row << q->field(i).asString();
        rows << row;
    }
    q->close();
    return rows;
}

std::unique_ptr<db::Query> OpenCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    auto q = std::make_unique<db::Query>(Conn->dbsMain());
    q->setParamCreation(true);
    q->setSql(Sql);
    for (int i = 0; i < q->paramCount() && i < Values.size(); ++i)
        q->param(i).setAsString(Values.at(i));
    q->setSmallResult(true);
    q->open();
    return q;
}

QString RowText(const TCatalogRow &Row, int Column)
{
    return Column < Row.size() && Row.at(Column) ? *Row.at(Column) : QString();
}

QList<TCatalogRow> CatalogRowsOf(db::Query *Q)
{
    QList<TCatalogRow> rows;
    const int columns = Q->fieldCount();
    for (; !Q->eof(); Q->next()) {
        // Room for every column at once: grown a column at a time, the rows' lists cost a
        // fifth of reading them (a block's 8,000 column rows of 14 values).
        // Each value looked up once (value(): NULL or the text) and decoded as the connection
        // decodes it; asString looked the record up again for every value.
        TCatalogRow row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            const std::optional<QByteArrayView> v = Q->field(i).value();
            if (!v)
                row << std::nullopt;
            else if (db::Connection *conn = Q->connection())
                row << conn->decode(v->data(), int(v->size()));
            else
                row << textcodec::fromUtf8(*v);
        }
        rows << row;
    }
    Q->close();
    return rows;
}

QList<TCatalogRow> CatalogRowsOfJson(const db::Field &Json)
{
    // Read from the bytes, a block's 2,000 tables' JSON was not first made into text of its
    // own (a fifth of reading the rows into facts).
    if (const std::optional<QByteArrayView> bytes = Json.utf8Value())
        return jsonrows::RowsOfUtf8(*bytes).value_or(QList<TCatalogRow>());
    return jsonrows::Rows(Json.asString()).value_or(QList<TCatalogRow>());
}

TCatalogRow CatalogRowOfJson(const db::Field &Json)
{
    if (const std::optional<QByteArrayView> bytes = Json.utf8Value())
        return jsonrows::RowOfUtf8(*bytes).value_or(TCatalogRow());
    return jsonrows::Row(Json.asString()).value_or(TCatalogRow());
}

QList<QStringList> CatalogRowTexts(const QList<TCatalogRow> &Rows)
{
    QList<QStringList> texts;
    for (const TCatalogRow &r : Rows) {
        QStringList t;
        for (int i = 0; i < r.size(); ++i)
            t << RowText(r, i);
        texts << t;
    }
    return texts;
}
