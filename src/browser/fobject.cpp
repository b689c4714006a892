#include "browser/fobject.h"
#include "core/kdrecordholder.h"

#include "browser/objlist.h"
#include "browser/objtree.h"

#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdblockresults.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbdataset.h"
#include "platform/db/dbsqllex.h"
#include "platform/db/dbstartup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kConnecting = QStringLiteral("データベースに接続中です．．．");

// Restores the cursor and the status-bar count however the creation ends.
class TCreateGuard
{
public:
    ~TCreateGuard()
    {
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetDefMessage();
    }
};
} // namespace

TfrmObject::TfrmObject()
    : FdbsMain(std::make_unique<db::Connection>()), FdbsBG(std::make_unique<db::Connection>()),
      FdbsTrace(std::make_unique<db::Connection>())
{
    setObjectName(QStringLiteral("frmObject"));
    setAttribute(Qt::WA_DeleteOnClose);
    qryExec = new db::Query(FdbsMain.get(), this);
    qryExec->setObjectName(QStringLiteral("qryExec"));
    qryObject = new db::Query(FdbsMain.get(), this);
    qryObject->setObjectName(QStringLiteral("qryObject"));

    // Tree on the left, object list on the right; both are filled by their own units.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    splObject = new QSplitter(Qt::Horizontal, this);
    splObject->setObjectName(QStringLiteral("splObject"));
    splObject->setChildrenCollapsible(false);
    pnlTree = new QWidget;
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    pnlTree->setMinimumWidth(30);
    auto *treeBox = new QVBoxLayout(pnlTree);
    treeBox->setContentsMargins(0, 0, 0, 0);
    CreateObjectPanes();
    treeBox->addWidget(FTreePane);
    splObject->addWidget(pnlTree);
    splObject->addWidget(FListPane);
    splObject->setStretchFactor(1, 1);
    // Wide enough for the tree's tool buttons and its display box at first start.
    splObject->setSizes({300, 600});
    box->addWidget(splObject);
    CreateCommands();
    resize(820, 520);
    // Every move of the connection's catalog generation reaches the windows through the
    // catalog notice (fobject_catalog.cpp), once the work that moved it has ended.
    FdbsMain->setCatalogListener([this] { NoteCatalogChange(); });
}

TfrmObject::~TfrmObject()
{
    FdbsMain->setCatalogListener({});
    // The queries go before the connections they run on.
    delete qryExec;
    delete qryObject;
    delete FTaskButton.data();
    DropServerKeywords(this);
    if (FJoined && !FClosed)
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->RemoveConnection(this);
}

TfrmObject *TfrmObject::Create(const TConnectArgs &args)
{
    auto *form = new TfrmObject;
    try {
        form->CreateSteps(args);
    } catch (...) {
        // No half-built window stays behind, and no selector item points to it.
        if (form->FJoined)
            if (TkdMainForm *host = TkdMainForm::Instance()) {
                host->RemoveConnection(form);
                form->FJoined = false;
            }
        form->FClosed = true;
        form->FdbsMain->close();
        delete form;
        throw;
    }
    return form;
}

void TfrmObject::SetConnectParams(db::Connection &c, const TConnectArgs &args)
{
    c.setParam(QStringLiteral("DriverID"), QStringLiteral("PG"));
    c.setParam(QStringLiteral("Server"), args.Host);
    c.setParam(QStringLiteral("Database"), args.Database);
    c.setParam(QStringLiteral("MetaDefSchema"), args.Schema);
    c.setParam(QStringLiteral("Port"), args.Port);
    c.setParam(QStringLiteral("User_Name"), args.UserID);
    c.setParam(QStringLiteral("Password"), args.Password);
    c.setParam(QStringLiteral("ApplicationName"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    c.setParam(QStringLiteral("CharacterSet"), TkdOption::Global().CharacterSet);
    c.setParam(QStringLiteral("LoginTimeout"), QString::number(TkdOption::Global().ConnectTimeout));
    c.setParam(QStringLiteral("StartupSearchPath"), LogonSearchPath(args.Schema));
}

QString TfrmObject::LogonSearchPath(const QString &schema)
{
    // The logon's schema is the session's start-up search path, as psql's is when started in a
    // schema (PGOPTIONS="-c search_path=…"): RESET ALL, DISCARD ALL and RESET search_path return
    // to it. No schema: the path the server, the role and the database give.
    return schema.isEmpty() ? QString() : QuoteIdentifier(schema, TkdOption::Global().UseLowerName);
}

void TfrmObject::ConnectAhead(const TConnectArgs &args)
{
    db::Connection c;
    SetConnectParams(c, args);
    c.connectAhead();
}

void TfrmObject::CreateSteps(const TConnectArgs &args)
{
    TkdMainForm *host = TkdMainForm::Instance();
    TCreateGuard guard;
    TkdWaitCursor wait;
    if (host)
        host->SetStatusText(kConnecting);

    setWindowTitle(QStringLiteral("オブジェクトリスト - ")
                   + FormatRecParam(MakeRecParam(args.Host, args.Database, args.Schema, args.Port, args.UserID, args.Password), 0));
    if (host)
        setWindowIcon(host->Image(94));

    db::Connection &c = *FdbsMain;
    SetConnectParams(c, args);
    // Inside an open block each statement runs under its own savepoint, so an error that a
    // service swallows never aborts the user's transaction.
    c.setStatementSavepoints(true);
    db::openWithStartupSearchPath(c, LogonSearchPath(args.Schema));
    // The connection is named by the session libpq made: the database, host and port that a
    // service file or PGDATABASE, PGHOST and PGPORT supplied where the logon left them empty,
    // and of a list of hosts the one reached. Every title, list and catalog query that names
    // the connection reads these parameters.
    c.setParam(QStringLiteral("Server"), c.sessionHost());
    c.setParam(QStringLiteral("Port"), c.sessionPort());
    c.setParam(QStringLiteral("Database"), c.sessionDatabase());

    DBName = c.sessionDatabase();
    // libpq knows the backend's process id from the start-up exchange; asking the server
    // would cost a round trip.
    MYSID = c.backendPid() > 0 ? c.backendPid() : GetMySID();
    ReadServerVersion();

    QString schema = args.Schema;
    QStringList schemas;
    const QString current = ReadLogonCatalog(schemas);
    // Which server the session reached, read with the catalog where the role may read it all,
    // asked part by part otherwise: every second session of the windows of this connection
    // proves it reached the same (docs/db.md, "Which server").
    if (!c.knownServerIdentity().read)
        c.serverIdentity();
    FLogonSchemas = schemas;
    if (schema.isEmpty()) {
        // No schema chosen: the session keeps the search path the server, the role, the
        // database and libpq (PGOPTIONS, a service file) gave it, and the windows start at
        // its current schema, as psql's would.
        c.setParam(QStringLiteral("MetaDefSchema"), current);
    } else {
        if (!schemas.contains(schema) && !schemas.isEmpty()) {
            // A schema the database does not hold: the window works in its first one, which
            // the session begins in instead (a new session, only then).
            schema = schemas.first();
            c.setParam(QStringLiteral("MetaDefSchema"), schema);
            db::openWithStartupSearchPath(c, LogonSearchPath(schema), c.serverEncoding());
            MYSID = c.backendPid() > 0 ? c.backendPid() : GetMySID();
        }
    }
    const TRecParam rec = RecParam();
    setWindowTitle(QStringLiteral("オブジェクトリスト - ") + FormatRecParam(rec, 0));
    // A COMMIT whose answer an earlier session lost with its connection: this session's server
    // tells what became of it (asked outside any block; nothing is sent when none is kept).
    const QStringList lostCommits = c.resolveLostCommits();
    // The explicit transaction starts after the session settings: a later ROLLBACK of the
    // user's work must not take the search path back with it.
    if (!TkdOption::Global().UpdateToCommit) {
        ExecuteSQL(QStringLiteral("BEGIN"));
        // Whatever ends the block later (the menu's COMMIT, a ROLLBACK typed in the SQL
        // window), the next change runs in a new one again.
        c.setKeepBlockOpen(true);
    }
    if (args.UserID.isEmpty())
        c.setParam(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));

    if (host) {
        host->AddChildWindow(this);
        host->AddConnection(this);
        FJoined = true;
        SendKdMessage(host->ChildWindows(), WM_DBCHANGE);
    }
    // The layout holds the stored schema display filter that the tree is built with.
    LoadWindowLayout();
    ShowTree();
    // The window opens with the focus in the tree, the place its work starts from (the
    // tree-order buttons above it come first in the Tab order), and Tab goes from the tree to
    // the list beside it.
    trvObject->setFocus();
    QWidget::setTabOrder(trvObject, lstObject);
    FLogonSchemas.reset();
    // What the window shows now was read after the logon's own moves of the generation.
    FNoticedGeneration = c.catalogGeneration();
    if (host) {
        FTaskButton = host->CreateTaskButton(this);
        FTaskButton->setText(FormatRecParam(rec, 0, true));
        FTaskButton->setIcon(host->Image(94));
    }
    if (!lostCommits.isEmpty())
        ShowMessageBox(lostCommits.join(QLatin1Char('\n')), MB_OK | MB_ICONWARNING);
}

void TfrmObject::ReadServerVersion()
{
    // The version number comes from the server's numeric version, which every server from
    // 7.4 on reports; the text of version() only tells whether the server runs on Linux.
    FDBVer = FdbsMain->dbVer();
    if (FDBVer <= 0)
        FDBVer = 999999;
}

bool TfrmObject::g_Linux_Ver()
{
    if (!FLinuxVer) {
        try {
            db::Query *q = OpenLookup(QStringLiteral("SELECT version()"));
            const QString text = q->isEmpty() ? QString() : q->field(0).asString();
            q->close();
            FLinuxVer = text.contains(QLatin1String("linux"));
        } catch (const std::exception &) {
            return false; // asked again next time
        }
    }
    return *FLinuxVer;
}

QString TfrmObject::ConnectionParam(const QString &name) const
{
    return FdbsMain->param(name);
}

int TfrmObject::ObjectCount() const
{
    return lstObject->model()->rowCount();
}

bool TfrmObject::ObjectListIncomplete() const
{
    return FListPane && FListPane->Incomplete();
}

int TfrmObject::SelectedObjectCount() const
{
    return int(lstObject->SelectedRows().size());
}

void TfrmObject::FormActivate()
{
    mnuObjectClick();
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        host->SelectConnection(this);
        host->MergeMenu(mnuObject);
    }
    if (FTaskButton)
        FTaskButton->setChecked(true);
}

bool TfrmObject::event(QEvent *e)
{
    switch (int(e->type())) {
    case WM_RELOAD:
        // The user's reload also shows what other sessions changed: what code assist keeps
        // of the catalog is read again.
        FdbsMain->markCatalogChanged();
        GuardedCall([this] {
            // Schemas made or dropped meanwhile (by this session or another) join the tree.
            FTreePane->RefreshSchemas();
            ShowObject(false);
        });
        return true;
    case WM_DBCHANGE:
        return true; // the connection window keeps its own connection
    case QEvent::WindowTitleChange:
        // The connection window's button carries its caption as its text.
        if (FTaskButton)
            FTaskButton->setText(windowTitle());
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// Close

bool TfrmObject::FormCloseQuery()
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host)
        return true;
    const QList<QWidget *> windows = host->ChildWindows();
    QList<QPointer<TkdForm>> asked;
    // The connection stays: the windows asked so far ask again at their next close.
    auto refuse = [&] {
        for (const QPointer<TkdForm> &f : asked)
            if (f)
                f->MarkCloseAsked(false);
        return false;
    };
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto *form = qobject_cast<TkdForm *>(*it);
        if (!form || form->OwnerForm() != this)
            continue;
        if (!form->CanClose())
            return refuse();
        form->MarkCloseAsked(true);
        asked << form;
    }
    // Then what the open block holds: the windows asked first may have stored their changes
    // into it.
    return TransactionCloseQuery() || refuse();
}

bool TfrmObject::TransactionCloseQuery()
{
    db::Connection *c = FdbsMain.get();
    if (FClosed || !c)
        return true;
    TkdMainForm *host = TkdMainForm::Instance();
    // The window comes to the front: a record being changed in a grid of another window is
    // posted (into the open block, or stored at once) as the focus leaves it, and the question
    // stands over the connection it is about.
    const bool block = c->isConnected() && c->inTransaction();
    if (host && (block || !db::DataSet::withUnpostedChanges(c).empty()))
        host->ShowChildWindow(this);
    if (!UnpostedCloseQuery())
        return false;
    if (!c->isConnected() || !c->inTransaction())
        return true;
    // The results the windows still read from a cursor of the block are read to their end
    // before the question: what their rows did is among the changes asked about, and a read
    // that failed is said (its box) before the user answers.
    ReadBlockResultsBeforeItEnds(this);
    if (!c->isConnected() || !c->inTransaction())
        return true;
    bool changes = false;
    try {
        changes = c->blockHoldsChanges();
    } catch (const std::exception &) {
        // A lost session holds nothing any more (its loss is reported where it is found).
        return true;
    }
    if (!changes)
        return true;
    const QString question = ConnectionQuestion(QStringLiteral("トランザクションにコミットされていない変更があります。\r\n"
                                                               "コミットしますか？\r\n（「いいえ」を選ぶと、変更はロールバックされます。）"));
    switch (ShowMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        // A COMMIT the server refuses is shown, and the connection stays: the block was rolled
        // back and the windows show the server's rows again.
        return GuardedCall([this] { ExecuteSQL(QStringLiteral("COMMIT")); });
    default:
        GuardedCall([this] { ExecuteSQL(QStringLiteral("ROLLBACK")); });
        return true;
    }
}

QString TfrmObject::ConnectionQuestion(const QString &question) const
{
    return QStringLiteral("データベース [ ") + ConnectionParam(QStringLiteral("User_Name")) + QStringLiteral(" @ ")
           + ConnectionParam(QStringLiteral("Database")) + QStringLiteral(" ] の\r\n") + question;
}

bool TfrmObject::UnpostedCloseQuery()
{
    // A record whose post failed as the focus left its grid (the connection lost, or the
    // server refused it) still holds what was typed: closing would throw it away unasked.
    if (db::DataSet::withUnpostedChanges(FdbsMain.get()).empty())
        return true;
    const QString question = ConnectionQuestion(UnpostedRecordQuestion());
    const bool discard = ShowMessageBox(question, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
    // Read again after the box: the records as they stand now.
    const std::vector<db::DataSet *> unposted = db::DataSet::withUnpostedChanges(FdbsMain.get());
    if (discard || unposted.empty()) {
        for (db::DataSet *ds : unposted)
            ds->cancel();
        return discard;
    }
    // Back to the record, in front, with what was typed.
    if (TkdMainForm *host = TkdMainForm::Instance())
        for (QWidget *window : host->ChildWindows())
            for (TkdDBGridBase *grid : window->findChildren<TkdDBGridBase *>())
                if (grid->DataSet() == unposted.front()) {
                    host->ShowChildWindow(window);
                    grid->setFocus();
                    return false;
                }
    return false;
}

void TfrmObject::CloseOwnWindows()
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host)
        return;
    // Every window working on this connection goes with it: each was asked (and saved its
    // layout) in the close query, so it closes without a second question. None is left
    // behind with a connection that no longer exists.
    const QList<QWidget *> windows = host->ChildWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QPointer<TkdForm> form = qobject_cast<TkdForm *>(*it);
        if (!form || form->OwnerForm() != this)
            continue;
        form->MarkCloseAsked(true);
        if (QWidget *frame = form->parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->close();
        else
            form->close();
    }
}

void TfrmObject::FormClose()
{
    TkdMainForm *host = TkdMainForm::Instance();
    CloseOwnWindows();
    if (host)
        host->SetStatusText(QString());
    GuardedCall([this] { SaveWindowLayout(); });
    // The widths of the list's columns, under the value names of its layout.
    GuardedCall([this] { FListPane->SaveColumnWidths(); });
    // A node change the list has not yet followed is dropped: the list is never read again
    // over a connection that closes here (a dialog of the closing would let its delay run out).
    FTreePane->TakePendingChange();
    // Nothing is followed any more: the closing statements tell no window.
    FdbsMain->setCatalogListener({});
    FdbsMain->setKeepBlockOpen(false); // the closing ROLLBACK begins nothing new
    if (!TkdOption::Global().UpdateToCommit && FdbsMain->isConnected()) {
        try {
            FdbsMain->execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception &) {
            // A failed rollback changes nothing: the connection closes next.
        }
    }
    qryExec->close();
    qryObject->close();
    FdbsMain->close();
    FdbsBG->close();
    FdbsTrace->close();
    DropServerKeywords(this);
    FClosed = true;
    ClearCopiedObjects();
    if (host) {
        // Only this window's own menu leaves the menu bar: when another window is active,
        // its merged menu stays.
        host->UnmergeMenu(mnuObject);
        host->SetDefMessage();
    }
    if (host && FJoined) {
        host->RemoveConnection(this);
        FJoined = false;
        SendKdMessage(host->ChildWindows(), WM_DBCHANGE);
    }
}

void TfrmObject::closeEvent(QCloseEvent *e)
{
    if (FClosed) {
        e->accept();
        return;
    }
    if (FListPane && FListPane->Filling()) {
        FCloseAfterFill = true;
        FListPane->StopFill();
        e->ignore();
        return;
    }
    bool may = false;
    GuardedCall([&] { may = FormCloseQuery(); });
    if (!may) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

namespace {
QString ObjectLayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\OBJECT");
}
} // namespace

void TfrmObject::LoadWindowLayout()
{
    TkdRegistry &reg = SharedRegistry();
    Disp = 0;
    const QString treeKey = ObjectTreeKey(ConnectionParam(QStringLiteral("Database")));
    if (reg.KeyExists(treeKey) && reg.OpenKey(treeKey, false)) {
        Disp = reg.GetInteger(QStringLiteral("Disp"), 0);
        reg.CloseKey();
    }
    if (!reg.OpenKey(ObjectLayoutKey(), true))
        return;
    QWidget *frame = parentWidget() ? parentWidget() : this;
    TkdMainForm *host = TkdMainForm::Instance();
    int state = 0;
    if (host && host->ChildWindows().size() == 1) {
        state = reg.GetInteger(QStringLiteral("WindowState"), 0);
        if (state == 2)
            frame->showMaximized();
    }
    if (state != 2)
        frame->resize(reg.GetInteger(QStringLiteral("Width"), frame->width()),
                      reg.GetInteger(QStringLiteral("Height"), frame->height()));
    const int tree = std::max(30, reg.GetInteger(QStringLiteral("TreeWidth"), pnlTree->width()));
    splObject->setSizes({tree, std::max(100, splObject->width() - tree)});
    reg.CloseKey();
}

void TfrmObject::SaveWindowLayout()
{
    TkdRegistry &reg = SharedRegistry();
    QWidget *frame = parentWidget() ? parentWidget() : this;
    if (reg.OpenKey(ObjectLayoutKey(), true)) {
        const int state = frame->isMaximized() ? 2 : frame->isMinimized() ? 1 : 0;
        reg.WriteInteger(QStringLiteral("WindowState"), state);
        if (state == 0) {
            const QSize size = UserSize(frame);
            reg.WriteInteger(QStringLiteral("Width"), size.width());
            reg.WriteInteger(QStringLiteral("Height"), size.height());
        }
        reg.WriteInteger(QStringLiteral("TreeWidth"), pnlTree->width());
        reg.CloseKey();
    }
    if (reg.OpenKey(ObjectTreeKey(ConnectionParam(QStringLiteral("Database"))), true)) {
        reg.WriteInteger(QStringLiteral("Disp"), Disp);
        reg.CloseKey();
    }
}

// ---------------------------------------------------------------------------------------------
// SQL services

qint64 TfrmObject::RunStatement(const QString &sqlText)
{
    qryExec->close();
    qryExec->setParamCreation(false);
    qryExec->clearParams();
    qryExec->setSql(sqlText);
    return RunPrepared();
}

qint64 TfrmObject::RunPrepared()
{
    qint64 rows = -1;
    try {
        qryExec->prepare();
        // A plain query is opened (its rows are never read); everything else is executed.
        if (qryExec->commandKind() == db::CommandKind::Select) {
            qryExec->open();
        } else {
            qryExec->execute();
            rows = qryExec->rowsAffected();
        }
    } catch (...) {
        qryExec->close();
        throw;
    }
    qryExec->close();
    return rows;
}

qint64 TfrmObject::ExecuteSQL(const QString &sqlText)
{
    TkdWaitCursor wait;
    const qint64 rows = RunStatement(sqlText);
    StatementRan();
    return rows;
}

void TfrmObject::ExecuteSQL(const QStringList &sqlText, bool ignoreError)
{
    TkdWaitCursor wait;
    QString buffer;
    auto flush = [&] {
        if (!TrimCtl(buffer).isEmpty()) {
            try {
                RunStatement(buffer);
            } catch (const std::exception &) {
                if (!ignoreError)
                    throw;
                buffer.clear();
                return;
            }
            StatementRan();
        }
        buffer.clear();
    };
    // A ";" line inside a literal, a dollar-quoted body or a comment (a user's comment text
    // in generated DDL) is part of the statement, as the server reads it.
    const std::vector<qsizetype> ends = db::sqlStatementEndLines(sqlText, false, dbsMain()->sqlLexOptions());
    auto nextEnd = ends.begin();
    for (qsizetype li = 0; li < sqlText.size(); ++li) {
        if (nextEnd != ends.end() && *nextEnd == li) {
            ++nextEnd;
            flush();
        } else {
            buffer += sqlText.at(li) + QStringLiteral("\r\n");
        }
    }
    flush();
}

void TfrmObject::PrepareWithValues(const QString &sqlText, const QStringList &values)
{
    qryExec->close();
    qryExec->setParamCreation(true);
    qryExec->setSql(sqlText);
    if (qryExec->paramCount() > values.size())
        throw db::Error(db::Error::Kind::Usage, QStringLiteral("パラメータの値が足りません。(%1 / %2)")
                                                    .arg(values.size())
                                                    .arg(qryExec->paramCount()));
    for (int i = 0; i < qryExec->paramCount(); ++i)
        qryExec->param(i).setAsString(values.at(i));
}

void TfrmObject::ExecuteSQL(const QString &sqlText, const QStringList &values)
{
    TkdWaitCursor wait;
    try {
        PrepareWithValues(sqlText, values);
    } catch (...) {
        qryExec->close();
        throw;
    }
    RunPrepared();
    StatementRan();
}

db::Query *TfrmObject::OpenSQL(const QString &sqlText)
{
    qryExec->close();
    qryExec->setSmallResult(false);
    qryExec->setParamCreation(false);
    qryExec->clearParams();
    qryExec->setSql(sqlText);
    try {
        qryExec->open();
    } catch (...) {
        qryExec->close();
        throw;
    }
    return qryExec;
}

db::Query *TfrmObject::OpenSQL(const QString &sqlText, const QStringList &values)
{
    try {
        PrepareWithValues(sqlText, values);
        // While scripts are built in a loop (a loop scope, or a script batch of this window such
        // as the object comparison's) every query is a small catalog look-up: one round trip
        // each, without a cursor around it.
        qryExec->setSmallResult(FScriptLoops > 0 || TScriptBatch::Of(this) != nullptr);
        qryExec->open();
    } catch (...) {
        qryExec->close();
        throw;
    }
    return qryExec;
}

db::Query *TfrmObject::OpenLookup(const QString &sqlText, const QStringList &values)
{
    try {
        qryExec->close();
        if (values.isEmpty()) {
            qryExec->setParamCreation(false);
            qryExec->clearParams();
            qryExec->setSql(sqlText);
        } else {
            PrepareWithValues(sqlText, values);
        }
        qryExec->setSmallResult(true);
        qryExec->open();
    } catch (...) {
        qryExec->close();
        qryExec->setSmallResult(false);
        throw;
    }
    qryExec->setSmallResult(false); // the rows are read; later services choose again
    return qryExec;
}


void TfrmObject::GetUser(QStringList &listData, bool addPublic)
{
    TkdWaitCursor wait;
    listData.clear();
    ReadFirstColumn(OpenLookup(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1")), listData);
    if (addPublic)
        listData << QStringLiteral("public");
}

void TfrmObject::GetRole(QStringList &listData)
{
    TkdWaitCursor wait;
    listData.clear();
    ReadFirstColumn(OpenLookup(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1")), listData);
}

void TfrmObject::GetTBS(QStringList &listData)
{
    TkdWaitCursor wait;
    listData.clear();
    ReadFirstColumn(OpenLookup(QStringLiteral("SELECT spcname FROM pg_tablespace ORDER BY 1")), listData);
}

namespace {

// The schemas of the object list: the temporary schemas of every session shown as one, and
// pg_toast. Every pattern is escaped: the server reserves "pg_", so "pgx" is a user's schema
// and "pgAtemp" no temporary one.
QString ObjectListSchemasSQL()
{
    const QString n = QStringLiteral("nspname");
    return QStringLiteral("SELECT DISTINCT CASE WHEN %1 THEN 'pg_temp' WHEN %2 THEN 'pg_toast_temp' ELSE nspname END "
                          "FROM pg_namespace WHERE (%3 OR nspname = 'pg_toast' OR %1 OR %2)")
        .arg(TempSchemasCondition(n, false), TempSchemasCondition(n, true), ShownSchemasCondition(n));
}

} // namespace

void TfrmObject::GetSchemaInfo(QStringList &listData, bool objList)
{
    if (objList && FLogonSchemas) {
        listData = *FLogonSchemas; // read moments ago by the logon
        return;
    }
    TkdWaitCursor wait;
    listData.clear();
    const QString sql = objList
        ? ObjectListSchemasSQL() + QStringLiteral(" ORDER BY 1;")
        : QStringLiteral("SELECT nspname FROM pg_namespace WHERE ") + ShownSchemasCondition(QStringLiteral("nspname"))
              + QStringLiteral(" ORDER BY 1;");
    ReadFirstColumn(OpenLookup(sql), listData);
}

QString TfrmObject::ReadLogonCatalog(QStringList &Schemas)
{
    Schemas.clear();
    // The current schema alone, where the combined statement is not run or failed.
    auto currentSchema = [this] {
        db::Query *q = OpenLookup(QStringLiteral("SELECT current_schema()"));
        const QString name = q->isEmpty() ? QString() : q->field(0).asString();
        q->close();
        return name;
    };
    // pg_get_keywords() came with 8.4; an older server leaves the built-in list in force.
    if (FDBVer < 80400) {
        GetSchemaInfo(Schemas, true);
        return currentSchema();
    }
    TkdWaitCursor wait;
    // One round trip for all: rows of part 0 are schemas, of part 1 keywords, of part 2 the
    // current schema (none when no schema of the search path exists), of part 3 the keywords
    // a column label needs AS before: those not marked as bare labels (the mark came with
    // 14; before it, every keyword needed AS), of part 4 the server's identity (a short text:
    // a name holds it).
    const QString labels = FDBVer >= 140000 ? QStringLiteral("WHERE NOT k.barelabel ") : QString();
    auto sql = [this, &labels](bool withIdentity) {
        return QStringLiteral("SELECT 0 AS part, s.nspname AS word FROM (") + ObjectListSchemasSQL()
               + QStringLiteral(") AS s(nspname) UNION ALL SELECT 1, k.word::name FROM pg_catalog.pg_get_keywords() k "
                                "WHERE k.catcode <> 'U' UNION ALL SELECT 2, pg_catalog.current_schema() "
                                "WHERE pg_catalog.current_schema() IS NOT NULL "
                                "UNION ALL SELECT 3, k.word::name FROM pg_catalog.pg_get_keywords() k ")
               + labels
               + (withIdentity ? QStringLiteral("UNION ALL SELECT 4, (") + db::Connection::serverIdentityColumn(FdbsMain->serverVersion())
                                     + QStringLiteral(")::name ")
                               : QString())
               + QStringLiteral("ORDER BY 1, 2;");
    };
    QStringList keywords, labelKeywords;
    QString current;
    auto read = [&](bool withIdentity) {
        Schemas.clear();
        keywords.clear();
        labelKeywords.clear();
        db::Query *q = OpenLookup(sql(withIdentity));
        try {
            for (; !q->eof(); q->next()) {
                const int part = q->field(0).asInteger();
                if (part == 2)
                    current = q->field(1).asString();
                else if (part == 4)
                    FdbsMain->takeServerIdentity(q->field(1).asString());
                else
                    (part == 0 ? Schemas : part == 1 ? keywords : labelKeywords) << q->field(1).asString();
            }
        } catch (...) {
            q->close();
            throw;
        }
        q->close();
    };
    try {
        try {
            read(true);
        } catch (const db::Error &) {
            // A role the server does not let read the identity's functions reads the rest.
            if (!FdbsMain->isConnected())
                throw;
            read(false);
        }
    } catch (const db::Error &) {
        // A server without the function (or one that refuses it) still logs on: the schemas
        // alone, and the built-in keywords for its names.
        if (!FdbsMain->isConnected())
            throw;
        Schemas.clear();
        keywords.clear();
        labelKeywords.clear();
        GetSchemaInfo(Schemas, true);
        current = currentSchema();
    }
    if (!keywords.isEmpty())
        SetServerKeywords(this, keywords, labelKeywords);
    return current;
}

int TfrmObject::GetMySID()
{
    try {
        db::Query *q = OpenLookup(QStringLiteral("SELECT pg_backend_pid()"));
        const int pid = q->isEmpty() ? 0 : q->field(0).asString().toInt();
        q->close();
        return pid;
    } catch (const std::exception &) {
        return -1;
    }
}

QString TfrmObject::GetObjComment(int objType, int oid)
{
    QString catalog;
    switch (objType) {
    case 45: case 46: case 47: case 58: catalog = QStringLiteral("pg_class"); break;
    case 52: catalog = QStringLiteral("pg_proc"); break;
    case 55: catalog = QStringLiteral("pg_type"); break;
    case 57: catalog = QStringLiteral("pg_trigger"); break;
    case 66: catalog = QStringLiteral("pg_constraint"); break;
    case 127: catalog = QStringLiteral("pg_rewrite"); break;
    default: return QString();
    }
    db::Query *q = OpenLookup(QStringLiteral(" SELECT obj_description(x.oid, ") + QuoteLiteral(catalog)
                               + QStringLiteral(") AS obj_comment") + QStringLiteral(" FROM ") + catalog
                               + QStringLiteral(" x") + QStringLiteral(" WHERE x.oid = :OID"),
                           {QString::number(oid)});
    const QString text = q->isEmpty() ? QString() : q->field(0).asString();
    q->close();
    return text;
}

void TfrmObject::GetObject(QStringList &listData, const QString &schema, const QString &objectType)
{
    TkdWaitCursor wait;
    listData.clear();
    // A schema named by blanks alone is a schema like any other.
    const QString schemaValue = schema.isEmpty() ? QStringLiteral("%") : schema;
    const QString typeName = objectType.trimmed().isEmpty() ? QStringLiteral("%") : objectType;
    const int code = ObjectTypeOfName(typeName);
    QString selectPart, schemaColumn, orderPart;
    switch (code) {
    case 45:
    case 47:
        selectPart = QStringLiteral("SELECT  TblInf.relname");
        schemaColumn = QStringLiteral("TblNsp.nspname = :SCHEMA");
        orderPart = QStringLiteral("BY      TblInf.relname");
        break;
    case 52:
        selectPart = QStringLiteral("SELECT  Prc.proname");
        schemaColumn = QStringLiteral("Nms.nspname = :SCHEMA");
        orderPart = QStringLiteral("BY      Prc.proname");
        break;
    default:
        // Only tables, views and functions are listed; anything else is refused clearly.
        throw db::Error(db::Error::Kind::Usage,
                        QStringLiteral("オブジェクトの種類 %1 の一覧は取得できません。").arg(typeName));
    }
    QString fromText, whereText;
    ObjectListSQL(code, fromText, whereText);
    whereText += whereText.isEmpty() ? QStringLiteral(" WHERE ") + schemaColumn
                                     : QStringLiteral(" AND   ") + schemaColumn;
    const QString sql = QLatin1Char(' ') + selectPart + fromText + whereText + QStringLiteral(" ORDER ") + orderPart;
    ReadFirstColumn(OpenLookup(sql, {schemaValue}), listData);
}

namespace {
// The names as format_type writes them, quotes and all: "MyType" stays quoted (bare, the server
// reads it as mytype, another type or none), and so does "char". A user type that format_type
// did not qualify gets its schema in front, quoted as quote_ident quotes it. format_type
// qualifies a type (an array: its element type) that the search path does not show; whether it
// did is read from that, never from a "." in its text, which a quoted name may hold ("a.b").
const char *const kDataTypeSQL = R"SQL(SELECT CASE WHEN TLst.OrdNo1 = 1 AND TLst.Visible
            THEN quote_ident(TLst.nspname) || '.' || TLst.TypNm ELSE TLst.TypNm END
FROM (
  SELECT DISTINCT format_type(TLst.oid, NULL) AS TypNm, TLst.typname AS RealNm, TLst.OrdNo1, TLst.OrdNo2, TLst.nspname,
         pg_type_is_visible(CASE WHEN TLst.typelem <> 0 AND TLst.typlen = -1 THEN TLst.typelem ELSE TLst.oid END) AS Visible
  FROM (
    SELECT Typ.OID, Typ.typname, Typ.typtype, Typ.typcategory, Typ.typelem, Typ.typlen, Typ.typarray, 0 AS OrdNo1,
           CASE WHEN Typ.typarray = 0 THEN 1 ELSE 0 END AS OrdNo2, Nms.nspname
    FROM pg_type AS Typ LEFT JOIN pg_namespace AS Nms ON Typ.typnamespace = Nms.oid
    WHERE Nms.nspname = 'pg_catalog'
      AND Typ.typtype <> 'd'
      AND substr(Typ.typname, 1, 3) <> 'pg_'
      AND Typ.typname NOT IN (SELECT relname FROM pg_class WHERE relkind IN ('r', 'f', 't'))
      AND Typ.typname NOT IN (SELECT relname FROM pg_class WHERE relkind = 'v')
      AND Typ.typname NOT IN (SELECT relname FROM pg_class WHERE relkind = 'S')
    UNION ALL
    SELECT Typ.OID, Typ.typname, Typ.typtype, Typ.typcategory, Typ.typelem, Typ.typlen, Typ.typarray, 1 AS OrdNo1,
           CASE WHEN Typ.typarray = 0 THEN 1 ELSE 0 END AS OrdNo2, Nms.nspname
    FROM pg_type AS Typ LEFT JOIN pg_namespace AS Nms ON Typ.typnamespace = Nms.oid
    WHERE Nms.nspname <> 'pg_catalog'
      AND Typ.typtype <> 'd'
      AND substr(Typ.typname, 1, 3) <> 'pg_'
      AND (Typ.typname IN (SELECT S.typname FROM pg_type AS S
                             LEFT JOIN pg_namespace AS SN ON S.typnamespace = SN.oid
                             LEFT JOIN pg_class AS SC ON S.typrelid = SC.oid
                            WHERE SC.relkind = 'c' OR S.typtype IN ('e', 'r', 'p')
                               OR (S.typtype = 'b' AND S.typcategory NOT IN
                                   ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))
        OR substr(Typ.typname, 2) IN (SELECT S.typname FROM pg_type AS S
                             LEFT JOIN pg_namespace AS SN ON S.typnamespace = SN.oid
                             LEFT JOIN pg_class AS SC ON S.typrelid = SC.oid
                            WHERE SC.relkind = 'c' OR S.typtype IN ('e', 'r', 'p')
                               OR (S.typtype = 'b' AND S.typcategory NOT IN
                                   ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))))
  ) AS TLst
  UNION ALL SELECT 'smallserial', 'smallserial', 0, 0, 'pg_catalog', true
  UNION ALL SELECT 'serial', 'serial', 0, 0, 'pg_catalog', true
  UNION ALL SELECT 'bigserial', 'bigserial', 0, 0, 'pg_catalog', true
%1) AS TLst
ORDER BY TLst.OrdNo1, TLst.TypNm)SQL";
} // namespace

void TfrmObject::GetDataType(QStringList &listData, int objType)
{
    Q_UNUSED(objType); // every editor is offered the same list
    TkdWaitCursor wait;
    listData.clear();
    static const char *const qualifiers[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "YEAR TO MONTH",
                                             "DAY TO HOUR", "DAY TO MINUTE", "DAY TO SECOND", "HOUR TO MINUTE",
                                             "HOUR TO SECOND", "MINUTE TO SECOND"};
    QString intervals;
    for (const char *q : qualifiers) {
        const QString name = QStringLiteral("interval ") + QLatin1String(q);
        intervals += QStringLiteral("  UNION ALL SELECT '%1', '%1', 0, 0, 'pg_catalog', true\n").arg(name);
        intervals += QStringLiteral("  UNION ALL SELECT '%1[]', '_%1', 0, 1, 'pg_catalog', true\n").arg(name);
    }
    static const QStringList skipped = {
        QStringLiteral("any"),      QStringLiteral("anyarray"),  QStringLiteral("anyelement"),
        QStringLiteral("anyenum"),  QStringLiteral("anynonarray"), QStringLiteral("cstring"),
        QStringLiteral("cstring[]"), QStringLiteral("internal"), QStringLiteral("language_handler"),
        QStringLiteral("opaque"),   QStringLiteral("record"),    QStringLiteral("record[]"),
        QStringLiteral("trigger"),  QStringLiteral("void")};
    static const QStringList timed = {
        QStringLiteral("time with time zone"),          QStringLiteral("time with time zone[]"),
        QStringLiteral("time without time zone"),       QStringLiteral("time without time zone[]"),
        QStringLiteral("timestamp with time zone"),     QStringLiteral("timestamp with time zone[]"),
        QStringLiteral("timestamp without time zone"),  QStringLiteral("timestamp without time zone[]")};
    QStringList names;
    ReadFirstColumn(OpenLookup(QString::fromUtf8(kDataTypeSQL).arg(intervals)), names);
    for (const QString &name : names) {
        if (skipped.contains(name))
            continue;
        if (timed.contains(name)) {
            listData << FormatDataType(name, 6); // time(6) with time zone
        } else {
            listData << name;
        }
    }
}

QStringList BindTypeNames(TkdConnForm *Form)
{
    QStringList all;
    if (auto *obj = dynamic_cast<TfrmObject *>(Form))
        GuardedCall([&] { obj->GetDataType(all, 0); });
    return all;
}
