/*
 * Lets the user filter and sort a table through per-column cells and a free condition, and builds
 * the SELECT from them. SetObject names the table and SetColumns fills the grid, keeping what was
 * typed for columns that still exist; both come before GetSelectSQL. That method checks the row
 * limit, reads the grid, quotes the values, calls BuildFilterSelect and writes the resulting cells
 * back. The free functions do the text work without touching a widget. The panel does not run the
 * statement itself: it emits ExecRequested.
 */
#include "frames/filter_panel.h"

#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "core/kdforms.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/db/dbdatetext.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbsqllex.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Identifiers in the filter SQL are always quoted: a column named like a keyword, with a
// quote or a dot must still be read as that column.
QString QX(const QString &s)
{
    return QuoteIdentifier(s, true);
}

bool Blank(const QString &s)
{
    return TrimBlanks(s).isEmpty();
}

} // namespace

// Tells QuoteFilterCells which cells to leave alone. "12" in an integer column is a number
// already, while "12" in a text column returns false and becomes '12'. Quoted text passes here
// too, so quoting a cell twice changes nothing.
bool FilterValueStaysAsTyped(const QString &Type, const QString &Value)
{
    if (Value.startsWith(QLatin1Char('\'')))
        return true;
    // A literal of any form (E'…' as quoting writes a value with a backslash, U&'…', N'…') is
    // one already.
    if (const std::vector<db::SqlToken> tokens = db::lexSql(Value);
        tokens.size() == 1 && tokens[0].FKind == db::SqlTokenKind::String && !tokens[0].FOpen)
        return true;
    static const QStringList numbers = {"smallint", "integer", "bigint", "int", "int2", "int4", "int8",
                                        "numeric", "decimal", "real", "double precision", "float4", "float8",
                                        "smallserial", "serial", "bigserial", "oid"};
    // The type without its length or precision ("numeric(10,2)").
    QString t = TrimBlanks(Type).toLower();
    // "numeric(10,2)" is compared as "numeric", but "numeric(10,2)[]" keeps its full text and so
    // misses the list: an array value is no plain number and needs its quotes.
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0 && !t.endsWith(QLatin1String("[]")))
        t = TrimBlanks(t.left(paren));
    if (!numbers.contains(t))
        return false;
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(Value).hasMatch();
}

// "-5" passes unchanged, "1 + 2" becomes "(1 + 2)", and "5 -- x" gets its ")" on the next line.
// The parentheses keep an AND or OR inside a value from joining the conditions around it. A
// literal left open does not count as a single token.
QString FilterValueSql(const QString &Value)
{
    // One token (a literal, a number, a name), or a number with its sign, is a value as it
    // stands; anything longer goes in parentheses, with a line break before the closing one
    // after a "--" comment.
    const std::vector<db::SqlToken> tokens = db::lexSql(Value);
    auto isSign = [&](const db::SqlToken &t) {
        return t.FKind == db::SqlTokenKind::Operator && t.FLength == 1
               && (Value.at(t.FStart) == u'-' || Value.at(t.FStart) == u'+');
    };
    const bool single = (tokens.size() == 1 && !tokens[0].FOpen && tokens[0].FKind != db::SqlTokenKind::LineComment
                         && tokens[0].FKind != db::SqlTokenKind::BlockComment)
                        || (tokens.size() == 2 && isSign(tokens[0]) && tokens[1].FKind == db::SqlTokenKind::Number);
    if (single || tokens.empty())
        return Value;
    const bool comment = tokens.back().FKind == db::SqlTokenKind::LineComment;
    return QLatin1Char('(') + Value + (comment ? QStringLiteral("\n)") : QStringLiteral(")"));
}

// Gives each new column one row, in the order of Columns, with the cells of the previous row of
// the same name. Failing that, a row differing only in letter case serves, if no earlier column
// took it and its own name is gone: "Id" passes to "id" after a rename, but not while "Id" is
// still a column. Previous rows that match nothing are dropped.
QList<TFilterRow> CarryOverFilterRows(const QList<TFilterRow> &Previous, const QList<TFilterColumn> &Columns,
                                      bool AutoQuote, const TFilterStyle &Style)
{
    auto indexOf = [](const auto &List, const QString &Name, auto NameOf) {
        for (qsizetype i = 0; i < List.size(); ++i)
            if (NameOf(List.at(i)) == Name)
                return i;
        return qsizetype(-1);
    };
    auto rowName = [](const TFilterRow &p) -> const QString & { return p.Column; };
    auto columnName = [](const TFilterColumn &c) -> const QString & { return c.Name; };
    QList<bool> taken(Previous.size(), false);
    QList<TFilterRow> rows;
    for (const TFilterColumn &c : Columns) {
        TFilterRow r;
        r.Column = c.Name;
        qsizetype from = indexOf(Previous, c.Name, rowName);
        if (from < 0)
            for (qsizetype i = 0; i < Previous.size() && from < 0; ++i)
                if (!taken.at(i) && Previous.at(i).Column.compare(c.Name, Qt::CaseInsensitive) == 0
                    && indexOf(Columns, Previous.at(i).Column, columnName) < 0)
                    from = i;
        if (from >= 0) {
            r.Cells = Previous.at(from).Cells;
            taken[from] = true;
        }
        // QuoteFilterCells indexes the cells directly, so a new or short row is filled up to
        // fcCount before it is called.
        while (r.Cells.size() < fcCount)
            r.Cells << QString();
        // A cell of blanks has to become empty here: QuoteFilterCells tests with isEmpty and would
        // turn the blanks into a literal.
        for (QString &cell : r.Cells)
            if (Blank(cell))
                cell.clear();
        if (AutoQuote)
            QuoteFilterCells(r, c.Type, Style);
        rows << r;
    }
    return rows;
}

// Rewrites the condition cells in place as SQL literals; the sort cell is not touched. The order
// of the cases matters: a quoted value or a fitting number is left as it is, then a LIKE text is
// wrapped, then a date is converted, and what remains is quoted as typed.
void QuoteFilterCells(TFilterRow &Row, const QString &Type, const TFilterStyle &Style)
{
    // A date or timestamp typed as the grids show it is the value the grids mean: written as
    // the server's ISO text, which no DateStyle reads otherwise.
    QString t = TrimBlanks(Type).toLower();
    const bool array = t.endsWith(QLatin1String("[]"));
    const bool isDate = !array && t == QLatin1String("date");
    const bool isTimestamp = !array && t.startsWith(QLatin1String("timestamp"));
    for (int i = fcEqual; i <= fcLike; ++i) {
        QString &v = Row.Cells[i];
        if (v.isEmpty() || FilterValueStaysAsTyped(Type, v))
            continue;
        // A LIKE text with no wildcard is searched for anywhere in the value: "abc" becomes
        // '%abc%'. With "%" or "_" in it, as in "a%", the user's own pattern stands and is only
        // quoted.
        if (i == fcLike && Style.PatternWrap && !v.contains(QLatin1Char('%')) && !v.contains(QLatin1Char('_'))) {
            // The typed text is matched as it stands: LIKE's escape character is made plain.
            QString plain = v;
            plain.replace(QLatin1String("\\"), QLatin1String("\\\\"));
            v = QuoteLiteral(QStringLiteral("%") + plain + QStringLiteral("%"));
            continue;
        }
        // LIKE is left out because its text is a pattern. A text that isoFromDisplayText cannot
        // read falls through and is quoted unchanged.
        if (i != fcLike && (isDate || isTimestamp)) {
            const db::DisplayFormats &f = db::displayFormats();
            if (const std::optional<QByteArray> iso = db::isoFromDisplayText(TrimBlanks(v), f.date, f.time, isTimestamp)) {
                v = QuoteLiteral(QString::fromLatin1(*iso));
                continue;
            }
        }
        v = QuoteLiteral(v);
    }
}

// Rows is changed as well as read: each sort cell comes back renumbered or empty. That cell is
// reached by index, so every row must hold it, while the condition cells are read with value() and
// may be absent.
QString BuildFilterSelect(const QString &Schema, const QString &Name, const QStringList &Columns,
                          QList<TFilterRow> &Rows, const QString &Where, bool RowRelation)
{
    QStringList shown;
    for (const QString &c : Columns)
        shown << QX(c);
    if (RowRelation)
        shown << QStringLiteral("tableoid");
    QString sql = QStringLiteral("SELECT ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + QX(Schema)
                  + QLatin1Char('.') + QX(Name);
    bool conditions = false;
    for (const TFilterRow &r : Rows) {
        auto cell = [&](int i) { return Blank(r.Cells.value(i)) ? QString() : TrimBlanks(r.Cells.value(i)); };
        bool any = false;
        for (int i = fcEqual; i <= fcLike; ++i)
            any = any || !cell(i).isEmpty();
        if (!any)
            continue;
        if (!conditions)
            sql += QStringLiteral(" WHERE ");
        conditions = true;
        const QString C = QX(r.Column);
        auto value = [&](int i) { return FilterValueSql(cell(i)); };
        if (!cell(fcEqual).isEmpty())
            sql += C + QStringLiteral(" = ") + value(fcEqual) + QStringLiteral(" AND ");
        if (!cell(fcNotEqual).isEmpty())
            sql += C + QStringLiteral(" <> ") + value(fcNotEqual) + QStringLiteral(" AND ");
        if (!cell(fcLike).isEmpty())
            sql += C + QStringLiteral(" LIKE ") + value(fcLike) + QStringLiteral(" AND ");
        // BETWEEN includes both ends, so two limits mean the same as the >= and <= used when just
        // one is filled in.
        if (!cell(fcLower).isEmpty() && !cell(fcUpper).isEmpty())
            sql += C + QStringLiteral(" BETWEEN ") + value(fcLower) + QStringLiteral(" AND ") + value(fcUpper)
                   + QStringLiteral(" AND ");
        else if (!cell(fcLower).isEmpty())
            sql += C + QStringLiteral(" >= ") + value(fcLower) + QStringLiteral(" AND ");
        else if (!cell(fcUpper).isEmpty())
            sql += C + QStringLiteral(" <= ") + value(fcUpper) + QStringLiteral(" AND ");
    }
    // The last " AND " goes, one blank stays.
    while (sql.endsWith(QLatin1Char(' ')))
        sql.chop(1);
    // With no cell condition the text ends in the quoted table name, whose closing quote keeps a
    // name such as BRAND from losing its last three letters.
    if (sql.endsWith(QLatin1String("AND"), Qt::CaseInsensitive))
        sql.chop(3);
    // The free condition stands in parentheses on lines of its own: its OR binds inside them,
    // and a "--" comment at its end ends with its line.
    if (!Blank(Where))
        sql += (conditions ? QStringLiteral(" AND (\n") : QStringLiteral(" WHERE (\n")) + Where + QStringLiteral("\n)");

    // Sort: digits give the position (none: 0), DESC the direction; equal positions keep
    // the grid order.
    struct Key {
        qint64 Position;
        int Row;
        bool Desc;
    };
    QList<Key> keys;
    for (int i = 0; i < Rows.size(); ++i) {
        const QString text = TrimBlanks(Rows[i].Cells.value(fcSort));
        // Cleared before the text is judged: an entry with neither a digit nor DESC, such as
        // "ASC", gives no sort and disappears from the cell.
        Rows[i].Cells[fcSort].clear();
        if (text.isEmpty())
            continue;
        const bool d = text.toUpper().contains(QLatin1String("DESC"));
        QString digits;
        for (QChar ch : text)
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                digits += ch;
        if (digits.isEmpty() && !d)
            continue;
        // Fifteen digits stay far below the limit of qint64; toLongLong would give 0 for a number
        // too long to fit and so move the column to the front.
        keys << Key{digits.isEmpty() ? 0 : digits.right(15).toLongLong(), i, d};
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.Position < b.Position; });
    // Cells "3" for a, "1 desc" for b and "DESC" for c have the positions 3, 1 and 0. They give
    // ORDER BY "c" DESC,"b" DESC,"a", and the cells become "1 DESC" for c, "2 DESC" for b and "3"
    // for a. Building again from these cells gives the same order.
    if (!keys.isEmpty()) {
        QStringList order;
        int rank = 0;
        for (const Key &k : keys) {
            const QString dir = k.Desc ? QStringLiteral(" DESC") : QString();
            order << QX(Rows[k.Row].Column) + dir;
            Rows[k.Row].Cells[fcSort] = QString::number(++rank) + dir;
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
    }
    return sql;
}

// Drops older entries that SameStatementText takes for the same text, so a repeated condition
// moves to the front instead of filling the list. The walk starts at the end because removeAt
// shifts the entries behind the removed one.
void PushFilterHistory(QStringList &Items, const QString &Text)
{
    for (int i = Items.size() - 1; i >= 0; --i)
        if (kdsqltoken::SameStatementText(Items[i], Text))
            Items.removeAt(i);
    Items.prepend(Text);
    while (Items.size() > 20)
        Items.removeLast();
}

// ---------------------------------------------------------------------------------------------

TfraFilterPanel::TfraFilterPanel(const TFilterStyle &Style, QWidget *Parent) : QWidget(Parent), FStyle(Style)
{
    setObjectName(QStringLiteral("pnlWhere"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    // The condition bar: the tool buttons, the free condition and the row limit.
    pnlWhere3 = new QWidget(this);
    pnlWhere3->setObjectName(QStringLiteral("pnlWhere3"));
    auto *bar = new QHBoxLayout(pnlWhere3);
    bar->setContentsMargins(0, 0, 0, 0);
    tolField = new QToolBar(pnlWhere3);
    tolField->setObjectName(QStringLiteral("tolField"));
    tolField->setIconSize(QSize(16, 16));
    TkdMainForm *host = TkdMainForm::Instance();
    auto add = [&](const QString &name, const QString &hint, int image) {
        QAction *a = tolField->addAction(hint);
        a->setObjectName(name);
        a->setToolTip(hint);
        if (host)
            a->setIcon(host->Image(image));
        return a;
    };
    btnExec = add(QStringLiteral("btnExec"), QStringLiteral("データを表示"), 28);
    if (FStyle.ExecAsCaption) {
        btnExec->setToolTip(QString());
        tolField->widgetForAction(btnExec)->setProperty("toolButtonStyle", int(Qt::ToolButtonTextBesideIcon));
    }
    btnField = add(QStringLiteral("btnField"), QStringLiteral("表示項目の指定"), 12);
    btnWhere = add(QStringLiteral("btnWhere"), QStringLiteral("抽出条件・ソート順設定"), 96);
    btnWhere->setCheckable(true);
    btnGrdWhereClear = add(QStringLiteral("btnGrdWhereClear"), QStringLiteral("抽出条件・ソート順設定クリア"), 117);
    btnExecSQL = add(QStringLiteral("btnExecSQL"), QStringLiteral("指定した条件のSELECT文をクリップボードに出力"), 10);
    bar->addWidget(tolField);
    bar->addWidget(new QLabel(QStringLiteral(" 条件"), pnlWhere3));
    cmbWhere = new TkdComboBox(pnlWhere3);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(20);
    // Enter must not add the typed text by itself; GetSelectSQL maintains the list, without
    // duplicates.
    cmbWhere->setInsertPolicy(QComboBox::NoInsert);
    bar->addWidget(cmbWhere, 1);
    lblRecord = new QLabel(QStringLiteral("表示件数"), pnlWhere3);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    bar->addWidget(lblRecord);
    txtRecord = new TkdNumEdit(pnlWhere3);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    // Nine digits, at most 999999999, fit an int, so a number typed here cannot overflow in
    // RowLimit.
    txtRecord->setMaxLength(9);
    txtRecord->setMaximumWidth(90);
    bar->addWidget(txtRecord);
    outer->addWidget(pnlWhere3);

    grdWhere = new TkdStringGrid(this);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    // Column 0 holds the column name and grid column c + 1 holds cell c; Rows, SetRows and
    // GetSelectSQL rely on this offset.
    grdWhere->SetColCount(7);
    grdWhere->SetRowCount(2);
    grdWhere->SetHeader({QStringLiteral("項目名"), QStringLiteral("＝(一致)"), QStringLiteral("＜＞(不一致)"),
                         QStringLiteral("≦(下限値)"), QStringLiteral("≧(上限値)"), QStringLiteral("LIKE(部分一致)"),
                         QStringLiteral("ソート順序")});
    const int widths[] = {200, 120, 120, 120, 120, 120, 80};
    for (int i = 0; i < 7; ++i)
        grdWhere->setColumnWidth(i, widths[i]);
    grdWhere->verticalHeader()->setDefaultSectionSize(18);
    outer->addWidget(grdWhere, 1);

    connect(btnExec, &QAction::triggered, this, [this] { emit ExecRequested(); });
    connect(btnField, &QAction::triggered, this, [this] { GuardedCall([this] { btnFieldClick(); }); });
    connect(btnWhere, &QAction::triggered, this, [this] { btnWhereClick(); });
    connect(btnGrdWhereClear, &QAction::triggered, this, [this] { GuardedCall([this] { btnGrdWhereClearClick(); }); });
    connect(btnExecSQL, &QAction::triggered, this, [this] { GuardedCall([this] { btnExecSQLClick(); }); });
    // The column names are not edited: a text stored there is put back.
    connect(grdWhere, &TkdStringGrid::OnSetEditText, this, [this](TkdStringGrid *, int ACol, int ARow, const QString &) {
        // The bound on FColumns leaves out the empty row shown when there are no columns.
        if (ACol == 0 && ARow >= 1 && ARow - 1 < FColumns.size() && grdWhere->Cells(0, ARow) != FColumns[ARow - 1].Name)
            grdWhere->SetCells(0, ARow, FColumns[ARow - 1].Name);
    });
    // The column names read as labels, not as input: painted on the button face in the
    // window-text colour, 2 pixels in from the left and the top.
    connect(grdWhere, &TkdStringGrid::OnDrawCell, this,
            [this](TkdStringGrid *, int ACol, int ARow, const QRect &ARect, QPainter *APainter, QStyle::State) {
                if (ACol != 0 || ARow < 1)
                    return;
                const QPalette &pal = grdWhere->palette();
                APainter->fillRect(ARect, pal.color(QPalette::Button));
                APainter->setPen(pal.color(QPalette::WindowText));
                APainter->setFont(grdWhere->font());
                APainter->drawText(ARect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                   grdWhere->Cells(0, ARow));
            });
    connect(grdWhere, &TkdStringGrid::OnSelectCell, this, [this](TkdStringGrid *, int ACol, int ARow) {
        if (ACol == 0 && ARow >= 1)
            grdWhere->SetCurrentCell(1, ARow);
    });
    // The combo box and its inner line edit are separate widgets and either may receive the key,
    // so both are watched.
    cmbWhere->installEventFilter(this);
    if (cmbWhere->lineEdit())
        cmbWhere->lineEdit()->installEventFilter(this);
    txtRecord->installEventFilter(this);

    // setChecked does not emit triggered, so the handler is called by hand to apply the option.
    btnWhere->setChecked(TkdOption::Global().ShowWhereGrid);
    btnWhereClick();
}

bool TfraFilterPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            emit ExecRequested();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Hiding the grid pins the panel to the height of the condition bar, at least 24 pixels. Showing
// it lifts that limit first, because resize is held within the minimum and maximum height.
void TfraFilterPanel::btnWhereClick()
{
    const bool shown = btnWhere->isChecked();
    grdWhere->setVisible(shown);
    btnGrdWhereClear->setVisible(shown);
    btnExecSQL->setVisible(shown);
    if (shown) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), FStyle.PanelHeight);
    } else {
        const int h = qMax(24, pnlWhere3->sizeHint().height());
        setMinimumHeight(h);
        setMaximumHeight(h);
    }
}

// Called again for the same table, it changes the owner alone, so a condition being typed
// survives. For another table the combo box is filled with that table's history.
void TfraFilterPanel::SetObject(TkdConnForm *Owner, const QString &Schema, const QString &Name)
{
    FOwner = Owner;
    const bool same = Schema == FSchema && Name == FName;
    FSchema = Schema;
    FName = Name;
    if (same)
        return;
    QStringList items;
    GuardedCall([&] { LoadWhereHistory(Schema, Name, items); });
    cmbWhere->clear();
    cmbWhere->addItems(items);
    // Filling an empty combo box selects its first entry; without this line an old condition would
    // silently apply to the next statement.
    cmbWhere->setEditText(QString());
}

// Row 0 is the header, and a row without a name is the empty one kept when there are no columns.
// The named rows must follow one another without a gap, since GetSelectSQL writes entry r back to
// grid row r + 1.
QList<TFilterRow> TfraFilterPanel::Rows() const
{
    QList<TFilterRow> rows;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        TFilterRow row;
        row.Column = grdWhere->Cells(0, r);
        if (row.Column.isEmpty())
            continue;
        for (int c = 0; c < fcCount; ++c)
            row.Cells[c] = grdWhere->Cells(c + 1, r);
        rows << row;
    }
    return rows;
}

// At least the header and one row remain. With an empty list nothing below would overwrite row 1,
// so it is cleared first.
void TfraFilterPanel::SetRows(const QList<TFilterRow> &Rows)
{
    grdWhere->SetRowCount(qMax(2, int(Rows.size()) + 1));
    for (int c = 0; c < 7; ++c)
        grdWhere->SetCells(c, 1, QString());
    for (int r = 0; r < Rows.size(); ++r) {
        grdWhere->SetCells(0, r + 1, Rows[r].Column);
        for (int c = 0; c < fcCount; ++c)
            grdWhere->SetCells(c + 1, r + 1, Rows[r].Cells.value(c));
    }
}

// The typed rows and the former columns are copied before anything is replaced: the rows are
// carried over to the new columns, and the former columns tell which ones are new.
void TfraFilterPanel::SetColumns(const QList<TFilterColumn> &Columns)
{
    grdWhere->InputComplite();
    const QList<TFilterRow> previous = Rows();
    const QList<TFilterColumn> known = FColumns;
    FColumns = Columns;
    SetRows(CarryOverFilterRows(previous, Columns, TkdOption::Global().WhereAutoQuote, FStyle));
    grdWhere->SetCurrentCell(1, 1);
    // The shown columns lose the ones that are gone and gain the ones that are new (a column
    // the table editor's compile added: the user has chosen nothing about it yet); none
    // left: every column.
    auto has = [](const QList<TFilterColumn> &AList, const QString &AName) {
        return std::any_of(AList.begin(), AList.end(), [&](const TFilterColumn &c) { return c.Name == AName; });
    };
    QStringList kept;
    for (const QString &f : FShowFld)
        if (has(Columns, f))
            kept << f;
    // If a and b were shown out of a, b, c and the table now has a, c, d, then a stays, d is added
    // as new, and c stays hidden because it was known before. With no shown column left this step
    // is skipped, so the fallback shows every column and not just the new ones.
    if (!kept.isEmpty())
        for (const TFilterColumn &c : Columns)
            if (!has(known, c.Name) && !kept.contains(c.Name))
                kept << c.Name;
    if (kept.isEmpty())
        for (const TFilterColumn &c : Columns)
            kept << c.Name;
    FShowFld = kept;
}

// An empty, unreadable or non-positive entry means no limit here; GetSelectSQL is what reports a
// bad entry. BuildFilterSelect adds no LIMIT, so a caller that wants one takes the number from
// here.
std::optional<int> TfraFilterPanel::RowLimit() const
{
    bool ok = false;
    const int n = TrimBlanks(txtRecord->text()).toInt(&ok);
    if (!ok || n <= 0)
        return std::nullopt;
    return n;
}

void TfraFilterPanel::SetRowLimit(int Rows)
{
    txtRecord->setText(Rows > 0 ? QString::number(Rows) : QString());
}

// More than a getter: it rewrites the grid cells, adds the free condition to the history and saves
// it. The row limit is checked first, so a bad entry throws EAbort before any of that has
// happened.
QString TfraFilterPanel::GetSelectSQL(bool RowRelation)
{
    if (!Blank(txtRecord->text())) {
        bool ok = false;
        const qint64 n = TrimBlanks(txtRecord->text()).toLongLong(&ok);
        if (!ok || n <= 0) {
            ShowMessageBox(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), MB_ICONWARNING | MB_OK);
            txtRecord->setFocus();
            throw EAbort();
        }
    }
    grdWhere->InputComplite();
    QList<TFilterRow> rows = Rows();
    // Values typed since the last load are quoted as a load quotes them, so that the statement
    // (also the one copied to the clipboard) holds the literals the grid then shows.
    if (TkdOption::Global().WhereAutoQuote)
        for (TFilterRow &r : rows)
            for (const TFilterColumn &c : FColumns)
                if (c.Name == r.Column) {
                    QuoteFilterCells(r, c.Type, FStyle);
                    break;
                }
    const QString where = cmbWhere->currentText();
    const QString sql = BuildFilterSelect(FSchema, FName, FShowFld, rows, Blank(where) ? QString() : where, RowRelation);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < fcCount; ++c)
            grdWhere->SetCells(c + 1, r + 1, rows[r].Cells[c]);
    if (!Blank(where)) {
        QStringList items;
        for (int i = 0; i < cmbWhere->count(); ++i)
            items << cmbWhere->itemText(i);
        PushFilterHistory(items, where);
        // The text in where was taken earlier, so clearing the box does not lose it; index 0 then
        // shows it again as the newest entry.
        cmbWhere->clear();
        cmbWhere->addItems(items);
        cmbWhere->setCurrentIndex(0);
        SaveWhereHistory(FSchema, FName, items);
    }
    return sql;
}

// Only the condition and sort cells go; the column names, the free condition and the row limit
// stay.
void TfraFilterPanel::btnGrdWhereClearClick()
{
    if (ShowMessageBox(QStringLiteral("抽出条件・ソート順をクリアしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = 1; c < 7; ++c)
            grdWhere->SetCells(c, r, QString());
}

void TfraFilterPanel::btnExecSQLClick()
{
    // If this throws, the clipboard keeps its former content and no message follows.
    const QString sql = GetSelectSQL();
    QApplication::clipboard()->setText(sql);
    ShowMessageBox(QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。"), MB_ICONINFORMATION | MB_OK);
}

// The chooser is handed the shown columns, and the data is requested again once it returns.
// Without a chooser the button does nothing.
void TfraFilterPanel::btnFieldClick()
{
    if (!OnChooseColumns)
        return;
    OnChooseColumns(FShowFld);
    emit ExecRequested();
}
