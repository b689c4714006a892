#pragma once
// The index adviser: one SELECT, UPDATE or DELETE is run once under EXPLAIN ANALYZE inside
// a level that is always rolled back; every table of its FROM list is shown with its
// indexes, each marked used or unused by the plan, and indexes are proposed for the columns
// its conditions test. From the two trees the user opens or drops an index and creates,
// renames or tests a proposal (the plan before and after the index, both rolled back).
// Several windows may be open, also on one connection.
#include "analysis/index_advice.h"
#include "browser/objcommands.h"
#include "controls/tool_window.h"

#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class TkdMemo;
class TkdNumEdit;
class TkdStringGrid;
class TfrmObject;
class TkdTreeView;
namespace db { class Query; }

class TfrmIndexAdviser : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmIndexAdviser(TkdConnForm *Owner);
    static TfrmIndexAdviser *ShowWindow(TkdConnForm *Owner) { return Open<TfrmIndexAdviser>(Owner); }

    // The commands, public so that tests reach them as the user would.
    void actExecExecute();
    // The analysis another window asks for as it opens this one with a statement (SQLキャッチ):
    // a statement that is not a plain SELECT (one that changes data, calls a routine, or
    // runs another statement) runs under EXPLAIN ANALYZE only when the user says so, since
    // the rollback after it leaves sequence values, advisory locks and other effects behind.
    void RunAsOpened();
    static QString RunQuestionText();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actCreateExecute();
    void actTestExecute();
    void actNameChangeExecute();
    void mnuIndexOpenClick();
    void mnuIndexDeleteClick();
    void UpdateActions();

    // The most columns of a proposal (the field's number rounded; 0 when it is none).
    int ColCount() const;
    // The indexes the last plan used, each with its table's schema.
    const QList<TPlanIndex> &UsedIndexes() const { return FUsed; }

    QAction *actExec = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLog = nullptr;
    QAction *actExit = nullptr;
    QAction *actCreate = nullptr;
    QAction *actTest = nullptr;
    QAction *actNameChange = nullptr;
    QAction *mnuIndexOpen = nullptr;
    QAction *mnuIndexDelete = nullptr;
    QMenu *popIndex = nullptr;
    QMenu *popNewIndex = nullptr;
    TkdNumEdit *txtColCount = nullptr;
    QSplitter *splMain = nullptr;
    QSplitter *splParam = nullptr;
    TkdMemo *txtSQL = nullptr;
    TkdStringGrid *grdParam = nullptr;
    TkdTreeView *lstIndex = nullptr;
    TkdTreeView *lstNewIndex = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnTest = nullptr;
    int FLog = -1;

protected:
    void ReloadData() override {}
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The statement as the commands run it: the selection, or the whole text.
    QString StatementText() const;
    // Runs EXPLAIN ANALYZE of the statement in a level of its own that is rolled back
    // whatever happens; Before (CREATE INDEX of a test) runs first in the same level.
    QStringList RunPlan(db::Query &Query, const QString &Before = QString());
    // The statement under EXPLAIN ANALYZE; for the analysis (Json) the plan in JSON with
    // VERBOSE, whose nodes name the schema of each table they scan.
    void PrepareQuery(db::Query &Query, bool Json = false);
    void FillTrees(const QList<TExistingTable> &Existing, const QList<TProposalTable> &Proposals);
    QTreeWidgetItem *SelectedIndexNode() const;
    QTreeWidgetItem *SelectedProposal() const;
    QString QualifiedTable(const QTreeWidgetItem *TableNode) const;
    QString ProposalColumns(const QTreeWidgetItem *Node) const;
    // The connection window the commands run through (its gate); nullptr when it is gone.
    TfrmObject *ObjectWindow() const;
    // The table of a table node as the gate follows it (its OID as the analysis found it), and
    // a proposal's columns by number.
    TListObject TableTarget(const QTreeWidgetItem *TableNode) const;
    QList<TkdFollowedColumn> ProposalFollowedColumns(const QTreeWidgetItem *Node) const;
    void txtColCountChange();

    QList<TPlanIndex> FUsed;
};

void RegisterIndexAdviser();
