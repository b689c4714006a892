#pragma once
// The object editors as the user reaches them on the real program (the command-line logon and
// the windows main() registers): a new object from the connection window's command
// オブジェクトリスト → 新規作成, an existing one from the list with Enter; tool buttons clicked,
// names typed, the preview answered as the user answers it.
#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "controls/kdcomctrls.h"
#include "controls/kdchklst.h"
#include "controls/kdgrid.h"
#include "editors/object_editor.h"
#include "editors/table_editor.h"
#include "frames/grant_frame.h"
#include "support/combo_keys.h"
#include "support/modal.h"
#include "support/testdb_program.h"
#include "support/typing.h"

#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

namespace editorroute {

// Texts joined for a failure message.
inline QString Joined(const QStringList &Texts)
{
    return Texts.join(QLatin1Char('|'));
}

class EditorRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        option.UpdateToCommit = true;
        option.ShowDDL = true;
        option.CloseDDL = true;
    }
    // The window of a new object, as the connection window's command (actNewTable, …) opens it.
    template <class T>
    T *NewObject(const char *Command)
    {
        QAction *a = Conn->Action(QString::fromLatin1(Command));
        if (!a)
            return nullptr;
        a->trigger();
        Flush();
        return qobject_cast<T *>(ActiveWindow());
    }
    // The window of a listed object: its kind's node, its row, Enter in the list.
    template <class T>
    T *OpenListed(int Code, const QString &Name)
    {
        // The main window is the one the user works in (a modal dialog closed before may have
        // left none active) and the connection window is brought up by its task button.
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        // The list fills for the node after the click: the row is waited for, as the user
        // waits to see it (rows of the node shown before may still stand meanwhile).
        if (!ClickTreeNode(Code) || !WaitFor([&] { return Listed(Name); }, 20000) || !ClickListRow(Name))
            return nullptr;
        QTest::keyClick(Conn->lstObject, Qt::Key_Return);
        Flush();
        return qobject_cast<T *>(ActiveWindow());
    }
    // Whether the object list shows a row of that caption.
    using testdb::ProgramTest::Listed;
    bool Listed(const QString &Name) const { return Listed().contains(Name); }
    // Closes the window through its frame, answering nothing (the test's answers stand).
    void CloseFrame(QWidget *W)
    {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(W->parentWidget()))
            sub->close();
        else
            W->close();
        Flush();
    }
    void Close(TkdForm *W)
    {
        W->SetModified(false);
        CloseFrame(W);
    }
    // A tool button of the editor, clicked.
    static void ClickTool(TObjectEditor *W, QAction *A)
    {
        QWidget *button = W->tolCmd->widgetForAction(A);
        ASSERT_NE(button, nullptr) << A->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        Flush();
    }
    // 作成 clicked with the preview answered OK (when it comes); the previewed text.
    // The preview is looked for while the compile runs: the compile's catalog reads may let
    // events run while they wait for a busy server, before the preview opens.
    QString CompileWithPreview(TObjectEditor *W)
    {
        QString previewed;
        WhileModalShows<TfrmDDLPreview>([&] { ClickTool(W, W->actCompile); },
                                        [&previewed](TfrmDDLPreview *d) {
                                            previewed = d->txtLog->text();
                                            d->btnOK->click();
                                        });
        return previewed;
    }
    // Text typed into an edit box or an editable combo box: all of it replaced, as the user
    // selects it and types over it; the box is then left with Tab.
    static void TypeInto(QWidget *Box, const QString &Text)
    {
        QLineEdit *edit = qobject_cast<QLineEdit *>(Box);
        if (auto *combo = qobject_cast<QComboBox *>(Box))
            edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        if (Text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, Text);
        QTest::keyClick(edit, Qt::Key_Tab);
        Flush();
    }
    // An item chosen from a combo box's list: the list dropped down (Alt+Down, which reads it
    // afresh where the box does so), the item made current and taken with Enter.
    static void ChooseIn(QComboBox *Box, const QString &Text)
    {
        const QString failed = combokeys::Choose(Box, Text);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        ASSERT_EQ(Box->currentText(), Text);
    }
    // A cell of a grid clicked and an item chosen from its drop-down list with the mouse.
    static void ChooseInGrid(TkdStringGrid *Grid, int Col, int Row, const QString &Text)
    {
        const QRect cell = Grid->visualRect(Grid->Model()->IndexOf(Col, Row));
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, cell.center());
        Flush();
        TkdInplaceEditor *editor = Grid->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->Button(), Qt::LeftButton);
        Flush();
        ASSERT_TRUE(editor->ListVisible());
        QListWidget *list = editor->ListBox();
        const QList<QListWidgetItem *> found = list->findItems(Text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << Text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        Flush();
        ASSERT_EQ(Grid->Cells(Col, Row), Text);
    }
    // A left click on a cell of a grid, as the user clicks it.
    static void ClickCell(TkdStringGrid *g, int col, int row)
    {
        // The click activates the grid's window, as a click of the user's does.
        QApplication::setActiveWindow(g->window());
        g->setFocus();
        const QRect r = g->visualRect(g->Model()->IndexOf(col, row));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        Flush();
    }
    // The table editor's second column moved down by a click on the toolbar's button, as the
    // user moves it: a change that makes the table again.
    static void MoveSecondColumnDown(TfrmTable *w)
    {
        ClickCell(w->grdColumn, tgcName, 2);
        QWidget *down = w->ToolBar1->widgetForAction(w->actColDown);
        ASSERT_NE(down, nullptr);
        QTest::mouseClick(down, Qt::LeftButton);
        Flush();
        ASSERT_TRUE(w->Modified());
    }
    // Text typed as the user types it: each character to the focused control (the grid, or the
    // cell's editor once the grid has opened it), ASCII from the keyboard, anything else from
    // the input method.
    static void TypeIntoGrid(TkdStringGrid *g, const QString &text)
    {
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == g || g->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
            typing::TypeText(focus, QString(c));
            Flush();
        }
    }
    // A column typed in row ARow of the table editor's column grid: its name and type, then a
    // click on its comment so that the type is taken.
    static void TypeColumn(TkdStringGrid *g, int ARow, const QString &AName, const QString &AType)
    {
        ClickCell(g, tgcName, ARow);
        TypeIntoGrid(g, AName);
        ClickCell(g, tgcType, ARow);
        TypeIntoGrid(g, AType);
        ClickCell(g, tgcComment, ARow);
    }
    // Text typed at the end of a memo (Ctrl+End, then the keys).
    static void TypeAtEnd(QsciScintilla *Memo, const QString &Text)
    {
        ASSERT_NE(Memo, nullptr);
        Memo->setFocus();
        QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(Memo, Text);
        Flush();
    }
    // A page of the editor chosen by a click on its tab.
    static void ShowPage(TObjectEditor *W, QWidget *Page)
    {
        QTabBar *bar = W->pagObject->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(W->pagObject->indexOf(Page)).center());
        Flush();
        ASSERT_EQ(W->pagObject->currentWidget(), Page);
    }
    // PUBLIC's privilege (the first whose text begins so) ticked on the privileges page, as the
    // user ticks it: the page shown with every role, PUBLIC's line clicked, then the box.
    void TickPublic(TObjectEditor *W, const QString &Privilege)
    {
        ShowPage(W, W->tabGrant);
        TfraGrant *g = W->fraGrant;
        QTest::mouseClick(g->rdoShowAll, Qt::LeftButton, {}, QPoint(6, g->rdoShowAll->height() / 2));
        Flush();
        QTreeWidget *users = g->lstGrant;
        QTreeWidgetItem *pub = nullptr;
        for (int i = 0; i < users->topLevelItemCount(); ++i)
            if (users->topLevelItem(i)->text(0) == QStringLiteral("public"))
                pub = users->topLevelItem(i);
        ASSERT_NE(pub, nullptr);
        users->setFocus();
        users->scrollToItem(pub);
        Flush();
        QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->visualItemRect(pub).center());
        Flush();
        TkdCheckListBox *boxes = g->chkGrant;
        int row = -1;
        for (int i = 0; i < boxes->count(); ++i)
            if (row < 0 && boxes->item(i)->text().startsWith(Privilege))
                row = i;
        ASSERT_GE(row, 0) << Privilege.toStdString();
        const QRect r = boxes->visualItemRect(boxes->item(row));
        QTest::mouseClick(boxes->viewport(), Qt::LeftButton, {}, QPoint(r.left() + boxes->CheckWidth() / 2, r.center().y()));
        Flush();
        ASSERT_TRUE(W->Modified());
    }
    // The left box (or the right one) of a line of a two-box check list, clicked.
    static void ClickLine(TkdCheckListBox *Box, int Line, bool Right = false)
    {
        ASSERT_GE(Line, 0);
        Box->scrollToItem(Box->item(Line));
        Flush();
        const QRect r = Box->visualItemRect(Box->item(Line));
        const int cw = Box->CheckWidth();
        QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, QPoint(r.left() + cw / 2 + (Right ? cw : 0), r.center().y()));
        Flush();
    }
    // A click on a check box or radio button's own box (a wide button takes clicks only on its
    // box and text).
    static void ClickBox(QAbstractButton *Button)
    {
        QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
        Flush();
    }
    // Whether the keyboard focus of Control's window is in Control.
    static bool FocusIn(const QWidget *Control)
    {
        const QWidget *focus = Control->window()->focusWidget();
        return focus && (focus == Control || Control->isAncestorOf(focus));
    }
    // The titles of the pages the editor shows.
    static QStringList ShownPages(const TObjectEditor *W)
    {
        QStringList pages;
        for (int i = 0; i < W->pagObject->count(); ++i)
            if (W->pagObject->isTabVisible(i))
                pages << W->pagObject->tabText(i);
        return pages;
    }
    // While it lives, each run log that has stopped (at an error, or at its end) is read into
    // Logs and left as the user leaves it: 終了 clicked, はい to "処理を中断しますか？" when the
    // run could go on. A run that stops at an error then ends instead of waiting for the user.
    class RunLogCloser
    {
    public:
        explicit RunLogCloser(EditorRouteTest *Test)
        {
            QObject::connect(&FTimer, &QTimer::timeout, [this, Test] {
                for (TfrmDDLExec *l : TfrmDDLExec::Windows())
                    if (!l->Running()) {
                        Logs << l->LogText();
                        if (!l->Finished())
                            Test->Answers.push_front(IDYES);
                        l->btnCancel->click();
                    }
            });
            FTimer.start(20);
        }
        QStringList Logs;

    private:
        QTimer FTimer;
    };
    // Ctrl+C on the table Source in the list of the login schema's tables, then Ctrl+V in the
    // list of Schema's tables (its TABLE node clicked, then the list below its rows): the copy
    // named Copy, with its indexes and rows; the n-th index name asked is answered with
    // IndexNames[n] when that is given and not empty, else taken as offered (Offered gets the
    // names offered). True when the paste asked for the name and its run logs are gone; the
    // logs that stopped were read into Stopped.
    bool PasteTable(const QString &Source, const QString &Schema, const QString &Copy, QStringList &Offered,
                    QStringList &Stopped, const QStringList &IndexNames = {})
    {
        if (!CopyListedTable(Source))
            return false;
        bool asked = false;
        OnBox = [&](MessageBoxRequest &r) {
            if (r.kind != MessageBoxRequest::Kind::Input)
                return;
            if (r.text == QStringLiteral("新規オブジェクト名")) {
                asked = true;
                r.value = Copy;
                return;
            }
            Offered << r.value;
            if (!IndexNames.value(Offered.size() - 1).isEmpty())
                r.value = IndexNames.at(Offered.size() - 1);
        };
        auto closer = std::make_unique<RunLogCloser>(this);
        const bool ended = PasteIntoSchema(Schema) && WaitFor([&] { return asked && TfrmDDLExec::Windows().isEmpty(); }, 60000);
        Stopped = closer->Logs;
        OnBox = nullptr;
        return ended;
    }
    // Ctrl+C on the table Source in the list of the login schema's tables of the window Conn.
    bool CopyListedTable(const QString &Source)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        if (!ClickTreeNode(45) || !WaitFor([&] { return Listed(Source); }, 20000) || !ClickListRow(Source))
            return false;
        Key(Qt::Key_C, Qt::ControlModifier);
        return true;
    }
    // Ctrl+V in the list of Schema's tables of the window Conn (its TABLE node clicked, then
    // the list below its rows). The paste's dialogs and boxes are answered by OnBox.
    bool PasteIntoSchema(const QString &Schema)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        QTreeWidgetItem *node = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            auto *n = dynamic_cast<TkdTreeNode *>(i);
            const int code = n ? n->Data().toInt() : 0;
            if (!node && (code == 4 || code == 126) && i->text(0) == Schema)
                for (int c = 0; c < i->childCount(); ++c)
                    if (auto *k = dynamic_cast<TkdTreeNode *>(i->child(c)); k && k->Data().toInt() == 45)
                        node = k;
            for (int c = 0; c < i->childCount(); ++c)
                walk(i->child(c));
        };
        for (int t = 0; t < Conn->trvObject->topLevelItemCount(); ++t)
            walk(Conn->trvObject->topLevelItem(t));
        if (!node)
            return false;
        Conn->trvObject->scrollToItem(node);
        // The list follows a node clicked after a short delay: the paste waits until it has
        // (a fill that began after the wait had ended would still be running at Ctrl+V).
        if (!WaitFor([&] { return !Conn->FListPane->Filling(); }, 60000))
            return false;
        const bool sameNode = Conn->trvObject->currentItem() == node;
        int fills = 0;
        const QMetaObject::Connection counted =
            QObject::connect(Conn->FListPane, &TObjectListPane::FillEnded, [&fills] { ++fills; });
        QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, {}, Conn->trvObject->visualItemRect(node).center());
        Flush();
        const bool followed = WaitFor(
            [&] { return Conn->trvObject->currentItem() == node && (sameNode || fills > 0) && !Conn->FListPane->Filling(); },
            60000);
        QObject::disconnect(counted);
        if (!followed)
            return false;
        QWidget *list = Conn->lstObject->viewport();
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, list->height() - 5));
        Flush();
        Key(Qt::Key_V, Qt::ControlModifier);
        return true;
    }
    // The object list read afresh (表示 → 最新の情報に更新, F5), in front.
    void ShowFreshList()
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        EXPECT_TRUE(Command(QStringLiteral("mnuReload"))) << "最新の情報に更新 is not available";
        Flush();
    }
    // A click on the tool Tool (作成 by default) as the user sees it through: the preview
    // answered OK when it comes, a run log that has stopped read and closed with its 終了.
    // The texts of the run logs. AtPreview runs while the preview stands, before its OK.
    QStringList ClickTold(TObjectEditor *W, QAction *Tool = nullptr, const std::function<void()> &AtPreview = {})
    {
        RunLogCloser closer(this);
        WhileModalShows<TfrmDDLPreview>([&] { ClickTool(W, Tool ? Tool : W->actCompile); },
                                        [&AtPreview](TfrmDDLPreview *d) {
                                            if (AtPreview)
                                                AtPreview();
                                            d->btnOK->click();
                                        });
        const bool closed = WaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 20000);
        EXPECT_TRUE(closed) << "a run log stayed open";
        return closer.Logs;
    }
    // Closes an editor as the user closes it after answering いいえ to its close question.
    void CloseWindow(const QPointer<TObjectEditor> &W)
    {
        if (W) {
            W->SetModified(false);
            CloseFrame(W);
        }
    }
    // The message boxes shown since the last Clear, with their icons.
    void ClearBoxes()
    {
        Boxes.clear();
        Requests.clear();
    }
    int IconOf(size_t Box) const { return Box < Requests.size() ? Requests.at(Box).flags & 0xF0 : -1; }
};

// The same with 作成 running without the preview.
class EditorRouteWithoutPreviewTest : public EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        EditorRouteTest::SetOptions(option);
        option.ShowDDL = false;
    }
};

} // namespace editorroute
