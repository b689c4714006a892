#include "editors/catalog_lookup.h"

#include "core/kdforms.h"
#include "platform/db/dbquery.h"

#include <cmath>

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
    for (; !Q->eof(); Q->next()) {
        TCatalogRow row;
        for (int i = 0; i < Q->fieldCount(); ++i)
            row << (Q->field(i).isNull() ? std::nullopt : std::optional<QString>(Q->field(i).asString()));
        rows << row;
    }
    Q->close();
    return rows;
}

namespace {

// A reader of the JSON the catalog statements pack their rows into (json_agg of
// json_build_array, or one json_build_array): arrays of strings, numbers, true, false and
// null, read straight from the text into rows, as QJsonDocument read them and the rows were
// then copied out of its tree (a script output of 2,000 tables spent a third of its client
// time in those two steps). Values as they read before: strings as they are, numbers as the
// integers they are (0 for one that is not a whole number in the 64-bit range), true and
// false as "t" and "f", null as NULL, a nested array or object as a null text. A text that
// is not JSON gives no rows at all.
class TJsonRowReader
{
public:
    explicit TJsonRowReader(QStringView Text) : S(Text) {}

    // The whole text as an array of rows; an element that is not an array is an empty row.
    bool Rows(QList<TCatalogRow> &Out)
    {
        Space();
        if (!Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return End();
        for (;;) {
            Space();
            TCatalogRow row;
            if (Peek() == u'[') {
                if (!Row(row))
                    return false;
            } else if (!SkipValue()) {
                return false;
            }
            Out << std::move(row);
            Space();
            if (Take(u']'))
                return End();
            if (!Take(u','))
                return false;
        }
    }
    // The whole text as one row.
    bool OneRow(TCatalogRow &Out)
    {
        Space();
        return Row(Out) && End();
    }

private:
    QChar Peek() const { return I < S.size() ? S[I] : QChar(); }
    bool Take(char16_t c)
    {
        if (I < S.size() && S[I] == c) {
            ++I;
            return true;
        }
        return false;
    }
    void Space()
    {
        while (I < S.size() && (S[I] == u' ' || S[I] == u'\n' || S[I] == u'\r' || S[I] == u'\t'))
            ++I;
    }
    bool End()
    {
        Space();
        return I == S.size();
    }
    bool Literal(QLatin1StringView word)
    {
        if (S.mid(I, word.size()) != word)
            return false;
        I += word.size();
        return true;
    }
    // An array of values, each read as a column.
    bool Row(TCatalogRow &Out)
    {
        if (!Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return true;
        for (;;) {
            Space();
            const QChar c = Peek();
            if (c == u'"') {
                QString text;
                if (!String(text))
                    return false;
                Out << std::move(text);
            } else if (c == u'n') {
                if (!Literal(QLatin1StringView("null")))
                    return false;
                Out << std::nullopt;
            } else if (c == u't' || c == u'f') {
                if (!Literal(QLatin1StringView(c == u't' ? "true" : "false")))
                    return false;
                Out << QString(c == u't' ? QLatin1Char('t') : QLatin1Char('f'));
            } else if (c == u'[' || c == u'{') {
                if (!SkipValue())
                    return false;
                Out << QString();
            } else {
                QString number;
                if (!Number(number))
                    return false;
                Out << std::move(number);
            }
            Space();
            if (Take(u']'))
                return true;
            if (!Take(u','))
                return false;
        }
    }
    bool String(QString &Out)
    {
        ++I; // the opening quote
        // Most strings hold no escape: they are copied in one piece.
        const qsizetype from = I;
        while (I < S.size() && S[I] != u'"' && S[I] != u'\\')
            ++I;
        Out = S.mid(from, I - from).toString();
        while (I < S.size()) {
            const QChar c = S[I++];
            if (c == u'"')
                return true;
            if (c != u'\\') {
                Out += c;
                continue;
            }
            if (I >= S.size())
                return false;
            const QChar e = S[I++];
            switch (e.unicode()) {
            case u'b': Out += u'\b'; break;
            case u'f': Out += u'\f'; break;
            case u'n': Out += u'\n'; break;
            case u'r': Out += u'\r'; break;
            case u't': Out += u'\t'; break;
            case u'u': {
                // Each escaped UTF-16 unit as it is: a pair of surrogates makes one
                // character, as in Qt's parser.
                char16_t unit = 0;
                if (!Unit(unit))
                    return false;
                Out += QChar(unit);
                break;
            }
            default:
                Out += e; // \", \\, \/ and any other character after a backslash stand for themselves
            }
        }
        return false;
    }
    // The four hexadecimal digits after "\u".
    bool Unit(char16_t &Out)
    {
        if (I + 4 > S.size())
            return false;
        bool ok = false;
        const uint unit = S.mid(I, 4).toUInt(&ok, 16);
        if (!ok || S[I] == u'+' || S[I] == u'-')
            return false;
        Out = char16_t(unit);
        I += 4;
        return true;
    }
    // A number as Qt's parser reads one: an optional "-", "0" or digits, an optional fraction
    // and exponent; a whole number in the 64-bit range is that integer, any other number the
    // integer it is, or 0.
    bool Number(QString &Out)
    {
        const qsizetype from = I;
        auto digits = [this] {
            while (I < S.size() && S[I] >= u'0' && S[I] <= u'9')
                ++I;
        };
        Take(u'-');
        if (!Take(u'0'))
            digits();
        if (Take(u'.'))
            digits();
        if (Peek() == u'e' || Peek() == u'E') {
            ++I;
            if (!Take(u'+'))
                Take(u'-');
            digits();
        }
        const QStringView text = S.mid(from, I - from);
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) {
            Out = QString::number(n);
            return true;
        }
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        const bool integral = std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
        Out = QString::number(integral ? qint64(d) : 0);
        return true;
    }
    // Any value, read over (nested arrays and objects whole).
    bool SkipValue()
    {
        Space();
        const QChar c = Peek();
        QString ignored;
        if (c == u'"')
            return String(ignored);
        if (c == u'n')
            return Literal(QLatin1StringView("null"));
        if (c == u't')
            return Literal(QLatin1StringView("true"));
        if (c == u'f')
            return Literal(QLatin1StringView("false"));
        if (c == u'[' || c == u'{') {
            const char16_t close = c == u'[' ? u']' : u'}';
            ++I;
            Space();
            if (Take(close))
                return true;
            for (;;) {
                if (close == u'}') {
                    Space();
                    if (Peek() != u'"' || !String(ignored))
                        return false;
                    Space();
                    if (!Take(u':'))
                        return false;
                }
                if (!SkipValue())
                    return false;
                Space();
                if (Take(close))
                    return true;
                if (!Take(u','))
                    return false;
            }
        }
        return Number(ignored);
    }

    QStringView S;
    qsizetype I = 0;
};

} // namespace

QList<TCatalogRow> CatalogRowsOfJson(const QString &Json)
{
    QList<TCatalogRow> rows;
    if (!TJsonRowReader(Json).Rows(rows))
        rows.clear();
    return rows;
}

TCatalogRow CatalogRowOfJson(const QString &Json)
{
    TCatalogRow row;
    if (!TJsonRowReader(Json).OneRow(row))
        row.clear();
    return row;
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
