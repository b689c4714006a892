/*
 * Fills a window that sets tables of one schema against the recorded statements that name them. A
 * load takes one of two paths: the first after a connection change fills the schema, user and
 * table lists and leaves the matrix empty, while a later one reads the statements and matches them
 * with the ticked tables. The table list joins both paths: its row 0 is the "*" entry, and the
 * rows after it carry the catalog names that the matrix is built from. Choosing a schema or user
 * refills only that list, so the matrix on show stays until the next load.
 */
#include "analysis/fsqlcrud.h"

#include "analysis/statement_stats.h"
#include "browser/fobject.h"
#include "controls/kdcatalognames.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include <vector>

TToolWindowSpec TfrmSQLCRUD::Spec()
{
    return {QStringLiteral("frmSQLCRUD"), QStringLiteral("テーブルアクセス表 - "), QStringLiteral("SQLCRUD"), QSize(900, 540), 106};
}

TfrmSQLCRUD::TfrmSQLCRUD(TkdConnForm *Owner)
    : TStatementWindow(Owner, Spec(), QStringLiteral("TBLACCESS"), QStringLiteral("テーブルアクセス表(&O)"),
                       QStringLiteral("トレースデータを元に、テーブル別のSQL文を表示します。|トレースデータを元に、テーブル別のSQL文を表示します。"))
{
    setProperty("HelpContext", 51300);
    actSQLClear->setText(QStringLiteral("クリア(&D)"));
    AddCommands(QStringLiteral("クリア(&D)"));

    lblUser = new QLabel(QStringLiteral("ユーザー"), pnlName);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    cmbUser = new TkdComboBox(pnlName);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setMaxVisibleItems(20);
    cmbUser->setMinimumWidth(140);
    NameRow()->addSpacing(8);
    NameRow()->addWidget(lblUser);
    NameRow()->addWidget(cmbUser);

    splTable = new QSplitter(Qt::Horizontal, this);
    splTable->setObjectName(QStringLiteral("splTable"));
    splTable->setChildrenCollapsible(false);
    auto *left = new QWidget(splTable);
    left->setObjectName(QStringLiteral("pnlTable"));
    auto *leftRows = new QVBoxLayout(left);
    leftRows->setContentsMargins(0, 0, 0, 0);
    leftRows->setSpacing(2);
    auto *schemaRow = new QHBoxLayout;
    lblSchema = new QLabel(QStringLiteral("スキーマ"), left);
    lblSchema->setObjectName(QStringLiteral("lblSchema"));
    cmbSchema = new TkdComboBox(left);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setMaxVisibleItems(20);
    schemaRow->addWidget(lblSchema);
    schemaRow->addWidget(cmbSchema, 1);
    leftRows->addLayout(schemaRow);
    lstTable = new QListWidget(left);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setUniformItemSizes(true);
    leftRows->addWidget(lstTable, 1);
    QSplitter *right = BuildList(splTable, "lstCRUD",
                                 {{QStringLiteral("テーブル名"), 140, Qt::AlignLeft},
                                  {QStringLiteral("C"), 30, Qt::AlignHCenter},
                                  {QStringLiteral("R"), 30, Qt::AlignHCenter},
                                  {QStringLiteral("U"), 30, Qt::AlignHCenter},
                                  {QStringLiteral("D"), 30, Qt::AlignHCenter},
                                  {QStringLiteral("SQL"), 400, Qt::AlignLeft}});
    lstCRUD = List();
    splTable->addWidget(right);
    // Extra width goes to the matrix on the right; the table pane keeps its own when the window
    // grows.
    splTable->setStretchFactor(0, 0);
    splTable->setStretchFactor(1, 1);
    splTable->setSizes({200, 700});
    BodyLayout()->addWidget(splTable, 1);

    connect(cmbSchema, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbSchemaSelect(); }); });
    // Choosing another user runs the same refill as choosing a schema, so the ticks fall back to
    // "*" alone. The activated signal comes from the user's choice only, not from the code that
    // fills the boxes.
    connect(cmbUser, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbSchemaSelect(); }); });
    // Only a flag is set here; nothing is read from the new connection until the next ReloadData
    // takes the flag up.
    connect(this, &TkdForm::OwnerFormChanged, this, [this] { FNewConnection = true; });
    UpdateActions();
    // The window opens in its list of tables, where the tables are ticked: an arrow key never
    // chooses another user in the user box, which reads the schemas and tables again.
    lstTable->setFocus();
}

void TfrmSQLCRUD::Prepare()
{
    CheckStatStatements();
}

void TfrmSQLCRUD::ReloadData()
{
    // The flag is read and cleared in one step, so one connection change leads to one fill of the
    // lists and the load after it goes on to ShowCRUD.
    if (std::exchange(FNewConnection, false)) {
        ConnectionChanged();
        return;
    }
    ShowCRUD();
}

// Asks the server for the schema that bare names resolve to first. No row or a failed query gives
// an empty name, so ConnectionChanged still goes on to fill the other lists.
QString TfrmSQLCRUD::GetCurrentSchema()
{
    try {
        db::Query *q = RequireOwnerForm()->OpenLookup(QStringLiteral("SELECT current_schema() as \"MySchema\""), {});
        const QString schema = q->eof() ? QString() : q->field(0).asString();
        q->close();
        return schema;
    } catch (const EAbort &) {
        // An abort is passed on ahead of the general handler below, so it ends the load and does
        // not turn into an empty schema name.
        throw;
    } catch (const std::exception &) {
        return QString();
    }
}

void TfrmSQLCRUD::ConnectionChanged()
{
    TkdConnForm *conn = RequireOwnerForm();
    QStringList schemas;
    // An owner window that is not a TfrmObject supplies no schemas; the box then stays empty and
    // the table list ends up with "*" alone.
    if (auto *obj = dynamic_cast<TfrmObject *>(conn))
        obj->GetSchemaInfo(schemas, false);
    {
        // Keeps the box from announcing index changes while it is half filled; the one refill of
        // the tables is the explicit cmbSchemaSelect call further down.
        const QSignalBlocker quiet(cmbSchema);
        // Schemas and tables show as SQL writes them (`la` and `la ` read `la` and `"la "`);
        // the entries keep the names themselves for the search.
        SetCatalogNames(cmbSchema, schemas);
        cmbSchema->setCurrentIndex(IndexOfCatalogName(cmbSchema, GetCurrentSchema()));
    }
    SetUserList(cmbUser, conn->ConnectionParam(QStringLiteral("User_Name")));
    // Must follow the fill of cmbSchema, because it takes the schema from that box.
    cmbSchemaSelect();
    txtQuery->setText(QString());
    lstCRUD->clear();
    UpdateActions();
}

void TfrmSQLCRUD::cmbSchemaSelect()
{
    // The names are fetched before the list is touched, so a lookup that throws leaves the old
    // rows and their ticks in place.
    QStringList tables;
    const QString schema = CatalogNameOf(cmbSchema);
    if (auto *obj = dynamic_cast<TfrmObject *>(RequireOwnerForm()); obj && !schema.isEmpty())
        obj->GetObject(tables, schema, NameOfObjectType(45));
    lstTable->setUpdatesEnabled(false);
    lstTable->clear();
    auto add = [](QListWidgetItem *item, bool checked) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    // "*" has to be row 0: ShowCRUD reads that row as the mark for all tables and starts looking
    // for table names at row 1.
    add(new QListWidgetItem(QStringLiteral("*"), lstTable), true);
    for (const QString &t : tables)
        add(CatalogNameListItem(t, lstTable), false);
    lstTable->setUpdatesEnabled(true);
}

// Works in three stages: collects the table names, reads the statement texts, then turns the rows
// of BuildAccessMatrix into list items. The old matrix is cleared first, so an early exit leaves
// an empty list and not results that belong to other choices.
void TfrmSQLCRUD::ShowCRUD()
{
    TkdConnForm *conn = RequireOwnerForm();
    // The destructor puts the host's default message back on whichever way the function is left,
    // early returns and exceptions included.
    struct Restore {
        ~Restore()
        {
            if (TkdMainForm *host = TkdMainForm::Instance())
                host->SetDefMessage();
        }
    } restore;
    txtQuery->setText(QString());
    lstCRUD->clear();
    UpdateActions();
    const bool all = lstTable->count() > 0 && lstTable->item(0)->checkState() == Qt::Checked;
    QStringList tables;
    // Starts from the "*" tick, so "*" counts as a choice even in a schema without tables. With
    // "*" ticked the single ticks make no difference; with it off, ticking only the second of
    // three tables gives a list of that one name.
    bool any = all;
    for (int i = 1; i < lstTable->count(); ++i) {
        const bool checked = lstTable->item(i)->checkState() == Qt::Checked;
        any = any || checked;
        if (all || checked)
            tables << CatalogNameOf(lstTable->item(i));
    }
    if (!any) {
        ShowMessageBox(QStringLiteral("対象テーブルを選択して下さい。"), MB_OK | MB_ICONWARNING);
        // The user has already been told what to do; the abort only stops the load here.
        throw EAbort();
    }
    // The entry for all users is passed to the query as an empty name.
    const QString user = cmbUser->currentText() == AllUsersEntry() ? QString() : CatalogNameOf(cmbUser);
    QStringList statements;
    try {
        // Set up before the query is sent, so that a cancel asked for during the call can be seen
        // afterwards.
        const db::CancelMark cancelled(conn->dbsMain());
        db::Query *q = conn->OpenLookup(StatementTextsSQL(), {conn->ConnectionParam(QStringLiteral("Database")), user});
        // Esc while the server worked, when the answer came before the cancel: as cancelled.
        if (cancelled.asked()) {
            q->close();
            return;
        }
        for (; !q->eof(); q->next())
            statements << q->field(0).asString();
        q->close();
    } catch (const db::Error &e) {
        // Esc while the server works ends the read quietly with nothing shown, as in the
        // statement list.
        if (e.kind != db::Error::Kind::Cancelled)
            throw;
        return;
    }

    TkdLoopScope loop;
    int steps = 0;
    // The callback counts the steps and hands the result of loop.Step back to BuildAccessMatrix,
    // which calls it while it works. The returned rows refer to tables and statements by index, so
    // neither list may change before the items are made.
    const QList<TAccessRow> rows = BuildAccessMatrix(CatalogNameOf(cmbSchema), tables, statements, conn->NameLength(),
                                                     [&] { return loop.Step(++steps, 0); });
    // Each statement's cell text once, shared by its rows.
    std::vector<QString> shown(std::size_t(statements.size()));
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    const auto star = [](bool on) { return on ? QStringLiteral("*") : QString(); };
    for (const TAccessRow &r : rows) {
        QString &cell = shown[std::size_t(r.Statement)];
        // A null string marks a text not made yet. A statement that names three tables has its
        // text made for the first row and reused for the other two.
        if (cell.isNull())
            cell = StatementCellText(statements.at(r.Statement));
        auto *item = new TkdListItem(QStringList{CaptionName(tables.at(r.Table)), star(r.Marks.Create), star(r.Marks.Read),
                                                 star(r.Marks.Update), star(r.Marks.Delete)});
        for (int c = 1; c <= 4; ++c)
            item->setTextAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
        SetStatementCell(item, 5, statements.at(r.Statement), cell);
        items << item;
    }
    lstCRUD->addTopLevelItems(items);
    UpdateActions();
}

void RegisterSQLCRUD()
{
    RegisterStatementWindow<TfrmSQLCRUD>(QStringLiteral("TfrmSQLCRUD"));
}
