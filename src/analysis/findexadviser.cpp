/*
 * Advises on indexes for one SQL statement by running it under EXPLAIN ANALYZE in a transaction
 * level that is rolled back, then setting the indexes its tables have beside the ones its
 * conditions suggest. actExecExecute leads the whole analysis: it parses and checks the text, gets
 * the plan from RunPlan, resolves the FROM items, asks the catalog through TCatalogLookup and
 * hands the result to FillTrees. The two trees are the state the commands share, with schemas,
 * OIDs and column numbers kept as item data beside the shown text. Dropping or creating an index
 * starts a new analysis, which deletes all tree items, so an item pointer must not be used after
 * it.
 */
#include "analysis/findexadviser.h"
#include "platform/file_write.h"

#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdsqlinput.h"
#include "controls/kdstdctl.h"
#include "core/followed_table.h"
#include "core/kdcallwait.h"
#include "core/kdcatalogfollow.h"
#include "core/kddialogsupport.h"
#include "core/kdobjectgate.h"
#include "core/kdopeners.h"
#include "core/kdsub_catalog.h"
#include "core/kdreg.h"
#include "core/kdsqlbind.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsql.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\INDEXADVISER");
// This text also marks the placeholder row: SelectedIndexNode compares with it, so that a table
// without indexes offers nothing to open or delete.
const QString kNoIndex = QStringLiteral("(インデックスがありません)");
const QString kCannotAnalyse = QStringLiteral("この SQL を解析することが出来ません。");
const QString kColCountMessage = QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。");

// Item data of the tree nodes: a table node holds its schema and table, an index node its
// schema (the text is the name).
constexpr int kSchemaRole = Qt::UserRole + 1;
constexpr int kTableRole = Qt::UserRole + 2;
constexpr int kColumnsRole = Qt::UserRole + 3; // a proposal's column names
// What the commands reach: a table node's and an index node's OID, a proposal's column numbers
// (beside its names) as the analysis found them.
constexpr int kOidRole = Qt::UserRole + 4;
// Runs parallel to kColumnsRole: the number at position i belongs to the name at position i, and 0
// stands for a name that is no column of the table.
constexpr int kAttNumsRole = Qt::UserRole + 5;

// Rolls back the level the caller opened; a failure here (the connection is gone) must
// not hide the error that brought the caller here.
void RollbackQuietly(db::Connection *Conn)
{
    try {
        Conn->rollback();
    } catch (const std::exception &) {
    }
}

// Returns one column of the whole result as text. All rows are fetched before the count is taken,
// so that the loop covers the complete result.
QStringList ReadColumn(db::Query &Query, int Col = 0)
{
    QStringList out;
    Query.fetchAll();
    const int n = Query.recordCount();
    for (int r = 0; r < n; ++r)
        out << Query.valueString(r, Col);
    return out;
}

// The catalog look-ups of one analysis: one question per table for its existence and one
// for its columns, whatever the number of condition tokens.
class TCatalogLookup : public TAdviceLookup
{
public:
    explicit TCatalogLookup(db::Connection *Conn) : FConn(Conn) {}

    TNameLength NameLength() const override { return TNameLength::Of(FConn); }

    bool SchemaHolds(const QString &Schema, const QString &Name) override
    {
        auto it = FSchemaNames.find(Schema);
        // The test for a schema is made at its first use and kept; later names in the same schema
        // go to the kept function.
        if (it == FSchemaNames.end())
            it = FSchemaNames.insert(Schema, SchemaNameTest(FConn, Schema));
        return (*it)(Name);
    }

    bool TableExists(const QString &Schema, const QString &Table) override
    {
        // The zero character keeps the two names apart: schema "a" with table "bc" and schema "ab"
        // with table "c" would otherwise share a key. PostgreSQL names cannot contain that
        // character.
        const QString key = Schema + QChar(0) + Table;
        auto it = FTables.find(key);
        if (it != FTables.end())
            return *it;
        db::Query q(FConn);
        q.setSmallResult(true);
        q.setParamCreation(true);
        q.setSql(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace ns ON c.relnamespace = ns.oid "
                                "WHERE c.relkind IN ('r', 'p') AND ns.nspname = :SCHEMA AND c.relname = :TBLNAME"));
        q.param(0).setAsString(Schema);
        q.param(1).setAsString(Table);
        q.open();
        const bool found = !ReadColumn(q).isEmpty();
        // A table that was not found is remembered as well, so a missing one costs a single query
        // too.
        FTables.insert(key, found);
        return found;
    }

    // Returns those of Names that are columns of the table, found with one query for the whole
    // list. System columns (numbers below 1) and dropped ones are left out, so a condition on
    // ctid, for example, finds nothing here.
    QSet<QString> ColumnsAmong(const QString &Schema, const QString &Table, const QStringList &Names) override
    {
        db::Query q(FConn);
        q.setSmallResult(true);
        q.setParamCreation(true);
        q.setSql(QStringLiteral("SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                "JOIN pg_namespace ns ON ns.oid = c.relnamespace "
                                "WHERE c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
                                "AND ns.nspname = :SCHEMA AND c.relname = :TBLNAME "
                                "AND a.attname = ANY (CAST(:NAMES AS text[]))"));
        q.param(0).setAsString(Schema);
        q.param(1).setAsString(Table);
        q.param(2).setAsString(TextArrayLiteral(Names));
        q.open();
        const QStringList found = ReadColumn(q);
        return QSet<QString>(found.begin(), found.end());
    }

    // The indexes of a table, with their key columns (INCLUDE columns apart).
    QList<TExistingIndex> Indexes(const QString &Schema, const QString &Table, const QList<TPlanIndex> &Used)
    {
        db::Query q(FConn);
        q.setSmallResult(true);
        q.setParamCreation(true);
        // The rows are read by position below: 0 schema, 1 name, 2 unique, 3 has expressions, 4
        // definition, 5 access method, 6 key columns, 7 INCLUDE columns, 8 OID, 9 plain, 10 valid,
        // 11 used through a partition. A column added in the middle shifts every read after it.
        // Positions up to indnkeyatts are keys and later ones INCLUDE columns: an index on (a, b)
        // INCLUDE (c) has three entries and two keys, giving "a, b" and "c".
        q.setSql(QStringLiteral(
            "SELECT n.nspname, c.relname, i.indisunique, i.indexprs IS NOT NULL, pg_get_indexdef(i.indexrelid), am.amname, "
            "(SELECT string_agg(a.attname, ', ' ORDER BY k.n) FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
            " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE k.n <= i.indnkeyatts), "
            "(SELECT string_agg(a.attname, ', ' ORDER BY k.n) FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
            " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE k.n > i.indnkeyatts), "
            "CAST(c.oid AS bigint), "
            // Plain: what a new btree on the key columns would be (no predicate, no expression,
            // default operator classes, the columns' own collations).
            "am.amname = 'btree' AND i.indpred IS NULL AND i.indexprs IS NULL AND NOT EXISTS ("
            " SELECT 1 FROM unnest(i.indkey::int2[], i.indclass::oid[], i.indcollation::oid[]) WITH ORDINALITY AS k(attnum, cls, coll, n)"
            " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum JOIN pg_opclass oc ON oc.oid = k.cls"
            " WHERE k.n <= i.indnkeyatts AND (NOT oc.opcdefault OR k.coll IS DISTINCT FROM a.attcollation)), "
            // An index a failed CREATE INDEX CONCURRENTLY left behind: the planner never uses it.
            "i.indisvalid, "
            // A partitioned table's index is never scanned itself: the plan scans the indexes
            // of its partitions, which belong to it (pg_inherits, at every level).
            "EXISTS (WITH RECURSIVE part(oid) AS (SELECT h.inhrelid FROM pg_inherits h WHERE h.inhparent = i.indexrelid "
            " UNION ALL SELECT h.inhrelid FROM pg_inherits h JOIN part ON h.inhparent = part.oid) "
            " SELECT 1 FROM part JOIN pg_class pc ON pc.oid = part.oid JOIN pg_namespace pn ON pn.oid = pc.relnamespace "
            " JOIN unnest(CAST(:USEDSCHEMAS AS text[]), CAST(:USEDNAMES AS text[])) AS u(s, n) ON u.n = pc.relname "
            " AND (u.s = pn.nspname OR (u.s = 'pg_temp' AND substr(pn.nspname, 1, 8) = 'pg_temp_'))) "
            "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_am am ON am.oid = c.relam JOIN pg_class t ON t.oid = i.indrelid "
            "JOIN pg_namespace tn ON tn.oid = t.relnamespace "
            "WHERE c.relkind IN ('i', 'I') AND tn.nspname = :SCHEMA AND t.relname = :TBLNAME ORDER BY c.relname"));
        // Two parallel arrays, which the query pairs again with unnest: entry i of both describes
        // the same index of the plan, so they must be filled together.
        QStringList usedSchemas, usedNames;
        for (const TPlanIndex &u : Used) {
            usedSchemas << u.Schema;
            usedNames << u.Name;
        }
        // The parameters are numbered as they first appear in the text. The arrays stand in the
        // select list, ahead of the WHERE clause, so they come before schema and table.
        q.param(0).setAsString(TextArrayLiteral(usedSchemas));
        q.param(1).setAsString(TextArrayLiteral(usedNames));
        q.param(2).setAsString(Schema);
        q.param(3).setAsString(Table);
        q.open();
        q.fetchAll();
        QList<TExistingIndex> out;
        const int rows = q.recordCount();
        for (int r = 0; r < rows; ++r) {
            TExistingIndex x;
            x.Schema = q.valueString(r, 0);
            x.Name = q.valueString(r, 1);
            x.Oid = q.valueString(r, 8).toUInt();
            x.Unique = q.valueString(r, 2) == QLatin1String("t");
            // An expression has no row in pg_attribute, so the joined list of key columns would
            // silently lack it. Such an index is described from its definition instead, and its
            // KeyColumns stays empty.
            const bool expression = q.valueString(r, 3) == QLatin1String("t");
            if (expression) {
                x.Params = ExpressionIndexText(q.valueString(r, 4), q.valueString(r, 5));
            } else {
                x.KeyColumns = q.valueString(r, 6);
                x.Params = x.KeyColumns;
                const QString include = q.valueString(r, 7);
                if (!include.isEmpty())
                    x.Params += QStringLiteral(" INCLUDE (") + include + QLatin1Char(')');
            }
            x.Valid = q.valueString(r, 10) == QLatin1String("t");
            // An index counts as used when the plan names it or names one belonging to it in a
            // partition. If the plan scans only the index of one partition, the index of the
            // partitioned parent is marked as used too.
            x.Used = PlanUsesIndex(Used, x.Schema, x.Name) || q.valueString(r, 11) == QLatin1String("t");
            x.Plain = q.valueString(r, 9) == QLatin1String("t");
            out << x;
        }
        return out;
    }

private:
    db::Connection *FConn;
    QHash<QString, bool> FTables;
    QHash<QString, std::function<bool(const QString &)>> FSchemaNames; // per schema, read once
};

// While a command of the window runs: its calls let the windows paint after a short wait
// (not the default's), and the steps between them end with EndOfStep, so that a statement of
// a megabyte or a plan of many thousand lines never holds the event loop for long.
class TKeepMoving
{
public:
    // Setting the delay returns the one it replaces, which the destructor sets again. The
    // connection therefore has to outlive this object.
    explicit TKeepMoving(db::Connection *Conn) : FConn(Conn), FDelay(Conn->setCallWaitDelay(db::kFillCallWaitDelayMs)) {}
    ~TKeepMoving() { FConn->setCallWaitDelay(FDelay); }
    // Lets queued events run; true when the user pressed Esc meanwhile.
    static bool EndOfStep() { return RunEventsWhileWaiting(); }
private:
    db::Connection *FConn;
    int FDelay;
};

class TBusy
{
public:
    explicit TBusy(bool &Flag) : FFlag(Flag) { FFlag = true; }
    ~TBusy() { FFlag = false; }
private:
    bool &FFlag;
};

} // namespace

TToolWindowSpec TfrmIndexAdviser::Spec()
{
    TToolWindowSpec s{QStringLiteral("frmIndexAdviser"), QStringLiteral("インデックスアドバイザ - "),
                      QStringLiteral("INDEXADVISER"), QSize(1000, 640), 120};
    s.BoxMode = 1;
    s.Several = true;
    return s;
}

TfrmIndexAdviser::TfrmIndexAdviser(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    actExec = NewAction("actExec", QStringLiteral("解析(&E)"), QStringLiteral("解析|入力したSQL文を解析します。"), 28,
                        [this] { actExecExecute(); });
    actPrev = NewAction("actPrev", QStringLiteral("前(&P)"), QStringLiteral("前の履歴|過去に実行したSQL文を呼び出します。"), 29,
                        [this] { actPrevExecute(); });
    actNext = NewAction("actNext", QStringLiteral("次(&N)"), QStringLiteral("次の履歴|過去に実行したSQL文を呼び出します。"), 30,
                        [this] { actNextExecute(); });
    actLog = NewAction("actLog", QStringLiteral("履歴(&L)"), QStringLiteral("履歴|過去に実行したSQL文を一覧表示します。"), 86,
                       [this] { actLogExecute(); });
    actExit = NewExitAction();
    actCreate = NewAction("actCreate", QStringLiteral("作成"), QStringLiteral("作成|インデックスを作成します。"), 15,
                          [this] { actCreateExecute(); });
    actTest = NewAction("actTest", QStringLiteral("テスト"),
                        QStringLiteral("テスト|インデックス作成前と作成後の、それぞれの実行コストを計測します。"), 43,
                        [this] { actTestExecute(); });
    actNameChange = NewAction("actNameChange", QStringLiteral("名前の変更"), QStringLiteral("名前の変更|インデックス名を変更します。"), -1,
                              [this] { actNameChangeExecute(); });
    // Create, test and rename stay off the toolbar, since they act on a selected proposal; the
    // buttons below the trees and the context menu of the proposals offer them.
    for (QAction *a : {actExec, actPrev, actNext, actLog, actExit})
        tolCmd->addAction(a);

    auto *lblColCount = new QLabel(QStringLiteral("作成するインデックス列の上限数"), pnlName);
    txtColCount = new TkdNumEdit(pnlName);
    txtColCount->setObjectName(QStringLiteral("txtColCount"));
    txtColCount->setText(QStringLiteral("2"));
    txtColCount->setFixedWidth(40);
    lblColCount->setBuddy(txtColCount);
    NameRow()->insertWidget(0, lblColCount);
    NameRow()->insertWidget(1, txtColCount);
    NameRow()->insertSpacing(2, 12);
    if (lblDB)
        lblDB->setText(QStringLiteral("　データベース"));
    // Connected after the starting text is set, so that building the window does not run the
    // check.
    connect(txtColCount, &QLineEdit::textChanged, this, [this] { txtColCountChange(); });

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    splParam = new QSplitter(Qt::Horizontal, splMain);
    splParam->setObjectName(QStringLiteral("pnlSQL"));
    txtSQL = new TkdMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    grdParam = new TkdStringGrid(splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    SetupBindGrid(grdParam, [this] { return BindTypeNames(OwnerForm()); });

    // Each tree is added to splMain as it is made. The order of the two calls below therefore
    // decides which pane comes first and which one the stretch factors with index 1 and 2 apply
    // to.
    auto makeTree = [this](const char *Name, const QStringList &Header, const QList<int> &Widths) {
        auto *t = new TkdTreeView(splMain);
        t->setObjectName(QLatin1String(Name));
        t->setColumnCount(int(Header.size()));
        t->setHeaderLabels(Header);
        for (int i = 0; i < Widths.size(); ++i)
            t->setColumnWidth(i, Widths.at(i));
        t->setRootIsDecorated(true);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        t->installEventFilter(this);
        return t;
    };
    lstIndex = makeTree("lstIndex", {QStringLiteral("現在のインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                                     QStringLiteral("使用 / 未使用")},
                        {220, 140, 500, 110});
    lstNewIndex = makeTree("lstNewIndex", {QStringLiteral("作成するインデックス"), QStringLiteral("タイプ"), QStringLiteral("パラメータ"),
                                           QStringLiteral("未作成/作成済")},
                           {220, 140, 500, 110});
    splMain->setStretchFactor(0, 2);
    splMain->setStretchFactor(1, 3);
    splMain->setStretchFactor(2, 2);
    BodyLayout()->addWidget(splMain, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    btnCreate = new QPushButton(pnlName->parentWidget());
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnTest = new QPushButton(pnlName->parentWidget());
    btnTest->setObjectName(QStringLiteral("btnTest"));
    for (auto [b, a] : {std::pair{btnCreate, actCreate}, std::pair{btnTest, actTest}}) {
        QAction *act = a;
        QPushButton *btn = b;
        btn->setText(act->text());
        btn->setIcon(act->icon());
        btn->setToolTip(act->toolTip());
        btn->setMinimumWidth(90);
        // The button only passes its click on to the action, so button and menu entry run the same
        // code.
        connect(btn, &QPushButton::clicked, act, &QAction::trigger);
        // UpdateActions changes only the actions; this keeps each button's enabled state equal to
        // its action's. The call at the end of the constructor disables both at the start, when
        // there is no proposal yet.
        connect(act, &QAction::changed, btn, [btn, act] { btn->setEnabled(act->isEnabled()); });
        buttons->addWidget(btn);
    }
    BodyLayout()->addLayout(buttons);

    popIndex = new QMenu(this);
    mnuIndexOpen = popIndex->addAction(QStringLiteral("開く(&O)"));
    mnuIndexDelete = popIndex->addAction(QStringLiteral("削除(&D)"));
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        mnuIndexOpen->setIcon(host->Image(17));
        mnuIndexDelete->setIcon(host->Image(41));
    }
    connect(mnuIndexOpen, &QAction::triggered, this, [this] { GuardedCall([this] { mnuIndexOpenClick(); }); });
    connect(mnuIndexDelete, &QAction::triggered, this, [this] { GuardedCall([this] { mnuIndexDeleteClick(); }); });
    popNewIndex = new QMenu(this);
    popNewIndex->addAction(actCreate);
    popNewIndex->addAction(actTest);
    popNewIndex->addAction(actNameChange);

    connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Makes the row under the pointer current before the menu opens, so that its commands act
        // on the row that was clicked and not on an earlier choice.
        if (QTreeWidgetItem *it = lstIndex->itemAt(p))
            lstIndex->setCurrentItem(it);
        const bool on = SelectedIndexNode() != nullptr;
        mnuIndexOpen->setEnabled(on);
        mnuIndexDelete->setEnabled(on);
        popIndex->popup(lstIndex->viewport()->mapToGlobal(p));
    });
    connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (QTreeWidgetItem *it = lstNewIndex->itemAt(p))
            lstNewIndex->setCurrentItem(it);
        // The proposal actions need the focus in this tree or on its buttons, so the focus is
        // moved before UpdateActions judges them.
        lstNewIndex->setFocus();
        UpdateActions();
        popNewIndex->popup(lstNewIndex->viewport()->mapToGlobal(p));
    });
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { mnuIndexOpenClick(); }); });
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this, [this] {
        // On a table node or a proposal already made the action is disabled, and the double-click
        // changes no name.
        if (actNameChange->isEnabled())
            actNameChange->trigger();
    });
    connect(lstNewIndex, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(lstNewIndex, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Which actions are enabled depends on where the focus is, so they are judged again whenever
    // it moves.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
    UpdateActions();
    // The window opens in its statement: what is typed at once is the query to advise on.
    txtSQL->setFocus();
}

void TfrmIndexAdviser::LoadWindowLayout()
{
    TkdToolWindow::LoadWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    int cols = 2;
    if (reg.OpenKeyReadOnly(kLayoutKey)) {
        // A stored number below 1 is raised to 1, because the analysis refuses 0. Without a stored
        // value the box gets 2.
        if (reg.ValueExists(QStringLiteral("ColCount")))
            cols = qMax(1, reg.ReadInteger(QStringLiteral("ColCount")));
        reg.CloseKey();
    }
    if (txtColCount)
        txtColCount->setText(QString::number(cols));
    if (grdParam)
        grdParam->hide();
}

void TfrmIndexAdviser::SaveWindowLayout()
{
    TkdToolWindow::SaveWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // Stores the number after clamping. A 0 left in the box is written as 0 and comes back as 1
    // the next time, through the lower limit in LoadWindowLayout.
    reg.WriteInteger(QStringLiteral("ColCount"), ColCount());
    reg.CloseKey();
}

int TfrmIndexAdviser::ColCount() const
{
    // Keeps the number between 0 and 1000: 5000 counts as 1000 and -3 as 0. The 0 is let through
    // on purpose for the callers, as actExecExecute uses it to refuse the run.
    const qint64 v = txtColCount->ValueInt();
    return int(std::clamp<qint64>(v, 0, 1000));
}

void TfrmIndexAdviser::txtColCountChange()
{
    // Only a text that is exactly "0" brings the message, so typing 10 passes through "1" and "10"
    // without it. The text is selected afterwards, so the next digit typed replaces the zero.
    if (txtColCount->text() != QLatin1String("0"))
        return;
    ShowMessageBox(kColCountMessage, MB_OK | MB_ICONWARNING);
    txtColCount->setFocus();
    txtColCount->selectAll();
}

bool TfrmIndexAdviser::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only the tree of existing indexes has keys of its own. Returning true ends the handling
    // there, so the tree does not react to Return or Delete a second time.
    if (Watched == lstIndex && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            GuardedCall([this] { mnuIndexOpenClick(); });
            return true;
        }
        if (k->key() == Qt::Key_Delete) {
            GuardedCall([this] { mnuIndexDeleteClick(); });
            return true;
        }
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}

void TfrmIndexAdviser::UpdateActions()
{
    if (!actExec)
        return;
    actExec->setEnabled(txtSQL->HasTextToRun());
    // The window's own focus widget: while a box of the window (テスト's question and result)
    // has the keyboard, the control that had it here still counts, so the buttons keep their
    // state and the focus comes back to an enabled button when the box closes.
    QWidget *f = focusWidget();
    // The buttons belong to the accepted places as well: clicking one moves the focus to it, and
    // without them in the test the action would be disabled just as it is about to run.
    const bool focusOk = f && (f == lstNewIndex || f == btnCreate || f == btnTest || lstNewIndex->isAncestorOf(f));
    const bool on = focusOk && SelectedProposal();
    actCreate->setEnabled(on);
    actTest->setEnabled(on);
    actNameChange->setEnabled(on);
}

QTreeWidgetItem *TfrmIndexAdviser::SelectedIndexNode() const
{
    QTreeWidgetItem *it = lstIndex->currentItem();
    // Refuses what is not an index: a table node has no parent, and the placeholder row carries
    // its fixed text. A current item can also be deselected, so the selection is tested
    // separately.
    if (!it || !it->parent() || it->text(0) == kNoIndex || !it->isSelected())
        return nullptr;
    return it;
}

QTreeWidgetItem *TfrmIndexAdviser::SelectedProposal() const
{
    QTreeWidgetItem *it = lstNewIndex->currentItem();
    // The state text in the last column decides whether a proposal can still be created. FillTrees
    // writes the same word, so the two places have to change together.
    if (!it || !it->parent() || !it->isSelected() || it->text(3) != QStringLiteral("未作成"))
        return nullptr;
    return it;
}

QString TfrmIndexAdviser::QualifiedTable(const QTreeWidgetItem *TableNode) const
{
    // Built from the item data and not from the text of the node, which is made for display.
    return QuoteIdentifier(TableNode->data(0, kSchemaRole).toString()) + QLatin1Char('.')
           + QuoteIdentifier(TableNode->data(0, kTableRole).toString());
}

QString TfrmIndexAdviser::ProposalColumns(const QTreeWidgetItem *Node) const
{
    // The names as the catalog holds them, kept beside the list's text: a name with ", " or
    // blanks at its ends is never cut from the text.
    QStringList out;
    for (const QString &c : Node->data(2, kColumnsRole).toStringList())
        out << QuoteIdentifier(c);
    return out.join(QLatin1Char(','));
}

TfrmObject *TfrmIndexAdviser::ObjectWindow() const
{
    // Gives null when the owner is some other kind of connection window; the commands that change
    // the database return without doing anything then.
    return dynamic_cast<TfrmObject *>(OwnerForm());
}

TListObject TfrmIndexAdviser::TableTarget(const QTreeWidgetItem *TableNode) const
{
    TListObject t;
    t.Type = 45;
    t.Schema = TableNode->data(0, kSchemaRole).toString();
    t.Name = TableNode->data(0, kTableRole).toString();
    // With the OID found during the analysis, another table that has taken the same name since is
    // not mistaken for this one.
    t.Identity = TableNode->data(0, kOidRole).toUInt();
    return t;
}

QList<TkdFollowedColumn> TfrmIndexAdviser::ProposalFollowedColumns(const QTreeWidgetItem *Node) const
{
    // Pairs names and numbers by position and leaves out names without a column. Names a and b
    // with the numbers 3 and 0 give only column 3, a.
    const QStringList names = Node->data(2, kColumnsRole).toStringList();
    const QVariantList numbers = Node->data(2, kAttNumsRole).toList();
    QList<TkdFollowedColumn> columns;
    for (int i = 0; i < names.size() && i < numbers.size(); ++i)
        if (numbers.at(i).toInt() > 0)
            columns << TkdFollowedColumn{numbers.at(i).toInt(), names.at(i)};
    return columns;
}

// ---------------------------------------------------------------------------------------------
// History

void TfrmIndexAdviser::actPrevExecute()
{
    SQLHistoryPrev(txtSQL, FLog);
}

void TfrmIndexAdviser::actNextExecute()
{
    SQLHistoryNext(txtSQL, FLog);
}

void TfrmIndexAdviser::actLogExecute()
{
    ShowSQLHistoryList(this, txtSQL, FLog);
}

// ---------------------------------------------------------------------------------------------
// Analysis

QString TfrmIndexAdviser::StatementText() const
{
    // When part of the text is selected, that part alone is the statement. actExecExecute chooses
    // the text for its parser by the same rule, so what is checked is what runs.
    return txtSQL->hasSelectedText() ? txtSQL->selectedText() : txtSQL->text();
}

void TfrmIndexAdviser::PrepareQuery(db::Query &Query, bool Json)
{
    Query.setConnection(OwnerForm()->dbsMain());
    Query.setParamCreation(true);
    Query.setSingleStatement(true);
    Query.setSmallResult(true);
    // The analysis asks for JSON, from which PlanIndexes takes the scanned indexes; the cost test
    // asks for the text form, whose lines are searched for the time and go into the report. In
    // both forms ANALYZE makes the server execute the statement, so callers go through RunPlan for
    // the rollback.
    Query.setSql((Json ? QStringLiteral("EXPLAIN (ANALYZE, VERBOSE, FORMAT JSON) ") : QStringLiteral("EXPLAIN ANALYZE "))
                 + StatementText());
}

// Returns the plan's lines with nothing left behind by the statement or by Before. The query must
// already have its text and parameter values; it is closed again afterwards, so the same object
// can serve for a second plan.
QStringList TfrmIndexAdviser::RunPlan(db::Query &Query, const QString &Before)
{
    db::Connection *conn = OwnerForm()->dbsMain();
    // The statement runs: a level of its own (a savepoint inside the user's block) that is
    // rolled back whatever happens keeps every change it makes away from the data and
    // leaves the user's pending work as it was.
    conn->startTransaction();
    QStringList plan;
    try {
        // Runs in the same level as the plan, so an index made here can be chosen by the planner
        // and disappears with the rollback.
        if (!Before.isEmpty()) {
            db::Query first(conn);
            first.setSql(Before);
            first.execute();
        }
        Query.open();
        plan = ReadColumn(Query);
        Query.close();
    } catch (...) {
        // The query is closed before its level is rolled back, and the rollback swallows its own
        // failure so that the first error is the one that reaches the caller.
        Query.close();
        RollbackQuietly(conn);
        throw;
    }
    // After a successful plan a failing rollback is not hidden: the exception goes to the caller,
    // because the statement's changes may still be pending.
    conn->rollback();
    return plan;
}

// Runs the complete analysis and rebuilds both trees. Each early return before the trees are
// filled leaves the previous result in view. The commands call it again after changing an index,
// so it must work from the window's current text alone.
void TfrmIndexAdviser::actExecExecute()
{
    if (ColCount() == 0) {
        ShowMessageBox(kColCountMessage, MB_OK | MB_ICONWARNING);
        txtColCount->setFocus();
        return;
    }
    TkdWaitCursor wait;
    // The statement enters the history only when the text has changed since the last analysis.
    // Clearing the mark keeps a repeated run of the same text from being recorded twice.
    if (txtSQL->isModified())
        RecordSQLHistory(txtSQL, FLog);
    txtSQL->setModified(false);

    // Stays alive until the method returns, so the shorter wait also covers the catalog queries
    // made after the plan.
    TKeepMoving moving(OwnerForm()->dbsMain());
    db::Query query;
    PrepareQuery(query, true);
    BindGridParams(grdParam, query, [this] { FitBindGrid(grdParam, splParam, splMain); });
    // Esc between the steps before the plan runs ends the analysis with nothing changed.
    if (TKeepMoving::EndOfStep())
        return;

    // The statement is read and checked before anything runs: a refused statement never
    // reaches the server.
    // Lines cut at LF and joined with LF again: a CR LF or a LF inside a quoted name stays
    // what it is (the table "a<LF>b" is not "a<CR><LF>b"); a CR that ends a line outside a
    // token goes with the line's trailing blanks.
    QStringList lines;
    // A selection is handed over as a single entry with its line breaks inside it, while the whole
    // text becomes one entry per line.
    if (txtSQL->hasSelectedText())
        lines << txtSQL->selectedText();
    else
        lines = txtSQL->text().split(u'\n');
    StripSQLComments(lines, true);
    const QString clean = lines.join(u'\n');
    if (TKeepMoving::EndOfStep())
        return;
    // A text of nothing but comments and blanks ends here, as there is no statement left to
    // explain.
    if (clean.trimmed().isEmpty()) {
        ShowMessageBox(kCannotAnalyse, MB_OK | MB_ICONWARNING);
        return;
    }
    TkdParseList items, orders;
    QStringList conditions, groups, havings;
    QString viewName;
    QList<TkdFromItem> fromItems;
    TkdSQLType kind;
    try {
        // Of the parser's results the analysis goes on with the statement kind, the conditions and
        // the FROM items; the other lists are filled because the call asks for them.
        kind = ParseSQL(clean, items, orders, conditions, groups, havings,
                        QStringLiteral("この SQL を解析することは出来ません。"), viewName, &fromItems);
    } catch (const ESQLParseError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
        return;
    }
    // This has to stand before RunPlan, since EXPLAIN ANALYZE carries the statement out and a
    // refusal after it would come too late.
    if (!AdvisableKind(kind) || HasRefusedWord(clean)) {
        ShowMessageBox(kCannotAnalyse, MB_OK | MB_ICONWARNING);
        return;
    }
    if (TKeepMoving::EndOfStep())
        return;

    QStringList plan;
    try {
        plan = RunPlan(query);
    } catch (const EAbort &) {
        // An abort is not an error of the statement, so it goes on to the caller without the
        // message below.
        throw;
    } catch (const std::exception &e) {
        txtSQL->setFocus();
        ShowMessageBox(StatementErrorText(e), MB_OK | MB_ICONERROR);
        return;
    }
    // The indexes by schema and name: "crud.orders_pkey" scanned is not "public.orders_pkey".
    FUsed = PlanIndexes(plan.join(u'\n'));
    // The answer is not used: from here on Esc no longer ends the analysis, and the call only lets
    // waiting events run before the catalog is read.
    TKeepMoving::EndOfStep();

    db::Connection *conn = OwnerForm()->dbsMain();
    // The FROM items' names as the lexer reads them: a quoted name keeps its blanks and
    // dots ("Order Lines", "My Schema"."Order Lines" AS "O L"). A name without its schema is
    // the relation the session found by it when the plan ran: the first of its search path
    // (a temporary table, pg_catalog, a schema a SET search_path put first), not the login
    // schema's table of that name.
    QList<TAdviceTable> refs;
    for (const TkdFromItem &f : fromItems) {
        // An empty default schema is passed, so a name written without one comes back unqualified
        // and is looked up in the session just below instead of being given a guessed schema.
        TAdviceTable t = ResolveAdviceTable(f.Name, f.Alias, QString(), TNameLength::Of(conn));
        if (!t.Qualified && !t.Table.isEmpty())
            t.Schema = SchemaOfUnqualifiedName(conn, 45, t.Table, false);
        refs << t;
    }

    TCatalogLookup lookup(conn);
    QList<TExistingTable> existing;
    for (const TAdviceTable &t : refs) {
        // A FROM item that is not an ordinary or partitioned table, such as a view, gets no node
        // among the existing indexes. BuildProposals still receives it through refs.
        if (!lookup.TableExists(t.Schema, t.Table))
            continue;
        existing << TExistingTable{t, lookup.Indexes(t.Schema, t.Table, FUsed)};
    }
    QList<TAdviceCondition> list = BuildConditionList(conditions, TNameLength::Of(conn));
    // The same lookup object is passed on, so tables asked about in the loop above are answered
    // from its cache.
    const QList<TProposalTable> proposals = BuildProposals(refs, list, ColCount(), existing, lookup);
    TKeepMoving::EndOfStep();
    // Filled even when no table was found, so that the trees are emptied before the message and do
    // not show the result of an earlier statement.
    FillTrees(existing, proposals);
    if (existing.isEmpty())
        ShowMessageBox(QStringLiteral("対象のテーブルが見つかりません。"), MB_OK | MB_ICONERROR);
}

QString TfrmIndexAdviser::RunQuestionText()
{
    return QStringLiteral("この SQL は EXPLAIN ANALYZE で実際に実行されます。実行後にロールバックしますが、"
                          "シーケンスの値などロールバックで元に戻らない影響は残ります。\r\n実行しますか？");
}

void TfrmIndexAdviser::RunAsOpened()
{
    db::Connection *conn = OwnerForm() ? OwnerForm()->dbsMain() : nullptr;
    // Without a connection the text is read with default lexer options, so the question below can
    // still be decided.
    const db::SqlLexOptions options = conn ? conn->sqlLexOptions() : db::SqlLexOptions{};
    // Asks only when the lexer reports that the statement may leave something the rollback cannot
    // undo. The second button, no, is the preset one, so pressing Enter without reading does not
    // run it.
    if (db::mayStoreOutsideBlock(txtSQL->text(), options)
        && ShowMessageBox(RunQuestionText(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        txtSQL->setFocus();
        return;
    }
    actExecExecute();
}

void TfrmIndexAdviser::FillTrees(const QList<TExistingTable> &Existing, const QList<TProposalTable> &Proposals)
{
    TkdMainForm *host = TkdMainForm::Instance();
    auto icon = [host](QTreeWidgetItem *it, int image) {
        if (host)
            it->setIcon(0, host->Image(image));
    };
    const QBrush red(Qt::red);
    const QBrush grey(Qt::gray);
    lstIndex->setUpdatesEnabled(false);
    lstNewIndex->setUpdatesEnabled(false);
    // Clearing deletes the items, so pointers taken from the trees before this call are dead
    // afterwards.
    lstIndex->clear();
    lstNewIndex->clear();
    // Each table as the analysis found it: its OID and its columns by number, read once.
    QHash<QString, TkdFollowedTable> read;
    // The reference points into the hash and is good only until the next call, which may insert an
    // entry and move the others. The loops below take what they need from it before they ask for
    // another table.
    auto followed = [this, &read](const TAdviceTable &Ref) -> const TkdFollowedTable & {
        const QString key = Ref.Schema + QChar(0) + Ref.Table;
        auto it = read.find(key);
        if (it == read.end())
            it = read.insert(key, ReadFollowedTable(OwnerForm(), Ref.Schema, Ref.Table));
        return *it;
    };
    for (const TExistingTable &t : Existing) {
        auto *node = new QTreeWidgetItem(lstIndex, {t.Ref.NodeText()});
        node->setData(0, kSchemaRole, t.Ref.Schema);
        node->setData(0, kTableRole, t.Ref.Table);
        node->setData(0, kOidRole, followed(t.Ref).Table.Oid);
        icon(node, 45);
        if (t.Indexes.isEmpty()) {
            // The placeholder gets no item data, only its text, which is how SelectedIndexNode
            // tells it from an index.
            auto *none = new QTreeWidgetItem(node, {kNoIndex});
            none->setForeground(0, red);
            icon(none, 46);
        }
        for (const TExistingIndex &x : t.Indexes) {
            auto *it = new QTreeWidgetItem(node, {x.Name, x.TypeText(), x.Params,
                                                  x.Used ? QStringLiteral("使用") : QStringLiteral("未使用")});
            it->setData(0, kSchemaRole, x.Schema);
            it->setData(0, kOidRole, x.Oid);
            icon(it, 46);
            // A red row is an index this plan did not use; other statements may still need it,
            // which is what the question before a deletion points out.
            if (!x.Used)
                for (int c = 0; c < 4; ++c)
                    it->setForeground(c, red);
        }
    }
    for (const TProposalTable &t : Proposals) {
        auto *node = new QTreeWidgetItem(lstNewIndex, {t.Ref.NodeText()});
        node->setData(0, kSchemaRole, t.Ref.Schema);
        node->setData(0, kTableRole, t.Ref.Table);
        // When the table was also listed among the existing ones, its description comes from the
        // hash, so both trees carry the same OID for it.
        const TkdFollowedTable &table = followed(t.Ref);
        node->setData(0, kOidRole, table.Table.Oid);
        icon(node, 45);
        for (const TProposal &p : t.Items) {
            // The last text is more than a label: SelectedProposal lets only rows marked 未作成 be
            // created, tested or renamed.
            auto *it = new QTreeWidgetItem(node, {p.Name, p.Type, p.Columns,
                                                  p.Covered ? QStringLiteral("作成済") : QStringLiteral("未作成")});
            it->setData(2, kColumnsRole, p.ColumnNames);
            // Each name's column number beside it (0: no column of the table).
            QVariantList numbers;
            for (const QString &name : p.ColumnNames) {
                // Looked up name by name so that each gets its own position in the list. Leaving
                // out an unknown name instead of storing 0 would shift all later numbers onto the
                // wrong columns.
                const QList<TkdFollowedColumn> column = table.Named({name});
                numbers << (column.isEmpty() ? 0 : column.first().AttNum);
            }
            it->setData(2, kAttNumsRole, numbers);
            icon(it, 46);
            if (p.Covered)
                for (int c = 0; c < 4; ++c)
                    it->setForeground(c, grey);
        }
    }
    lstIndex->expandAll();
    lstNewIndex->expandAll();
    lstIndex->setUpdatesEnabled(true);
    lstNewIndex->setUpdatesEnabled(true);
    // Clearing the trees removed the selection, so the actions are judged again for the new rows.
    UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Commands on the trees

void TfrmIndexAdviser::mnuIndexOpenClick()
{
    QTreeWidgetItem *it = SelectedIndexNode();
    if (!it)
        return;
    OwnerForm()->OpenObject(46, it->data(0, kSchemaRole).toString(), it->text(0),
                            TOpenMode(TkdOption::Global().OpenMode));
}

void TfrmIndexAdviser::mnuIndexDeleteClick()
{
    QTreeWidgetItem *it = SelectedIndexNode();
    if (!it)
        return;
    // The wording depends on the last plan: for an index it did not use, the question adds that
    // other statements may use it.
    const QString question = it->text(3) == QStringLiteral("使用")
                                 ? QStringLiteral("インデックスを削除しますか？")
                                 : QStringLiteral("このインデックスが他のSQLで使用される場合もありますが、\nインデックスを削除しますか？");
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TfrmObject *obj = ObjectWindow();
    if (!obj)
        return;
    // The index of the line, by the OID the analysis found: DROP INDEX reaches it or nothing.
    TListObject index;
    // Name, schema and OID are copied out of the row here, because the analysis started below
    // deletes the row.
    index.Type = 46;
    index.Schema = it->data(0, kSchemaRole).toString();
    index.Name = it->text(0);
    index.Identity = it->data(0, kOidRole).toUInt();
    try {
        obj->RunOnListObject(index, [&] {
            obj->ExecuteSQL(QStringLiteral("DROP INDEX ") + QuoteIdentifier(index.Schema) + QLatin1Char('.')
                            + QuoteIdentifier(index.Name));
        });
    } catch (const TkdGateRefusal &e) {
        // A refusal means the index found by the analysis can no longer be reached as it was, so
        // after the message the trees are read anew.
        ShowMessageBox(e.Text(), MB_OK | MB_ICONWARNING);
        actExecExecute();
        return;
    }
    // The analysis comes before the message, so the user already sees the trees without the index
    // when reading it. The row pointer is no longer valid from here on.
    actExecExecute();
    ShowMessageBox(QStringLiteral("インデックスが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmIndexAdviser::actCreateExecute()
{
    QTreeWidgetItem *it = SelectedProposal();
    if (!it)
        return;
    // For an index i on table t of schema s with columns a and b the lines are "CREATE INDEX i",
    // "ON s.t(a,b)" and ";", with each name in its quoted form.
    QStringList lines{QStringLiteral("CREATE INDEX ") + QuoteIdentifier(it->text(0)),
                      QStringLiteral("ON ") + QualifiedTable(it->parent()) + QLatin1Char('(') + ProposalColumns(it) + QLatin1Char(')'),
                      QStringLiteral(";")};
    const QString name = it->text(0);
    TfrmObject *obj = ObjectWindow();
    if (!obj)
        return;
    // The preview names the schema the index is made in: its table's.
    if (TfrmDDLPreview::ShowWindow(lines, it->parent()->data(0, kSchemaRole).toString(), name)) {
        // The table of the proposal by the OID the analysis found, and its columns by number:
        // the index is made on them, or nothing stays.
        TListObject table = TableTarget(it->parent());
        try {
            obj->RunOnListObject(
                table,
                [&] {
                    // Both calls stay within the gated one, so that the execution of the lines
                    // belongs to the table and columns fixed by number.
                    TfrmDDLExec::ShowWindow(OwnerForm(), lines);
                    TfrmDDLExec::WaitProc();
                },
                false, ProposalFollowedColumns(it));
        } catch (const TkdGateRefusal &e) {
            // The message is enough here; the analysis that follows reads the tables again in any
            // case.
            ShowMessageBox(e.Text(), MB_OK | MB_ICONWARNING);
        }
    }
    // Runs after a cancelled preview as well. After a creation it moves the index to the existing
    // ones and marks a proposal it covers as made.
    actExecExecute();
}

// Changes only the text of the proposal's row; nothing is sent to the server. Creating and testing
// take the index name from that text, and the next analysis replaces it with a fresh proposal.
void TfrmIndexAdviser::actNameChangeExecute()
{
    QTreeWidgetItem *it = SelectedProposal();
    if (!it)
        return;
    QString value = it->text(0);
    // Asks until the name can be used or the user cancels. Each round starts from the row's
    // present name, so a refused answer is not offered again.
    for (;;) {
        QList<MsgCheckItem> none;
        QString answer = value;
        if (!InputQueryWithChecks(QStringLiteral("インデックス名の変更"), QStringLiteral("新しいインデックス名を入力して下さい。"),
                                  answer, none, false))
            return;
        // The server keeps 63 bytes of a name: a longer one would silently become another.
        if (answer.trimmed().isEmpty() || NameTooLong(answer, OwnerForm()->NameLength()))
            continue;
        // Stored as typed, with blanks at its ends, since a quoted name may contain them; trimming
        // serves only to recognise an answer of nothing but blanks.
        it->setText(0, answer);
        return;
    }
}

// Measures the statement twice, without and with the proposed index, and shows the difference. The
// analysis and its trees are left as they are, because the index exists only inside the second
// RunPlan.
void TfrmIndexAdviser::actTestExecute()
{
    QTreeWidgetItem *it = SelectedProposal();
    if (!it)
        return;
    if (ShowMessageBox(QStringLiteral("作成前と作成後でコストを比較します。\n(インデックスを作成し、比較後にインデックスを削除します。)\nよろしいですか？"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    TfrmObject *obj = ObjectWindow();
    if (!obj)
        return;
    TkdWaitCursor wait;
    db::Connection *conn = OwnerForm()->dbsMain();
    TKeepMoving moving(conn);
    const QString table = QualifiedTable(it->parent());
    // One line without a closing semicolon, since it is executed as the first statement of a
    // RunPlan level and not shown in the preview.
    const QString create = QStringLiteral("CREATE INDEX ") + QuoteIdentifier(it->text(0)) + QStringLiteral(" ON ") + table
                           + QLatin1Char('(') + ProposalColumns(it) + QLatin1Char(')');

    db::Query query;
    // The text form of the plan is wanted here, as FindPlanTime reads lines and the report prints
    // them.
    PrepareQuery(query);
    BindGridParams(grdParam, query, [this] { FitBindGrid(grdParam, splParam, splMain); });
    QStringList before, after;
    // The table of the proposal by the OID the analysis found, and its columns by number: the
    // statistics, and the index the second plan is measured with, are those of the table the
    // user chose, or nothing is measured and nothing stays.
    TListObject target = TableTarget(it->parent());
    try {
        obj->RunOnListObject(
            target,
            [&] {
                // Fresh statistics are kept: the planner should judge both plans on them.
                obj->ExecuteSQL(QStringLiteral("ANALYZE ") + table);
                // Both measurements use the same query object with the same bound values, so the
                // index is the only thing that is deliberately different between them.
                before = RunPlan(query);
                // The index and the plan with it in a second level, rolled back: nothing stays.
                after = RunPlan(query, create);
            },
            false, ProposalFollowedColumns(it));
    } catch (const TkdGateRefusal &e) {
        ShowMessageBox(e.Text(), MB_OK | MB_ICONWARNING);
        return;
    }

    // The label of the time line is chosen by the server's version, and both plans are searched
    // for the same one.
    const QString label = PlanTimeLabel(conn->dbVer());
    const std::optional<TPlanTime> b = FindPlanTime(before, label);
    const std::optional<TPlanTime> a = FindPlanTime(after, label);
    // Without both times there is nothing to compare, so neither is shown alone.
    if (!b || !a) {
        ShowMessageBox(QStringLiteral("実行計画から実行時間を読み取れませんでした。"), MB_OK | MB_ICONERROR);
        return;
    }
    // The earlier time goes first, and the difference is shown with that time's unit, both in the
    // message and in the report.
    const QString result = TimeDifferenceText(*b, *a);
    const QString text = QStringLiteral("               【テスト結果】               \n\n")
                         + QStringLiteral("[インデックス作成前]　　") + b->Number + QLatin1Char(' ') + b->Unit + QLatin1Char('\n')
                         + QStringLiteral("[インデックス作成後]　　") + a->Number + QLatin1Char(' ') + a->Unit + QLatin1Char('\n')
                         + QString(43, u'-') + QLatin1Char('\n')
                         + QStringLiteral("[　　　結果　　　]　　　") + result + QLatin1Char(' ') + b->Unit;
    QList<MsgCheckItem> checks{{QStringLiteral("詳細情報を保存する。"), false}};
    ShowCheckMessageBox(text, MB_OK | MB_ICONINFORMATION, checks);
    // The box returns its state through the list, so the tick is read only after the message has
    // closed.
    if (checks.isEmpty() || !checks.first().Checked)
        return;
    TSaveFileRequest req;
    req.Parent = this;
    // The time stamp runs from the year down to the second, so tests made at different seconds are
    // offered different file names.
    req.FileName = QStringLiteral("Index_Adviser_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                   + QStringLiteral(".txt");
    req.Filter = QStringLiteral("テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*");
    const QString path = PromptSaveFile(req);
    if (path.isEmpty())
        return;
    // This text is only for the report and uses the names as the trees show them; the statement
    // that was executed is the quoted one built above.
    const QString createText = QStringLiteral("CREATE INDEX ") + QuoteIdentifier(it->text(0)) + QStringLiteral(" ON ")
                               + it->parent()->text(0) + QLatin1Char('(') + it->text(2) + QLatin1Char(')');
    // Line ends are reduced to LF before the split, so no CR stays at the end of a line and the
    // report's own CR LF is not doubled.
    const QStringList statement = txtSQL->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    QString report;
    for (const QString &l : TestReportLines(statement, createText, before, after, result, b->Unit))
        report += l + QStringLiteral("\r\n");
    QString reason;
    // A failed write is raised as an error with the path and the reason, so the user does not take
    // the report for saved.
    if (!SaveFileBytes(path, EncodeAnsiFileText(report), TFileAccess::Usual, &reason))
        throw TkdFileError(QStringLiteral("ファイルに書き込めません。: ") + path + QStringLiteral("\r\n") + reason);
}

// ---------------------------------------------------------------------------------------------

void RegisterIndexAdviser()
{
    kdopeners::Register(QStringLiteral("TfrmIndexAdviser"), [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = kdopeners::OwnerOrCurrent(args);
        if (!owner)
            return nullptr;
        TfrmIndexAdviser *w = TfrmIndexAdviser::ShowWindow(owner);
        if (!w)
            return nullptr;
        const QString sql = args.Values.value(QStringLiteral("SQL")).toString();
        // Without a statement the window just opens empty, and a request to run it is ignored.
        if (!sql.isEmpty()) {
            w->txtSQL->setText(PositionalParamsAsVariables(sql));
            // Goes through RunAsOpened and not straight to the analysis: the statement was put in
            // by another window, so the user is asked first when running it may have lasting
            // effects.
            if (args.Values.value(QStringLiteral("Run")).toBool())
                GuardedCall([w] { w->RunAsOpened(); });
        }
        return w;
    });
}
