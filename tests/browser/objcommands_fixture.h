#pragma once
// The real connection window on a fresh schema of the sandbox server, with the main window,
// scripted message boxes and helpers to pick tree nodes and list rows.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdcallwait.h"
#include "core/kddialogsupport.h"
#include "core/kdeditorreg.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "main/program_windows.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace objcmds {

inline QString u(const char *s) { return QString::fromUtf8(s); }

inline void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class ObjectCommandsTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            if (Answer)
                return Answer(r);
            return r.kind == MessageBoxRequest::Kind::Message ? IDOK : IDYES;
        });
        // Every window the program registers and the waiter that keeps the windows painting
        // while a statement waits, as main() does; the main window logs on to nothing by itself
        // (the tests open their connection windows).
        InstallCallWaiter();
        RegisterProgramWindows();
        SetLogonProc({});
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        TkdOption &opt = TkdOption::Global();
        opt.UpdateToCommit = true;
        opt.CharacterSet = u("UTF8");
        opt.UseLowerName = false;
        opt.ShowDDL = false;
        opt.DelErr = false;
        opt.TreeSort = 0;
        Main->show();
        QApplication::setActiveWindow(Main);
        TreeShowsTheLoginSchemaOnly(testdb::params().database);
        Flush();
    }
    // The object tree of `database` shows the login schema only.
    static void TreeShowsTheLoginSchemaOnly(const QString &database)
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + database, true)) {
            reg.WriteInteger(u("Disp"), 1);
            reg.CloseKey();
        }
    }
    void TearDown() override
    {
        // The windows close as the program closes them, before the main window goes.
        for (QMdiSubWindow *w : Main->mdiMain->subWindowList())
            if (w->widget())
                w->widget()->close();
        Flush();
        Main->SetCloseSteps({});
        Main->close();
        delete Main;
        Flush();
        UnregisterProgramWindows();
        kdopeners::Clear();
        SetMessageBoxHook(FOldHook);
        TkdOption::Global().UpdateToCommit = false;
        TkdOption::Global().TreeSort = 0;
        testdb::SchemaTest::TearDown();
    }
    // A window's clipboard output as the user meets it with the question on: the question's
    // check box ticked, the question and the done message shown, the choice kept (one column).
    // Returns the clipboard's text.
    QString CopyThroughQuestion(QAction *copy)
    {
        TkdOption::Global().PasteDialog = true;
        Answer = [](MessageBoxRequest &r) {
            if (r.kind == MessageBoxRequest::Kind::CheckMessage)
                r.items[0].Checked = true;
            return r.kind == MessageBoxRequest::Kind::Message ? IDOK : IDYES;
        };
        Boxes.clear();
        copy->trigger();
        Answer = nullptr;
        TkdOption::Global().PasteDialog = false;
        EXPECT_EQ(Boxes, QStringList({u("結果をクリップボードにコピーしますか？"), u("クリップボードに出力しました。")}));
        EXPECT_EQ(TkdOption::Global().PasteColumn, 1);
        return QApplication::clipboard()->text();
    }
    // A window's workbook output through the save dialog: `name` proposed in the stored folder,
    // the book written to `file`, `done` shown and the folder kept; then a target the workbook
    // layer refuses (.xls beside it): its own message, nothing written, the folder unchanged.
    void SaveWorkbookThroughDialog(QAction *excel, const QString &file, const QString &name, const QString &done)
    {
        TkdOption::Global().ExcelDir = u("/nowhere/");
        QString proposed;
        auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
            proposed = r.FileName;
            return file;
        });
        Boxes.clear();
        excel->trigger();
        SetSaveFileHook(previous);
        EXPECT_EQ(proposed, u("/nowhere/") + name);
        EXPECT_EQ(Boxes, QStringList{done});
        const QString folder = QFileInfo(file).absolutePath() + u("/");
        EXPECT_EQ(TkdOption::Global().ExcelDir, folder);

        const QString refused = folder + u("x.xls");
        previous = SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return refused; });
        Boxes.clear();
        excel->trigger();
        SetSaveFileHook(previous);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_NE(Boxes.first(), done);
        EXPECT_FALSE(QFileInfo::exists(refused));
        EXPECT_EQ(TkdOption::Global().ExcelDir, folder);
    }
    TfrmObject *Open()
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
        Flush();
        return f;
    }
    // The tree node of an image under the login schema (or the schema node itself for 126/4).
    static QTreeWidgetItem *Node(TfrmObject *f, int image)
    {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            auto *n = dynamic_cast<TkdTreeNode *>(i);
            if (!found && n && n->Data().toInt() == image)
                found = i;
            for (int c = 0; c < i->childCount(); ++c)
                walk(i->child(c));
        };
        walk(f->trvObject->topLevelItem(0));
        return found;
    }
    static void Select(TfrmObject *f, QTreeWidgetItem *node)
    {
        f->trvObject->setCurrentItem(node);
        // the tree's settle timer (50 ms) fills the list; let it run before selecting rows
        QTest::qWait(120);
        f->ShowObject(false);
        Flush();
        f->mnuObjectClick();
    }
    static void SelectType(TfrmObject *f, int image)
    {
        QTreeWidgetItem *n = Node(f, image);
        ASSERT_NE(n, nullptr) << image;
        Select(f, n);
    }
    static int RowOf(TfrmObject *f, const QString &name)
    {
        for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
            if (f->lstObject->Model()->Row(r).Caption == name)
                return r;
        return -1;
    }
    // A copy of the listed row `name` appended to the list as `caption`, its OID column holding
    // `oid` (a list whose columns were laid out otherwise).
    static void AppendRowWithOid(TfrmObject *f, const QString &name, const QString &caption, const QString &oid)
    {
        const int row = RowOf(f, name);
        ASSERT_GE(row, 0) << name.toStdString();
        TObjListRow copy = f->lstObject->Model()->Row(row);
        ASSERT_GT(copy.SubItems.size(), kSubOid);
        copy.Caption = caption;
        copy.SubItems[kSubOid] = oid;
        std::vector<TObjListRow> rows{copy};
        f->lstObject->Model()->AppendRows(std::move(rows));
    }
    static void SelectRows(TfrmObject *f, const QStringList &names)
    {
        f->lstObject->clearSelection();
        for (const QString &n : names) {
            const int r = RowOf(f, n);
            ASSERT_GE(r, 0) << n.toStdString();
            f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        f->mnuObjectClick();
    }
    static QStringList SelectedNames(TfrmObject *f)
    {
        QStringList names;
        for (int r : f->lstObject->SelectedRows())
            names << f->lstObject->Model()->Row(r).Caption;
        return names;
    }
    bool Exists(const QString &name)
    {
        return scalar(u("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname = '%1' AND c.relname = '%2'").arg(schema(), name)) == u("1");
    }
    // The connection window listing every kind of the login schema, with `names` selected.
    TfrmObject *OpenWith(const QStringList &names)
    {
        TfrmObject *f = Open();
        Select(f, Node(f, 126));
        if (!names.isEmpty())
            SelectRows(f, names);
        return f;
    }
    // Runs a command of the connection window and returns the last child window of class T
    // (nullptr when there is none).
    template <class T>
    T *OpenByCommand(TfrmObject *f, const char *action)
    {
        f->Action(u(action))->trigger();
        Flush();
        T *found = nullptr;
        for (QWidget *w : Main->ChildWindows())
            if (auto *x = qobject_cast<T *>(w))
                found = x;
        return found;
    }
    static bool Visible(TfrmObject *f, const char *name) { return f->Action(u(name))->isVisible(); }
    static bool Enabled(TfrmObject *f, const char *name) { return f->Action(u(name))->isEnabled(); }

    TfrmMain *Main = nullptr;
    QStringList Boxes;
    std::function<int(MessageBoxRequest &)> Answer;
    MessageBoxHook FOldHook;
};

// The name the route tests of the windows use for the same fixture.
using ProgramWindowsTest = ObjectCommandsTest;

} // namespace objcmds
