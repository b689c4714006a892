#pragma once
// The windows of the program, each with the help page F1 shows in it and the route a user takes
// to open it, on a copy of the sample database: the picture program (help_pictures.cpp) takes a
// picture of each window on its route, at the size it opens with, for its page; the help test
// (help_pages_db_test.cpp) presses F1 in each and reads the page the help window shows.
// Questions are answered キャンセル on the way (いいえ, OK where there is none) and what was typed
// is dropped when the windows close.
#include "analysis/fperform.h"
#include "browser/fobject.h"
#include "browser/fsoption.h"
#include "browser/objtree.h"
#include "controls/kdmemo.h"
#include "core/kdsub_object.h"
#include "core/kdsub_start.h"
#include "editors/object_editor.h"
#include "editors/source_editor.h"
#include "editors/table_editor.h"
#include "editors/tablespace_list.h"
#include "editors/user_list.h"
#include "frames/data_frame.h"
#include "controls/kddbmodel.h"
#include "controls/kdgrid.h"
#include "sqltools/fsql.h"
#include "sqltools/query_builder.h"
#include "support/key_sweep.h"
#include "support/options_guard.h"
#include "support/sample_walk.h"
#include "support/testdb_program.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace helpwalk {

// One step of a route: a command given in the window the step before opened (the main window
// for the first step); it opens a window of class Opens (a modal one is acted on while it
// waits for the user).
struct TStep {
    const char *Opens;
    std::function<void(QWidget *)> Run;
    // A modal window of class Through that shows on the way (before the window of the step):
    // OnThrough works in it.
    const char *Through = nullptr;
    std::function<void(QWidget *)> OnThrough = {};
};

// A window: the help page F1 shows in it (<Context>.html) and its route. A route without steps
// is the main window (TfrmMain) or the connection window (TfrmObject) as the logon leaves them.
struct TRoute {
    int Context;
    const char *Class;
    QList<TStep> Steps;
    // The window has a page of its own, with its picture (pictures/<Context>.png); a dialog of
    // a window without one is taught on the page of the window it belongs to.
    bool OwnPage = true;
    // What the window shows before its picture is taken and F1 pressed (a statement run).
    std::function<void(QWidget *)> Prepare = {};
};

// A button's caption as the help page names it: without the key it shows ("(&K)", or "(K)" as a
// tool button shows its command's), "&" or a trailing "..." or "…".
inline QString CaptionText(QString AText)
{
    static const QRegularExpression key(QStringLiteral("\\(&?[A-Za-z0-9]\\)"));
    AText.remove(key).remove(QLatin1Char('&'));
    AText = AText.trimmed();
    while (AText.endsWith(QLatin1Char('.')) || AText.endsWith(QChar(0x2026)))
        AText.chop(1);
    return AText.trimmed();
}

// Whether AControl shows in AWindow: on any page of its tabs, not hidden by the window.
inline bool ShowsIn(const QWidget *AControl, const QWidget *AWindow)
{
    for (const QWidget *w = AControl; w && w != AWindow; w = w->parentWidget()) {
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
        // The windows inside the main window are not the main window's own.
        if (qobject_cast<const QMdiSubWindow *>(w))
            return false;
    }
    return true;
}

// The captions of the buttons a window shows (push and tool buttons that show a text, check
// boxes and radio buttons), each once, in the window's order.
inline QStringList ButtonCaptions(QWidget *AWindow)
{
    QStringList captions;
    for (QAbstractButton *b : AWindow->findChildren<QAbstractButton *>()) {
        if (!ShowsIn(b, AWindow) || b->objectName() == QLatin1String("taskButton"))
            continue;
        if (auto *t = qobject_cast<QToolButton *>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
            continue;
        const QString text = CaptionText(b->text());
        if (!text.isEmpty() && !captions.contains(text))
            captions << text;
    }
    return captions;
}

class HelpWalk : public testdb::SampleWalkTest
{
protected:
    void BeforeLogon() override
    {
        CopySample(QStringLiteral("helpwin"));
        // A name of the copy's own (the database a run before left is dropped first).
        if (!FCopyName.isEmpty() && !FDatabase.isEmpty()) {
            testdb::dropDatabase(FCopyName);
            testdb::psqlValue(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(FDatabase, FCopyName), QString(),
                              QStringLiteral("postgres"));
            FDatabase = FCopyName;
        }
    }
    // The DDL preview shows before each compile (off by default), so that the route to it exists.
    void SetOptions(TkdOption &AOption) override
    {
        ProgramTest::SetOptions(AOption);
        AOption.ShowDDL = true;
    }
    void SetUp() override
    {
        SampleWalkTest::SetUp();
        Settled(Conn);
    }

    // A window that has opened, in front and done with its reading: a child window of the
    // main window brought to the front, the connection window's list filled.
    void Settled(QWidget *AWindow)
    {
        if (Main->ChildWindows().contains(AWindow)) {
            Main->ShowChildWindow(AWindow);
            QApplication::setActiveWindow(Main);
        } else {
            QApplication::setActiveWindow(AWindow->window());
        }
        WaitFor([this] { return !Conn || !Conn->FListPane->Filling(); }, 30000);
        Flush();
    }

    // Opens the window of ARoute, runs AAct on it and closes what the route opened.
    void Visit(const TRoute &ARoute, const std::function<void(QWidget *)> &AAct)
    {
        SCOPED_TRACE(ARoute.Class);
        if (ARoute.Steps.isEmpty()) {
            QWidget *w = QLatin1String(ARoute.Class) == QLatin1String("TfrmMain") ? static_cast<QWidget *>(Main) : Conn;
            Settled(w);
            if (ARoute.Prepare)
                ARoute.Prepare(w);
            AAct(w);
            return;
        }
        const QList<QWidget *> before = Windows();
        bool reached = false;
        Walk(ARoute, 0, Main, [&](QWidget *w) {
            reached = true;
            AAct(w);
        });
        EXPECT_TRUE(reached) << ARoute.Class << " did not open";
        CloseAllBut(before, QLatin1String(ARoute.Class));
    }

    // The routes of every window.
    QList<TRoute> Routes();

    // Route steps: a command of the main window; the connection window's command on an object
    // of a kind chosen in its list (the one whose name begins with AName, or the first); a
    // command (an action of that name) or a button of the window the step before opened.
    TStep MainCommand(const char *AOpens, const char *AAction)
    {
        return {AOpens, [this, AAction](QWidget *) {
                    EXPECT_TRUE(Command(QLatin1String(AAction))) << AAction << " is not enabled";
                }};
    }
    TStep ObjectCommand(const char *AOpens, int AKind, const QString &AName, const char *AAction)
    {
        return {AOpens, [this, AKind, AName, AAction](QWidget *) {
                    ChooseObject(AKind, AName);
                    Trigger(Conn, AAction);
                }};
    }
    static TStep WindowCommand(const char *AOpens, const char *AAction)
    {
        return {AOpens, [AAction](QWidget *AIn) { Trigger(AIn, AAction); }};
    }
    static TStep WindowButton(const char *AOpens, const char *AButton)
    {
        return {AOpens, [AButton](QWidget *AIn) {
                    auto *b = AIn->findChild<QAbstractButton *>(QLatin1String(AButton));
                    ASSERT_NE(b, nullptr) << AButton;
                    ASSERT_TRUE(WaitFor([b] { return b->isEnabled(); })) << AButton << " is not enabled";
                    b->click();
                }};
    }
    static void Trigger(QWidget *AIn, const char *AAction)
    {
        auto *a = AIn->findChild<QAction *>(QLatin1String(AAction));
        ASSERT_NE(a, nullptr) << AIn->metaObject()->className() << " has no " << AAction;
        // The enabling rules run as they do when its menu opens.
        if (QMenu *menu = qobject_cast<QMenu *>(a->parent()))
            Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(a->isEnabled()) << AAction << " is not enabled";
        a->trigger();
    }
    // A statement typed into the SQL window and run: its result shows.
    static void RunStatement(QWidget *AWindow, const QString &ASql)
    {
        auto *sql = qobject_cast<TfrmSQL *>(AWindow);
        ASSERT_NE(sql, nullptr);
        sql->txtSQL->setText(ASql);
        sql->txtSQL->setFocus();
        sql->actExec->trigger();
        ASSERT_TRUE(WaitFor([sql] {
            return sql->fraData && sql->fraData->Frame()->Model() && sql->fraData->Frame()->Model()->rowCount() > 0;
        })) << "the statement shows no rows";
    }
    // The connection window with an object of that kind chosen in its list.
    void ChooseObject(int AKind, const QString &AName)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(AKind == ObjectTypeCode::View ? ObjectTypeCode::Table : ObjectTypeCode::View));
        ASSERT_TRUE(ClickTreeNode(AKind)) << AKind;
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->Row(r).Caption.startsWith(AName)) {
                ASSERT_TRUE(ClickListRow(m->Row(r).Caption));
                return;
            }
        FAIL() << "no object " << AName.toStdString() << " of kind " << AKind;
    }

    QString FCopyName; // the copy's name when it is not a name of its own
    testsupport::TOptionsGuard FOptions;

private:
    // Step AIndex of ARoute, given in AIn; on the window it opens, the next step or AAct.
    void Walk(const TRoute &ARoute, int AIndex, QWidget *AIn, const std::function<void(QWidget *)> &AAct)
    {
        const TStep &step = ARoute.Steps.at(AIndex);
        const QList<QWidget *> before = Windows();
        bool done = false;
        auto opened = [&](QWidget *w) {
            if (!done && step.Through && w->inherits(step.Through)) {
                step.OnThrough(w);
                return;
            }
            if (done || !w->inherits(step.Opens))
                return;
            done = true;
            Settled(w);
            if (AIndex + 1 == ARoute.Steps.size()) {
                if (ARoute.Prepare) {
                    ARoute.Prepare(w);
                    Flush();
                }
                AAct(w);
            } else
                Walk(ARoute, AIndex + 1, w, AAct);
        };
        keysweep::WithModalsAnswered([&] { step.Run(AIn); }, opened, Closer());
        if (done)
            return;
        QWidget *found = nullptr;
        WaitFor(
            [&] {
                for (QWidget *w : Windows())
                    if (!before.contains(w) && w->inherits(step.Opens))
                        found = w;
                return found != nullptr;
            },
            30000);
        if (found)
            opened(found);
        else
            ADD_FAILURE() << "step " << AIndex + 1 << " of the route to " << ARoute.Class << " opened no " << step.Opens
                          << "; the boxes said: " << Boxes.join(QStringLiteral(" | ")).toStdString();
    }
};

inline QList<TRoute> HelpWalk::Routes()
{
    namespace Kind = ObjectTypeCode;
    const QString orders = QStringLiteral("orders");
    const QString function = QStringLiteral("price_with_tax");
    auto sqlWindow = [this] { return MainCommand("TfrmSQL", "actViewSQL"); };
    auto userListTab = [](int ATab, const char *AAction, const char *AOpens, const QString &ARow) {
        return TStep{AOpens, [=](QWidget *AIn) {
                         auto *list = qobject_cast<TfrmUserList *>(AIn);
                         ASSERT_NE(list, nullptr);
                         list->SetTab(ATab);
                         Flush();
                         if (!ARow.isEmpty()) {
                             const QList<QTreeWidgetItem *> rows = list->lstObject->findItems(ARow, Qt::MatchExactly);
                             ASSERT_FALSE(rows.isEmpty()) << ARow.toStdString();
                             list->lstObject->setCurrentItem(rows.first());
                         }
                         Trigger(list, AAction);
                     }};
    };
    // A new sequence with a name, compiled: the DDL preview opens.
    auto newSequence = [this] {
        return TStep{"TfrmSeq", [this](QWidget *) {
                         EXPECT_TRUE(Command(QStringLiteral("btnNewSeq")));
                     }};
    };
    auto compileSequence = [] {
        return TStep{"TfrmDDLPreview", [](QWidget *AIn) {
                         auto *editor = qobject_cast<TObjectEditor *>(AIn);
                         ASSERT_NE(editor, nullptr);
                         editor->txtName->setText(QStringLiteral("help_sequence"));
                         Trigger(editor, "actCompile");
                     }};
    };
    return {
        {100, "TfrmMain", {}},
        {200, "TfrmLogon", {MainCommand("TfrmLogon", "actDBLogon")}},
        {10100, "TfrmObject", {}},
        {10200, "TfrmTable", {ObjectCommand("TfrmTable", Kind::Table, orders, "actOpenDefine")}},
        {10300, "TfrmIndex", {ObjectCommand("TfrmIndex", Kind::Index, QString(), "actOpenDefine")}},
        {10400, "TfrmView", {ObjectCommand("TfrmView", Kind::View, QString(), "actOpenDefine")}},
        {11100, "TfrmSource", {ObjectCommand("TfrmSource", Kind::Function, function, "actOpenDefine")}},
        {11110, "TfrmSample", {ObjectCommand("TfrmSource", Kind::Function, function, "actOpenDefine"), WindowCommand("TfrmSample", "actSample")}},
        {11200, "TfrmTrigger", {ObjectCommand("TfrmTrigger", Kind::Trigger, QString(), "actOpenDefine")}},
        {11300, "TfrmSeq", {ObjectCommand("TfrmSeq", Kind::Sequence, QString(), "actOpenDefine")}},
        {12100, "TfrmConst", {MainCommand("TfrmConst", "btnNewConst")}},
        {12200, "TfrmRule", {MainCommand("TfrmRule", "btnNewRule")}},
        {20100, "TfrmExecProc", {ObjectCommand("TfrmExecProc", Kind::Function, function, "actExec")}},
        {20300, "TfrmScriptOption", {ObjectCommand("TfrmScriptOption", Kind::Table, orders, "actScript")}},
        {20400, "TfrmPrint", {ObjectCommand("TfrmPrint", Kind::Table, orders, "actPrint")}},
        {20500, "TfrmPreview", {[&] {
                                     TStep print = ObjectCommand("TfrmPreview", Kind::Table, orders, "actPrint");
                                     print.Through = "TfrmPrint";
                                     print.OnThrough = [](QWidget *AIn) { AIn->findChild<QAbstractButton *>(QStringLiteral("btnPreview"))->click(); };
                                     return print;
                                 }()}},
        {20700, "TfrmMatrix", {ObjectCommand("TfrmMatrix", Kind::Table, orders, "actMatrix")}},
        {20800, "TfrmGrant", {ObjectCommand("TfrmGrant", Kind::Table, orders, "actGrant")}},
        {20900, "TfrmAnalyze", {ObjectCommand("TfrmAnalyze", Kind::Table, orders, "actAnalyze")}},
        {21100, "TfrmGrep", {ObjectCommand("TfrmGrep", Kind::Table, orders, "actGrep")}},
        {21200, "TfrmDataGenerate", {ObjectCommand("TfrmTable", Kind::Table, orders, "actOpenDefine"), WindowCommand("TfrmDataGenerate", "actDataGenerate")}},
        {21300, "TfrmProject", {{"TfrmProject", [this](QWidget *) {
                                        // 表示するスキーマの指定 chosen in the tree's box.
                                        Conn->FTreePane->cmbTree->setCurrentIndex(2);
                                        Q_EMIT Conn->FTreePane->cmbTree->activated(2);
                                    }}}},
        {21400, "TfrmXlsSQL", {sqlWindow(), {"TfrmXlsSQL", [](QWidget *AIn) {
                                                 RunStatement(AIn, QStringLiteral("SELECT * FROM orders"));
                                                 AIn->findChild<QToolButton *>(QStringLiteral("btnExcel"))->click();
                                             }}}},
        {30100, "TfrmSQL", {sqlWindow()}, true, [](QWidget *w) { RunStatement(w, QStringLiteral("SELECT * FROM orders")); }},
        {30200, "TfrmExecScript", {MainCommand("TfrmExecScript", "actViewScript")}},
        {30300, "TfrmField", {MainCommand("TfrmField", "actViewField")}},
        {30400, "TfrmTemplate", {MainCommand("TfrmTemplate", "actViewTemplate")}},
        {30500, "TfrmSQLLog", {sqlWindow(), WindowCommand("TfrmSQLLog", "actLog")}},
        {30600, "TfrmFieldList", {ObjectCommand("TfrmTable", Kind::Table, orders, "actOpenData"), WindowCommand("TfrmFieldList", "btnField")}},
        {30700, "TfrmTableList", {sqlWindow(), {"TfrmTableList", [](QWidget *AIn) {
                                                    auto *sql = qobject_cast<TfrmSQL *>(AIn);
                                                    ASSERT_NE(sql, nullptr);
                                                    if (!sql->btnShowDesign->isChecked())
                                                        sql->btnShowDesign->click();
                                                    Flush();
                                                    sql->actInsTable->trigger();
                                                }}}},
        {30800, "TfrmMemo", {ObjectCommand("TfrmTable", Kind::Table, orders, "actOpenDefine"), {"TfrmMemo", [](QWidget *AIn) {
                                 // The button of a column's comment cell.
                                 auto *table = qobject_cast<TfrmTable *>(AIn);
                                 ASSERT_NE(table, nullptr);
                                 table->grdColumn->SetCurrentCell(tgcComment, 1);
                                 Q_EMIT table->grdColumn->OnEditButtonClick(table->grdColumn);
                             }}}},
        {40100, "TfrmUserList", {MainCommand("TfrmUserList", "actAdminUser")}},
        {40200, "TfrmUser", {MainCommand("TfrmUserList", "actAdminUser"), userListTab(3, "actNew", "TfrmUser", QString())}},
        {40300, "TfrmSchema", {MainCommand("TfrmUserList", "actAdminUser"), userListTab(4, "actOpen", "TfrmSchema", QStringLiteral("sales"))}},
        {40400, "TfrmRole", {MainCommand("TfrmUserList", "actAdminUser"), userListTab(68, "actNew", "TfrmRole", QString())}},
        {40500, "TfrmStorage", {MainCommand("TfrmStorage", "actAdminStorage")}},
        {40600, "TfrmTBS", {MainCommand("TfrmStorage", "actAdminStorage"), WindowCommand("TfrmTBS", "actNew")}},
        {40900, "TfrmSession", {MainCommand("TfrmSession", "actAdminSession")}},
        {41100, "TfrmLock", {MainCommand("TfrmLock", "actAdminLock")}},
        {41200, "TfrmDB", {MainCommand("TfrmDB", "actAdminDatabase")}},
        {41400, "TfrmExp", {MainCommand("TfrmExp", "actAdminExport")}},
        {41500, "TfrmImp", {MainCommand("TfrmImp", "actAdminImport")}},
        {41600, "TfrmLoader", {MainCommand("TfrmLoader", "actAdminLoad")}},
        {50100, "TfrmOption", {MainCommand("TfrmOption", "actToolOption")}},
        {50200, "TfrmEditorOption", {MainCommand("TfrmEditorOption", "actToolEditorOption")}},
        {50300, "TfrmNameTable", {ObjectCommand("TfrmScriptOption", Kind::Table, orders, "actScript"), {"TfrmNameTable", [](QWidget *AIn) {
                                      // A name table named for the output, then its 設定.
                                      auto *options = qobject_cast<TfrmScriptOption *>(AIn);
                                      ASSERT_NE(options, nullptr);
                                      options->cmbNameTable->setEditText(QStringLiteral("ヘルプ"));
                                      options->btnNameTable->click();
                                  }}}},
        {50400, "TfrmUserCommand", {MainCommand("TfrmUserCommand", "actToolCommandSetup")}},
        {50500, "TfrmXLSSetup", {MainCommand("TfrmXLSSetup", "actToolReportSetup")}},
        {50600, "TfrmComp", {MainCommand("TfrmComp", "actViewComp")}},
        {50700, "TfrmDDLExec", {newSequence(), [&] {
                                    // The preview's OK: the statements run.
                                    TStep compile = compileSequence();
                                    compile.Opens = "TfrmDDLExec";
                                    compile.Through = "TfrmDDLPreview";
                                    compile.OnThrough = [](QWidget *AIn) { qobject_cast<QDialog *>(AIn)->accept(); };
                                    return compile;
                                }()}},
        {50800, "TfrmDDLPreview", {newSequence(), compileSequence()}},
        {51000, "TfrmPerform", {MainCommand("TfrmPerform", "actAdminPerform")}},
        {51010, "TfrmStatList", {MainCommand("TfrmPerform", "actAdminPerform"), WindowCommand("TfrmStatList", "actDelete")}},
        {51100, "TfrmSQLBldConnect", {sqlWindow(), {"TfrmSQLBldConnect", [](QWidget *AIn) {
                                                        auto *sql = qobject_cast<TfrmSQL *>(AIn);
                                                        ASSERT_NE(sql, nullptr);
                                                        if (!sql->btnShowDesign->isChecked())
                                                            sql->btnShowDesign->click();
                                                        sql->txtSQL->setText(QStringLiteral(
                                                            "SELECT o.order_id, c.name FROM orders o, customers c WHERE o.customer_id = c.customer_id"));
                                                        // The design follows the text once the builder takes the focus.
                                                        sql->SQLDesign->setFocus(Qt::MouseFocusReason);
                                                        Flush();
                                                        sql->SQLDesignConnectDblClick(0);
                                                    }}}},
        {51200, "TfrmSQLCatch", {MainCommand("TfrmSQLCatch", "actViewSQLCatch")}},
        {51300, "TfrmSQLCRUD", {MainCommand("TfrmSQLCRUD", "actViewSQLCRUD")}},
        {51501, "TfrmComment", {ObjectCommand("TfrmComment", Kind::Function, function, "actComment")}},
        {51600, "TfrmIndexAdviser", {MainCommand("TfrmIndexAdviser", "actToolIndexAdviser")}},
        {60100, "TfrmSupport", {MainCommand("TfrmSupport", "actHelpSupport")}},
        // The find and replace dialogs of the 編集 menu belong to the main window's page.
        {100, "QDialog", {sqlWindow(), {"QDialog", [this](QWidget *) { EXPECT_TRUE(Command(QStringLiteral("actEditFind"))); }}}, false},
        {100, "QDialog", {sqlWindow(), {"QDialog", [this](QWidget *) { EXPECT_TRUE(Command(QStringLiteral("actEditReplace"))); }}}, false},
    };
}

} // namespace helpwalk
