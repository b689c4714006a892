/*
 * Provides the shared steps of report output: opening the starting workbook, naming its sheets,
 * multiplying a form's body rows, turning text into cell entries and handing definition documents
 * to a registered writer. The writer is one process-wide function object, so it has to be set
 * before WriteReportSheet is called, which throws otherwise. The other functions keep no state and
 * work on the book, sheet or text passed to them.
 */
#include "core/kdreportbook.h"

#include "core/kdsub_service.h"
#include "core/kdsub_text.h"

#include <algorithm>

namespace {
TReportSheetWriter &Writer()
{
    static TReportSheetWriter writer;
    return writer;
}
constexpr int kSheetNameMax = 31;
} // namespace

void SetReportSheetWriter(TReportSheetWriter W)
{
    Writer() = std::move(W);
}

TReportSheetWriter ReportSheetWriter()
{
    return Writer();
}

bool HasReportSheetWriter()
{
    return bool(Writer());
}

void WriteReportSheet(TkdConnForm *Owner, const TXlsDef &Def, int ObjType, const QString &Schema, const QString &Name,
                      wb::Sheet &Sheet)
{
    if (!Writer())
        throw TkdFileError(QStringLiteral("定義書を出力できません。"));
    Writer()(Owner, Def, ObjType, Schema, Name, Sheet);
}

wb::Workbook OpenReportBook(const TXlsDef &Def, const QString &Target)
{
    const QString form = XlsDefFormBook(Def.XlsFile, Target);
    return form.isEmpty() ? wb::Workbook::blank() : wb::Workbook::open(form);
}

QString ReportSheetName(const QString &Text, const wb::Workbook &Book, const wb::Sheet *Except)
{
    QString base = SafeFileName(Text);
    for (const QChar c : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        base.remove(c);
    // Control characters have no place in a sheet tab either.
    base.removeIf([](QChar c) { return c.unicode() < 0x20; });
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    // Cutting can expose an apostrophe at the new end, so trailing ones are removed after the cut.
    base = base.left(kSheetNameMax);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    auto taken = [&](const QString &name) {
        const wb::Sheet *s = Book.findSheet(name);
        return s && s != Except;
    };
    // Excel reserves the name History, so it gets a number even in a book without such a sheet:
    // "History (2)".
    if (!taken(base) && base.compare(QLatin1String("History"), Qt::CaseInsensitive) != 0)
        return base;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        // The suffix counts towards the limit: " (2)" takes 4 characters and leaves 27 for the
        // base, " (10)" leaves 26.
        QString stem = base.left(kSheetNameMax - int(suffix.size()));
        while (stem.endsWith(u'\''))
            stem.chop(1);
        const QString name = stem + suffix;
        if (!taken(name))
            return name;
    }
}

void RepeatBodyBlock(wb::Sheet &Sheet, int Top, int Count, int Height, int Records)
{
    if (Count < 1 || Height < 1 || Records <= Count)
        return;
    // Rounded up: 25 records at 10 per block need 3 blocks; with Height 2 the copies start at Top
    // + 20 and Top + 40.
    const int blocks = (Records + Count - 1) / Count;
    const int rows = Count * Height;
    for (int k = 1; k < blocks; ++k)
        Sheet.copyBlock(Top, 1, Top + rows - 1, 255, Top + k * rows, 1);
}

QString ReportText(const QString &Text)
{
    if (TrimBlanks(Text).startsWith(u'=') || Text.startsWith(u'\'')
        || wb::coerceEntry(Text, false).kind == wb::Entry::Number)
        return QLatin1Char('\'') + Text;
    return Text;
}

QString CutTextWarning(int Count)
{
    if (Count <= 0)
        return QString();
    return QString::number(Count)
           + QStringLiteral(" 個のセルの文字列が長すぎるため、32,767 文字で切り詰めました。");
}
