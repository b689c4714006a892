// The SQL window's script files: open, save, and files dropped onto the window.
#include "sqltools/fsql.h"

#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

const QString &ScriptFilter()
{
    static const QString filter = QStringLiteral(
        "SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*");
    return filter;
}

} // namespace

void TfrmSQL::actOpenExecute()
{
    const QStringList files = PromptOpenFiles({this, QStringLiteral("開く"), ScriptFilter()});
    if (!files.isEmpty())
        LoadFiles(files);
    txtSQL->CloseCodeAssist(false);
}

bool TfrmSQL::LoadFiles(QStringList Files)
{
    Files.sort();
    // Every file is read before the editor changes: a file that cannot be read leaves the
    // text as it was.
    QString text;
    {
        TkdWaitCursor wait;
        const TFileEncoding encoding = GetFileEncoding();
        for (const QString &f : std::as_const(Files)) {
            QString part = ReadTextFile(f, encoding);
            if (!text.isEmpty() && !text.endsWith(u'\n'))
                text += QStringLiteral("\r\n");
            text += part;
        }
    }
    if (txtSQL->isModified() && !txtSQL->text().isEmpty()
        && ShowMessageBox(QStringLiteral("SQL が変更されています。ファイルの内容に置き換えますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return false;
    txtSQL->setText(text);
    txtSQL->setModified(false);
    txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSQL->setCursorPosition(0, 0);
    ReadIntoBuilder();
    return true;
}

void TfrmSQL::actSaveExecute()
{
    SaveScript();
}

bool TfrmSQL::SaveScript()
{
    TSaveFileRequest request;
    request.Parent = this;
    request.Title = QStringLiteral("保存");
    request.FileName = QStringLiteral("Script.sql");
    request.Filter = ScriptFilter();
    request.DefaultSuffix = QStringLiteral("sql");
    const QString path = PromptSaveFile(request);
    if (path.isEmpty())
        return false;
    const QString text = txtSQL->text();
    {
        TkdWaitCursor wait;
        WriteTextFile(path, text, GetFileEncoding(), false);
    }
    FKeptText = text;
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    return true;
}

bool TfrmSQL::HoldsUnkeptText() const
{
    // The editor's modified mark is cleared when the text is run (and recorded in the history)
    // or loaded; a saved text is kept in its file.
    if (!txtSQL || !txtSQL->isModified())
        return false;
    const QString text = txtSQL->text();
    return !text.trimmed().isEmpty() && text != FKeptText;
}

bool TfrmSQL::CloseQuery()
{
    if (HoldsUnkeptText()) {
        ShowForQuestion();
        switch (ShowMessageBox(QStringLiteral("SQL が変更されています。保存しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDCANCEL:
            return false;
        case IDYES: {
            // A cancelled dialog or a failed write keeps the window and its text.
            bool saved = false;
            GuardedCall([&] { saved = SaveScript(); });
            if (!saved)
                return false;
            break;
        }
        default:
            break;
        }
    }
    return TkdForm::CloseQuery();
}

QStringList TfrmSQL::DroppedFiles(const QMimeData *data)
{
    // Local paths are taken whole, however long.
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &u : data->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    return files;
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent *e)
{
    if (!DroppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        TkdForm::dragEnterEvent(e);
}

void TfrmSQL::dragMoveEvent(QDragMoveEvent *e)
{
    if (!DroppedFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        TkdForm::dragMoveEvent(e);
}

void TfrmSQL::dropEvent(QDropEvent *e)
{
    const QStringList files = DroppedFiles(e->mimeData());
    if (files.isEmpty()) {
        TkdForm::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    GuardedCall([&] { LoadFiles(files); });
}

bool TfrmSQL::eventFilter(QObject *watched, QEvent *e)
{
    // Files dropped onto the editor are opened, not inserted as their names.
    if (txtSQL && watched == txtSQL->viewport()) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            const QStringList files = DroppedFiles(d->mimeData());
            if (files.isEmpty())
                break;
            d->acceptProposedAction();
            if (e->type() == QEvent::Drop)
                GuardedCall([&] { LoadFiles(files); });
            return true;
        }
        default:
            break;
        }
    }
    return TkdForm::eventFilter(watched, e);
}
