// Reports of the connection window: the submenu "レポート出力(&X)", a copy of the main window's
// report items, and the command they run on the selected objects: the object list of a
// definition of the object-list kind in one workbook (a sheet per object type and schema), or
// the definition documents of the selected tables and views, one workbook each or one sheet
// each in one workbook. Every workbook is replaced only by a complete file; a failed object
// is counted and named, the others are written.
#include "browser/fobject.h"

#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "core/kddialogsupport.h"
#include "core/kdlistoutput.h"
#include "core/kdreportbook.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <tuple>

namespace {

// Failures named in the closing message at most.
constexpr int kNamedFailures = 10;

// The folder of a written file, with a trailing "/", for the option ExcelDir.
QString FolderOf(const QString &File)
{
    return QFileInfo(File).absolutePath() + QLatin1Char('/');
}

struct TReportRun {
    QString Name;
    int Written = 0;
    int Considered = 0; // tables and views tried
    QStringList Failures;
    bool Lost = false;
    void Fail(const QString &Object, const QString &Why)
    {
        Failures << Object + QStringLiteral(": ") + Why;
    }
    // The closing message: complete only when every object was written.
    QString Text() const
    {
        if (Considered == 0)
            return Name + QStringLiteral(" : 出力できるテーブルまたはビューが選択されていません。");
        if (Failures.isEmpty())
            return Name + QStringLiteral(" の出力が完了しました。");
        QString t = Name + QStringLiteral(" の出力を終了しました。\r\n") + QString::number(Considered)
                    + QStringLiteral(" 件中 ") + QString::number(Failures.size())
                    + QStringLiteral(" 件のオブジェクトを出力できませんでした。\r\n");
        if (Lost)
            t += QStringLiteral("データベースとの接続が切断されたため、処理を中断しました。\r\n");
        t += QStringLiteral("\r\n") + Failures.mid(0, kNamedFailures).join(QStringLiteral("\r\n"));
        if (Failures.size() > kNamedFailures)
            t += QStringLiteral("\r\n…");
        return t;
    }
    int Icon() const { return Failures.isEmpty() && Considered > 0 ? MB_ICONINFORMATION : MB_ICONWARNING; }
};

QString ErrorText(const std::exception &e)
{
    if (auto *w = dynamic_cast<const wb::Error *>(&e))
        return w->message();
    return QString::fromUtf8(e.what());
}

} // namespace

void TfrmObject::SetReportList(QMenu *source)
{
    mnuReport->clear();
    if (source) {
        for (QAction *item : source->actions()) {
            if (item->objectName() == u"mnuTB2" || item->isSeparator())
                break;
            QAction *a = mnuReport->addAction(item->text());
            const QString name = item->property("commandName").toString();
            a->setProperty("commandName", name.isEmpty() ? item->text() : name);
            a->setData(item->data());
            a->setShortcut(item->shortcut());
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            if (TkdMainForm *host = TkdMainForm::Instance())
                a->setIcon(host->Image(44));
            connect(a, &QAction::triggered, this, [this, a] { ReportClick(a); });
        }
    }
    mnuReport->setEnabled(!mnuReport->isEmpty() && lstObject && !lstObject->SelectedRows().isEmpty());
}

void TfrmObject::ReportClick(QAction *item)
{
    if (!item || !item->isVisible())
        return;
    const QString name = item->property("commandName").toString();
    GuardedCall([&] { RunReport(name.isEmpty() ? item->text() : name); });
}

void TfrmObject::RunReport(const QString &name)
{
    if (name.isEmpty() || lstObject->SelectedRows().isEmpty())
        return;
    // The definition as it stands now (the menu may be older than the file).
    const QString path = XlsDefPath(name);
    const TXlsDef def = LoadXlsDef(path);
    CheckXlsDefLayout(def, path);
    TkdOption &option = TkdOption::Global();
    if (def.Kind() == rtObject) {
        const QString target = XlsTargetFileName(PromptExcelFile(this, name));
        if (target.isEmpty() || target == u".xlsx")
            return;
        WriteObjectListReport(name, def, target);
        return;
    }
    const bool sheets = def.OutputType == 1;
    QString target, folder;
    if (sheets) {
        target = XlsTargetFileName(PromptExcelFile(this, name));
        if (target.isEmpty() || target == u".xlsx")
            return;
    } else {
        TOpenFileRequest req;
        req.Parent = this;
        req.Title = QStringLiteral("出力先を選択して下さい。");
        req.FileName = option.ExcelDir;
        req.Folder = true;
        folder = PromptOpenFile(req).trimmed();
        if (folder.isEmpty())
            return;
        if (!folder.endsWith(u'/'))
            folder += u'/';
    }

    // Catalog facts of the selected tables are read a block at a time.
    const TObjectListModel *m = lstObject->Model();
    TScriptBatch batch(this);
    for (int row : lstObject->SelectedRows())
        if (m->Row(row).ImageIndex == 45)
            batch.Add(45, m->Row(row).SubItems.value(kSubSchema), m->Row(row).Caption, QString());

    TReportRun run;
    run.Name = name;
    const QString ext = option.ExcelExt.isEmpty() ? QStringLiteral(".XLSX") : option.ExcelExt;
    int cut = 0;
    // One pass over the selection; Book is the shared book of one sheet per object, or null
    // for a file per object. (A book is never moved: its sheets point back to it.)
    auto documents = [&](wb::Workbook *book) {
        wb::Sheet *form = book ? &book->activeSheet() : nullptr;
        wb::Sheet *last = form;
        ObjectLoop(true, [&](int row) {
            if (run.Lost)
                return false;
            const TObjListRow &r = m->Row(row);
            if (r.ImageIndex != 45 && r.ImageIndex != 47)
                return true; // other kinds have no document
            ++run.Considered;
            const QString schema = r.SubItems.value(kSubSchema);
            const QString object = schema + QLatin1Char('.') + r.Caption;
            try {
                if (book) {
                    wb::Sheet &copy = book->copySheet(*form, *last, true);
                    try {
                        book->renameSheet(copy, ReportSheetName(object, *book, &copy));
                        WriteReportSheet(this, def, r.ImageIndex, schema, r.Caption, copy);
                    } catch (...) {
                        book->deleteSheet(copy); // no half-filled sheet stays in the book
                        throw;
                    }
                    last = &copy;
                } else {
                    const QString file = UniqueFileName(folder + SafeFileName(r.Caption) + ext);
                    wb::Workbook one = OpenReportBook(def, file);
                    WriteReportSheet(this, def, r.ImageIndex, schema, r.Caption, one.activeSheet());
                    one.save(file);
                    cut += one.cutTextCount();
                }
                ++run.Written;
                return true;
            } catch (const EAbort &) {
                throw;
            } catch (const std::exception &e) {
                run.Fail(object, ErrorText(e));
                if (dbsMain() && !dbsMain()->isConnected())
                    run.Lost = true;
                return false; // a failed object stays selected
            }
        });
        if (book && run.Written > 0) {
            book->deleteSheet(*form);
            book->sheet(0).activate();
            book->save(target);
            cut += book->cutTextCount();
        }
    };
    if (sheets) {
        wb::Workbook book = OpenReportBook(def, target);
        documents(&book);
    } else {
        documents(nullptr);
    }
    if (run.Written > 0)
        option.ExcelDir = sheets ? FolderOf(target) : folder;
    QString text = run.Text();
    if (cut > 0)
        text += QStringLiteral("\r\n") + CutTextWarning(cut);
    ShowMessageBox(text, cut > 0 ? MB_ICONWARNING | MB_OK : run.Icon() | MB_OK);
}

void TfrmObject::WriteObjectListReport(const QString &name, const TXlsDef &def, const QString &target)
{
    // The rows: type name, schema, name, owner and comment, in (type, schema, name) order
    // without regard to case.
    const TObjectListModel *m = lstObject->Model();
    int owner = -1, comment = -1;
    for (int c = 1; c < m->Columns().size(); ++c) {
        if (m->Columns().at(c).Caption == u"作成者")
            owner = c - 1;
        else if (m->Columns().at(c).Caption == u"コメント")
            comment = c - 1;
    }
    struct TEntry {
        QString Type, Schema, Name, Owner, Comment;
    };
    QList<TEntry> entries;
    for (int row : lstObject->SelectedRows()) {
        const TObjListRow &r = m->Row(row);
        entries << TEntry{r.SubItems.value(kSubTypeName), r.SubItems.value(kSubSchema), r.Caption,
                          owner >= 0 ? r.SubItems.value(owner) : QString(), comment >= 0 ? r.SubItems.value(comment) : QString()};
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Ignoring case, then (for the type and the schema, which make the sheets) exactly: the
    // rows of schemas "Rs" and "rs" make two runs, never interleave.
    std::stable_sort(entries.begin(), entries.end(), [&](const TEntry &a, const TEntry &b) {
        for (auto [x, y, exact] : {std::tuple{&a.Type, &b.Type, true}, std::tuple{&a.Schema, &b.Schema, true},
                                   std::tuple{&a.Name, &b.Name, false}}) {
            int c = collator.compare(*x, *y);
            if (c == 0 && exact)
                c = x->compare(*y);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    // Groups of one type and schema, in that order.
    QList<QList<TEntry>> groups;
    for (const TEntry &e : entries) {
        if (groups.isEmpty() || groups.last().first().Type != e.Type || groups.last().first().Schema != e.Schema)
            groups.append(QList<TEntry>());
        groups.last() << e;
    }

    TkdWaitCursor wait;
    wb::Workbook book = OpenReportBook(def, target);
    wb::Sheet &form = book.activeSheet();
    // Every group's sheet first (copies of the form, unfilled), then the fill: a copy made
    // later would carry the values of an earlier group.
    QList<wb::Sheet *> sheets{&form};
    for (int g = 1; g < groups.size(); ++g)
        sheets << &book.copySheet(form, *sheets.last(), true);
    const int height = XlsDefRecordHeight(def);
    const int width = XlsDefWidth(def);
    for (int g = 0; g < groups.size(); ++g) {
        const QList<TEntry> &group = groups.at(g);
        wb::Sheet &sheet = *sheets.at(g);
        book.renameSheet(sheet, ReportSheetName(group.first().Type + QLatin1Char('.') + group.first().Schema, book, &sheet));
        CheckXlsDefRecordsFit(def, group.size());
        RepeatBodyBlock(sheet, def.BodyTop, def.BodyCount, height, int(group.size()));
        QList<QVariantList> block(group.size() * height, QVariantList(width));
        for (const TXlsDefItem &i : def.Body) {
            for (int x = 0; x < group.size(); ++x) {
                const TEntry &e = group.at(x);
                QVariant v;
                switch (i.Item()) {
                case rtSeq: v = double(x + 1); break;
                case rtObjectName: v = ReportText(e.Name); break;
                case rtSchema: v = ReportText(e.Schema); break;
                case rtMaker: v = ReportText(e.Owner); break;
                case rtComment: v = ReportText(e.Comment); break;
                default: continue;
                }
                if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                    v = QVariant();
                block[x * height + i.Row - 1][i.Col - 1] = v;
            }
        }
        if (!def.Body.isEmpty())
            sheet.setValues(def.BodyTop, 1, block);
        for (const TXlsDefItem &i : def.Header) {
            if (i.Item() == rtObjectType)
                sheet.setText(i.Row, i.Col, ReportText(group.first().Type));
            else if (i.Item() == rtSchema)
                sheet.setText(i.Row, i.Col, ReportText(group.first().Schema));
        }
        sheet.selectA1();
    }
    form.activate();
    book.save(target);
    // Every listed row went into the book.
    ObjectLoop(false, [](int) { return true; });
    TkdOption::Global().ExcelDir = FolderOf(target);
    QString text = name + QStringLiteral(" の出力が完了しました。");
    const int cut = book.cutTextCount();
    if (cut > 0)
        text += QStringLiteral("\r\n") + CutTextWarning(cut);
    ShowMessageBox(text, (cut > 0 ? MB_ICONWARNING : MB_ICONINFORMATION) | MB_OK);
}
