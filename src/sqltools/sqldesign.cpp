// The query builder's design: boxes, joins and rows, and design → SQL.
#include "sqltools/sqldesign.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"

#include <QScopeGuard>

#include <algorithm>
#include <numeric>

namespace {

bool IsSet(const QString &s) { return !TrimBlanks(s).isEmpty(); }

// Compares two runs of digits as numbers (any length): fewer significant digits is smaller.
int CompareDigits(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

const QStringList &SqlDesignSortTypes()
{
    static const QStringList list{QString(), QStringLiteral("昇順"), QStringLiteral("降順")};
    return list;
}

const QStringList &SqlDesignGroupTypes()
{
    static const QStringList list{QString(),
                                  QStringLiteral("GROUP BY"),
                                  QStringLiteral("HAVING"),
                                  QStringLiteral("AVG"),
                                  QStringLiteral("COUNT"),
                                  QStringLiteral("MAX"),
                                  QStringLiteral("MIN"),
                                  QStringLiteral("STDDEV"),
                                  QStringLiteral("STDDEV_POP"),
                                  QStringLiteral("STDDEV_SAMP"),
                                  QStringLiteral("SUM"),
                                  QStringLiteral("VAR_POP"),
                                  QStringLiteral("VAR_SAMP"),
                                  QStringLiteral("VARIANCE")};
    return list;
}

QString SqlDesignOperator(TkdSQLBuildConnectType Op)
{
    static const char *const ops[] = {"=", ">", ">=", "<", "<=", "!="};
    return QString::fromLatin1(ops[int(Op)]);
}

QString SqlDesignJoinLabel(TkdSQLBuildConnectType Op, TkdSQLBuildJoinType Kind, bool Mirrored)
{
    // Read from left to right: with the to-box on the left the comparison turns round.
    static const char *const mirrored[] = {"=", "<", "<=", ">", ">=", "!="};
    const QString op = Mirrored ? QString::fromLatin1(mirrored[int(Op)]) : SqlDesignOperator(Op);
    const QString plus = QStringLiteral("(+)");
    const QString blank = QStringLiteral(" ");
    // "(+)" stands on the side of the box whose rows may be missing: the to-box of a left
    // outer join, the from-box of a right outer join.
    switch (Kind) {
    case TkdSQLBuildJoinType::jtInner: return blank + op + blank;
    case TkdSQLBuildJoinType::jtLeftOuter: return Mirrored ? plus + op + blank : blank + op + plus;
    case TkdSQLBuildJoinType::jtRightOuter: return Mirrored ? blank + op + plus : plus + op + blank;
    }
    return op;
}

// ---------------------------------------------------------------------------------------------
// Boxes

QString TSqlDesignBox::Alias() const
{
    if (!AliasText.isEmpty())
        return AliasText;
    return Subquery ? QString() : QuoteIdentifier(Name);
}

QStringList TSqlDesignBox::Items() const
{
    QStringList items;
    items.reserve(Columns.size() + 1);
    if (Star)
        items << QStringLiteral("*");
    for (const TSqlDesignColumn &c : Columns)
        items << c.Name;
    return items;
}

int TSqlDesignBox::ItemIndexOf(const QString &Item) const
{
    return int(Items().indexOf(Item));
}

// ---------------------------------------------------------------------------------------------
// Model

SqlDesignModel::SqlDesignModel(TSqlDesignCatalog *Catalog) : FCatalog(Catalog)
{
    FRows.append(TSqlDesignRow());
}

QString SqlDesignModel::SchemaOfName(const QString &Name) const
{
    if (FPathSchemas)
        return FPathSchemas->value(Name);
    return FCatalog ? FCatalog->SchemasOfNames({Name}).value(0) : QString();
}

TNameLength SqlDesignModel::NameLength() const
{
    return FCatalog ? FCatalog->NameLength() : TNameLength::Utf8();
}

bool SqlDesignModel::IsSelecting(TkdSQLType Kind)
{
    return Kind == TkdSQLType::sqltSelect || Kind == TkdSQLType::sqltCreateView;
}

const TSqlDesignBox *SqlDesignModel::Box(int Id) const
{
    const int i = IndexOfBox(Id);
    return i < 0 ? nullptr : &FBoxes.at(i);
}

TSqlDesignBox *SqlDesignModel::Box(int Id)
{
    const int i = IndexOfBox(Id);
    return i < 0 ? nullptr : &FBoxes[i];
}

int SqlDesignModel::IndexOfBox(int Id) const
{
    for (int i = 0; i < FBoxes.size(); ++i)
        if (FBoxes.at(i).Id == Id)
            return i;
    return -1;
}

const TSqlDesignBox *SqlDesignModel::BoxByAlias(const QString &Alias) const
{
    for (const TSqlDesignBox &b : FBoxes)
        if (b.Alias() == Alias)
            return &b;
    return nullptr;
}

void SqlDesignModel::SetKind(TkdSQLType Kind, bool KeepDesign)
{
    if (Kind == FKind)
        return;
    FKind = Kind;
    if (!KeepDesign) {
        Clear();
        SavedText.clear();
    }
}

void SqlDesignModel::Clear()
{
    FJoins.clear();
    FBoxes.clear();
    ClearRows();
}

void SqlDesignModel::ClearRows()
{
    FRows.clear();
    FRows.append(TSqlDesignRow());
}

QString SqlDesignModel::NewAlias() const
{
    QString candidate = QStringLiteral("a");
    for (;;) {
        const bool used = std::any_of(FBoxes.cbegin(), FBoxes.cend(),
                                      [&](const TSqlDesignBox &b) { return b.Alias() == candidate; });
        if (!used)
            return candidate;
        QChar &last = candidate[candidate.size() - 1];
        if (last == u'z') {
            last = u'a';
            candidate += u'a';
        } else {
            last = QChar(last.unicode() + 1);
        }
    }
}

void SqlDesignModel::Place(TSqlDesignBox &Box) const
{
    QRect r(16, 16, BoxSize.width(), BoxSize.height());
    for (bool moved = true; moved;) {
        moved = false;
        for (const TSqlDesignBox &other : FBoxes) {
            if (other.Id == Box.Id || !r.intersects(other.Rect))
                continue;
            r.translate(150, 0);
            if (r.left() > CanvasWidth)
                r.moveTo(16, r.top() + 176);
            moved = true;
            break;
        }
    }
    Box.Rect = r;
}

int SqlDesignModel::NewBox(const QString &Alias)
{
    TSqlDesignBox box;
    box.Id = FNextId++;
    box.AliasText = Alias;
    box.Star = Selecting();
    box.AliasEnabled = Selecting() || FKind == TkdSQLType::sqltNone;
    Place(box);
    FBoxes.append(box);
    return box.Id;
}

int SqlDesignModel::AddTable(const QString &Schema, const QString &Name, bool Fresh)
{
    return AddTable(Schema, Name, Selecting() ? NewAlias() : QString(), Fresh);
}

int SqlDesignModel::AddTable(const QString &Schema, const QString &Name, const QString &Alias, bool Fresh)
{
    const int id = NewBox(Alias);
    TSqlDesignBox *box = Box(id);
    // A table named without its schema is the one the session reads by that name.
    box->Schema = Schema.isEmpty() ? SchemaOfName(Name) : Schema;
    box->Name = Name;
    if (FCatalog) {
        const QList<TSqlDesignColumn> columns = FCatalog->TableColumns(box->Schema, Name, Fresh);
        Box(id)->Columns = columns;
    }
    return id;
}

int SqlDesignModel::AddSubquery(const QString &Text, const QString &Alias)
{
    const int id = NewBox(Alias);
    TSqlDesignBox *box = Box(id);
    box->Subquery = true;
    box->Name = Text;
    if (FCatalog) {
        const QStringList names = FCatalog->SubqueryColumns(Text.mid(1, Text.size() - 2));
        for (const QString &n : names)
            Box(id)->Columns.append({n, false});
    }
    return id;
}

int SqlDesignModel::AddTableText(const QString &Text, const QString &Alias, bool Fresh)
{
    const QString n = TrimBlanks(Text);
    if (n.startsWith(u'(') && n.endsWith(u')'))
        return AddSubquery(n, Alias);
    // The table as the server reads it: a "." inside double quotes separates nothing, unquoted
    // parts fold A-Z ("EMP" is the table emp).
    const TSqlName name = ReadSqlName(n, NameLength());
    if (name.Ok() && name.Parts.size() <= 2)
        return AddTable(name.Qualifier(), name.Name(), Alias, Fresh);
    return AddTable(QString(), IdentifierAsStored(n), Alias, Fresh);
}

void SqlDesignModel::RemoveBox(int Id)
{
    const int index = IndexOfBox(Id);
    if (index < 0)
        return;
    for (int j = FJoins.size() - 1; j >= 0; --j)
        if (FJoins.at(j).From == Id || FJoins.at(j).To == Id)
            FJoins.removeAt(j);
    const QString prefix = FBoxes.at(index).Alias() + QLatin1Char('.');
    FBoxes.removeAt(index);
    for (int r = FRows.size() - 1; r >= 0; --r) {
        if (Selecting()) {
            if (TrimBlanks(FRows.at(r)[dcExpr]).startsWith(prefix))
                FRows.removeAt(r);
        } else if (r < FRows.size() - 1) {
            FRows.removeAt(r);
        }
    }
    if (FRows.isEmpty())
        FRows.append(TSqlDesignRow());
}

bool SqlDesignModel::SetAliasText(int Id, const QString &Text)
{
    TSqlDesignBox *box = Box(Id);
    if (!box)
        return false;
    const QString before = box->Alias();
    box->AliasText = Text;
    const QString after = box->Alias();
    bool changed = false;
    if (before != after && !before.isEmpty() && !after.isEmpty())
        RenameQualifier(before, after, changed);
    return changed;
}

void SqlDesignModel::RenameQualifier(const QString &Old, const QString &New, bool &Changed)
{
    // Only a whole qualifier is renamed: a word or quoted name that the server reads as the old
    // alias (an unquoted word folded to lower case, a quoted name exactly) that a "." follows
    // and no "." precedes; never a part of a longer name ("ba.x", "data.x") and never inside a
    // literal or a quoted name. So the alias A renames "a".x and a.x, never "A".x.
    const QString oldStored = IdentifierAsStored(Old);
    for (TSqlDesignRow &row : FRows) {
        for (int c : {int(dcExpr), int(dcCondition)}) {
            QString &text = row[c];
            if (text.isEmpty())
                continue;
            const std::vector<kdsqltoken::TToken> tokens = kdsqltoken::Tokenize(text);
            QString out;
            qsizetype copied = 0;
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
                const kdsqltoken::TToken &t = tokens[i];
                const kdsqltoken::TToken &dot = tokens[i + 1];
                if (dot.FStart != t.End() || text.at(dot.FStart) != u'.' || dot.FLength != 1)
                    continue;
                const bool name = t.FKind == kdsqltoken::TTokenKind::QuotedName || t.FKind == kdsqltoken::TTokenKind::Word;
                if (!name || IdentifierAsStored(text.mid(t.FStart, t.FLength)) != oldStored)
                    continue;
                if (i > 0) {
                    const kdsqltoken::TToken &before = tokens[i - 1];
                    if (before.End() == t.FStart && before.FLength == 1 && text.at(before.FStart) == u'.')
                        continue; // the middle of a longer qualified name
                }
                out += QStringView(text).mid(copied, t.FStart - copied);
                out += New;
                copied = t.End();
            }
            if (copied > 0) {
                out += QStringView(text).mid(copied);
                text = out;
                Changed = true;
            }
        }
    }
}

void SqlDesignModel::MoveBox(int Id, const QPoint &TopLeft)
{
    if (TSqlDesignBox *b = Box(Id))
        b->Rect.moveTo(qMax(0, TopLeft.x()), qMax(0, TopLeft.y()));
}

void SqlDesignModel::ResizeBox(int Id, const QSize &Size)
{
    if (TSqlDesignBox *b = Box(Id))
        b->Rect.setSize(Size);
}

int SqlDesignModel::AddJoin(int From, const QString &FromColumn, int To, const QString &ToColumn)
{
    const QString star = QStringLiteral("*");
    if (!Box(From) || !Box(To) || FromColumn.isEmpty() || ToColumn.isEmpty() || FromColumn == star || ToColumn == star)
        return -1;
    TSqlDesignJoin j;
    j.From = From;
    j.To = To;
    j.FromColumn = FromColumn;
    j.ToColumn = ToColumn;
    FJoins.append(j);
    return FJoins.size() - 1;
}

void SqlDesignModel::RemoveJoin(int Index)
{
    if (Index >= 0 && Index < FJoins.size())
        FJoins.removeAt(Index);
}

QString SqlDesignModel::SchemaPrefix(const TSqlDesignBox &Box) const
{
    // The schema is left out only when the session reads the bare name as exactly this
    // box's relation: not when a relation of that name stands earlier on its search path (a
    // temporary table, pg_catalog's pg_settings, a schema a SET search_path put first), and
    // "Archive" and "archive", or "la " and "la", are two schemas.
    if (Box.Subquery || Box.Schema.isEmpty() || SchemaOfName(Box.Name) == Box.Schema)
        return QString();
    return QuoteIdentifier(Box.Schema) + QLatin1Char('.');
}

QString SqlDesignModel::RefName(const TSqlDesignBox &Box) const
{
    const QString alias = Box.Alias();
    if (alias.isEmpty())
        return QString();
    if (Selecting() || !Box.AliasText.isEmpty())
        return alias + QLatin1Char('.');
    return QString();
}

QString SqlDesignModel::FromItem(const TSqlDesignBox &Box) const
{
    QString item = Box.Subquery ? Box.Name : SchemaPrefix(Box) + QuoteIdentifier(Box.Name);
    const QString alias = Box.Alias();
    if (!alias.isEmpty() && alias != Box.Name && UnquoteIdentifier(alias) != Box.Name)
        item += QLatin1Char(' ') + alias;
    return item;
}

QString SqlDesignModel::ItemReference(int Id, const QString &Item) const
{
    const TSqlDesignBox *b = Box(Id);
    if (!b)
        return QString();
    return RefName(*b) + (Item == QLatin1String("*") ? Item : QuoteIdentifier(Item));
}

void SqlDesignModel::AddItemRows(int Id, const QStringList &Items, bool ClearSortAndCondition)
{
    Q_UNUSED(ClearSortAndCondition); // a new row has every other cell empty anyway
    for (const QString &item : Items) {
        TSqlDesignRow &entry = FRows.last();
        entry = TSqlDesignRow();
        entry[dcExpr] = ItemReference(Id, item);
        entry[dcShow] = Selecting() ? QStringLiteral("1") : QString();
        FRows.append(TSqlDesignRow());
    }
}

// ---------------------------------------------------------------------------------------------
// Design → SQL

QString SqlDesignModel::JoinCondition(const TSqlDesignJoin &J) const
{
    const TSqlDesignBox *from = Box(J.From);
    const TSqlDesignBox *to = Box(J.To);
    return RefName(*from) + QuoteIdentifier(J.FromColumn) + QLatin1Char(' ') + SqlDesignOperator(J.Op) + QLatin1Char(' ')
           + RefName(*to) + QuoteIdentifier(J.ToColumn);
}

QList<QList<SqlDesignModel::TAttach>> SqlDesignModel::FromPlan() const
{
    // Boxes linked by outer joins make one FROM item at the place of the first of them; each
    // further box of the group is attached as LEFT or RIGHT JOIN with the outer joins between
    // it and the boxes already written as its ON condition. The next box attached is the
    // first, in box order, that has such a join. Inner joins stay in WHERE.
    const int n = FBoxes.size();
    QList<int> group(n);
    std::iota(group.begin(), group.end(), 0);
    auto root = [&](int i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    auto outer = [](const TSqlDesignJoin &j) { return j.Kind != TkdSQLBuildJoinType::jtInner; };
    for (const TSqlDesignJoin &j : FJoins)
        if (outer(j)) {
            const int a = root(IndexOfBox(j.From));
            const int b = root(IndexOfBox(j.To));
            group[qMax(a, b)] = qMin(a, b);
        }
    QList<QList<TAttach>> plan;
    QList<bool> done(n, false);
    for (int i = 0; i < n; ++i) {
        if (done[i])
            continue;
        done[i] = true;
        QList<TAttach> chain{TAttach{i, true, {}, false}};
        QList<int> written{FBoxes.at(i).Id};
        for (;;) {
            TAttach next;
            next.Index = -1;
            for (int k = i + 1; k < n && next.Index < 0; ++k) {
                if (done[k] || root(k) != root(i))
                    continue;
                const int id = FBoxes.at(k).Id;
                QList<int> on;
                for (int j = 0; j < FJoins.size(); ++j) {
                    const TSqlDesignJoin &jn = FJoins.at(j);
                    if (outer(jn) && ((jn.From == id && written.contains(jn.To)) || (jn.To == id && written.contains(jn.From))))
                        on << j;
                }
                if (on.isEmpty())
                    continue;
                next.Index = k;
                next.On = on;
                // A left outer join keeps every row of its from-box; the attached box stands
                // on the right of the JOIN word.
                for (int x = 0; x < on.size(); ++x) {
                    const TSqlDesignJoin &jn = FJoins.at(on.at(x));
                    const bool left = (jn.Kind == TkdSQLBuildJoinType::jtLeftOuter) == (jn.To == id);
                    if (x == 0)
                        next.Left = left;
                    else if (left != next.Left)
                        next.Conflict = true;
                }
            }
            if (next.Index < 0)
                break;
            done[next.Index] = true;
            written << FBoxes.at(next.Index).Id;
            chain << next;
        }
        plan << chain;
    }
    return plan;
}

bool SqlDesignModel::OuterJoinConflict() const
{
    for (const QList<TAttach> &chain : FromPlan())
        for (const TAttach &a : chain)
            if (a.Conflict)
                return true;
    return false;
}

QStringList SqlDesignModel::FromLines(QList<bool> &JoinInOn) const
{
    JoinInOn = QList<bool>(FJoins.size(), false);
    QStringList lines;
    for (const QList<TAttach> &chain : FromPlan()) {
        QString line = QStringLiteral("  ") + FromItem(FBoxes.at(chain.first().Index));
        for (int k = 1; k < chain.size(); ++k) {
            const TAttach &a = chain.at(k);
            QStringList conditions;
            for (int j : a.On) {
                conditions << JoinCondition(FJoins.at(j));
                JoinInOn[j] = true;
            }
            lines << line;
            line = QStringLiteral("  ") + (a.Left ? QStringLiteral("LEFT JOIN ") : QStringLiteral("RIGHT JOIN "))
                   + FromItem(FBoxes.at(a.Index)) + QStringLiteral(" ON ") + conditions.join(QStringLiteral(" AND "));
        }
        lines << line + QLatin1Char(',');
    }
    if (!lines.isEmpty())
        lines.last().chop(1);
    return lines;
}

QStringList SqlDesignModel::StatementLines()
{
    QStringList lines;
    const bool selecting = Selecting();
    const bool boxes = !FBoxes.isEmpty();
    const QString indent = QStringLiteral("  ");
    const QString groupBy = QStringLiteral("GROUP BY");
    const QString having = QStringLiteral("HAVING");
    const QString andText = QStringLiteral("AND ");

    if (FKind == TkdSQLType::sqltCreateView)
        lines << QStringLiteral("CREATE VIEW ")
                     + (ViewSchema.isEmpty() ? QString() : QuoteIdentifier(ViewSchema) + QLatin1Char('.'))
                     + QuoteIdentifier(ViewName) + QStringLiteral(" AS");
    QList<bool> joinInOn(FJoins.size(), false);
    if (selecting) {
        bool selectLine = false;
        if (boxes) {
            lines << QStringLiteral("SELECT");
            selectLine = true;
        }
        bool any = false;
        for (const TSqlDesignRow &r : std::as_const(FRows)) {
            if (!(IsSet(r[dcAlias]) || IsSet(r[dcExpr])) || r[dcShow] != QLatin1String("1"))
                continue;
            // The select list always follows a SELECT, also under CREATE VIEW without boxes.
            if (!selectLine) {
                lines << QStringLiteral("SELECT");
                selectLine = true;
            }
            QString e = r[dcExpr];
            if (IsSet(r[dcGroup]) && r[dcGroup] != groupBy && r[dcGroup] != having)
                e = r[dcGroup] + QLatin1Char('(') + r[dcExpr] + QLatin1Char(')');
            // AS stays where the text read had it, and comes before a keyword that the
            // server takes as a label only after AS ("c.name AS year").
            if (IsSet(r[dcAlias]))
                e += (r[dcAliasAs] == QLatin1String("1") || NeedsAsBeforeLabel(TrimBlanks(r[dcAlias])) ? QStringLiteral(" AS ")
                                                                                                      : QStringLiteral(" "))
                     + r[dcAlias];
            lines << indent + e + QLatin1Char(',');
            any = true;
        }
        if (any)
            lines.last().chop(1);
        if (boxes) {
            lines << QStringLiteral("FROM");
            lines << FromLines(joinInOn);
        }
    } else if (FKind == TkdSQLType::sqltInsert) {
        if (boxes) {
            lines << QStringLiteral("INSERT INTO ") + FromItem(FBoxes.first());
            QStringList columns, values;
            for (const TSqlDesignRow &r : std::as_const(FRows))
                if (IsSet(r[dcAlias])) {
                    columns << r[dcExpr];
                    values << r[dcAlias];
                }
            // A value without its column (INSERT INTO t VALUES …) writes no column list.
            const bool unnamed = std::any_of(columns.cbegin(), columns.cend(), [](const QString &c) { return !IsSet(c); });
            if (!columns.isEmpty() && !unnamed)
                lines << indent + QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!values.isEmpty())
                lines << indent + QStringLiteral("VALUES(") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    } else if (FKind == TkdSQLType::sqltUpdate) {
        if (boxes) {
            lines << QStringLiteral("UPDATE ") + FromItem(FBoxes.first()) + QStringLiteral(" SET");
            bool any = false;
            for (const TSqlDesignRow &r : std::as_const(FRows))
                if (IsSet(r[dcAlias]) && IsSet(r[dcExpr])) {
                    lines << indent + r[dcExpr] + QStringLiteral(" = ") + r[dcAlias] + QLatin1Char(',');
                    any = true;
                }
            if (any)
                lines.last().chop(1);
        }
    } else if (FKind == TkdSQLType::sqltDelete) {
        if (boxes)
            lines << QStringLiteral("DELETE FROM ") + FromItem(FBoxes.first());
    }

    // WHERE: inner joins in join order, then the conditions of the rows. HAVING belongs to
    // the selecting kinds; for UPDATE and DELETE every condition is a WHERE condition.
    // Each condition of a row is the user's text: it stands in parentheses on lines of its own,
    // so an OR in it binds inside it and a "--" comment at its end comments out nothing more.
    auto conditionLines = [&](const TSqlDesignRow &r, bool first) {
        QString text = TrimBlanks(r[dcExpr]);
        if (!text.isEmpty())
            text += SqlEndsInLineComment(text) ? QStringLiteral("\n") : QStringLiteral(" ");
        text += TrimBlanks(r[dcCondition]);
        QStringList out = SqlTextLines(text);
        if (!SqlIsParenthesized(text)) {
            out.first().prepend(QLatin1Char('('));
            if (SqlEndsInLineComment(text))
                out << QString();
            out.last() += QLatin1Char(')');
        }
        out.first().prepend(indent + (first ? QString() : andText));
        for (qsizetype k = 1; k < out.size(); ++k)
            out[k].prepend(indent);
        return out;
    };
    const bool where = FKind != TkdSQLType::sqltInsert && FKind != TkdSQLType::sqltNone;
    if (where) {
        bool whereLine = false;
        for (int j = 0; j < FJoins.size(); ++j) {
            if (joinInOn.at(j))
                continue;
            lines << (whereLine ? QStringList{indent + andText + JoinCondition(FJoins.at(j))}
                                : QStringList{QStringLiteral("WHERE"), indent + JoinCondition(FJoins.at(j))});
            whereLine = true;
        }
        for (const TSqlDesignRow &r : std::as_const(FRows)) {
            if (!IsSet(r[dcCondition]))
                continue;
            if (selecting && (r[dcGroup] == groupBy || r[dcGroup] == having))
                continue;
            if (!whereLine)
                lines << QStringLiteral("WHERE");
            lines << conditionLines(r, !whereLine);
            whereLine = true;
        }
    }
    if (selecting) {
        QStringList groups;
        for (const TSqlDesignRow &r : std::as_const(FRows))
            if (IsSet(r[dcExpr]) && r[dcGroup] == groupBy)
                groups << r[dcExpr];
        if (!groups.isEmpty())
            lines << QStringLiteral("GROUP BY ") + groups.join(QLatin1Char(','));
        bool any = false;
        for (const TSqlDesignRow &r : std::as_const(FRows)) {
            if (!IsSet(r[dcCondition]) || (r[dcGroup] != groupBy && r[dcGroup] != having))
                continue;
            if (!any)
                lines << QStringLiteral("HAVING");
            lines << conditionLines(r, !any);
            any = true;
        }

        // ORDER BY: rows with a direction or a position, by position as a number (a row
        // without one after every numbered row); rows with equal positions keep grid order.
        struct Key {
            int Row;
            QString Digits;
        };
        QList<Key> keys;
        for (int i = 0; i < FRows.size(); ++i) {
            TSqlDesignRow &r = FRows[i];
            if (!(IsSet(r[dcExpr]) || IsSet(r[dcAlias])) || !(IsSet(r[dcSortOrder]) || IsSet(r[dcSort])))
                continue;
            QString digits;
            for (QChar c : TrimBlanks(r[dcSortOrder]))
                if (c >= u'0' && c <= u'9')
                    digits += c;
            if (!digits.isEmpty() || IsSet(r[dcSort]))
                keys.append({i, digits.isEmpty() ? QStringLiteral("99999") : digits});
            r[dcSortOrder].clear();
        }
        if (!keys.isEmpty()) {
            std::stable_sort(keys.begin(), keys.end(),
                             [](const Key &a, const Key &b) { return CompareDigits(a.Digits, b.Digits) < 0; });
            QStringList items;
            for (int k = 0; k < keys.size(); ++k) {
                TSqlDesignRow &r = FRows[keys.at(k).Row];
                QString item = IsSet(r[dcAlias]) ? r[dcAlias] : r[dcExpr];
                if (r[dcSort] == QStringLiteral("降順"))
                    item += QStringLiteral(" DESC");
                if (!IsSet(r[dcSort]))
                    r[dcSort] = QStringLiteral("昇順");
                r[dcSortOrder] = QString::number(k + 1);
                items << item;
            }
            lines << QStringLiteral("ORDER BY ") + items.join(QLatin1Char(','));
        }
    }
    return lines;
}

QString SqlDesignModel::DesignToSQL()
{
    // Where the session finds the boxes' names is asked once for the whole text.
    QStringList names;
    for (const TSqlDesignBox &b : std::as_const(FBoxes))
        if (!b.Subquery && !names.contains(b.Name))
            names << b.Name;
    if (FCatalog && !names.isEmpty()) {
        const QStringList schemas = FCatalog->SchemasOfNames(names);
        QHash<QString, QString> found;
        for (qsizetype i = 0; i < names.size(); ++i)
            found.insert(names.at(i), schemas.value(i));
        FPathSchemas = std::move(found);
    }
    const auto forget = qScopeGuard([this] { FPathSchemas.reset(); });
    const QStringList lines = StatementLines();
    SavedText = lines.isEmpty() ? QString() : FormatSQL(lines.join(QStringLiteral("\r\n")));
    return SavedText;
}
