// The Tools menu's script output options, with a connection window open.
#include "browser/fsoption.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using ScriptOptionMenuTest = testdb::ProgramTest;

// ツール → スクリプト出力オプション opens the options alone also while a connection window is
// open: titled スクリプト出力オプション, its button OK; OK stores the options and starts nothing.
// Before, with a connection open the command showed スクリプト出力 with 開始, a button that only
// stored the options. The output itself (the object list's スクリプト出力) still asks with 開始.
TEST_F(ScriptOptionMenuTest, TheToolsCommandOpensTheOptionsAloneWithAConnectionOpen)
{
    ASSERT_NE(Conn, nullptr);
    Conn->activateWindow();
    QString title, button;
    OnModalDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
        title = d->windowTitle();
        button = d->btnOk->text();
        d->btnOk->click();
    });
    QAction *command = Main->FindAction(QStringLiteral("actToolScriptOption"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_EQ(title, QStringLiteral("スクリプト出力オプション"));
    EXPECT_EQ(button, QStringLiteral("OK"));
}

} // namespace
