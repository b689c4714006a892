/*
 * Turns rows of cells into clipboard text. CopyRowsToClipboard takes its default from the options,
 * lets AskPasteChoice change and store it, then hands the separator to PasteRows, which builds the
 * whole text in memory and replaces the clipboard once at the end. PasteColumn links the calls:
 * the answer to one copy is the default of the next.
 */
#include "core/kdclipboard.h"

#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>

TPasteChoice DefaultPasteChoice()
{
    TPasteChoice c;
    c.Comma = TkdOption::Global().PasteColumn == 1;
    return c;
}

bool AskPasteChoice(TPasteChoice &Choice, bool WithHeading)
{
    TkdOption &opt = TkdOption::Global();
    if (opt.PasteDialog) {
        QList<MsgCheckItem> items;
        if (WithHeading)
            items.append({QStringLiteral("見出しを出力する"), Choice.Heading});
        items.append({QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), Choice.Comma});
        if (ShowCheckMessageBox(QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION, items)
            != IDYES)
            return false;
        if (WithHeading)
            Choice.Heading = items.at(0).Checked;
        // The comma box is appended last with or without the heading box, so last() finds it in
        // both cases.
        Choice.Comma = items.last().Checked;
    }
    // Stored without the dialog too: a PasteColumn of 2, which DefaultPasteChoice reads as TAB, is
    // written back as 0.
    opt.PasteColumn = Choice.Comma ? 1 : 0;
    return true;
}

QString PasteLine(const QStringList &Cells, QChar Separator)
{
    return Cells.join(Separator) + QStringLiteral("\r\n");
}

void SetClipboardUtf8(QByteArray Text)
{
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), Text);
    QApplication::clipboard()->setMimeData(data);
}

void ReportPasteDone(bool Stopped)
{
    ShowMessageBox(Stopped ? QStringLiteral("クリップボードへの出力を中断しました。")
                           : QStringLiteral("クリップボードに出力しました。"),
                   MB_OK | MB_ICONINFORMATION);
}

TPasteResult PasteRows(int Count, const std::function<QStringList(int)> &Row, QChar Separator)
{
    TPasteResult result;
    QString text;
    {
        TkdLoopScope loop;
        TkdMainForm *host = TkdMainForm::Instance();
        QElapsedTimer shown;
        for (int i = 0; i < Count; ++i) {
            // Esc is looked at before every row; the status bar is repainted a few times a
            // second only, so a long copy spends its time on the rows.
            if (EscapePressed()) {
                result.Stopped = true;
                break;
            }
            // The timer is not valid before its first start, so the first row is reported at once.
            if (host && (!shown.isValid() || shown.elapsed() >= 100)) {
                host->SetLoopMessage(i, Count);
                shown.start();
            }
            text += PasteLine(Row(i), Separator);
            ++result.Rows;
        }
    }
    // The loop scope has ended by now, before the message box opens.
    QApplication::clipboard()->setText(text);
    ReportPasteDone(result.Stopped);
    return result;
}

TPasteResult CopyRowsToClipboard(int Count, const std::function<QStringList(int)> &Row)
{
    TPasteChoice choice = DefaultPasteChoice();
    if (!AskPasteChoice(choice))
        return {-1, false};
    return PasteRows(Count, Row, choice.Separator());
}
