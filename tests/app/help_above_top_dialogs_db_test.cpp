// Help asked for with F1 in the dialogs that stay on top of every window (the test-data
// generator, the 全文検索 dialog), under a real window manager: the help window stands above
// the dialog, inside the screen, and takes input while the dialog is open. Before, it became
// the active window behind the dialog, which covered it.
#include "browser/objlist.h"
#include "editors/table_editor.h"
#include "help_window_checks.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <QToolBar>
#include <QToolButton>

namespace {

class HelpAboveTopDialogsTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE gen_target (id int PRIMARY KEY, name text)")); }
    void TearDown() override
    {
        if (TfrmHelp *help = TfrmHelp::Instance())
            delete help;
        ProgramTest::TearDown();
    }
    // The help of Dialog stands above it; closed with Alt+F4, the dialog is in front again.
    void HelpOf(QWidget *Dialog, const char *picture)
    {
        ASSERT_TRUE(Dialog->windowFlags() & Qt::WindowStaysOnTopHint) << "the dialog stays on top";
        ASSERT_TRUE(testwm::Key({QStringLiteral("F1")}));
        helpcheck::ExpectHelpAbove(Dialog, "F1");
        SaveScreenPicture(QString::fromLatin1(picture));
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+F4")}));
        EXPECT_TRUE(QTest::qWaitFor([Dialog] { return Dialog->isActiveWindow(); }, 10000));
    }
};

} // namespace

TEST_F(HelpAboveTopDialogsTest, F1InTheTestDataGeneratorShowsTheHelpAboveIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 850);
    ASSERT_TRUE(testwm::Activate(Main));
    auto *table = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), QStringLiteral("gen_target")));
    ASSERT_NE(table, nullptr);
    Flush();
    QWidget *button = table->tolCmd->widgetForAction(table->actDataGenerate);
    ASSERT_NE(button, nullptr);
    // 生成 opens the generator for the table; it runs its own loop until it closes.
    helpcheck::WhileModal("TfrmDataGenerate", [&] { ASSERT_TRUE(testwm::Click(button, button->rect().center())); },
                          [&](QWidget *generator) {
                              HelpOf(generator, "help-above-data-generator.png");
                              generator->close();
                          });
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

TEST_F(HelpAboveTopDialogsTest, F1InTheGrepDialogShowsTheHelpAboveIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 850);
    ASSERT_TRUE(testwm::Activate(Main));
    QToolButton *grep = Conn->findChild<QToolButton *>(QStringLiteral("btnGrep"));
    ASSERT_NE(grep, nullptr);
    helpcheck::WhileModal("TfrmGrep", [&] { ASSERT_TRUE(testwm::Click(grep, grep->rect().center())); },
                          [&](QWidget *dialog) {
                              HelpOf(dialog, "help-above-grep.png");
                              qobject_cast<QDialog *>(dialog)->reject();
                          });
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}
