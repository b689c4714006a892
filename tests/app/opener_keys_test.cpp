// Every window key that a command of the program names (menu and tool-bar actions of the main
// window, the connection window's list and tree commands, the editors' and tools' buttons) has
// an opener once main() has registered the program's windows: no command answers with
// "この機能はまだ利用できません。". The keys are read from the sources, so a command added
// later with a key nobody registers fails here.
#include "core/kdopeners.h"
#include "main/program_windows.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The keys the sources hand to the opener table: directly, through the windows' small opener
// helpers, or as the key column of a command table row ({"actName", …, "TfrmKey"}).
QMap<QString, QString> KeysNamedByCommands()
{
    static const QRegularExpression call(QString::fromUtf8(
        R"re((?:kdopeners::Open|OpenWindow|selectionOpener|opener|OpenWithSelectedTables)\(\s*QStringLiteral\("(Tfrm\w+)"\))re"));
    static const QRegularExpression row(QString::fromUtf8(R"re(\{\s*"act\w+"[^{}]*"(Tfrm\w+)"\s*\})re"));
    QMap<QString, QString> keys; // key -> first file naming it
    QDirIterator it(QStringLiteral(VANTOR_SOURCE_DIR), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression *re : {&call, &row}) {
            auto m = re->globalMatch(text);
            while (m.hasNext()) {
                const QString key = m.next().captured(1);
                if (!keys.contains(key))
                    keys.insert(key, path.mid(path.indexOf(QLatin1String("/src/")) + 1));
            }
        }
    }
    return keys;
}

TEST(OpenerKeys, EveryKeyACommandNamesIsRegisteredFromMain)
{
    const QMap<QString, QString> keys = KeysNamedByCommands();
    // The scan itself finds the commands it is meant to check (main window, list, tree,
    // editors, SQL tools).
    for (const char *known : {"TfrmSQL", "TfrmUserList", "TfrmGrant", "TfrmExecProc", "TfrmField", "TfrmXLSSetup",
                              "TfrmSQLCatch", "TfrmPerform", "TfrmAnalyze", "TfrmComp"})
        EXPECT_TRUE(keys.contains(QLatin1String(known))) << known;
    kdopeners::Clear();
    RegisterProgramWindows();
    QStringList missing;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (!kdopeners::IsRegistered(it.key()))
            missing << it.key() + QStringLiteral(" (") + it.value() + u')';
    EXPECT_TRUE(missing.isEmpty()) << "keys without an opener: " << missing.join(QStringLiteral(", ")).toStdString();
    UnregisterProgramWindows();
    kdopeners::Clear();
}

} // namespace
