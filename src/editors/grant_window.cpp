#include "editors/grant_window.h"

#include "core/kdobjectgate.h"
#include "core/kdrolelist.h"

#include "controls/kdcatalognames.h"
#include "controls/kdchklst.h"
#include "controls/kdcomctrls.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

const QString kPublic = QStringLiteral("public");
constexpr int kRowRole = Qt::UserRole;   // lstGrant: index into the rows read last
constexpr int kImageRole = Qt::UserRole; // lstUser: the row's image (2, 3 or 68)
constexpr int kOidRole = Qt::UserRole + 1; // lstUser: the role's OID (0 for public)

// Esc inside an apply or revoke: everything is rolled back.
struct TGrantStopped {};

// A heading bar above a list.
QLabel *HeadingBar(const QString &Name, const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setFixedHeight(l->sizeHint().height() + 4);
    return l;
}

// While statements of one apply run, no error of theirs is dropped by the connection's
// error filter: a failure must end the transaction, never pass as success.
class TNoErrorFilter
{
public:
    explicit TNoErrorFilter(db::Connection *Conn) : FConn(Conn), FOld(Conn->errorFilter()) { Conn->setErrorFilter(false); }
    ~TNoErrorFilter() { FConn->setErrorFilter(FOld); }
    TNoErrorFilter(const TNoErrorFilter &) = delete;
    TNoErrorFilter &operator=(const TNoErrorFilter &) = delete;

private:
    db::Connection *FConn;
    bool FOld;
};

} // namespace

TToolWindowSpec TfrmGrant::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmGrant");
    s.Prefix = QStringLiteral("権限付与 - ");
    s.LayoutKey = QStringLiteral("GRANT");
    s.Size = QSize(738, 446);
    s.TaskIcon = 91;
    return s;
}

TfrmGrant::TfrmGrant(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    // The window stays with the connection window whose selection it works on.
    lblDB->hide();
    cmbDBName->hide();
    actExec = NewAction("actExec", QStringLiteral("実行(&E)"), QStringLiteral("実行|権限の付与を行います。"), 28, [this] { Compile(); });
    actExit = NewExitAction();
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    for (QAction *a : {actExec, actExit})
        if (QWidget *b = tolCmd->widgetForAction(a))
            b->setObjectName(a == actExec ? QStringLiteral("btnExec") : QStringLiteral("btnExit"));

    mnuTool = new QMenu(QStringLiteral("権限付与(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actExec);
    SetMergedMenu(mnuTool);

    // Upper part: grantees on the left, the privilege lines on the right.
    auto *pnlGrant = new QWidget(this);
    pnlGrant->setObjectName(QStringLiteral("pnlGrant"));
    pnlGrant->setFixedHeight(209);
    auto *grid = new QGridLayout(pnlGrant);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    pnlTop = HeadingBar(QStringLiteral("pnlTop"), QStringLiteral(" ユーザー一覧"), pnlGrant);
    pnlTopRight = HeadingBar(QStringLiteral("pnlTopRight"), QStringLiteral(" 権限一覧"), pnlGrant);
    pnlTopRight->setFixedWidth(217);
    lstUser = new TkdListView(pnlGrant);
    lstUser->setObjectName(QStringLiteral("lstUser"));
    lstUser->setRootIsDecorated(false);
    lstUser->setUniformRowHeights(true);
    lstUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUser->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUser->setColumnCount(2);
    lstUser->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ")});
    lstUser->header()->setStretchLastSection(false);
    lstUser->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstUser->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    lstUser->setColumnWidth(1, 60);
    chkGrant = new TkdCheckListBox(pnlGrant);
    chkGrant->setObjectName(QStringLiteral("chkGrant"));
    chkGrant->setFixedWidth(217);
    for (const TGrantLine &line : GrantLines())
        chkGrant->addItem(line.Text);
    for (int i = 0; i < kGrantLineCount; ++i) {
        chkGrant->SetItemEnabledL(i, false);
        chkGrant->SetItemEnabledR(i, false);
    }
    chkGrant->Save();
    grid->addWidget(pnlTop, 0, 0);
    grid->addWidget(pnlTopRight, 0, 1);
    grid->addWidget(lstUser, 1, 0);
    grid->addWidget(chkGrant, 1, 1);
    grid->setColumnStretch(0, 1);
    BodyLayout()->addWidget(pnlGrant);

    // Lower part: every privilege held on the targets.
    pnlBottom = HeadingBar(QStringLiteral("pnlBottom"), QStringLiteral(" 付与済みの権限"), this);
    BodyLayout()->addWidget(pnlBottom);
    lstGrant = new TkdListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->setRootIsDecorated(false);
    lstGrant->setUniformRowHeights(true);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstGrant->SetMultiSelect(true);
    lstGrant->setColumnCount(6);
    lstGrant->setHeaderLabels({QStringLiteral("権限付与先"), QStringLiteral("権限名"), QStringLiteral("GRANT"),
                               QStringLiteral("オブジェクト名"), QStringLiteral("引数"), QStringLiteral("付与者")});
    // The designed widths until the list is read; then every column fits its lines (a column
    // privilege "UPDATE(CustomerNote)", a role's name) and the last one takes what is left.
    lstGrant->header()->setStretchLastSection(true);
    lstGrant->setColumnWidth(0, 140);
    lstGrant->setColumnWidth(1, 120);
    lstGrant->setColumnWidth(2, 60);
    lstGrant->setColumnWidth(3, 140);
    lstGrant->setColumnWidth(4, 140);
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    lstGrant->installEventFilter(this);
    BodyLayout()->addWidget(lstGrant, 1);

    popObj = new QMenu(this);
    popObj->setObjectName(QStringLiteral("popObj"));
    popRevoke = NewAction("popRevoke", QStringLiteral("権限の取消(&R)"), QString(), -1, [this] { popRevokeClick(); });
    popObj->addAction(popRevoke);

    connect(lstGrant, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popObj->popup(lstGrant->viewport()->mapToGlobal(p)); });
    // Any change of the grantee (mouse or keys) shows that grantee's lines: lines left
    // showing another grantee's states would apply them to the new one.
    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        GuardedCall([this] {
            lstUserChange();
            lstUserClick();
            UpdateActions();
        });
    });
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { GuardedCall([this, item] { lstUserDblClick(item); }); });
    connect(chkGrant, &TkdCheckListBox::OnClickCheckL, this, [this] { SetModified(true); });
    connect(chkGrant, &TkdCheckListBox::OnClickCheckR, this, [this] { SetModified(true); });
    UpdateActions();
}

QString TfrmGrant::Grantee() const
{
    const QList<QTreeWidgetItem *> sel = lstUser->selectedItems();
    return sel.isEmpty() ? QString() : CatalogNameOf(sel.first(), 0);
}

TGrantListRow TfrmGrant::RowOf(const QTreeWidgetItem *Item) const
{
    const int i = Item ? Item->data(0, kRowRole).toInt() : -1;
    return i >= 0 && i < FRows.size() ? FRows.at(i) : TGrantListRow{};
}

std::optional<TkdCatalogObject> TfrmGrant::GranteeRole() const
{
    const QList<QTreeWidgetItem *> sel = lstUser->selectedItems();
    const quint32 oid = sel.isEmpty() ? 0 : sel.first()->data(0, kOidRole).toUInt();
    if (oid == 0)
        return std::nullopt;
    TkdCatalogObject o;
    o.Code = sel.first()->data(0, kImageRole).toInt();
    o.Oid = oid;
    o.Name = CatalogNameOf(sel.first(), 0);
    return o;
}

void TfrmGrant::UpdateActions()
{
    actExec->setEnabled(!Grantee().isEmpty());
}

void TfrmGrant::ReloadData()
{
    FillGrantees();
    if (isVisible())
        Retarget();
}

void TfrmGrant::FillGrantees()
{
    TkdConnForm *owner = RequireOwnerForm();
    const QList<TkdCatalogObject> users = ReadRoleObjects(owner, TRoleKinds::Login);
    const QList<TkdCatalogObject> roles = ReadRoleObjects(owner, TRoleKinds::Group);
    const QString login = UnquoteIdentifier(owner->ConnectionParam(QStringLiteral("User_Name")));
    const QString selected = Grantee();
    TkdMainForm *host = TkdMainForm::Instance();
    const QSignalBlocker block(lstUser);
    lstUser->clear();
    // Each grantee shows as SQL writes it (`la_r` and `la_r ` read `la_r` and `"la_r "`); the
    // row keeps the role's name itself for the statements, and its OID for the gate.
    auto add = [&](const QString &name, quint32 oid, const QString &type, int image) {
        TkdListItem *item = CatalogNameItem({name});
        item->setText(1, type);
        lstUser->addTopLevelItem(item);
        item->setData(0, kImageRole, image);
        item->setData(0, kOidRole, oid);
        if (host)
            item->setIcon(0, host->Image(image));
        if (name == selected)
            item->setSelected(true);
    };
    for (const TkdCatalogObject &u : users)
        add(u.Name, u.Oid, QStringLiteral("USER"), u.Name == login ? 3 : 2);
    add(kPublic, 0, QStringLiteral("USER"), 2);
    for (const TkdCatalogObject &r : roles)
        add(r.Name, r.Oid, QStringLiteral("ROLE"), 68);
}

void TfrmGrant::Activate()
{
    TkdToolWindow::Activate();
    Retarget();
}

void TfrmGrant::Retarget()
{
    if (FLoading)
        return;
    TkdConnForm *owner = OwnerForm();
    if (!owner)
        return;
    FTargets = GrantTargetsOf(SelectedListTargets(owner), owner->DBVer());
    LoadGrants();
}

void TfrmGrant::LoadGrants()
{
    TkdConnForm *owner = OwnerForm();
    if (!owner || FLoading)
        return;
    FLoading = true;
    FLoaded = false;
    const QPointer<TfrmGrant> alive(this);
    QString failure;
    bool finished = true;
    {
        TkdWaitCursor wait;
        lstGrant->setUpdatesEnabled(false);
        lstGrant->clear();
        FRows.clear();
        FRowRoles.clear();
        for (int i = 0; i < kGrantLineCount; ++i) {
            chkGrant->SetItemEnabledL(i, false);
            chkGrant->SetItemEnabledR(i, false);
            chkGrant->SetStateL(i, Qt::Unchecked);
            chkGrant->SetStateR(i, Qt::Unchecked);
        }
        try {
            TkdLoopScope loop;
            finished = ReadGrantAcls(owner, FTargets, [&loop](int n, int total) { return loop.Step(n, total); },
                                     [&failure](const QString &m) {
                                         if (failure.isEmpty())
                                             failure = m;
                                     });
        } catch (...) {
            if (alive) {
                lstGrant->setUpdatesEnabled(true);
                FLoading = false;
            }
            throw;
        }
        if (!alive)
            return;
        if (finished && failure.isEmpty()) {
            FRows = GrantRows(FTargets);
            // The roles the lists named, by their OIDs: a revoke from a row's grantee, as its
            // grantor, reaches those roles or nothing.
            QStringList named;
            for (const TGrantListRow &r : FRows)
                named << r.Grantee << r.Grantor;
            FRowRoles = ReadRolesNamed(owner, named);
            QList<QTreeWidgetItem *> items;
            items.reserve(FRows.size());
            for (int i = 0; i < FRows.size(); ++i) {
                const TGrantListRow &r = FRows.at(i);
                const TGrantTarget &t = FTargets.at(r.Target);
                // The grantee and the grantor as SQL writes them, as in the grantee list; the
                // row keeps its index into FRows, which the revoke takes.
                auto *item = new TkdListItem(QStringList{CaptionName(r.Grantee), GrantRowPrivilege(r),
                                                         r.GrantOption ? QStringLiteral("YES") : QStringLiteral("NO"),
                                                         GrantDisplayName(t), r.Line == 1 ? t.Item.Args : QString(),
                                                         CaptionName(r.Grantor)});
                item->setData(0, kRowRole, i);
                items << item;
            }
            lstGrant->addTopLevelItems(items);
            lstGrant->Sort();
            for (int c = 0; c < lstGrant->columnCount(); ++c)
                lstGrant->resizeColumnToContents(c);
            const std::array<bool, kGrantLineCount> on = GrantLinesEnabled(FTargets);
            const bool toPublic = Grantee() == kPublic;
            for (int i = 0; i < kGrantLineCount; ++i) {
                chkGrant->SetItemEnabledL(i, on[i]);
                chkGrant->SetItemEnabledR(i, on[i] && !toPublic);
            }
            FLoaded = true;
        }
        lstGrant->setUpdatesEnabled(true);
    }
    FLoading = false;
    if (!failure.isEmpty()) {
        // The window cannot show the privileges of its targets: it says why and goes.
        ShowMessageBox(failure, MB_ICONWARNING);
        QTimer::singleShot(0, this, [this] { CloseWindow(); });
        return;
    }
    if (!finished) {
        // Stopped with Esc: nothing is known for sure, so every line stays disabled.
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetStatusText(QStringLiteral("読み込みを中断しました。"));
        chkGrant->Save();
        SetModified(false);
        return;
    }
    lstUserClick();
}

void TfrmGrant::lstUserChange()
{
    if (Grantee().isEmpty())
        return;
    const bool toPublic = Grantee() == kPublic;
    for (int i = 0; i < kGrantLineCount; ++i)
        if (chkGrant->ItemEnabledL(i))
            chkGrant->SetItemEnabledR(i, !toPublic);
}

void TfrmGrant::lstUserClick()
{
    const QString grantee = Grantee();
    if (grantee.isEmpty())
        return;
    chkGrant->setUpdatesEnabled(false);
    const std::array<TGrantLineState, kGrantLineCount> states =
        FLoaded ? GrantLineStates(FTargets, grantee) : std::array<TGrantLineState, kGrantLineCount>{};
    for (int i = 0; i < kGrantLineCount; ++i) {
        chkGrant->SetStateL(i, states[i].Privilege);
        chkGrant->SetStateR(i, states[i].GrantOption);
    }
    chkGrant->Save();
    chkGrant->setUpdatesEnabled(true);
    SetModified(false);
}

void TfrmGrant::lstUserDblClick(QTreeWidgetItem *Item)
{
    if (!Item || CatalogNameOf(Item, 0) == kPublic)
        return;
    TkdConnForm *owner = RequireOwnerForm();
    owner->OpenObject(Item->data(0, kImageRole).toInt(), QString(), CatalogNameOf(Item, 0), TkdOption::Global().OpenMode);
}

void TfrmGrant::RunStatement(const QString &Sql)
{
    TkdConnForm *owner = RequireOwnerForm();
    owner->ExecuteSQL(Sql);
    // A GRANT or REVOKE the login user may only partly make ends with a warning ("no
    // privileges were granted"), not an error: that is a failure all the same.
    const QStringList notices = owner->dbsMain()->takeNotices();
    if (!notices.isEmpty())
        throw std::runtime_error(notices.join(QLatin1Char('\n')).toStdString());
}

void TfrmGrant::Compile()
{
    CommitActiveEdit();
    const QString grantee = Grantee();
    if (grantee.isEmpty()) {
        ShowMessageBox(QStringLiteral("ユーザーを選択して下さい。"), MB_ICONWARNING);
        throw EAbort();
    }
    // The changed lines, taken before anything runs.
    std::array<bool, kGrantLineCount> changed{};
    std::array<TGrantLineState, kGrantLineCount> states{};
    for (int i = 0; i < kGrantLineCount; ++i) {
        changed[i] = chkGrant->ItemEnabledL(i) && chkGrant->IsChangedLines(i);
        states[i] = {chkGrant->StateL(i), chkGrant->StateR(i)};
    }
    // The changes of each target, from its grants as the window read them. An object the
    // last read did not find was never shown: it gets none.
    QList<TGrantStep> steps;
    for (int n = 0; n < FTargets.size(); ++n) {
        const TGrantTarget &t = FTargets.at(n);
        if (!t.Found)
            continue;
        TGrantStep step{n, {}};
        for (int line = 0; line < kGrantLineCount; ++line)
            if (changed[line])
                step.Changes << GrantLineChanges(t, line, states[line], grantee);
        if (!step.Changes.isEmpty())
            steps << step;
    }
    // The question names what the changes do: a change that only takes privileges away is
    // asked about as a revoke, never as a grant.
    bool onlyRevokes = !steps.isEmpty();
    for (const TGrantStep &step : steps)
        for (const TGrantChange &change : step.Changes)
            onlyRevokes = onlyRevokes && change.What != TGrantChange::Kind::Grant;
    if (ShowMessageBox(onlyRevokes ? QStringLiteral("オブジェクト権限を取り消しますか？") : QStringLiteral("権限を付与しますか？"),
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // The grantee clicked, by its OID: the statements that name it must reach that role.
    QList<TkdCatalogObject> roles;
    if (const std::optional<TkdCatalogObject> role = GranteeRole())
        roles << *role;
    const TGrantRun run = RunSteps(steps, roles);
    if (!run.Committed)
        return; // the lines keep the user's changes for another attempt
    LoadGrants();
    if (onlyRevokes)
        ReportRun(run, QStringLiteral("その他のオブジェクトの権限は取り消しました。"), QStringLiteral("権限を取り消しました。"));
    else
        ReportRun(run, QStringLiteral("その他のオブジェクトには権限を付与しました。"), QStringLiteral("権限を付与しました。"));
}

TfrmGrant::TGrantRun TfrmGrant::RunSteps(const QList<TGrantStep> &Steps, const QList<TkdCatalogObject> &Roles)
{
    QList<int> touched;
    for (const TGrantStep &step : Steps)
        if (!touched.contains(step.Target))
            touched << step.Target;
    TGrantRun run;
    // Every role the statements name goes to the gate by its OID: the grantee clicked, and the
    // grantees and grantors of the grants the changes revoke, as the access lists named them.
    QList<TkdCatalogObject> roles = Roles;
    for (const TGrantStep &step : Steps)
        for (const TGrantChange &change : step.Changes)
            for (const QString &name : {change.Item.Grantee, change.Item.Grantor})
                if (const std::optional<TkdCatalogObject> role = RoleNamed(FRowRoles, name))
                    if (std::none_of(roles.begin(), roles.end(), [&](const TkdCatalogObject &r) { return r.Oid == role->Oid; }))
                        roles << *role;
    // A grant is revoked as its grantor: refused before anything runs where the session may
    // not act as that role.
    TkdConnForm *owner = RequireOwnerForm();
    const TGrantorAccess access = ReadGrantorAccess(owner);
    QStringList refused;
    for (const TGrantStep &step : Steps)
        refused << GrantorRefusals(step.Changes, access, GrantDisplayName(FTargets.at(step.Target)));
    if (!refused.isEmpty()) {
        ShowMessageBox(GrantorRefusalText(refused), MB_ICONWARNING);
        return run;
    }
    db::Connection *c = owner->dbsMain();
    const TNoErrorFilter filter(c);
    c->takeNotices();
    QSet<int> moved;
    // One transaction through the gate: the roles and the objects that stand are checked in it
    // before the first statement, after each one (a statement that waited for another session's
    // rename reaches what that session made under the old name) and at the end; a finding, a
    // failure or Esc takes all of it back.
    TkdObjectGate gate(owner);
    try {
        gate.Run(
            true,
            [&] {
                run.Told.clear();
                run.Others = false;
                // Each statement names its object: one that another session dropped, replaced or
                // renamed since the window read it gets none (its names now lead elsewhere, or
                // nowhere).
                moved = MovedTargets(touched, run.Told);
                for (const TkdCatalogObject &role : roles)
                    gate.Add(role);
                for (int n : touched)
                    if (!moved.contains(n))
                        gate.Add(GrantIdentity(FTargets.at(n)));
                return gate.CheckBefore();
            },
            [&] {
                QStringList differences;
                TkdLoopScope loop;
                const int total = int(Steps.size());
                for (int n = 0; n < total; ++n) {
                    if (loop.Step(n + 1, total))
                        throw TGrantStopped();
                    const TGrantStep &step = Steps.at(n);
                    if (moved.contains(step.Target))
                        continue;
                    const TGrantTarget &t = FTargets.at(step.Target);
                    const QList<TGrantItem> before = ReadGrantItems(owner, GrantAclClass(t), t.Oid);
                    RunGrantActions(GrantActions(GrantObjectText(t), before, step.Changes), access,
                                    [this](const QString &sql) { RunStatement(sql); });
                    const QStringList differ = GrantDifferences(before, step.Changes, ReadGrantItems(owner, GrantAclClass(t), t.Oid));
                    for (const QString &line : differ)
                        differences << GrantDisplayName(t) + QStringLiteral(": ") + line;
                    run.Others = true;
                }
                if (!differences.isEmpty())
                    throw std::runtime_error(GrantDifferenceText(differences).toStdString());
            });
    } catch (const TGrantStopped &) {
        ShowMessageBox(QStringLiteral("中断しました。権限は変更されていません。"), MB_ICONINFORMATION);
        return run;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return run;
    }
    if (gate.Refused()) {
        ShowMessageBox(gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::Route)
                           + QStringLiteral("権限は変更されていません。"),
                       MB_ICONERROR);
        return run;
    }
    run.Committed = true;
    return run;
}

void TfrmGrant::ReportRun(const TGrantRun &Run, const QString &OthersDone, const QString &AllDone)
{
    if (!Run.Told.isEmpty())
        ShowMessageBox(MovedText(Run.Told, Run.Others ? OthersDone : QString()), MB_ICONWARNING);
    else
        ShowMessageBox(AllDone, MB_ICONINFORMATION);
}

QSet<int> TfrmGrant::MovedTargets(const QList<int> &Indexes, QStringList &Told)
{
    QList<TkdCatalogObject> identities;
    for (int n : Indexes)
        identities << GrantIdentity(FTargets.at(n));
    const QList<TFollowedCheck> checks = CheckFollowedObjects(RequireOwnerForm(), identities);
    QSet<int> moved;
    for (int i = 0; i < checks.size() && i < Indexes.size(); ++i) {
        const TFollowedCheck &c = checks.at(i);
        if (c.Fate == TFollowedFate::Stands)
            continue;
        TGrantTarget &t = FTargets[Indexes.at(i)];
        QString shown = GrantDisplayName(t);
        if (t.Kind == TGrantKind::Routine)
            shown += QLatin1Char('(') + t.Item.Args + QLatin1Char(')');
        moved << Indexes.at(i);
        switch (c.Fate) {
        case TFollowedFate::Replaced:
            Told << QStringLiteral("「%1」はデータベースから削除され、同じ名前の別のオブジェクトが作成されています。").arg(shown);
            break;
        case TFollowedFate::Gone:
            Told << QStringLiteral("「%1」はデータベースから削除されています。").arg(shown);
            break;
        case TFollowedFate::Renamed:
            // The window reads it under its names of now, and the next run names it so.
            t.Item.Schema = c.Now.Schema;
            t.Item.Name = c.Now.Name;
            Told << QStringLiteral("「%1」の名前は「%2」に変更されています。").arg(shown, GrantDisplayName(t));
            break;
        case TFollowedFate::Unnamable:
            Told << QStringLiteral("「%1」の名前は、この接続の文字コードでは同じ文字に見える別の名前と区別できないため、"
                                   "名前で指定できません。")
                        .arg(shown);
            break;
        case TFollowedFate::ColumnMoved:
        case TFollowedFate::Hidden:
        case TFollowedFate::Stands:
            break;
        }
    }
    return moved;
}

QString TfrmGrant::MovedText(const QStringList &Told, const QString &Others)
{
    QString text = Told.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nこれらのオブジェクトには何も実行しませんでした。");
    if (!Others.isEmpty())
        text += QStringLiteral("\r\n") + Others;
    return text;
}

void TfrmGrant::popRevokeClick()
{
    QList<TGrantListRow> rows;
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstGrant->topLevelItem(i);
        if (item->isSelected())
            rows << RowOf(item);
    }
    if (rows.isEmpty())
        return;
    QList<MsgCheckItem> items{{QStringLiteral("CASCADE オプション"), false}};
    if (ShowCheckMessageBox(QStringLiteral("オブジェクト権限を取り消しますか？"), MB_YESNO | MB_ICONQUESTION, items) != IDYES)
        return;
    const bool cascade = items.value(0).Checked;
    // Each row's grant, as its grantor, on the object the row was read from.
    QList<TGrantStep> steps;
    for (const TGrantListRow &r : rows) {
        auto same = std::find_if(steps.begin(), steps.end(), [&r](const TGrantStep &s) { return s.Target == r.Target; });
        if (same == steps.end())
            steps << TGrantStep{r.Target, {GrantRowRevoke(r, cascade)}};
        else
            same->Changes << GrantRowRevoke(r, cascade);
    }
    // Each row's grantee and grantor are the roles its access list named (RunSteps).
    const TGrantRun run = RunSteps(steps, {});
    // Also after a failure: the list shows what the server holds.
    LoadGrants();
    if (run.Committed)
        ReportRun(run, QStringLiteral("その他のオブジェクトの権限は取り消しました。"), QStringLiteral("権限を取り消しました。"));
}

bool TfrmGrant::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstGrant && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete && static_cast<QKeyEvent *>(Event)->modifiers() == Qt::NoModifier) {
        GuardedCall([this] { popRevokeClick(); });
        return true;
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}
