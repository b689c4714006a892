/*
 * Builds ANALYZE statements and runs them from a modal dialog. The constructor settles the mode:
 * given a schema or a table, it lists the schema's tables and lets columns be ticked, otherwise it
 * works on the rows selected in the connection window. The start button leads to RunTableMode or
 * RunSelectionMode; both send their statements through RunOnListObject with the object's OID, and
 * RunReported turns the outcome into a message. ListTables leaves the names in the box and the
 * OIDs in FTableOids, ListColumns leaves the column numbers in the list, and RunTableMode puts its
 * target together from these.
 */
#include "analysis/fanalyze.h"

#include "browser/fobject.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "controls/kdcatalognames.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/followed_table.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const char kDoneText[] = "統計情報の収集が完了しました。";
// The column number a line of the column list keeps beside its name.
constexpr int kAttNumRole = Qt::UserRole + 1;
const char kFailedText[] = "統計情報の集計に失敗しました。";

// Runs the statements of one start; a failure shows the server's message and ends the start,
// success shows the completion message. True on success.
bool RunReported(const std::function<void()> &Run)
{
    try {
        Run();
    } catch (const EAbort &) {
        // An abort passes on without either message; its clause stands first so that the general
        // one below cannot take it.
        throw;
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(kFailedText) + QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    ShowMessageBox(QString::fromUtf8(kDoneText), MB_OK | MB_ICONINFORMATION);
    return true;
}

} // namespace

QString AnalyzeTableSQL(const QString &Schema, const QString &Table, const QStringList &Columns)
{
    // Schema and table are quoted apart, so a dot inside a name stays part of that name and only
    // the dot added here separates the two.
    QString sql = QStringLiteral("ANALYZE ") + QuoteIdentifier(Schema) + u'.' + QuoteIdentifier(Table);
    // Without columns the parentheses are left out and the server collects statistics for the
    // whole table. Columns a and b give the table followed by " (a,b)", each name in its quoted
    // form.
    if (!Columns.isEmpty()) {
        QStringList quoted;
        for (const QString &c : Columns)
            quoted << QuoteIdentifier(c);
        sql += QStringLiteral(" (") + quoted.join(u',') + u')';
    }
    return sql;
}

QString AnalyzeColumnsSQL()
{
    // Partitioned tables are analysed like ordinary ones; a dropped column keeps its row in
    // pg_attribute under a made-up name and cannot be named.
    return QStringLiteral(
        "SELECT A.attname, A.attnum FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid"
        " LEFT JOIN pg_attribute A ON C.oid = A.attrelid"
        " WHERE C.relkind IN ('r', 'v', 'p') AND N.nspname = :SCHEMA AND C.relname = :TBLNAME"
        " AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum");
}

QString AnalyzeTableExistsSQL()
{
    // The condition 0 = 0 holds for every row; it only lets each real condition after it begin
    // with AND.
    return QStringLiteral(
        "SELECT relname, nspname FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace"
        " WHERE 0 = 0 AND c.relkind IN ('r', 'p') AND nspname = :SCHEMA_NAME AND relname = :TBL_NAME");
}

TfrmAnalyze::TfrmAnalyze(TkdConnForm *AOwner, const QString &i_sSchema, const QString &i_sTable)
    : TkdForm(AOwner ? static_cast<QObject *>(AOwner->Widget()) : nullptr), L_sSchema(i_sSchema)
{
    setObjectName(QStringLiteral("frmAnalyze"));
    setWindowTitle(QStringLiteral("統計情報"));
    setProperty("HelpContext", 20900);
    if (TkdMainForm *host = TkdMainForm::Instance())
        setParent(host->Widget(), Qt::Window);
    // Set after setParent, whose flags argument would otherwise replace these.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(420, 380);
    // Esc closes the dialog from every control, as キャンセル does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto *root = new QVBoxLayout(this);
    lblLapse = new QLabel(QStringLiteral("統計情報を集計しますか。"), this);
    lblLapse->setObjectName(QStringLiteral("lblLapse"));
    root->addWidget(lblLapse);
    auto *tableRow = new QHBoxLayout;
    lblTableName = new QLabel(QStringLiteral("テーブル"), this);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    cmbTableName = new TkdComboBox(this);
    cmbTableName->setObjectName(QStringLiteral("cmbTableName"));
    cmbTableName->setEditable(true);
    cmbTableName->setMaxVisibleItems(20);
    // The box keeps the case of its entries and of what is typed: a lower-casing box turned a
    // chosen mixed-case table into a name that does not exist.
    cmbTableName->setInsertPolicy(QComboBox::NoInsert);
    tableRow->addWidget(lblTableName);
    tableRow->addWidget(cmbTableName, 1);
    root->addLayout(tableRow);
    chkColumn = new TkdCheckBox(QStringLiteral("列を指定する"), this);
    chkColumn->setObjectName(QStringLiteral("chkColumn"));
    root->addWidget(chkColumn);
    lstColumn = new TkdListView(this);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setRootIsDecorated(false);
    lstColumn->setUniformRowHeights(true);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->SetMultiSelect(true);
    lstColumn->setHeaderLabels({QStringLiteral("列")});
    lstColumn->setColumnWidth(0, 360);
    // Columns stay in their table's order.
    lstColumn->SetSortID(0);
    // Disabled to match the unticked box above it; chkColumnClick keeps the two in step from then
    // on.
    lstColumn->setEnabled(false);
    root->addWidget(lstColumn, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(chkColumn, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkColumnClick(); }); });
    // Qt emits activated only for a choice made by the user, so the current index set further down
    // by the constructor reads no columns.
    connect(cmbTableName, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbTableNameSelect(); }); });
    InitForm();

    // Either name alone is enough for table mode. Only when both are empty does the dialog take
    // the rows selected in the connection window.
    L_bOnly = !i_sSchema.isEmpty() || !i_sTable.isEmpty();
    if (L_bOnly) {
        ListTables();
        // ListTables has made the first table current, so the index is set again for the table
        // asked for. When the list does not hold it, the text is emptied rather than offering a
        // table nobody chose.
        cmbTableName->setCurrentIndex(IndexOfCatalogName(cmbTableName, i_sTable));
        if (cmbTableName->currentIndex() < 0)
            cmbTableName->setEditText(QString());
    } else {
        cmbTableName->setEditText(QStringLiteral("(複数選択)"));
    }
    // In selection mode the statement is built without columns, so both controls are locked there.
    cmbTableName->setEnabled(L_bOnly);
    chkColumn->setEnabled(L_bOnly);
}

void TfrmAnalyze::ShowWindow(TkdConnForm *AOwner, const QString &i_sSchema, const QString &i_sTable)
{
    if (!AOwner)
        return;
    QPointer<TfrmAnalyze> w;
    try {
        w = new TfrmAnalyze(AOwner, i_sSchema, i_sTable);
    } catch (...) {
        delete w.data();
        throw;
    }
    // Closing destroys the dialog, and its destruction ends the event loop below. Without this
    // attribute the loop would go on after the window had closed, and the caller would never get
    // control back.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    if (QScreen *screen = w->screen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    QEventLoop loop;
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    w->raise();
    w->activateWindow();
    loop.exec();
}

// Refills the table box and the OID map for L_sSchema. When the owner is not a TfrmObject both end
// up empty and no entry is current.
void TfrmAnalyze::ListTables()
{
    auto *obj = dynamic_cast<TfrmObject *>(OwnerForm());
    QStringList tables;
    if (obj)
        obj->GetObject(tables, L_sSchema, QStringLiteral("TABLE"));
    // The tables of the list by OID, read with it.
    FTableOids.clear();
    if (obj) {
        // One query takes all names as an array instead of one query per table. The OID is
        // unsigned and can exceed the range of a signed 32-bit integer, hence the cast to bigint
        // and the reading with toUInt.
        db::Query *q = obj->OpenLookup(QStringLiteral("SELECT CAST(c.relname AS text), CAST(c.oid AS bigint) FROM pg_catalog.pg_class c "
                                                      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                                      "WHERE n.nspname = CAST(:SCHEMA AS name) AND c.relname = ANY (CAST(:NAMES AS name[]))"),
                                       {L_sSchema, TextArrayLiteral(tables)});
        for (; !q->eof(); q->next())
            FTableOids.insert(q->field(0).asString(), q->field(1).asString().toUInt());
        q->close();
    }
    // Keeps the box from signalling while its entries and current index change.
    const QSignalBlocker quiet(cmbTableName);
    // Each table shows as SQL writes it (`t` and `t ` read `t` and `"t "`); the box keeps the
    // name itself for the statement.
    SetCatalogNames(cmbTableName, tables);
    cmbTableName->setCurrentIndex(tables.isEmpty() ? -1 : 0);
}

// Shows the columns of one table, each with an empty check box. The list is cleared first, so an
// empty name or an unticked 列を指定する leaves it empty instead of showing the previous table's
// columns.
void TfrmAnalyze::ListColumns(const QString &TableName)
{
    TkdWaitCursor wait;
    lstColumn->clear();
    if (TableName.isEmpty() || !chkColumn->isChecked())
        return;
    TkdConnForm *conn = RequireOwnerForm();
    QList<QTreeWidgetItem *> items;
    // Declared after items, so it is destroyed first, while the items it hands to the list still
    // exist.
    struct Add {
        TkdListView *List;
        QList<QTreeWidgetItem *> &Items;
        // What was read stays, also when the read fails halfway.
        ~Add() { List->addTopLevelItems(Items); }
    } add{lstColumn, items};
    db::Query *q = conn->OpenLookup(AnalyzeColumnsSQL(), {L_sSchema, TableName});
    for (; !q->eof(); q->next()) {
        TkdListItem *item = CatalogNameItem({q->field(0).asString()});
        item->setData(0, kAttNumRole, q->field(1).asInteger());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state. RunTableMode goes by this
        // state, not by which rows are selected.
        item->setCheckState(0, Qt::Unchecked);
        items << item;
    }
    q->close();
}

void TfrmAnalyze::chkColumnClick()
{
    lstColumn->setEnabled(chkColumn->isChecked());
    // Without a current entry there is no listed table to read, so columns of an earlier one must
    // not stay.
    if (cmbTableName->currentIndex() >= 0)
        ListColumns(CatalogNameOf(cmbTableName));
    else
        lstColumn->clear();
}

void TfrmAnalyze::cmbTableNameSelect()
{
    if (cmbTableName->currentIndex() >= 0)
        ListColumns(CatalogNameOf(cmbTableName));
}

// Schema and name together identify at most one relation, so the presence of a first row is the
// whole answer.
bool TfrmAnalyze::TableExists()
{
    TkdConnForm *conn = RequireOwnerForm();
    db::Query *q = conn->OpenLookup(AnalyzeTableExistsSQL(), {L_sSchema, CatalogNameOf(cmbTableName)});
    const bool found = !q->eof();
    q->close();
    return found;
}

void TfrmAnalyze::btnOkClick()
{
    TkdWaitCursor wait;
    // The destructor puts the main window's default message back on every way out, an exception
    // included.
    struct Restore {
        ~Restore()
        {
            if (TkdMainForm *host = TkdMainForm::Instance())
                host->SetDefMessage();
        }
    } restore;
    if (L_bOnly)
        RunTableMode();
    else
        RunSelectionMode();
}

// Checks the name, then the table, then the ticked columns, each with its own message, before any
// ANALYZE is sent. The dialog stays open whatever the outcome, as the result of RunReported is not
// used here.
void TfrmAnalyze::RunTableMode()
{
    const QString table = CatalogNameOf(cmbTableName);
    if (table.isEmpty()) {
        ShowMessageBox(QStringLiteral("テーブルを指定してください。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!TableExists()) {
        ShowMessageBox(QStringLiteral("指定したテーブルは存在しません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    QStringList columns;
    QList<TkdFollowedColumn> numbered;
    if (chkColumn->isChecked()) {
        // Walks the list from top to bottom, so the statement names the columns in table order,
        // not in the order they were ticked. Ticks on the third and then the first row give the
        // first column, then the third.
        for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = lstColumn->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            columns << CatalogNameOf(item, 0);
            numbered << TkdFollowedColumn{item->data(0, kAttNumRole).toInt(), columns.last()};
        }
        if (columns.isEmpty()) {
            ShowMessageBox(QStringLiteral("列を指定してください。"), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    auto *obj = dynamic_cast<TfrmObject *>(RequireOwnerForm());
    if (!obj)
        return;
    // The table chosen (by the OID its list was read with; a name typed there by the OID it
    // leads to now) and the columns ticked, by number: ANALYZE reaches them, or nothing stays.
    TListObject target;
    target.Type = 45;
    target.Schema = L_sSchema;
    target.Name = table;
    // A name the list was not read with gives 0, which the lambda below takes as the sign to look
    // the table up now.
    target.Identity = FTableOids.value(table);
    RunReported([&] {
        // Looked up inside RunReported, so that a failure here is shown in the same way as a
        // failure of ANALYZE itself.
        if (target.Identity == 0)
            target.Identity = ReadFollowedTable(obj, L_sSchema, table).Table.Oid;
        obj->RunOnListObject(target, [&] { obj->ExecuteSQL(AnalyzeTableSQL(L_sSchema, table, columns)); }, false, numbered);
    });
}

void TfrmAnalyze::RunSelectionMode()
{
    auto *obj = dynamic_cast<TfrmObject *>(RequireOwnerForm());
    if (!obj)
        return;
    // The loop keeps the list's change signals off while it deselects the rows it has done
    // and restores them on every exit; a failure leaves the failing row and the later ones
    // selected.
    const bool done = RunReported([&] {
        obj->ObjectLoop(true, [&](int row) {
            // The object of the row by its OID, in the transaction of its ANALYZE.
            TListObject o = obj->RowListObject(row);
            // The statement is put together when the inner lambda runs, from o as it stands at
            // that moment.
            obj->RunOnListObject(o, [&] { obj->ExecuteSQL(AnalyzeTableSQL(o.Schema, o.Name)); });
            return true;
        });
    });
    // After a failure the dialog stays open, so that the start can be repeated for the rows still
    // selected.
    if (done)
        close();
}

void RegisterAnalyzeDialog()
{
    kdopeners::Register(QStringLiteral("TfrmAnalyze"), [](const TOpenerArgs &args) -> QWidget * {
        const QVariantList names = args.Values.value(QStringLiteral("Names")).toList();
        const QVariantList schemas = args.Values.value(QStringLiteral("Schemas")).toList();
        if (!args.Owner || names.isEmpty())
            return nullptr;
        // One name opens table mode with its schema, an empty one if the list of schemas is empty.
        // Two or more names pass empty strings, which select selection mode; the objects then come
        // from the owner's list, not from Names.
        if (names.size() == 1)
            TfrmAnalyze::ShowWindow(args.Owner, schemas.value(0).toString(), names.first().toString());
        else
            TfrmAnalyze::ShowWindow(args.Owner, QString(), QString());
        // The dialog has already been closed and destroyed when ShowWindow returns, so there is no
        // window to hand back.
        return nullptr;
    });
}
