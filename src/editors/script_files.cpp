/*
 * Writes the scripts of a list's selected rows to files. ScriptSelectedRows gathers the rows, has
 * AskScriptPath settle the target, passes each row to the caller's callback and commits the files
 * before ShowScriptOutcome reports. An exception from the callback skips both the commit and the
 * message.
 */
#include "editors/script_files.h"
#include "platform/file_write.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "core/kddialogsupport.h"
#include "core/kdeditorreg.h"
#include "editors/list_loop.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool AskScriptPath(TkdConnForm *Owner, QWidget *Parent, QString &Path)
{
    QString nameTable;
    bool accepted = false;
    TOpenerArgs args;
    args.Owner = Owner;
    args.Parent = Parent;
    // The dialog answers through pointers to these locals, which are read as soon as Open returns;
    // an opener that never sets Accepted counts as Cancel.
    args.Values.insert(QStringLiteral("ScriptPath"), QVariant::fromValue<void *>(&Path));
    args.Values.insert(QStringLiteral("NameTable"), QVariant::fromValue<void *>(&nameTable));
    args.Values.insert(QStringLiteral("Accepted"), QVariant::fromValue<void *>(&accepted));
    kdopeners::Open(QStringLiteral("TfrmScriptOption"), args);
    if (!accepted)
        return false;
    Path = Path.trimmed();
    if (!TScriptOption::Global().OneScript) {
        // Only a folder is normalised, so that a file name can be appended directly: "C:\out"
        // becomes "C:/out/". An empty path stays empty and is refused below.
        Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!Path.isEmpty() && !Path.endsWith(QLatin1Char('/')))
            Path += QLatin1Char('/');
    }
    return !Path.isEmpty();
}

void ShowScriptOutcome(int Written, bool Interrupted, const QStringList &Empty)
{
    QString text = Interrupted ? QStringLiteral("スクリプト出力を中断しました。\r\n%1 個のオブジェクトのスクリプトを出力しました。").arg(Written)
                               : QStringLiteral("スクリプトが出力されました。");
    if (!Empty.isEmpty())
        text += QStringLiteral("\r\nスクリプトを作成できなかったオブジェクト: %1 個\r\n").arg(Empty.size())
                + Empty.join(QStringLiteral("\r\n"));
    ShowMessageBox(text, (Empty.isEmpty() && !Interrupted ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
}

void ScriptSelectedRows(TkdListView *List, TkdConnForm *Owner, QWidget *Parent,
                        const std::function<bool(TOutputFiles &Files, const QString &Path, const QString &Name)> &Write)
{
    // Taken before the loop, because the loop itself deselects rows.
    const QList<QTreeWidgetItem *> rows = SelectedInOrder(List);
    QString path;
    if (rows.isEmpty() || !Owner || !AskScriptPath(Owner, Parent, path))
        return;
    TkdWaitCursor wait;
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    int count = 0;
    int written = 0;
    bool interrupted = false;
    QStringList empty;
    // The files are written beside their targets and replace them once the loop is over (also
    // after Esc); an error ends the loop and leaves every file as it was.
    TOutputFiles files;
    for (QTreeWidgetItem *item : rows) {
        // The count runs one ahead of the rows done: Esc seen at the third row leaves two written,
        // and that row stays selected.
        if (step.Escape(loop, ++count, int(rows.size()))) {
            interrupted = true;
            break;
        }
        List->scrollToItem(item);
        const QString name = item->text(0);
        if (!Write(files, path, name))
            empty << name;
        item->setSelected(false);
        ++written;
    }
    // Reached after Esc too, so the rows finished before it still get their files.
    CommitScriptFiles(files);
    ShowScriptOutcome(written, interrupted, empty);
}
