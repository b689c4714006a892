// A question stands above the window that asks it, whatever that window's flags: every window
// of the program that stays on top or is a tool window, opened as the user opens it, asks its
// question (its own check, a refused input), and the box belongs to that window (the window
// manager keeps a box above the window it belongs to) and stays on top when the window does.
// The windows that ask no question of their own (the sample window beside an editor) are
// checked with a question asked while they are up: it must not fall behind them either; the
// one window that a window staying on top opens (the script-name table of the script options)
// is checked to stand above it.
//
// The offscreen platform stacks nothing; what it shows is the box's owner (its parent, the
// window it is transient for) and its flags, taken from the request the message routine hands
// to the hook, which is what the real box is made with (a real box over a window that stays on
// top is checked in tests/core/msg_test.cpp and on the generator's route).
#include "analysis/fanalyze.h"
#include "browser/fgrep.h"
#include "browser/fobject.h"
#include "browser/fproject.h"
#include "browser/fsoption.h"
#include "browser/objtree.h"
#include "app/fsample.h"
#include "controls/fsqllog.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/nametable_editor.h"
#include "editors/source_editor.h"
#include "editors/table_editor.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "sqltools/user_command_editor.h"
#include "support/testdb_program.h"
#include "transfer/datagen_window.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>

namespace {

class QuestionsAboveWindowsTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.items (id int PRIMARY KEY, note text)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.lines (item_id int, qty int)").arg(schema()));
    }

    // Runs Act on the window of class T once it is the modal window and Ready says so, from
    // inside its own loop, and closes it afterwards when it is still open; Open brings it up.
    // False when no such window came.
    template <class T>
    bool OnModal(const std::function<void(T *)> &Act, const std::function<void()> &Open,
                 const std::function<bool(T *)> &Ready = {})
    {
        bool acted = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w || (Ready && !Ready(w)))
                return;
            poll.stop();
            acted = true;
            QPointer<T> keep(w);
            Act(w);
            if (keep && keep->isVisible())
                keep->close();
        });
        poll.start();
        Open();
        poll.stop();
        Flush();
        return acted;
    }

    // The box asked last: its text, and that it belongs to Window and stays on top when Window
    // (or another window of the program) does.
    void ExpectAbove(QWidget *Window, const QString &Text, bool OnTop)
    {
        ASSERT_FALSE(Requests.empty());
        const MessageBoxRequest &r = Requests.back();
        EXPECT_EQ(r.text, Text);
        EXPECT_EQ(r.owner, Window) << (r.owner ? r.owner->metaObject()->className() : "no owner");
        EXPECT_EQ(r.staysOnTop, OnTop);
    }

    static bool StaysOnTop(const QWidget *W) { return W->windowFlags() & Qt::WindowStaysOnTopHint; }

    // A modal window of class T that stays on top, brought up by Open, asks through Ask: the
    // box with Text belongs to it and stays on top.
    template <class T>
    void ExpectModalAsksAbove(const char *Name, const std::function<void()> &Open, const std::function<void(T *)> &Ask,
                              const QString &Text, const std::function<bool(T *)> &Ready = {})
    {
        SCOPED_TRACE(Name);
        Requests.clear();
        EXPECT_TRUE(OnModal<T>(
            [&](T *w) {
                EXPECT_TRUE(StaysOnTop(w));
                Ask(w);
                ExpectAbove(w, Text, true);
            },
            Open, Ready));
    }

    // The SQL window, opened with Ctrl+S, with Text in its editor.
    TfrmSQL *SQLWindow(const QString &Text)
    {
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(Text);
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        return sql;
    }
    // Edit → 検索 with the caret in Editor, a word that is not there and 次を検索 in the dialog,
    // which the user has clicked into: the dialog's question belongs to it.
    void ExpectFindAsksAbove(QWidget *Editor, bool OnTop)
    {
        QApplication::setActiveWindow(Main);
        Editor->setFocus();
        Flush();
        Requests.clear();
        ASSERT_TRUE(Command(QStringLiteral("actEditFind")));
        QDialog *find = Main->FindDialog();
        QApplication::setActiveWindow(find);
        Flush();
        Main->FindText()->setText(QStringLiteral("nowhere"));
        find->findChild<QPushButton *>(QStringLiteral("btnFindNext"))->click();
        Flush();
        ExpectAbove(find, QStringLiteral("検索文字列 nowhere は見つかりませんでした。"), OnTop);
        find->close();
    }
};

TEST_F(QuestionsAboveWindowsTest, EveryWindowThatStaysOnTopOrIsAToolWindowAsksAboveItself)
{
    // データ生成ツール (modal, on top), from the table editor's 生成: 実行 without a row count.
    {
        auto *table = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), QStringLiteral("items")));
        Flush();
        ASSERT_NE(table, nullptr);
        ExpectModalAsksAbove<TfrmDataGenerate>(
            "the test-data generator", [&] { table->actDataGenerate->trigger(); },
            [](TfrmDataGenerate *w) {
                w->txtCount->clear();
                w->btnExec->click();
            },
            QStringLiteral("作成件数を入力して下さい。"), [](TfrmDataGenerate *w) { return w->Ready(); });
        table->SetModified(false);
        table->close();
        Flush();
    }

    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickListRow(QStringLiteral("items")));
    Conn->mnuObjectClick();
    auto listCommand = [this](const char *Name) { return [this, Name] { Conn->Action(QLatin1String(Name))->trigger(); }; };

    // 全文検索 (a side-button dialog): a blank word.
    ExpectModalAsksAbove<TfrmGrep>(
        "the full-text search dialog", listCommand("actGrep"), [](TfrmGrep *d) {
            d->txtGrepWord->setText(QStringLiteral("   "));
            d->btnOk->click();
        },
        QStringLiteral("検索する文字列を指定して下さい。"));

    // スクリプト出力: no folder to write to.
    ExpectModalAsksAbove<TfrmScriptOption>(
        "the script output options", listCommand("actScript"), [](TfrmScriptOption *d) {
            d->txtDir->clear();
            d->btnOk->click();
        },
        QStringLiteral("出力先を指定して下さい。"));

    // The script options open the script-name table (設定): a window of theirs, kept above them
    // (a window of its own, it opened behind them).
    {
        SCOPED_TRACE("the name table opened from the script options");
        bool checked = false;
        EXPECT_TRUE(OnModal<TfrmScriptOption>(
            [&](TfrmScriptOption *d) {
                d->cmbNameTable->setEditText(QStringLiteral("script_names"));
                ASSERT_TRUE(d->btnNameTable->isEnabled());
                EXPECT_TRUE(OnModal<TfrmNameTable>(
                    [&](TfrmNameTable *n) {
                        checked = true;
                        EXPECT_EQ(n->parentWidget(), d);
                        EXPECT_TRUE(n->isWindow());
                        EXPECT_TRUE(StaysOnTop(n));
                    },
                    [d] { d->btnNameTable->click(); }));
            },
            listCommand("actScript")));
        EXPECT_TRUE(checked);
    }

    // 統計情報 (the ANALYZE dialog): no table.
    ExpectModalAsksAbove<TfrmAnalyze>(
        "the ANALYZE dialog", listCommand("actAnalyze"), [](TfrmAnalyze *d) {
            d->cmbTableName->setEditText(QString());
            d->btnOk->click();
        },
        QStringLiteral("テーブルを指定してください。"));

    // The schema choice of the object tree (a side-button dialog): nothing ticked.
    auto *tree = Conn->findChild<TObjectTreePane *>();
    ASSERT_NE(tree, nullptr);
    ExpectModalAsksAbove<TfrmProject>(
        "the schema choice", [tree] {
            tree->cmbTree->setCurrentIndex(2);
            Q_EMIT tree->cmbTree->activated(2);
        },
        [](TfrmProject *d) {
            for (int i = 0; i < d->chkUserList->count(); ++i)
                d->chkUserList->item(i)->setCheckState(Qt::Unchecked);
            d->btnOk->click();
        },
        QStringLiteral("所属するスキーマを最低一つは選択して下さい。"));

    // ユーザーコマンドの設定: a statement typed, 追加 without a name (closing drops the edits).
    ExpectModalAsksAbove<TfrmUserCommand>(
        "the user-command editor", [this] { ASSERT_TRUE(Command(QStringLiteral("actToolCommandSetup"))); },
        [this](TfrmUserCommand *d) {
            d->txtName->clear();
            d->txtSQL->setText(QStringLiteral("SELECT 1"));
            d->actAdd->trigger();
            Answers = {IDNO};
        },
        QStringLiteral("名前を入力して下さい。"));

    // 表・列 (the field browser, a tool window that stays on top): aliases for two tables.
    {
        SCOPED_TRACE("the field browser");
        Conn->lstObject->setFocus();
        ASSERT_TRUE(Command(QStringLiteral("actViewField")));
        const QList<TfrmField *> browsers = Main->findChildren<TfrmField *>();
        ASSERT_EQ(browsers.size(), 1);
        TfrmField *w = browsers.first();
        EXPECT_TRUE(StaysOnTop(w));
        EXPECT_EQ(w->windowType(), Qt::Tool);
        w->lstTable->clearSelection();
        for (const QString &t : {QStringLiteral("items"), QStringLiteral("lines")})
            w->lstTable->findItems(t, Qt::MatchExactly).value(0)->setSelected(true);
        Flush();
        QApplication::setActiveWindow(w); // the user clicks into it
        Flush();
        Requests.clear();
        Answers = {IDCANCEL};
        w->mnuCopySelect->trigger();
        Flush();
        ASSERT_FALSE(Requests.empty());
        EXPECT_EQ(Requests.back().kind, MessageBoxRequest::Kind::Input);
        ExpectAbove(w, QStringLiteral("items の別名を指定して下さい。"), true);
        w->close();
        QApplication::setActiveWindow(Main);
        Flush();
    }

    // The SQL window's history list (modal, on top): two rows moved at once.
    {
        TfrmSQL *sql = SQLWindow(QStringLiteral("SELECT 1"));
        ASSERT_NE(sql, nullptr);
        Key(Qt::Key_F9);
        sql->txtSQL->setText(QStringLiteral("SELECT 2"));
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        ExpectModalAsksAbove<TfrmSQLLog>(
            "the SQL history list", [sql] { sql->actLog->trigger(); },
            [](TfrmSQLLog *d) {
                d->lstSQL->selectAll();
                for (QAction *a : d->findChild<QToolBar *>()->actions())
                    if (a->text() == QStringLiteral("下"))
                        a->trigger();
            },
            QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"));

        // 検索 and 置換 (modeless dialogs of the main window): the word is not there.
        {
            SCOPED_TRACE("the find dialog");
            ExpectFindAsksAbove(sql->txtSQL, false);
        }
        SCOPED_TRACE("the replace dialog");
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        ASSERT_TRUE(Command(QStringLiteral("actEditReplace")));
        QDialog *replace = Main->ReplaceDialog();
        QApplication::setActiveWindow(replace);
        Flush();
        Main->ReplaceFindText()->setText(QStringLiteral("nowhere"));
        Requests.clear();
        replace->findChild<QPushButton *>(QStringLiteral("btnReplaceFindNext"))->click();
        Flush();
        ExpectAbove(replace, QStringLiteral("検索文字列 nowhere は見つかりませんでした。"), false);
        replace->close();
        QApplication::setActiveWindow(Main);
        sql->close();
        Flush();
    }

    // The sample window (on top, beside a new function's editor) asks nothing itself; a
    // question asked while it is up (here the find dialog's) stays on top, or it would stand
    // behind the sample window.
    {
        SCOPED_TRACE("a question while the sample window is up");
        auto *source = qobject_cast<TfrmSource *>(Conn->OpenObject(52, schema(), QString(), omSource));
        Flush();
        ASSERT_NE(source, nullptr);
        source->actSample->trigger();
        Flush();
        TfrmSample *sample = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TfrmSample *>(t); s && s->isVisible())
                sample = s;
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(StaysOnTop(sample));
        ExpectFindAsksAbove(source->txtSource, true);
        sample->close();
        source->SetModified(false);
        source->close();
        Flush();
    }
}

} // namespace
