/*
 * Runs the modal window in which the user picks, creates, fills and registers the script-name
 * table of a database. Choosing a connection loads the registered name into the two boxes, and
 * Reload then looks the table up and opens it in the grid. Reload leaves its outcome in
 * L_enmRelRes, which the connection change and the commit button read to decide what to tell the
 * user and whether the name is registered. The initial data can be inserted only while the grid's
 * query is open, because the table's OID is taken from that query. Registrations live in the
 * global script option NameTable, looked up by database name.
 */
#include "editors/nametable_editor.h"

#include "browser/fobject.h"
#include "browser/savedsource.h"
#include "controls/kdstdctl.h"
#include "core/kdobjectgate.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "editors/nametable_def.h"
#include "controls/tool_window.h"
#include "frames/data_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmNameTable::TfrmNameTable(TkdConnForm *Owner) : TkdForm(Owner ? Owner->Widget() : nullptr)
{
    setObjectName(QStringLiteral("frmNameTable"));
    setWindowTitle(QStringLiteral("スクリプト名テーブル"));
    resize(640, 420);
    TkdMainForm *host = TkdMainForm::Instance();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCommit = new QToolButton(tolCmd);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnCommit->setText(QStringLiteral("登録(&C)"));
    btnCommit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCommit->setPopupMode(QToolButton::MenuButtonPopup);
    auto *popDataGenerate = new QMenu(btnCommit);
    popDataGenerate->setObjectName(QStringLiteral("popDataGenerate"));
    mnuInstData = popDataGenerate->addAction(QStringLiteral("初期データ登録"));
    mnuInstData->setObjectName(QStringLiteral("mnuInstData"));
    mnuInstData->setToolTip(QStringLiteral("初期データ登録"));
    mnuInstData->setStatusTip(QStringLiteral("初期データを登録します。"));
    // Nothing is open yet; UpdateInstData enables the action once the grid's query is active.
    mnuInstData->setEnabled(false);
    btnCommit->setMenu(popDataGenerate);
    btnExit = new QToolButton(tolCmd);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setText(QStringLiteral("終了(&X)"));
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without a main form the buttons simply stay without icons.
    if (host) {
        btnCommit->setIcon(host->Image(15));
        mnuInstData->setIcon(host->Image(39));
        btnExit->setIcon(host->Image(42));
    }
    tolCmd->addWidget(btnCommit);
    tolCmd->addWidget(btnExit);
    tolCmd->addSeparator();
    tolCmd->addWidget(new QLabel(QStringLiteral("　データベース"), tolCmd));
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumWidth(260);
    tolCmd->addWidget(cmbDBName);
    layout->addWidget(tolCmd);

    auto *pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(4, 2, 4, 2);
    auto *schema = new TDropDownComboBox(pnlName);
    cmbSchema = schema;
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumWidth(160);
    auto *name = new TDropDownComboBox(pnlName);
    cmbName = name;
    cmbName->setObjectName(QStringLiteral("cmbName"));
    cmbName->setEditable(true);
    cmbName->setMinimumWidth(200);
    // Names are taken as typed, whole: a registered name that needs quotes or holds a blank
    // at an end stays as it is (a schema or table chosen from the lists is the catalog's own
    // name, and it goes to the server as a parameter or a quoted name).
    for (TkdComboBox *c : {cmbSchema, cmbName})
        c->SetCharCase(ecNormal);
    row->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
    row->addWidget(cmbSchema);
    row->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    row->addWidget(cmbName);
    row->addStretch(1);
    layout->addWidget(pnlName);

    fraData = new TfraData(this);
    fraData->setObjectName(QStringLiteral("fraData"));
    layout->addWidget(fraData, 1);

    // The lists are fetched each time a box drops down, so they follow the connection chosen at
    // that moment. An owner that is not a TfrmObject leaves the list as it is.
    schema->OnDropDown = [this] {
        if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm())) {
            QStringList list;
            conn->GetSchemaInfo(list, false);
            ReplaceDropDownItems(cmbSchema, list);
        }
    };
    name->OnDropDown = [this] {
        if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm())) {
            QStringList list;
            // Only tables are offered, from the schema now in the other box; the name of a view
            // can still be typed, and the look-up in Reload accepts it.
            conn->GetObject(list, cmbSchema->currentText(), QStringLiteral("TABLE"));
            ReplaceDropDownItems(cmbName, list);
        }
    };
    // The handlers let exceptions out, such as the EAbort after an empty name, so they run inside
    // GuardedCall.
    connect(btnCommit, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnCommitClick(); }); });
    connect(mnuInstData, &QAction::triggered, this, [this] { GuardedCall([this] { mnuInstDataClick(); }); });
    connect(btnExit, &QToolButton::clicked, this, [this] { close(); });
    for (TkdComboBox *c : {cmbSchema, cmbName})
        connect(c, &QComboBox::editTextChanged, this, [this] {
            // A changed name closes the grid until the table is registered again.
            if (fraData->qryData())
                fraData->qryData()->close();
            UpdateInstData();
        });
    connect(cmbDBName, &QComboBox::currentIndexChanged, this, [this] {
        GuardedCall([this] { cmbDBNameSelect(); });
    });
    InitForm();
}

// Returns only after the window has been destroyed: the local event loop runs until the destroyed
// signal ends it.
void TfrmNameTable::ShowWindow(TkdConnForm *Owner)
{
    // A guarded pointer, because the window can be deleted while this function still runs.
    QPointer<TfrmNameTable> w = new TfrmNameTable(Owner);
    // A window of the window that asks for it (the script options, which stay on top), kept
    // above it: as a window of its own it opened behind them and held all input.
    if (QWidget *asking = DialogOwner())
        w->setParent(asking, w->windowFlags() | Qt::Window);
    KeepDialogAbove(w);
    w->setWindowModality(Qt::ApplicationModal);
    w->Prepare(Owner);
    QEventLoop loop;
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    // If the window is already gone, its destroyed signal has passed before the loop started, and
    // exec would wait for a quit that never comes.
    if (w)
        loop.exec();
}

void TfrmNameTable::Prepare(TkdConnForm *Owner)
{
    FillConnections(Owner);
    // The selection is run explicitly, so that the boxes and the grid are loaded even when filling
    // the connection box emits no index change.
    GuardedCall([this] { cmbDBNameSelect(); });
}

void TfrmNameTable::FillConnections(TkdConnForm *Form)
{
    // FConnections is filled together with the box; cmbDBNameSelect uses the box's index to find
    // the connection in it.
    FillConnectionBox(cmbDBName, FConnections, Form, ConnectionBoxText(Form));
}

QString TfrmNameTable::Database() const
{
    // This name is the key under which the registration is read and stored; it is empty without an
    // owner form.
    return OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("Database")) : QString();
}

void TfrmNameTable::SetCaption()
{
    if (!OwnerForm())
        return;
    // A copy of the connection's record is changed, so the schema and name shown in the title do
    // not reach the connection itself.
    TRecParam rec = OwnerForm()->RecParam();
    rec.strSchema = cmbSchema->currentText();
    rec.strObjNm = cmbName->currentText();
    setWindowTitle(QStringLiteral("スクリプト名テーブル編集 - ") + FormatRecParam(rec, 3));
    SetTaskCaption(cmbName->currentText());
}

// Has to be called after each opening or closing of the grid's query, since the action's state is
// not derived from the query by itself.
void TfrmNameTable::UpdateInstData()
{
    mnuInstData->setEnabled(fraData->qryData() && fraData->qryData()->isActive());
}

void TfrmNameTable::cmbDBNameSelect()
{
    const int i = cmbDBName->currentIndex();
    if (i < 0 || i >= FConnections.size())
        return;
    // The query is closed while its old connection is still set, before the frame gets the new
    // one.
    if (fraData->qryData())
        fraData->qryData()->close();
    // The owner has to change first: Database() below asks the owner form, and would otherwise
    // read the registration of the previous database.
    SetOwnerForm(FConnections.at(i));
    fraData->SetConnection(OwnerForm()->dbsMain());
    const TNameTableName registered = ReadNameTableValue(NameTableOf(TScriptOption::Global().NameTable, Database()));
    {
        // With signals on, each setEditText would run the handler that closes the query and
        // updates the action; the Reload below does both once for the finished pair of names.
        const QSignalBlocker b1(cmbSchema), b2(cmbName);
        cmbSchema->setEditText(registered.Schema);
        cmbName->setEditText(registered.Table);
    }
    SetCaption();
    Reload();
    // With no name registered, Reload stops at rrDefault and no message appears; only a name that
    // was looked up and not found is reported.
    if (L_enmRelRes == rrNone)
        ShowMessageBox(QStringLiteral("表またはビューが存在しません。"), MB_ICONERROR | MB_OK);
}

// Sets L_enmRelRes to one of four outcomes: rrDefault when there is no connection or a name is
// empty, rrNone when no such table or view exists, rrSelect when the grid opened, and rrLayout
// when it exists but could not be opened with the four columns. In the last case the exception is
// also passed on, so callers must expect both.
void TfrmNameTable::Reload()
{
    L_enmRelRes = rrDefault;
    // Closed before the early returns, so that no rows of an earlier table stay on view beside
    // other names.
    if (fraData->qryData())
        fraData->qryData()->close();
    UpdateInstData();
    SetCaption();
    TkdConnForm *conn = OwnerForm();
    const QString schema = cmbSchema->currentText(), name = cmbName->currentText();
    if (!conn || schema.isEmpty() || name.isEmpty())
        return;
    TkdWaitCursor wait;
    int rows = 0;
    conn->dbsMain()->protect([&] {
        db::Query *q = conn->OpenSQL(NameTableCheckSQL(), {schema, name});
        while (!q->eof()) {
            ++rows;
            q->next();
        }
        q->close();
    });
    if (rows == 0) {
        L_enmRelRes = rrNone;
        return;
    }
    // Set ahead of the opening and replaced by rrLayout if that fails. A table without the column
    // script_name, for example, passes the look-up but makes this SELECT fail.
    L_enmRelRes = rrSelect;
    try {
        fraData->SetTableName(schema + QLatin1Char('.') + name);
        fraData->SetSQL(NameTableSelectSQL(schema, name));
        fraData->Prepare();
        fraData->Open();
    } catch (...) {
        L_enmRelRes = rrLayout;
        UpdateInstData();
        throw;
    }
    UpdateInstData();
}

// Registers the typed name, after offering to create the table if it is not there. The name is
// stored only when the last Reload ended in rrSelect.
void TfrmNameTable::btnCommitClick()
{
    if (cmbName->IsNull()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING | MB_OK);
        cmbName->setFocus();
        throw EAbort();
    }
    if (cmbSchema->IsNull()) {
        ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING | MB_OK);
        cmbSchema->setFocus();
        throw EAbort();
    }
    const QString schema = cmbSchema->currentText(), name = cmbName->currentText();
    // Both names whole: the stored form quotes them, so a "." or a quote in either comes back
    // as it was.
    const QString value = NameTableValue(schema, name);
    // Only an existing table with the four columns stays registered: the options dialog
    // stores the typed name before it opens this window, so a refused one is taken back.
    auto unregister = [this, &schema, &name] {
        TScriptOption &opt = TScriptOption::Global();
        // The stored name is removed only if it is the very one just refused; a different table
        // registered for this database stays.
        const TNameTableName stored = ReadNameTableValue(NameTableOf(opt.NameTable, Database()));
        if (stored.Ok && stored.Schema == schema && stored.Table == name)
            SetNameTableOf(opt.NameTable, Database(), QString());
    };
    try {
        Reload();
        if (L_enmRelRes == rrNone) {
            if (ShowMessageBox(QStringLiteral("テーブルが見つかりません。新規作成しますか？"), MB_YESNO | MB_ICONQUESTION)
                != IDYES) {
                unregister();
                return;
            }
            // The order is needed: the first Reload opens the new, empty table, because
            // mnuInstDataClick does nothing without an active query and takes the table's OID from
            // it. The last Reload sets the outcome tested below, also when the user declined the
            // initial data.
            OwnerForm()->ExecuteSQL(NameTableCreateSQL(schema, name));
            Reload();
            mnuInstDataClick();
            Reload();
        }
    } catch (const EAbort &) {
        // Caught ahead of the general handler, so that an abort is never reported as a wrong
        // layout and leaves the registration alone.
        throw;
    } catch (...) {
        // Only the outcome tells a layout failure from others. A failing CREATE TABLE, for
        // instance, leaves rrNone from the look-up and is passed on unchanged.
        if (L_enmRelRes == rrLayout) {
            unregister();
            ShowMessageBox(QStringLiteral("テーブルレイアウトが一致しません。"), MB_ICONWARNING | MB_OK);
            return;
        }
        throw;
    }
    if (L_enmRelRes != rrSelect) {
        unregister();
        return;
    }
    SetNameTableOf(TScriptOption::Global().NameTable, Database(), value);
}

// Inserts one row per database object into the table shown, then reloads the grid. The rows are
// added to those already there; nothing is deleted first.
void TfrmNameTable::mnuInstDataClick()
{
    if (!fraData->qryData() || !fraData->qryData()->isActive())
        return;
    // Unchecked to begin with, so the default takes only the objects of the schema in the schema
    // box, the one the table itself is in.
    QList<MsgCheckItem> boxes{{QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)"), false}};
    if (ShowCheckMessageBox(QStringLiteral("初期データを登録しますか？"), MB_YESNO | MB_ICONQUESTION, boxes) != IDYES)
        return;
    const bool all = boxes.first().Checked;
    const QString schema = cmbSchema->currentText(), name = cmbName->currentText();
    TkdWaitCursor wait;
    db::Connection *c = OwnerForm()->dbsMain();
    // The rows go into the table the grid shows, by the OID its rows were read from: the gate
    // checks that the names lead there before the INSERT and after it, in its transaction.
    db::Query *shown = fraData->qryData();
    TkdCatalogObject table;
    table.Code = 45;
    // The OID comes from the result's first column; a result without columns gives 0.
    table.Oid = shown->fieldCount() > 0 ? shown->field(0).tableOid() : 0;
    table.Schema = schema;
    table.Name = name;
    TkdObjectGate gate(OwnerForm());
    gate.Run(
        true,
        [&] {
            gate.Add(table);
            return gate.CheckBefore();
        },
        [&] {
            // The schema filter goes to the server as a parameter, never spliced into the text.
            c->protect([&] {
                db::Query q(c);
                // The flag is reversed: "all" checked means no schema filter. The parameter is set
                // below under the same condition, because the unfiltered statement does not
                // contain it.
                q.setSql(NameTableInitialDataSQL(schema, name, !all));
                if (!all)
                    q.paramByName(QStringLiteral("SCHEMA")).setAsString(schema);
                q.execute();
            });
        });
    // After a refusal the grid is left as it was and only the finding is shown.
    if (gate.Refused()) {
        ShowMessageBox(gate.FindingText(), MB_ICONWARNING | MB_OK);
        return;
    }
    // The open query still holds the rows read before the INSERT, so it is opened anew.
    Reload();
}

void TfrmNameTable::DBChange()
{
    // The window stays on its own connection window while that one is open (whatever other
    // window shows the same text) and closes with it.
    TkdConnForm *own = OwnerFormOpen() ? OwnerForm() : nullptr;
    // When the owner has closed, the box is filled with no connection to stay on, and the window
    // closes whatever the box then holds.
    FillConnections(own);
    if (!own || cmbDBName->currentIndex() < 0)
        close();
}

void TfrmNameTable::LoadWindowLayout()
{
    // Must be the same key as in SaveWindowLayout, or the saved size is not found again.
    LoadToolWindowSize(this, QStringLiteral("NAMETABLE"));
}

void TfrmNameTable::SaveWindowLayout()
{
    SaveToolWindowSize(this, QStringLiteral("NAMETABLE"));
}
