// The user-command editor as the user reaches it: ツール → "ユーザー定義コマンドの登録(&M)" on the
// real main window opens it modally; commands are added, saved, copied, deleted and undone as
// files of the command folder, the list keeps the menu's order, pending edits are asked about
// on a click and on closing, hostile and duplicate names are refused, and the main window's
// command menu is rebuilt after the editor closes.
#include "sqltools_fixture.h"
#include "support/modal.h"
#include "support/token_samples.h"

#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdshortcut.h"
#include "core/kddoc.h"
#include "core/kdusercmd.h"
#include "sqltools/user_command_editor.h"

#include <QDir>
#include <QLabel>
#include <QFile>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

using namespace sqltools_test;

class UserCommandEditorTest : public ToolRouteTest
{
protected:
    void SetUp() override
    {
        ToolRouteTest::SetUp();
        QDir(UserCommandFolder()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(UserCommandFolder()).removeRecursively();
        ToolRouteTest::TearDown();
    }
    static void Write(const QString &name, int seq, const QString &sql = QStringLiteral("SELECT 1"))
    {
        TUserCommand c;
        c.Seq = seq;
        c.Name = name;
        c.SQL = sql;
        WriteUserCommandFile(UserCommandFolder() + name + QStringLiteral(".cmd"), c);
    }
    static void WriteRaw(const QString &fileName, const QByteArray &body)
    {
        QDir().mkpath(UserCommandFolder());
        QFile f(UserCommandFolder() + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // Opens the editor from the Tools menu and runs `act` on it while it is shown modally;
    // the editor is closed afterwards (when `act` left it open) with every edit dropped.
    void Edit(std::function<void(TfrmUserCommand *)> act) { EditAfterBoxes(0, std::move(act)); }
    // As Edit, once the editor is shown modally and `boxes` message boxes have been shown (the
    // routine lets events run before it shows a box, so a box the editor shows as it opens
    // comes after the dialog is there).
    void EditAfterBoxes(qsizetype boxes, std::function<void(TfrmUserCommand *)> act)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<TfrmUserCommand *>(QApplication::activeModalWidget());
            if (!d || Answers().Shown().size() < boxes)
                return;
            poll.stop();
            ran = true;
            act(d);
            if (d->isVisible()) {
                if (d->Modified())
                    Answers().Answer(IDNO);
                d->actExit->trigger();
            }
        });
        poll.start();
        Trigger("actToolCommandSetup");
        EXPECT_TRUE(ran);
    }
    static QStringList Names(TfrmUserCommand *d)
    {
        QStringList out;
        for (int i = 0; i < d->lstCommand->count(); ++i)
            out << d->lstCommand->item(i)->text();
        return out;
    }
    static void Choose(TfrmUserCommand *d, const QString &name)
    {
        const QList<QListWidgetItem *> found = d->lstCommand->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        d->lstCommand->setCurrentItem(found.first());
        Flush();
    }
    QStringList MenuNames() const
    {
        QStringList names;
        for (QAction *a : Main->mnuCommandMenu->actions())
            if (!a->isSeparator())
                names << a->text();
        return names;
    }
};

TEST_F(UserCommandEditorTest, FirstCommandAddedIntoAMissingFolderAndTheMenuRebuilt)
{
    ASSERT_FALSE(QDir(UserCommandFolder()).exists());
    Edit([&](TfrmUserCommand *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("ユーザー定義コマンド"));
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->lstCommand->count(), 0);
        EXPECT_FALSE(d->actSave->isEnabled());
        EXPECT_FALSE(d->actDelete->isEnabled());
        EXPECT_FALSE(d->actAdd->isEnabled());
        QTest::keyClicks(d->txtName, QStringLiteral("row count"));
        EXPECT_EQ(d->txtName->text(), QStringLiteral("ROW COUNT"));
        d->txtSeq->setText(QStringLiteral("-2"));
        d->hotCommand->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
        d->chkDialog->setChecked(true);
        d->txtSQL->setText(QStringLiteral("SELECT count(*)\r\nFROM \"&OWNER\".\"&NAME\""));
        EXPECT_TRUE(d->actAdd->isEnabled());
        EXPECT_FALSE(d->actSave->isEnabled()); // nothing is selected
        d->actAdd->trigger();
        EXPECT_FALSE(d->Modified());
        EXPECT_EQ(Names(d), QStringList({QStringLiteral("ROW COUNT")}));
        EXPECT_EQ(d->lstCommand->currentRow(), 0);
        SaveShot(d, QStringLiteral("user_command_editor.png"), QSize(720, 520));
    });
    const TUserCommandRead read = ReadUserCommandFile(UserCommandFolder() + QStringLiteral("ROW COUNT.cmd"), kMissingVersionRefused);
    ASSERT_EQ(read.Status, TUserCommandStatus::Ok);
    EXPECT_EQ(read.Command.Seq, -2);
    EXPECT_EQ(ShortcutCodeToKeySequence(read.Command.Shortcut), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    EXPECT_TRUE(read.Command.Dialog);
    EXPECT_FALSE(read.Command.SQLWindow);
    // Every line is followed by CR LF in the file.
    EXPECT_EQ(read.Command.SQL, QStringLiteral("SELECT count(*)\r\nFROM \"&OWNER\".\"&NAME\"\r\n"));
    // The main window's command menu was rebuilt when the editor closed.
    EXPECT_EQ(MenuNames(), QStringList({QStringLiteral("ROW COUNT"), QStringLiteral("ユーザー定義コマンドの登録(&M)")}));

    // Opened again, the command loads with its values; a second key combination is cut away.
    Edit([&](TfrmUserCommand *d) {
        EXPECT_EQ(d->txtName->text(), QStringLiteral("ROW COUNT"));
        EXPECT_EQ(d->txtSeq->text(), QStringLiteral("-2"));
        EXPECT_TRUE(d->chkDialog->isChecked());
        EXPECT_FALSE(d->Modified());
        // The lines come back as written, without an empty last line.
        EXPECT_EQ(d->txtSQL->lines(), 2);
        d->hotCommand->setKeySequence(QKeySequence(QKeyCombination(Qt::CTRL | Qt::Key_A), QKeyCombination(Qt::Key_B)));
        EXPECT_EQ(d->hotCommand->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_A));
    });
}

// A command typed into the editor is saved with every token it holds: a line break inside a
// literal, an escape or Unicode literal (continued too), a dollar body or a quoted name keeps
// its bytes in the file the command runs from, while the lines between tokens end in CR LF.
// Judged by the server: the saved text selects the value (and the column) the typed one
// does. Before, every line break became CR LF, inside tokens too: another value, another
// column.
TEST_F(UserCommandEditorTest, ASavedCommandKeepsEveryTokenItsTextHolds)
{
    struct Case {
        QString Name, Typed, Check; // Check: the server's t when the saved text means the typed one
    };
    QList<Case> cases;
    int i = 0;
    for (const tokensamples::TSample &v : tokensamples::ValueSamples())
        cases << Case{QStringLiteral("V%1").arg(++i), QStringLiteral("SELECT\n  %1 AS v\n").arg(v.Text),
                      QStringLiteral("SELECT v = (%1) FROM (%2) x").arg(v.Text)};
    for (const tokensamples::TSample &n : tokensamples::NameSamples())
        cases << Case{QStringLiteral("N%1").arg(++i), QStringLiteral("SELECT %1\r\nFROM (SELECT 1 AS %1) x").arg(n.Text),
                      QStringLiteral("SELECT %1 = 1 FROM (%2) y").arg(n.Text)};
    Edit([&](TfrmUserCommand *d) {
        for (const Case &c : cases) {
            d->txtName->setText(c.Name);
            d->txtSQL->setText(c.Typed);
            d->actAdd->trigger();
            EXPECT_FALSE(d->Modified()) << c.Name.toStdString();
        }
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const TUserCommandRead read = ReadUserCommandFile(UserCommandFolder() + c.Name + QStringLiteral(".cmd"), kMissingVersionRefused);
        ASSERT_EQ(read.Status, TUserCommandStatus::Ok);
        EXPECT_EQ(scalar(c.Check.arg(read.Command.SQL)), QStringLiteral("t")) << read.Command.SQL.toStdString();
    }
}

TEST_F(UserCommandEditorTest, ListInMenuOrderDuplicatesCopiesAndDeletes)
{
    Write(QStringLiteral("A"), 1);
    Write(QStringLiteral("B"), 1);
    Write(QStringLiteral("C"), 0);
    Write(QStringLiteral("N"), -1);
    Write(QStringLiteral("low"), 5);
    Edit([&](TfrmUserCommand *d) {
        // Names first, then the exchange sort by number: equal numbers need not keep the name order.
        EXPECT_EQ(Names(d), QStringList({"N", "C", "A", "B", "low"}));
        // The same name in another case is a duplicate.
        Choose(d, QStringLiteral("N"));
        d->txtName->setText(QStringLiteral("LOW"));
        Answers().Answer(IDOK);
        d->actAdd->trigger();
        EXPECT_EQ(Answers().Last().text, QStringLiteral("同名のコマンドが既に存在しています。"));
        EXPECT_FALSE(QFile::exists(UserCommandFolder() + QStringLiteral("LOW.cmd")));
        // Add under a new name copies the command; the original stays.
        d->txtName->setText(QStringLiteral("N2"));
        d->txtSeq->setText(QStringLiteral("3"));
        d->actAdd->trigger();
        EXPECT_EQ(Names(d), QStringList({"N", "C", "A", "B", "N2", "low"}));
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("N2"));
        EXPECT_TRUE(QFile::exists(UserCommandFolder() + QStringLiteral("N.cmd")));
        // Delete asks (No keeps the file), then deletes and reads the list anew.
        Answers().Answer(IDNO);
        d->actDelete->trigger();
        EXPECT_TRUE(QFile::exists(UserCommandFolder() + QStringLiteral("N2.cmd")));
        Answers().Answer(IDYES);
        d->actDelete->trigger();
        EXPECT_FALSE(QFile::exists(UserCommandFolder() + QStringLiteral("N2.cmd")));
        EXPECT_EQ(Names(d), QStringList({"N", "C", "A", "B", "low"}));
        EXPECT_EQ(d->txtName->text(), QStringLiteral("N"));
    });
    // Deleting the last command leaves an empty list and blank fields.
    QDir(UserCommandFolder()).removeRecursively();
    Write(QStringLiteral("ONLY"), 0);
    Edit([&](TfrmUserCommand *d) {
        d->hotCommand->setKeySequence(QKeySequence(Qt::Key_F2));
        Answers().Answer(IDYES);
        d->actDelete->trigger();
        EXPECT_EQ(d->lstCommand->count(), 0);
        EXPECT_TRUE(d->txtName->text().isEmpty());
        EXPECT_TRUE(d->hotCommand->keySequence().isEmpty());
        EXPECT_TRUE(d->txtSQL->text().isEmpty());
        EXPECT_FALSE(d->actDelete->isEnabled());
        EXPECT_FALSE(d->Modified());
    });
}

TEST_F(UserCommandEditorTest, PendingEditsAskedOnClickAndClose)
{
    Write(QStringLiteral("ONE"), 1, QStringLiteral("SELECT 1"));
    Write(QStringLiteral("TWO"), 2, QStringLiteral("SELECT 2"));
    Edit([&](TfrmUserCommand *d) {
        ASSERT_EQ(d->txtName->text(), QStringLiteral("ONE"));
        d->txtSQL->setText(QStringLiteral("SELECT 11"));
        EXPECT_TRUE(d->actSave->isEnabled());
        // A click on the entry being edited keeps the edits without a question.
        Choose(d, QStringLiteral("ONE"));
        EXPECT_EQ(d->txtSQL->text(), QStringLiteral("SELECT 11"));
        // Cancel: the edited entry stays chosen with its edits.
        Answers().Answer(IDCANCEL);
        Choose(d, QStringLiteral("TWO"));
        EXPECT_EQ(Answers().Last().text, QStringLiteral("情報が変更されています。登録しますか？"));
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("ONE"));
        EXPECT_EQ(d->txtSQL->text(), QStringLiteral("SELECT 11"));
        // A save that fails (empty SQL) keeps the edited entry too.
        d->txtSQL->setText(QStringLiteral("  "));
        Answers().Answer(IDYES).Answer(IDOK);
        Choose(d, QStringLiteral("TWO"));
        EXPECT_EQ(Answers().Last().text, QStringLiteral("ＳＱＬ文を入力して下さい。"));
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("ONE"));
        EXPECT_EQ(d->EditedIndex(), d->lstCommand->currentRow());
        // Yes saves, then the clicked entry loads.
        d->txtSQL->setText(QStringLiteral("SELECT 11"));
        Answers().Answer(IDYES);
        Choose(d, QStringLiteral("TWO"));
        EXPECT_EQ(d->txtSQL->text(), QStringLiteral("SELECT 2"));
        EXPECT_EQ(GetCommandValue(UserCommandPath(QStringLiteral("ONE"))).SQL, QStringLiteral("SELECT 11\r\n"));
        // No drops the edits.
        d->txtSQL->setText(QStringLiteral("SELECT 22"));
        Answers().Answer(IDNO);
        Choose(d, QStringLiteral("ONE"));
        EXPECT_EQ(GetCommandValue(UserCommandPath(QStringLiteral("TWO"))).SQL, QStringLiteral("SELECT 2\r\n"));
        // Undo asks, then reloads.
        d->txtSQL->setText(QStringLiteral("SELECT 111"));
        Answers().Answer(IDYES);
        d->actRefresh->trigger();
        EXPECT_EQ(d->txtSQL->text(), QStringLiteral("SELECT 11"));
        EXPECT_FALSE(d->Modified());
        // Closing with edits: Cancel keeps the window, Yes saves and closes.
        d->txtSQL->setText(QStringLiteral("SELECT 1111"));
        Answers().Answer(IDCANCEL);
        d->actExit->trigger();
        EXPECT_TRUE(d->isVisible());
        Answers().Answer(IDYES);
        d->actExit->trigger();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(GetCommandValue(UserCommandPath(QStringLiteral("ONE"))).SQL, QStringLiteral("SELECT 1111\r\n"));
}

TEST_F(UserCommandEditorTest, HostileNamesAreRefused)
{
    Edit([&](TfrmUserCommand *d) {
        d->txtSQL->setText(QStringLiteral("SELECT 1"));
        for (const QString &name : {QStringLiteral("../ESCAPE"), QStringLiteral("A\\B"), QStringLiteral(".."),
                                    QStringLiteral(".HIDDEN"), QString(256, u'X')}) {
            d->txtName->setText(name);
            Answers().Answer(IDOK);
            d->actAdd->trigger();
            EXPECT_EQ(Answers().Last().text, InvalidCommandNameText()) << name.toStdString();
            EXPECT_TRUE(d->Modified());
        }
        d->txtName->clear();
        Answers().Answer(IDOK);
        d->actAdd->trigger();
        EXPECT_EQ(Answers().Last().text, QStringLiteral("名前を入力して下さい。"));
    });
    EXPECT_FALSE(QFile::exists(UserCommandFolder() + QStringLiteral("../ESCAPE.cmd")));
    EXPECT_TRUE(QDir(UserCommandFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(UserCommandEditorTest, BrokenFilesAreNamedMarkedAndTheEditorOpensWithTheGoodCommands)
{
    // A folder of command files, two of which cannot be used. Both sort before the good ones
    // (a file that cannot be read counts as number 0).
    Write(QStringLiteral("GOOD"), 1, QStringLiteral("SELECT 'good'"));
    Write(QStringLiteral("ALSO"), 2);
    WriteRaw(QStringLiteral("NOTXML.cmd"), "not xml");
    WriteRaw(QStringLiteral("NEWER.cmd"), "<KDDOC KDDOC-VERSION=\"3\"><USERCMD SEQ=\"9\"/></KDDOC>");
    const QString notXml = UnknownFormatText() + QStringLiteral("\r\n") + UserCommandFolder() + QStringLiteral("NOTXML.cmd");
    const QString newer = UnsupportedVersionText() + QStringLiteral("\r\n") + UserCommandFolder() + QStringLiteral("NEWER.cmd");
    // One box as the editor opens, naming each file and why.
    Answers().Answer(IDOK);
    EditAfterBoxes(1, [&](TfrmUserCommand *d) {
        ASSERT_EQ(Answers().Shown().size(), 1);
        EXPECT_EQ(Answers().Last().text, newer + QStringLiteral("\r\n\r\n") + notXml);
        EXPECT_EQ(Answers().Last().flags & 0xF0, MB_ICONERROR);
        EXPECT_EQ(Names(d), QStringList({"NEWER", "NOTXML", "GOOD", "ALSO"}));
        // The first good command is shown; the broken ones carry a mark and their message.
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("GOOD"));
        EXPECT_EQ(d->txtSQL->text(), QStringLiteral("SELECT 'good'"));
        EXPECT_FALSE(d->lblError->isVisible());
        for (int i = 0; i < 4; ++i) {
            const QListWidgetItem *item = d->lstCommand->item(i);
            EXPECT_EQ(item->icon().isNull(), i >= 2) << i;
            EXPECT_EQ(item->toolTip(), i == 0 ? newer : i == 1 ? notXml : QString()) << i;
        }
        SaveShot(d, QStringLiteral("user_command_editor_broken.png"));
        // Choosing a broken one: its message above cleared, disabled fields; no box.
        Choose(d, QStringLiteral("NOTXML"));
        EXPECT_EQ(Answers().Shown().size(), 1);
        EXPECT_TRUE(d->lblError->isVisible());
        EXPECT_EQ(d->lblError->text(), notXml);
        EXPECT_TRUE(d->txtName->text().isEmpty());
        EXPECT_FALSE(d->pnlFields->isEnabled());
        EXPECT_FALSE(d->txtSQL->isEnabled());
        EXPECT_FALSE(d->actSave->isEnabled());
        EXPECT_FALSE(d->actAdd->isEnabled());
        SaveShot(d, QStringLiteral("user_command_editor_broken_chosen.png"));
        // It can be deleted; the list is read anew without a box.
        EXPECT_TRUE(d->actDelete->isEnabled());
        Answers().Answer(IDYES);
        d->actDelete->trigger();
        EXPECT_EQ(Names(d), QStringList({"NEWER", "GOOD", "ALSO"}));
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("GOOD"));
        EXPECT_TRUE(d->pnlFields->isEnabled());
        EXPECT_FALSE(d->lblError->isVisible());
        // A good command goes on being edited as before.
        Choose(d, QStringLiteral("ALSO"));
        EXPECT_EQ(d->txtSeq->ValueInt(), 2);
        EXPECT_EQ(Answers().Shown().size(), 2); // the question of the delete only
    });
    EXPECT_FALSE(QFile::exists(UserCommandFolder() + QStringLiteral("NOTXML.cmd")));
    // The menu is rebuilt with every file, the broken one too (running it says why).
    const QStringList menu = MenuNames();
    EXPECT_EQ(menu.mid(0, 3), QStringList({"NEWER", "GOOD", "ALSO"})) << menu.join(u'|').toStdString();
}

TEST_F(UserCommandEditorTest, OnlyBrokenFilesStillOpenTheEditor)
{
    WriteRaw(QStringLiteral("NEWER.cmd"), "<KDDOC KDDOC-VERSION=\"3\"><USERCMD SEQ=\"9\"/></KDDOC>");
    Answers().Answer(IDOK);
    EditAfterBoxes(1, [&](TfrmUserCommand *d) {
        ASSERT_EQ(Answers().Shown().size(), 1);
        EXPECT_TRUE(Answers().Last().text.startsWith(UnsupportedVersionText()));
        EXPECT_EQ(d->lstCommand->currentItem()->text(), QStringLiteral("NEWER"));
        EXPECT_TRUE(d->lblError->isVisible());
        EXPECT_FALSE(d->pnlFields->isEnabled());
    });
}

} // namespace
