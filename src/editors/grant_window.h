#pragma once
// The privilege window: grants and revokes for one grantee at a time over the objects
// selected in its connection window's object list. The upper part lists the login roles,
// public and the group roles, and beside them nine privilege lines (left box: the
// privilege, right box: its grant option) whose states say whether all, some or none of
// the selected objects give the chosen grantee that privilege; the lower part lists every
// privilege anybody holds on them. The targets follow the connection window's selection:
// they are read again each time the window becomes active. One window per connection.
//
// The access lists are read once per load; choosing another grantee recomputes the lines
// from them without a statement. Applying the changed lines, like revoking chosen rows of
// the lower list, is one transaction (a savepoint inside an open block): a failure or Esc
// takes all of it back.
#include "controls/tool_window.h"
#include "core/kdcatalogfollow.h"
#include "editors/grant_model.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTreeWidgetItem;
class TkdCheckListBox;
class TkdListView;

class TfrmGrant : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmGrant(TkdConnForm *Owner);

    // The objects the window works on (read at the last activation), in list order.
    const QList<TGrantTarget> &Targets() const { return FTargets; }
    // The row of the granted-privilege list an item stands for.
    TGrantListRow RowOf(const QTreeWidgetItem *Item) const;
    // The selected grantee; empty when none.
    QString Grantee() const;
    // The selected grantee's role by its OID as the list read it; none for public or no choice.
    std::optional<TkdCatalogObject> GranteeRole() const;

    // Applies the changed lines to the selected grantee (実行).
    void Compile() override;
    void Activate() override;

    // Reads the connection window's selection, then the access lists (what activation does).
    void Retarget();
    // Revokes the selected rows of the granted-privilege list (its pop-up menu, Delete).
    void popRevokeClick();

    QAction *actExec = nullptr;
    QAction *actExit = nullptr;
    QMenu *mnuTool = nullptr;
    QMenu *popObj = nullptr;
    QAction *popRevoke = nullptr;
    QLabel *pnlTop = nullptr;
    QLabel *pnlTopRight = nullptr;
    QLabel *pnlBottom = nullptr;
    TkdListView *lstUser = nullptr;
    TkdCheckListBox *chkGrant = nullptr;
    TkdListView *lstGrant = nullptr;

protected:
    // Fills the grantee list (the targets are read at activation).
    void ReloadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FillGrantees();
    // Reads the access lists of the targets, fills the lower list and enables the lines
    // (Esc stops the read and leaves every line disabled).
    void LoadGrants();
    // The line states for the selected grantee, from the access lists read last.
    void lstUserClick();
    void lstUserChange();
    void lstUserDblClick(QTreeWidgetItem *Item);
    void UpdateActions();
    void RunStatement(const QString &Sql);
    // Inside the transaction, before any statement: the targets of Indexes whose names no longer
    // lead to the object the last read found (gone, replaced by another of the same name, or
    // renamed). They get no statement; Told gets a line for each. A renamed one is read under
    // its names of now from then on.
    QSet<int> MovedTargets(const QList<int> &Indexes, QStringList &Told);
    // After a run that passed over moved targets: what happened to them, then Others (what the
    // statements did to the other targets; empty when none got any).
    static QString MovedText(const QStringList &Told, const QString &Others);
    // The changes of a grant or revoke: each step's on its target (an index of FTargets).
    struct TGrantStep {
        int Target;
        QList<TGrantChange> Changes;
    };
    struct TGrantRun {
        bool Committed = false;
        QStringList Told; // the moved targets (MovedTargets)
        bool Others = false; // some target got its statements
    };
    // Runs the steps as one transaction through the gate (core/kdobjectgate.h), a loop step
    // each, none for a target that another session dropped, replaced or renamed since the last
    // read. Roles: the roles the statements name (the grantee clicked), by their OIDs; the
    // grantees and grantors of the changes, as the access lists named them, are added from
    // FRowRoles. One that no longer bears its name, or whose name leads to another role,
    // refuses the whole run, as
    // does a target whose names lead elsewhere after a statement; nothing stays, and a box says
    // what moved. A revoke runs as the grant's grantor; one the session may not run so refuses
    // the whole run first, naming who granted it. After each target's statements its access
    // lists are read again: anything else than what the window said takes the whole run back,
    // named. A failure or Esc rolls all of it back and says so.
    TGrantRun RunSteps(const QList<TGrantStep> &Steps, const QList<TkdCatalogObject> &Roles);
    // The box after a committed run: the moved targets and OthersDone, or AllDone.
    static void ReportRun(const TGrantRun &Run, const QString &OthersDone, const QString &AllDone);

    QList<TGrantTarget> FTargets;
    QList<TGrantListRow> FRows;
    // The roles the access lists named (grantees and grantors), by their OIDs, read right after
    // the lists: what a revoke of a row, or as a row's grantor, reaches.
    QList<TkdCatalogObject> FRowRoles;
    bool FLoading = false;
    bool FLoaded = false;
};
