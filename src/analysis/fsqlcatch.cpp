#include "analysis/fsqlcatch.h"

#include "analysis/statement_stats.h"
#include "browser/list_fill.h"
#include "controls/kdcatalognames.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TToolWindowSpec TfrmSQLCatch::Spec()
{
    return {QStringLiteral("frmSQLCatch"), QStringLiteral("SQLキャッチ - "), QStringLiteral("SQLCATCH"), QSize(860, 520), 105};
}

TfrmSQLCatch::TfrmSQLCatch(TkdConnForm *Owner)
    : TStatementWindow(Owner, Spec(), QStringLiteral("SQLCATCH"), QStringLiteral("SQLキャッチ(&O)"),
                       QStringLiteral("トレース結果を表示します。|トレース結果を表示します。"))
{
    setProperty("HelpContext", 51200);
    AddCommands(QStringLiteral("クリア(&D)"));
    actFind = NewAction("actFind", QString(), QString(), 24, [this] { Reload(); });
    actIndexAdviser = NewAction("actIndexAdviser", QStringLiteral("インデックスアドバイザ(&I)"),
                                QStringLiteral("インデックスアドバイザ|使用されているインデックスを調べ、最適なインデックスを作成します。"),
                                -1, [this] { actIndexAdviserExecute(); });
    popTrace->addAction(actIndexAdviser);

    const TFindRow find = BuildFindRow(this, actFind);
    txtFind = find.Edit;
    lblUser = new QLabel(QStringLiteral("ユーザー"), find.Panel);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    cmbUser = new TkdComboBox(find.Panel);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setEditable(true);
    cmbUser->setInsertPolicy(QComboBox::NoInsert);
    cmbUser->setMaxVisibleItems(20);
    cmbUser->SetCharCase(ecLowerCase);
    cmbUser->setMinimumWidth(160);
    find.Row->addSpacing(4);
    find.Row->addWidget(lblUser);
    find.Row->addWidget(cmbUser);
    BodyLayout()->addWidget(find.Panel);

    QSplitter *split = BuildList(this, "lstTrace",
                                 {{QStringLiteral("ﾕｰｻﾞｰ"), 100, Qt::AlignLeft},
                                  {QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ"), 100, Qt::AlignLeft},
                                  {QStringLiteral("実行回数"), 100, Qt::AlignRight},
                                  {QStringLiteral("処理時間(秒)"), 100, Qt::AlignRight},
                                  {QStringLiteral("影響を受けた行"), 120, Qt::AlignRight},
                                  {QStringLiteral("SQL"), 392, Qt::AlignLeft}});
    lstTrace = List();
    BodyLayout()->addWidget(split, 1);

    // Enter in either box reads the list (instead of moving on to the next control).
    txtFind->SetWantReturns(false);
    cmbUser->SetWantReturns(false);
    auto run = [this] { GuardedCall([this] { Reload(); }); };
    connect(txtFind, &QLineEdit::returnPressed, this, run);
    connect(cmbUser->lineEdit(), &QLineEdit::returnPressed, this, run);
    UpdateActions();
}

void TfrmSQLCatch::Prepare()
{
    CheckStatStatements();
    SetUserList(cmbUser, OwnerForm()->ConnectionParam(QStringLiteral("User_Name")));
}

void TfrmSQLCatch::ReloadData()
{
    // The commands follow the list also when the read fails.
    struct Update {
        TfrmSQLCatch *W;
        ~Update() { W->UpdateActions(); }
    } update{this};
    // A user chosen from the list (the box holds one of its items exactly) is that role and no
    // other: "App" is not "app", nor "app_x". Typed text narrows the list by containment, as
    // the search does.
    const QString shown = cmbUser->currentText();
    const bool chosen = shown != AllUsersEntry() && IndexOfComboItem(cmbUser, shown) >= 0;
    ShowStatements(TrimControl(txtFind->text()), chosen ? CatalogNameOf(cmbUser) : TrimControl(shown), chosen);
}

void TfrmSQLCatch::ShowStatements(const QString &FindText, const QString &UserName, bool ExactUser)
{
    TkdConnForm *conn = RequireOwnerForm();
    txtQuery->setText(QString());
    // The fill of the program's long lists: the Esc hint stands while the server reads (the
    // call waiter answers Esc), the rows are made with a look at the event loop every few
    // milliseconds (Esc ends the fill with the rows made so far), and they go into the list
    // and are sorted by its key without holding the window, however the read ends.
    TListFill fill(lstTrace, conn->dbsMain());
    fill.Clear();
    try {
        fill.Pump(true);
        // Esc while the server worked, when the answer came before the cancel, ends the fill
        // at its first look (the fill notes the connection's cancels): nothing is shown.
        db::Query *q = conn->OpenLookup(StatementListSQL(conn->DBVer(), ExactUser),
                                     {conn->ConnectionParam(QStringLiteral("Database")), StatementSearchPattern(FindText),
                                      StatementUserPattern(UserName, ExactUser)});
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        for (; !q->eof(); q->next()) {
            if (fill.Escape())
                break;
            auto *item = new TkdListItem;
            item->setText(0, q->field(0).asString());
            item->setText(1, q->field(1).asString());
            item->setText(2, q->field(2).asString());
            item->setText(3, StatementSeconds(q->field(3).asFloat()));
            item->setText(4, q->field(4).asString());
            for (int c = 2; c <= 4; ++c)
                item->setTextAlignment(c, right);
            const QString statement = q->field(5).asString();
            SetStatementCell(item, 5, statement, StatementCellText(statement));
            fill.Add(item);
        }
        q->close();
    } catch (const std::exception &e) {
        // Esc while the server works ends the read quietly with nothing shown.
        if (!CancelledByUser(e))
            throw;
    }
    fill.Finish();
}

void TfrmSQLCatch::UpdateActions()
{
    TStatementWindow::UpdateActions();
    actIndexAdviser->setEnabled(RunnableSelection());
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    if (!RunnableSelection())
        return;
    TOpenerArgs args;
    args.Owner = RequireOwnerForm();
    args.Parent = this;
    args.Values = {{QStringLiteral("SQL"), SelectedStatement()}, {QStringLiteral("Run"), true}};
    kdopeners::Open(QStringLiteral("TfrmIndexAdviser"), args);
}

void RegisterSQLCatch()
{
    RegisterStatementWindow<TfrmSQLCatch>(QStringLiteral("TfrmSQLCatch"));
}
