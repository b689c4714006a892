// Reports of the real connection window against the sandbox server, with the windows main()
// registers: the submenu and the main window's report menu copy the usable definitions; the
// object-list report writes a sheet per type and schema; the definition documents go one
// file per table or view into a chosen folder, or one sheet each into one book built on a
// form; a failed object is counted, named and left selected; a report that writes nothing
// says so. Every book is read back with openpyxl.
#include "objcommands_fixture.h"
#include "support/testdb.h"

#include "core/kddialogsupport.h"
#include "core/kdreportbook.h"
#include "core/kdsub_start.h"
#include "core/kdxlsdef.h"
#include "main/program_windows.h"
#include "platform/workbook_fixture.h"
#include "support/modal.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "transfer/report_definition_editor.h"

#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QComboBox>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace objcmds;
using namespace wbtest;

class ReportTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        InitializeSharedUnit();
        ObjectCommandsTest::SetUp();
        QDir(XlsDefFolder()).removeRecursively();
        FOldSave = SetSaveFileHook([this](const TSaveFileRequest &r) -> std::optional<QString> {
            SaveProposed = r.FileName;
            if (SaveAnswer.isEmpty())
                return std::nullopt;
            return SaveAnswer;
        });
        FOldOpen = SetOpenFileHook([this](const TOpenFileRequest &r) -> std::optional<QString> {
            FolderTitle = r.Title;
            if (FolderAnswer.isEmpty())
                return std::nullopt;
            return FolderAnswer;
        });
    }
    void TearDown() override
    {
        SetSaveFileHook(FOldSave);
        SetOpenFileHook(FOldOpen);
        QDir(XlsDefFolder()).removeRecursively();
        ObjectCommandsTest::TearDown();
    }
    static void Define(const QString &name, const QString &type, int outputType, QList<TXlsDefItem> header,
                       QList<TXlsDefItem> body, const QString &form = QString(), int top = 3, int count = 2)
    {
        TXlsDef d;
        d.Type = type;
        d.OutputType = outputType;
        d.BodyTop = top;
        d.BodyCount = count;
        d.XlsFile = form;
        d.Header = std::move(header);
        d.Body = std::move(body);
        WriteXlsDefFile(XlsDefPath(name), d);
    }
    static QAction *Item(QMenu *menu, const QString &name)
    {
        for (QAction *a : menu->actions())
            if (a->property("commandName").toString() == name)
                return a;
        return nullptr;
    }
    // From the main window's report menu, with `f` the current connection window.
    void RunFromMain(const QString &name)
    {
        Main->SetReportList();
        QAction *a = Item(Main->mnuReportMenu, name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        Boxes.clear();
        a->trigger();
        Flush();
    }
    void RunFromSubmenu(TfrmObject *f, const QString &name)
    {
        Main->SetReportList();
        QAction *a = Item(f->mnuReport, name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        Boxes.clear();
        a->trigger();
        Flush();
    }
    QTemporaryDir Out;
    QString SaveAnswer, SaveProposed, FolderAnswer, FolderTitle;
    TSaveFileHook FOldSave;
    TOpenFileHook FOldOpen;
};

TEST_F(ReportTest, MenusCopyTheUsableDefinitionsWithTheirKinds)
{
    Define(u("b-list"), u("OBJECT"), 0, {}, {{"OBJECTNAME", 1, 1}});
    Define(u("A&docs"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}});
    Define(u("c-files"), u("VIEW"), 0, {}, {{"COLUMNNAME", 1, 1}});
    QDir().mkpath(XlsDefFolder());
    QFile broken(XlsDefFolder() + u("d-broken.def"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<KDDOC KDDOC-VERSION=\"3\"/>");
    broken.close();
    TfrmObject *f = Open();
    Main->SetReportList();
    QStringList captions;
    QList<int> tags;
    for (QAction *a : f->mnuReport->actions()) {
        captions << a->text();
        tags << a->data().toInt();
    }
    EXPECT_EQ(captions, (QStringList{u("A&&docs"), u("b-list"), u("c-files")}));
    EXPECT_EQ(tags, (QList<int>{2, 0, 1}));
    // A picture of the connection window with the submenu dropped down, for a look by hand.
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        exec(u("CREATE TABLE orders (id int)"));
        SelectType(f, 45);
        SelectRows(f, {u("orders")});
        f->window()->resize(900, 560);
        Flush();
        const QPoint at(f->width() / 3, f->height() / 4);
        f->mnuReport->popup(f->mapToGlobal(at));
        Flush();
        QPixmap shot = f->grab();
        {
            QPainter p(&shot);
            p.drawPixmap(at, f->mnuReport->grab());
        }
        f->mnuReport->hide();
        shot.save(dir + u("/connection_report_submenu.png"));
        f->lstObject->clearSelection();
    }
    // Nothing selected: the submenu is off, and an item does nothing.
    f->mnuObjectClick();
    EXPECT_FALSE(f->mnuReport->isEnabled());
    RunFromSubmenu(f, u("b-list"));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(SaveProposed.isEmpty());
    f->close();
    Flush();
}

// A new user, with nothing prepared (no definition, no form book), makes an object-list
// definition in the definition window (ツール → レポート出力 → レポート定義の登録) and writes it
// from the connection window's object menu into a blank book. Before, 追加 stood disabled while
// no definition existed, so the window offered no way to a first one.
TEST_F(ReportTest, ANewUserDefinesAListWithoutAFormBookAndWritesItFromTheObjectList)
{
    exec(u("CREATE TABLE orders (id int)"));
    exec(u("COMMENT ON TABLE orders IS '受注'"));
    ASSERT_FALSE(QDir(XlsDefFolder()).exists());
    TfrmObject *f = Open();
    const QString name = RepDataLabel(rtObject);
    bool ran = false;
    OnModalDialog<TfrmXLSSetup>([&](TfrmXLSSetup *d) {
        ran = true;
        EXPECT_EQ(d->tabReport->count(), 0);
        auto click = [d](QAction *a) {
            auto *b = qobject_cast<QToolButton *>(d->tolCmd->widgetForAction(a));
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(b->isEnabled()) << a->objectName().toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
            Flush();
        };
        click(d->actAdd);
        // The kind chosen from its list: the name is proposed, the form book may stay empty.
        d->cmbDataType->setFocus();
        d->cmbDataType->setCurrentIndex(d->cmbDataType->findData(rtObject));
        emit d->cmbDataType->activated(d->cmbDataType->currentIndex());
        Flush();
        EXPECT_EQ(d->txtName->text(), name);
        EXPECT_TRUE(d->txtXlsFile->text().isEmpty());
        EXPECT_EQ(d->txtXlsFile->placeholderText(), u("省略すると白紙のブックに出力します"));
        for (auto [box, text] : {std::pair{d->txtBodyTop, u("3")}, std::pair{d->txtBodyCount, u("1")}}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
        }
        const struct {
            TkdStringGrid *grid;
            int row;
            const char *r, *c, *item;
        } items[] = {{d->grdHeaderCol, 1, "1", "1", "オブジェクトタイプ"}, {d->grdHeaderCol, 2, "1", "2", "スキーマ"},
                     {d->grdBodyCol1, 1, "1", "1", "連番"},               {d->grdBodyCol1, 2, "1", "2", "オブジェクト名"},
                     {d->grdBodyCol1, 3, "1", "3", "コメント"}};
        for (const auto &i : items) {
            i.grid->StoreEditText(0, i.row, u(i.r));
            i.grid->StoreEditText(1, i.row, u(i.c));
            i.grid->StoreEditText(2, i.row, QString::fromUtf8(i.item));
        }
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
            d->grab().save(dir + u("/report_definition_without_form.png"));
        click(d->actOk);
        EXPECT_FALSE(d->Changed()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(d->tabReport->tabText(d->tabReport->currentIndex()), name);
        click(d->actExit);
    });
    Main->FindAction(u("actToolReportSetup"))->trigger();
    Flush();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(QFileInfo::exists(XlsDefPath(name)));
    EXPECT_TRUE(LoadXlsDef(XlsDefPath(name)).XlsFile.isEmpty());

    // The object menu's レポート出力 holds the new definition (the menus were rebuilt as the
    // definition window closed) and is enabled for the selected table.
    SelectType(f, 45);
    SelectRows(f, {u("orders")});
    EXPECT_TRUE(f->mnuReport->isEnabled());
    QAction *item = Item(f->mnuReport, name);
    ASSERT_NE(item, nullptr);
    SaveAnswer = Out.filePath(u("一覧.xlsx"));
    Boxes.clear();
    item->trigger();
    Flush();
    EXPECT_EQ(Boxes, QStringList{name + u(" の出力が完了しました。")});
    EXPECT_TRUE(xlsxcheck::problems(SaveAnswer).isEmpty()) << xlsxcheck::problems(SaveAnswer).join(u("; ")).toStdString();
    const QJsonObject book = dump(SaveAnswer);
    ASSERT_EQ(book.value(u("sheets")).toArray().size(), 1);
    const QJsonObject sheet = sheetOf(book, 0);
    EXPECT_EQ(sheet.value(u("name")).toString(), u("TABLE.") + schema());
    EXPECT_EQ(cellOf(sheet, u("A1")).value(u("v")).toString(), u("TABLE"));
    EXPECT_EQ(cellOf(sheet, u("B1")).value(u("v")).toString(), schema());
    EXPECT_EQ(cellOf(sheet, u("A3")).value(u("v")).toDouble(), 1);
    EXPECT_EQ(cellOf(sheet, u("B3")).value(u("v")).toString(), u("orders"));
    EXPECT_EQ(cellOf(sheet, u("C3")).value(u("v")).toString(), u("受注"));
    f->close();
    Flush();
}

TEST_F(ReportTest, ObjectListOfTwoTypesInOneSchemaGetsASheetEach)
{
    exec(u("CREATE TABLE t2 (a int)"));
    exec(u("CREATE TABLE \"T1\" (a int)"));
    exec(u("COMMENT ON TABLE t2 IS '=1+1'"));
    exec(u("CREATE VIEW v1 AS SELECT 1 AS x"));
    Define(u("一覧"), u("OBJECT"), 0, {{"OBJECTTYPE", 1, 1}, {"SCHEMA", 1, 2}},
           {{"SEQ", 1, 1}, {"OBJECTNAME", 1, 2}, {"SCHEMA", 1, 3}, {"MAKER", 1, 4}, {"COMMENT", 2, 2}});
    TfrmObject *f = Open();
    SelectType(f, 1);
    SelectRows(f, {u("v1"), u("t2"), u("T1")});
    SaveAnswer = Out.filePath(u("list.xlsx"));
    TkdOption::Global().ExcelDir = QDir::tempPath() + u("/");
    RunFromMain(u("一覧"));
    EXPECT_EQ(Boxes, QStringList{u("一覧 の出力が完了しました。")});
    EXPECT_TRUE(SaveProposed.endsWith(u("/一覧.xlsx"))) << SaveProposed.toStdString();
    EXPECT_EQ(TkdOption::Global().ExcelDir, Out.path() + u("/"));
    EXPECT_TRUE(SelectedNames(f).isEmpty());
    const QJsonObject book = dump(SaveAnswer);
    const QJsonArray sheets = book.value(u("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject tables = sheetOf(book, 0), views = sheetOf(book, 1);
    EXPECT_EQ(tables.value(u("name")).toString(), u("TABLE.") + schema());
    EXPECT_EQ(views.value(u("name")).toString(), u("VIEW.") + schema());
    EXPECT_EQ(cellOf(tables, u("A1")).value(u("v")).toString(), u("TABLE"));
    EXPECT_EQ(cellOf(tables, u("B1")).value(u("v")).toString(), schema());
    // Records of two rows from row 3, in name order without regard to case.
    EXPECT_EQ(cellOf(tables, u("A3")).value(u("v")).toDouble(), 1);
    EXPECT_EQ(cellOf(tables, u("B3")).value(u("v")).toString(), u("T1"));
    EXPECT_EQ(cellOf(tables, u("B5")).value(u("v")).toString(), u("t2"));
    EXPECT_EQ(cellOf(tables, u("B6")).value(u("v")).toString(), u("=1+1"));
    EXPECT_TRUE(cellOf(tables, u("B6")).value(u("quote")).toBool());
    EXPECT_EQ(cellOf(tables, u("D3")).value(u("v")).toString(), testdb::params().user);
    EXPECT_EQ(cellOf(views, u("B3")).value(u("v")).toString(), u("v1"));
    f->close();
    Flush();
}

// Schemas whose names differ only in case ("Rs" and "rs") make a sheet each, their rows
// together and numbered from 1: the rows are sorted without regard to case, but never
// interleave two such schemas.
TEST_F(ReportTest, SchemasDifferingInCaseGetASheetEachWithTheirRowsTogether)
{
    exec(u("CREATE TABLE t1 (a int)"));
    Define(u("一覧"), u("OBJECT"), 0, {{"OBJECTTYPE", 1, 1}, {"SCHEMA", 1, 2}},
           {{"SEQ", 1, 1}, {"OBJECTNAME", 1, 2}, {"SCHEMA", 1, 3}});
    TfrmObject *f = Open();
    SelectType(f, 1);
    const int row = RowOf(f, u("t1"));
    ASSERT_GE(row, 0);
    const struct { const char *schema, *name; } rows[] = {{"rs", "a"}, {"Rs", "b"}, {"rs", "c"}, {"Rs", "d"}};
    std::vector<TObjListRow> copies;
    for (const auto &r : rows) {
        TObjListRow copy = f->lstObject->Model()->Row(row);
        copy.Caption = QString::fromUtf8(r.name);
        copy.SubItems[kSubSchema] = QString::fromUtf8(r.schema);
        copies.push_back(copy);
    }
    f->lstObject->Model()->AppendRows(std::move(copies));
    SelectRows(f, {u("a"), u("b"), u("c"), u("d")});
    SaveAnswer = Out.filePath(u("case.xlsx"));
    RunFromMain(u("一覧"));
    EXPECT_EQ(Boxes, QStringList{u("一覧 の出力が完了しました。")});
    const QJsonObject book = dump(SaveAnswer);
    const QJsonArray sheets = book.value(u("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    QMap<QString, QStringList> names;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject sheet = sheetOf(book, i);
        const QString schema = cellOf(sheet, u("B1")).value(u("v")).toString();
        // Sheet names are unique ignoring case in a workbook: the second gets its number.
        EXPECT_TRUE(sheet.value(u("name")).toString().startsWith(u("TABLE.") + schema)) << sheet.value(u("name")).toString().toStdString();
        for (int r = 3; !cellOf(sheet, u("B%1").arg(r)).value(u("v")).toString().isEmpty(); ++r) {
            EXPECT_EQ(cellOf(sheet, u("A%1").arg(r)).value(u("v")).toDouble(), r - 2);
            EXPECT_EQ(cellOf(sheet, u("C%1").arg(r)).value(u("v")).toString(), schema);
            names[schema] << cellOf(sheet, u("B%1").arg(r)).value(u("v")).toString();
        }
    }
    EXPECT_EQ(names.value(u("Rs")), (QStringList{u("b"), u("d")}));
    EXPECT_EQ(names.value(u("rs")), (QStringList{u("a"), u("c")}));
    f->close();
    Flush();
}

TEST_F(ReportTest, FilesPerObjectCountAFailedObjectAndKeepItSelected)
{
    exec(u("CREATE TABLE orders (id int PRIMARY KEY, note text)"));
    exec(u("CREATE TABLE gone (a int)"));
    exec(u("CREATE VIEW recent AS SELECT id FROM orders"));
    exec(u("CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    Define(u("files"), u("TABLE"), 0, {{"TABLENAME", 1, 1}, {"VIEWNAME", 1, 2}},
           {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}, {"PK", 1, 3}});
    TfrmObject *f = Open();
    SelectType(f, 1);
    // Only a function: no document at all, and it says so.
    SelectRows(f, {u("f")});
    FolderAnswer = Out.path();
    RunFromSubmenu(f, u("files"));
    EXPECT_EQ(FolderTitle, u("出力先を選択して下さい。"));
    EXPECT_EQ(Boxes, QStringList{u("files : 出力できるテーブルまたはビューが選択されていません。")});
    EXPECT_TRUE(QDir(Out.path()).entryList(QDir::Files).isEmpty());

    SelectRows(f, {u("orders"), u("gone"), u("recent")});
    exec(u("DROP TABLE gone")); // dropped between selection and output
    RunFromSubmenu(f, u("files"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(u("files の出力を終了しました。\r\n3 件中 1 件のオブジェクトを出力できませんでした。")))
        << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().contains(schema() + u(".gone: 定義情報を読み込めませんでした。")));
    EXPECT_EQ(SelectedNames(f), QStringList{u("gone")});
    QStringList files = QDir(Out.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{u("orders.XLSX"), u("recent.XLSX")}));
    const QJsonObject orders = sheetOf(dump(Out.filePath(u("orders.XLSX"))), 0);
    EXPECT_EQ(cellOf(orders, u("A1")).value(u("v")).toString(), u("orders"));
    EXPECT_EQ(cellOf(orders, u("B3")).value(u("v")).toString(), u("id"));
    EXPECT_EQ(cellOf(orders, u("C3")).value(u("v")).toDouble(), 1);
    EXPECT_EQ(cellOf(orders, u("B4")).value(u("v")).toString(), u("note"));
    const QJsonObject recent = sheetOf(dump(Out.filePath(u("recent.XLSX"))), 0);
    EXPECT_EQ(cellOf(recent, u("B1")).value(u("v")).toString(), u("recent"));
    EXPECT_TRUE(cellOf(recent, u("A1")).value(u("v")).isNull() || cellOf(recent, u("A1")).isEmpty());
    EXPECT_EQ(TkdOption::Global().ExcelDir, Out.path() + u("/"));
    // Run again: the existing files stay, new ones get numbers.
    SelectRows(f, {u("orders")});
    RunFromSubmenu(f, u("files"));
    EXPECT_EQ(Boxes, QStringList{u("files の出力が完了しました。")});
    EXPECT_TRUE(QFile::exists(Out.filePath(u("orders01.XLSX"))));
    f->close();
    Flush();
}

TEST_F(ReportTest, SheetsPerObjectOnAFormWithThirtyOneCharacterClashes)
{
    const QString form = makeForm(u("body"), Out.filePath(u("form.xlsx")));
    const QString longA = u("a_table_name_that_runs_long_001");
    const QString longB = u("a_table_name_that_runs_long_002");
    exec(u("CREATE TABLE ") + longA + u(" (x int, y text)"));
    exec(u("CREATE TABLE ") + longB + u(" (z int)"));
    Define(u("sheets"), u("TABLE"), 1, {{"TABLENAME", 3, 2}}, {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}}, form, 5, 20);
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {longA, longB});
    SaveAnswer = Out.filePath(u("book.xlsx"));
    RunFromMain(u("sheets"));
    EXPECT_EQ(Boxes, QStringList{u("sheets の出力が完了しました。")});
    EXPECT_TRUE(xlsxcheck::problems(SaveAnswer).isEmpty());
    const QJsonObject book = dump(SaveAnswer);
    QStringList names;
    for (const QJsonValue &s : book.value(u("sheets")).toArray())
        names << s.toObject().value(u("name")).toString();
    const QString first = (schema() + u(".") + longA).left(31);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.at(0), first);
    EXPECT_NE(names.at(1), first);
    EXPECT_TRUE(names.at(1).endsWith(u(" (2)"))) << names.at(1).toStdString();
    EXPECT_LE(names.at(1).size(), 31);
    EXPECT_EQ(names.at(2), u("other")); // the form's other sheet stays; the form sheet is gone
    const QJsonObject a = sheetOf(book, 0), b = sheetOf(book, 1);
    EXPECT_EQ(cellOf(a, u("B3")).value(u("v")).toString(), longA);
    EXPECT_EQ(cellOf(a, u("B6")).value(u("v")).toString(), u("y"));
    EXPECT_EQ(cellOf(b, u("B5")).value(u("v")).toString(), u("z"));
    // The form's title, print area and merges came along with each copy.
    EXPECT_EQ(cellOf(b, u("A1")).value(u("v")).toString(), u("テーブル定義書"));
    EXPECT_TRUE(b.value(u("merges")).toArray().contains(u("A1:E1")));
    EXPECT_FALSE(b.value(u("printArea")).toString().isEmpty());
    f->close();
    Flush();
}

TEST_F(ReportTest, EscBetweenObjectsKeepsTheSheetsMadeAndTheRestSelected)
{
    for (int i = 1; i <= 4; ++i)
        exec(u("CREATE TABLE t%1 (a int)").arg(i));
    Define(u("sheets"), u("TABLE"), 1, {{"TABLENAME", 1, 1}}, {{"COLUMNNAME", 1, 1}});
    TfrmObject *f = Open();
    const TReportSheetWriter real = ReportSheetWriter();
    int calls = 0;
    SetReportSheetWriter([&](TkdConnForm *o, const TXlsDef &d, int t, const QString &s, const QString &n, wb::Sheet &sh) {
        real(o, d, t, s, n, sh);
        if (++calls == 2) {
            // Esc arrives while the second document is written; the loop looks every 50 ms.
            QCoreApplication::postEvent(f->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QThread::msleep(60);
        }
    });
    SelectType(f, 45);
    SelectRows(f, {u("t1"), u("t2"), u("t3"), u("t4")});
    SaveAnswer = Out.filePath(u("esc.xlsx"));
    RunFromSubmenu(f, u("sheets"));
    EXPECT_EQ(Boxes, QStringList{u("sheets の出力が完了しました。")});
    EXPECT_EQ(SelectedNames(f), (QStringList{u("t3"), u("t4")}));
    QStringList names;
    for (const QJsonValue &sh : dump(SaveAnswer).value(u("sheets")).toArray())
        names << sh.toObject().value(u("name")).toString();
    EXPECT_EQ(names, (QStringList{schema() + u(".t1"), schema() + u(".t2")}));
    SetReportSheetWriter(real);
    f->close();
    Flush();
}

TEST_F(ReportTest, ALostConnectionEndsTheLoopWithOneMessage)
{
    for (int i = 1; i <= 3; ++i)
        exec(u("CREATE TABLE t%1 (a int)").arg(i));
    // The reference trees are read table by table (the columns came in one block read).
    Define(u("files"), u("TABLE"), 0, {{"TABLENAME", 1, 1}, {"CROSS", 2, 1}}, {{"COLUMNNAME", 1, 1}});
    TfrmObject *f = Open();
    const int pid = f->GetMySID();
    ASSERT_GT(pid, 0);
    const TReportSheetWriter real = ReportSheetWriter();
    int calls = 0;
    SetReportSheetWriter([&](TkdConnForm *o, const TXlsDef &d, int t, const QString &s, const QString &n, wb::Sheet &sh) {
        if (++calls == 2)
            exec(u("SELECT pg_terminate_backend(%1)").arg(pid)); // the server goes away
        real(o, d, t, s, n, sh);
    });
    SelectType(f, 45);
    SelectRows(f, {u("t1"), u("t2"), u("t3")});
    FolderAnswer = Out.path();
    RunFromSubmenu(f, u("files"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("2 件中 1 件のオブジェクトを出力できませんでした。"))) << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().contains(u("データベースとの接続が切断されたため、処理を中断しました。")));
    EXPECT_EQ(calls, 2); // the third object was not tried
    EXPECT_EQ(SelectedNames(f), (QStringList{u("t2"), u("t3")}));
    EXPECT_EQ(QDir(Out.path()).entryList(QDir::Files), QStringList{u("t1.XLSX")});
    SetReportSheetWriter(real);
    Boxes.clear();
    Answer = [](MessageBoxRequest &) { return IDNO; };
    f->close();
    Flush();
}

TEST_F(ReportTest, BrokenDefinitionOrFormNamesTheFileAndWritesNothing)
{
    exec(u("CREATE TABLE t (a int)"));
    Define(u("nocount"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}}, QString(), 3, 0);
    QFile legacy(Out.filePath(u("old.xls")));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    legacy.close();
    Define(u("legacy"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}}, Out.filePath(u("old.xls")));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("t")});
    SaveAnswer = Out.filePath(u("out.xlsx"));
    const QString dirBefore = TkdOption::Global().ExcelDir;
    RunFromSubmenu(f, u("nocount"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("BODYCOUNT"))) << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().contains(u("nocount.def")));
    RunFromSubmenu(f, u("legacy"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("old.xls"))) << Boxes.first().toStdString();
    EXPECT_FALSE(QFile::exists(SaveAnswer));
    EXPECT_EQ(TkdOption::Global().ExcelDir, dirBefore);
    EXPECT_EQ(SelectedNames(f), QStringList{u("t")});
    f->close();
    Flush();
}

} // namespace

namespace {

// An item of the main window's ツール → レポート出力 clicked with the mouse; Meanwhile runs
// while the menu is open (its items were enabled as it opened).
void ClickMainReportItem(TfrmMain *Main, const QString &Name, const std::function<void()> &Meanwhile = {})
{
    QMenu *menu = Main->mnuReportMenu;
    menu->popup(Main->mapToGlobal(QPoint(40, 40)));
    Flush();
    ASSERT_TRUE(menu->isVisible());
    QAction *item = nullptr;
    for (QAction *a : menu->actions())
        if (a->property("commandName").toString() == Name)
            item = a;
    ASSERT_NE(item, nullptr) << Name.toStdString();
    ASSERT_TRUE(item->isEnabled());
    if (Meanwhile)
        Meanwhile();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    Flush();
    menu->hide();
}

} // namespace

// A report chosen from the main window's menu that cannot run says why, each time in one box:
// a definition that cannot be used or read names its file, and the selection gone between the
// menu's opening and the click (a list that refilled meanwhile) is said too. Before, the main
// window dropped whatever its report command did not report itself, and the lost selection
// did nothing at all. The reason a definition could not be read is given in Japanese.
TEST_F(ReportTest, TheMainMenusReportSaysWhyItCannotRun)
{
    exec(u("CREATE TABLE t (a int)"));
    Define(u("nocount"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}}, QString(), 3, 0);
    Define(u("gone"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}});
    Define(u("ok"), u("TABLE"), 1, {}, {{"COLUMNNAME", 1, 1}});
    TfrmObject *f = Open();
    Main->SetReportList();
    SaveAnswer = Out.filePath(u("out.xlsx"));
    const struct {
        const char *what;
        QString item;
        std::function<void()> meanwhile;
        QStringList says; // every part of the one box
    } cases[] = {
        {"a definition that cannot be used", u("nocount"), {}, {u("BODYCOUNT"), u("nocount.def")}},
        {"a definition removed after the menu was made", u("gone"),
         [] { QFile::remove(XlsDefPath(u("gone"))); }, {u("ファイルを開けません。"), u("gone.def"), u("ファイルまたはフォルダーがありません")}},
        {"the selection gone meanwhile", u("ok"), [f] { f->lstObject->clearSelection(); },
         {u("ok : 出力するオブジェクトが選択されていません。")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SelectType(f, 45);
        SelectRows(f, {u("t")});
        Boxes.clear();
        ClickMainReportItem(Main, c.item, c.meanwhile);
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
        for (const QString &part : c.says)
            EXPECT_TRUE(Boxes.first().contains(part)) << Boxes.first().toStdString();
        // The system's reason is given in Japanese, never in the C library's English.
        EXPECT_FALSE(Boxes.first().contains(u("No such file"))) << Boxes.first().toStdString();
        EXPECT_FALSE(QFile::exists(SaveAnswer));
    }
    // The same menu runs a usable definition.
    SelectRows(f, {u("t")});
    Boxes.clear();
    ClickMainReportItem(Main, u("ok"));
    EXPECT_EQ(Boxes, QStringList{u("ok の出力が完了しました。")});
    EXPECT_TRUE(QFile::exists(SaveAnswer));
    f->close();
    Flush();
}
