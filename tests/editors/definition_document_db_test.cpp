// Definition documents against the sandbox server, with the windows main() registers: the
// table and view editors' report entries (their kind only, descending names, the object
// menu's entries off for a new object) write the shown object; the snapshot of every table
// and view of the sample database equals what its editor shows, and each one's document is
// written. Books are read back with openpyxl.
#include "editors/editor_fixture.h"
#include "support/testdb.h"

#include "controls/kdgrid.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdreportbook.h"
#include "core/kdsub_start.h"
#include "core/kdxlsdef.h"
#include "editors/definition_document.h"
#include "editors/table_editor.h"
#include "editors/view_editor.h"
#include "frames/storage_frame.h"
#include "main/program_windows.h"
#include "platform/workbook_fixture.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace wbtest;

class DefinitionDocumentTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        InitializeSharedUnit();
        EditorDbTest::SetUp();
        RegisterProgramWindows();
        QDir(XlsDefFolder()).removeRecursively();
        FOldSave = SetSaveFileHook([this](const TSaveFileRequest &r) -> std::optional<QString> {
            Proposed = r.FileName;
            return Answer.isEmpty() ? std::nullopt : std::optional<QString>(Answer);
        });
    }
    void TearDown() override
    {
        SetSaveFileHook(FOldSave);
        QDir(XlsDefFolder()).removeRecursively();
        EditorDbTest::TearDown();
        UnregisterProgramWindows();
        kdopeners::Clear();
    }
    static void Define(const QString &name, const QString &type)
    {
        TXlsDef d;
        d.Type = type;
        d.BodyTop = 4;
        d.BodyCount = 10;
        d.Header = {{"SCHEMA", 1, 1}, {"TABLENAME", 1, 2}, {"VIEWNAME", 1, 2}, {"COMMENT", 2, 1}, {"COVERCROSS", 3, 1}};
        d.Body = {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}, {"DTYPE", 1, 3}, {"LENGTH", 1, 4}, {"NOTNULL", 1, 5}, {"PK", 1, 6}};
        d.Body2 = {{"CONSTNAME", 1, 2}, {"CONSTVALUE", 1, 3}};
        WriteXlsDefFile(XlsDefPath(name), d);
    }
    static QStringList Texts(const QMenu *m)
    {
        QStringList t;
        for (QAction *a : m->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    }
    static QAction *Entry(const QMenu *m, const QString &name)
    {
        for (QAction *a : m->actions())
            if (a->property("commandName").toString() == name)
                return a;
        return nullptr;
    }
    // Writes the table editor's document by its object menu's entry Name into File, as the
    // user does (the save dialog answered with File, "ファイルが出力されました。" with OK).
    void WriteFromEntry(TfrmTable *Table, const QString &Name, const QString &File)
    {
        QAction *entry = Entry(Table->mnuOutput, Name);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        ScriptedMessageBoxes boxes;
        Answer = File;
        boxes.Answer(IDOK);
        entry->trigger();
        FlushEvents();
        ASSERT_EQ(boxes.Shown().size(), 1);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("ファイルが出力されました。"));
    }
    QTemporaryDir Out;
    QString Answer, Proposed;
    TSaveFileHook FOldSave;
};

TEST_F(DefinitionDocumentTest, EditorEntriesListTheirKindAndWriteTheShownObject)
{
    exec("CREATE TABLE " + schema() + ".orders (id integer PRIMARY KEY, price numeric(12,2) NOT NULL, note text)");
    exec("COMMENT ON TABLE " + schema() + ".orders IS '受注'");
    exec("CREATE VIEW " + schema() + ".recent AS SELECT id, price FROM " + schema() + ".orders");
    for (const char *n : {"A", "C", "B"})
        Define(QString::fromLatin1(n), QStringLiteral("TABLE"));
    Define(QStringLiteral("V"), QStringLiteral("VIEW"));
    Define(QStringLiteral("O"), QStringLiteral("OBJECT"));
    Main->SetReportList();

    auto *table = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), "orders"));
    ASSERT_NE(table, nullptr);
    FlushEvents();
    ASSERT_NE(table->mnuOutput, nullptr);
    EXPECT_EQ(Texts(table->mnuOutput), (QStringList{"印刷(&P)", "ファイル保存(&S)", "C", "B", "A"}));
    EXPECT_EQ(Texts(table->popOutput), (QStringList{"印刷(&P)", "ファイル保存(&S)", "C", "B", "A"}));
    EXPECT_TRUE(Entry(table->mnuOutput, "B")->isEnabled());
    EXPECT_EQ(Entry(table->popOutput, "B")->data().toInt(), 1); // copied from the main menu's item

    // A picture of the table editor with its output menu dropped down.
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        table->window()->resize(820, 520);
        FlushEvents();
        const QPoint at = table->btnOutput->mapTo(table, QPoint(0, table->btnOutput->height()));
        table->popOutput->popup(table->btnOutput->mapToGlobal(QPoint(0, table->btnOutput->height())));
        FlushEvents();
        QPixmap shot = table->grab();
        {
            QPainter p(&shot);
            p.drawPixmap(at, table->popOutput->grab());
        }
        table->popOutput->hide();
        shot.save(dir + "/table_editor_report_entries.png");
    }

    Answer = Out.filePath("orders.xlsx");
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    Entry(table->popOutput, "B")->trigger();
    FlushEvents();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("ファイルが出力されました。"));
    EXPECT_TRUE(Proposed.endsWith("/orders.xlsx")) << Proposed.toStdString();
    EXPECT_EQ(TkdOption::Global().ExcelDir, Out.path() + "/");
    const QJsonObject sh = sheetOf(dump(Answer), 0);
    EXPECT_EQ(cellOf(sh, "A1").value("v").toString(), schema());
    EXPECT_EQ(cellOf(sh, "B1").value("v").toString(), QStringLiteral("orders"));
    EXPECT_EQ(cellOf(sh, "A2").value("v").toString(), QStringLiteral("受注"));
    EXPECT_EQ(cellOf(sh, "A3").value("v").toString(), schema() + ".recent"); // what refers to it
    EXPECT_EQ(cellOf(sh, "B5").value("v").toString(), QStringLiteral("price"));
    EXPECT_EQ(cellOf(sh, "C5").value("v").toString(), QStringLiteral("numeric"));
    EXPECT_EQ(cellOf(sh, "D5").value("v").toDouble(), 12);
    EXPECT_EQ(cellOf(sh, "E5").value("v").toString(), QStringLiteral("Y"));
    EXPECT_EQ(cellOf(sh, "F4").value("v").toDouble(), 1);
    EXPECT_EQ(cellOf(sh, "B8").value("v").toString(), QStringLiteral("orders_pkey")); // after one empty record
    EXPECT_EQ(cellOf(sh, "C8").value("v").toString(), QStringLiteral("PRIMARY KEY (id)"));
    CloseEditor(table);

    auto *view = qobject_cast<TfrmView *>(Conn->OpenObject(47, schema(), "recent"));
    ASSERT_NE(view, nullptr);
    FlushEvents();
    EXPECT_EQ(Texts(view->mnuObject).mid(Texts(view->mnuObject).indexOf("ファイル保存(&S)")),
              (QStringList{"ファイル保存(&S)", "V"}));
    CloseEditor(view);

    // A new table: the object menu's entries wait for the table to exist.
    auto *fresh = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), QString()));
    ASSERT_NE(fresh, nullptr);
    FlushEvents();
    EXPECT_FALSE(Entry(fresh->mnuOutput, "A")->isEnabled());
    EXPECT_TRUE(Entry(fresh->popOutput, "A")->isEnabled());
    CloseEditor(fresh);
}

// The table editor's document gives the storage type and the tablespace as its storage page
// shows them, changes not yet compiled included ("継承" chosen, another tablespace chosen). A
// table without a tablespace of its own shows the database's default there, as the page does,
// in the editor's document and in the connection window's alike. Before, both items came from
// the table as read (an empty tablespace), and "継承" was never written.
TEST_F(DefinitionDocumentTest, TheStorageItemsSayWhatTheStoragePageSays)
{
    const QString tbs = testdb::params().tablespace;
    ASSERT_FALSE(tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
    const QString databaseDefault = scalar("SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
                                           "WHERE d.datname = current_database()");
    exec("CREATE TABLE " + schema() + ".parent (a int)");
    exec("CREATE TABLE " + schema() + ".child (b int) INHERITS (" + schema() + ".parent)");
    TXlsDef d;
    d.Type = QStringLiteral("TABLE");
    d.BodyTop = 3;
    d.BodyCount = 5;
    d.Header = {{"STORAGETYPE", 1, 1}, {"STORAGE", 1, 2}};
    d.Body = {{"COLUMNNAME", 1, 1}};
    WriteXlsDefFile(XlsDefPath("S"), d);
    Main->SetReportList();
    auto written = [this](const QString &file) {
        const QJsonObject sh = sheetOf(dump(file), 0);
        return cellOf(sh, "A1").value("v").toString() + "|" + cellOf(sh, "B1").value("v").toString();
    };

    // From the connection window's report: the table as it stands on the server.
    wb::Workbook book = wb::Workbook::blank();
    WriteReportSheet(Conn, d, 45, schema(), "child", book.activeSheet());
    saveChecked(book, Out.filePath("listed.xlsx"));
    EXPECT_EQ(written(Out.filePath("listed.xlsx")), "標準|" + databaseDefault);

    auto *w = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), "child"));
    ASSERT_NE(w, nullptr);
    FlushEvents();
    // Unchanged: the same as the connection window's.
    WriteFromEntry(w, "S", Out.filePath("shown.xlsx"));
    EXPECT_EQ(written(Answer), "標準|" + databaseDefault);

    // On the storage page: 継承 and the sandbox's tablespace chosen, nothing compiled.
    w->pagObject->setCurrentWidget(w->tabStorage);
    FlushEvents();
    TkdComboBox *type = w->fraStorage->cmbStorageType;
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(type->currentText(), QStringLiteral("継承"));
    TkdComboBox *space = w->fraStorage->cmbTBS;
    space->showPopup();
    FlushEvents();
    space->hidePopup();
    ASSERT_GE(space->findText(tbs), 0);
    space->setCurrentIndex(space->findText(tbs));
    EXPECT_TRUE(w->Modified());
    WriteFromEntry(w, "S", Out.filePath("changed.xlsx"));
    EXPECT_EQ(written(Answer), "継承|" + tbs);
    EXPECT_EQ(scalar("SELECT reltablespace FROM pg_class WHERE oid = '" + schema() + ".child'::regclass"), "0")
        << "nothing was compiled";
    CloseEditor(w);
}

// The document tells constraints, indexes and columns apart as the catalog does: each
// "制約・索引情報" carries its kind (a primary key and a unique constraint, a unique and a plain
// index), an index its whole definition (a partial index its WHERE), and the "デフォルト値" of a
// generated or identity column the clause that gives its value. Before, PRIMARY KEY (id) and
// UNIQUE (code) both read "(id)" and "(code)", the two indexes on name both read "name", and
// the generated column's cell was empty. From the table editor's entry and from the
// connection window's list alike.
TEST_F(DefinitionDocumentTest, ConstraintsIndexesAndGeneratedColumnsReadApart)
{
    const QString t = schema() + ".prod";
    exec("CREATE TABLE " + t + " (id int PRIMARY KEY, code text UNIQUE, name text, price numeric, qty int,"
         " total numeric GENERATED ALWAYS AS (price * qty) STORED, serial_no int GENERATED BY DEFAULT AS IDENTITY,"
         " discontinued boolean NOT NULL DEFAULT false, CONSTRAINT prod_qty CHECK (qty > 0))");
    exec("CREATE UNIQUE INDEX prod_name_u ON " + t + " (name)");
    exec("CREATE INDEX prod_active ON " + t + " (name) WHERE NOT discontinued");
    TXlsDef d;
    d.Type = QStringLiteral("TABLE");
    d.BodyTop = 1;
    d.BodyCount = 1;
    d.Body = {{"COLUMNNAME", 1, 1}, {"DEFAULT", 1, 2}};
    d.Body2 = {{"CONSTNAME", 1, 1}, {"CONSTVALUE", 1, 2}};
    WriteXlsDefFile(XlsDefPath("K"), d);
    Main->SetReportList();
    const QString generated = scalar("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = '" + t
                                     + "'::regclass AND adnum = 6");
    ASSERT_FALSE(generated.isEmpty());
    const QHash<QString, QString> expected{
        {"id", ""},
        {"total", "GENERATED ALWAYS AS (" + generated + ") STORED"},
        {"serial_no", "GENERATED BY DEFAULT AS IDENTITY"},
        {"discontinued", "false"},
        {"prod_pkey", "PRIMARY KEY (id)"},
        {"prod_code_key", "UNIQUE (code)"},
        {"prod_qty", "CHECK (qty > 0)"},
        {"prod_name_u", "UNIQUE INDEX name"},
        {"prod_active", "NONUNIQUE INDEX name WHERE (NOT discontinued)"},
    };
    auto written = [&](const QString &file) {
        const QJsonObject sh = sheetOf(dump(file), 0);
        QHash<QString, QString> cells;
        for (int r = 1; r <= 20; ++r) {
            const QString name = cellOf(sh, QString("A%1").arg(r)).value("v").toString();
            if (!name.isEmpty())
                cells.insert(name, cellOf(sh, QString("B%1").arg(r)).value("v").toString());
        }
        return cells;
    };

    auto *w = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), "prod"));
    ASSERT_NE(w, nullptr);
    FlushEvents();
    WriteFromEntry(w, "K", Out.filePath("editor.xlsx"));
    const QHash<QString, QString> fromEditor = written(Answer);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(fromEditor.value(it.key()), it.value()) << it.key().toStdString();
    CloseEditor(w);

    wb::Workbook book = wb::Workbook::blank();
    WriteReportSheet(Conn, d, 45, schema(), "prod", book.activeSheet());
    saveChecked(book, Out.filePath("listed.xlsx"));
    EXPECT_EQ(written(Out.filePath("listed.xlsx")), fromEditor);
}

// Every row pg_constraint holds for a table is a record of its document and an entry of the
// table editor's constraint tree, with its kind and definition, whatever the definition's text
// holds: two CHECKs whose text holds "NOT NULL" (a test of NULLs and a literal) among a primary
// key, a unique key, a foreign key, an exclusion and a plain CHECK; the NOT NULL of a column
// is its 必須 mark and no record. The table is UNLOGGED, and its 格納タイプ says so
// (relpersistence) from the connection window's list and from the editor's entry. Before, both
// CHECKs holding "NOT NULL" were dropped from the document and the tree, and the storage type
// read 標準.
TEST_F(DefinitionDocumentTest, EveryConstraintOfTheCatalogIsARecordAndAnUnloggedTableSaysSo)
{
    const QString t = schema() + ".chk";
    exec("CREATE UNLOGGED TABLE " + t + " (id int PRIMARY KEY, a int NOT NULL, b int, note text UNIQUE,"
         " parent int REFERENCES " + t + " (id), CONSTRAINT either CHECK (a IS NOT NULL OR b IS NOT NULL),"
         " CONSTRAINT note_text CHECK (note <> 'NOT NULL'), CONSTRAINT positive CHECK (a > 0),"
         " CONSTRAINT one_b EXCLUDE USING btree (b WITH =))");
    TXlsDef d;
    d.Type = QStringLiteral("TABLE");
    d.BodyTop = 2;
    d.BodyCount = 1;
    d.Header = {{"STORAGETYPE", 1, 3}};
    d.Body = {{"COLUMNNAME", 1, 1}};
    d.Body2 = {{"CONSTNAME", 1, 1}, {"CONSTVALUE", 1, 2}};
    WriteXlsDefFile(XlsDefPath("C"), d);
    Main->SetReportList();
    // The catalog's constraints as a document writes them: the server's definition, a CHECK's
    // expression without the parentheses its clause adds; names of other tables with their
    // schema, as the document names them.
    const QString path = scalar("SHOW search_path");
    exec("SET search_path TO pg_catalog");
    const QString catalog = scalar("SELECT string_agg(conname || '=' || CASE contype WHEN 'c' THEN 'CHECK ' || "
                                   "substr(pg_get_constraintdef(oid), 8, length(pg_get_constraintdef(oid)) - 8) "
                                   "ELSE pg_get_constraintdef(oid) END, E'\\n' ORDER BY conname) FROM pg_constraint "
                                   "WHERE conrelid = " + QuoteLiteral(t) + "::regclass");
    exec("SET search_path TO " + path);
    ASSERT_EQ(catalog.count(u'\n'), 6) << catalog.toStdString();
    auto written = [&](const QString &file) {
        const QJsonObject sh = sheetOf(dump(file), 0);
        QStringList records;
        for (int r = 2; r <= 40; ++r) {
            const QString value = cellOf(sh, QString("B%1").arg(r)).value("v").toString();
            if (!value.isEmpty())
                records << cellOf(sh, QString("A%1").arg(r)).value("v").toString() + "=" + value;
        }
        records.sort();
        return cellOf(sh, "C1").value("v").toString() + "|" + records.join(u'\n');
    };
    const QString expected = QStringLiteral("ログなし|") + catalog;

    wb::Workbook book = wb::Workbook::blank();
    WriteReportSheet(Conn, d, 45, schema(), "chk", book.activeSheet());
    saveChecked(book, Out.filePath("listed.xlsx"));
    EXPECT_EQ(written(Out.filePath("listed.xlsx")), expected);

    auto *w = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), "chk"));
    ASSERT_NE(w, nullptr);
    FlushEvents();
    WriteFromEntry(w, "C", Out.filePath("shown.xlsx"));
    EXPECT_EQ(written(Answer), expected);
    // The editor's tree: the same constraints under CONSTRAINT, no index of their own.
    QStringList tree;
    ASSERT_GE(w->lstConst->topLevelItemCount(), 2);
    for (int g = 0; g < 2; ++g) {
        QTreeWidgetItem *group = w->lstConst->topLevelItem(g);
        for (int k = 0; k < group->childCount(); ++k)
            tree << group->child(k)->text(0) + "=" + group->child(k)->text(1)
                        + (group->child(k)->text(1) == "EXCLUDE" ? " USING " : " ") + group->child(k)->text(2);
    }
    tree.sort();
    EXPECT_EQ(tree.join(u'\n'), catalog);
    CloseEditor(w);
}

TEST_F(DefinitionDocumentTest, NoDefinitionOfTheKindLeavesTheMenusAsTheyWere)
{
    exec("CREATE TABLE " + schema() + ".t (a int)");
    Define(QStringLiteral("V"), QStringLiteral("VIEW"));
    Main->SetReportList();
    auto *table = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), "t"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Texts(table->mnuOutput), (QStringList{"印刷(&P)", "ファイル保存(&S)"}));
    EXPECT_EQ(Texts(table->popOutput), (QStringList{"印刷(&P)", "ファイル保存(&S)"}));
    CloseEditor(table);
}

TEST_F(DefinitionDocumentTest, SnapshotsOfTheSampleDatabaseEqualTheEditorsAndWriteTheirDocuments)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *sample = TfrmObject::Create({p.host, p.port, p.sampleDatabase, "public", p.user, p.password});
    ASSERT_NE(sample, nullptr);
    FlushEvents();
    auto c = testdb::connect(p.sampleDatabase);
    PGresult *res = PQexec(c.get(), "SELECT n.nspname, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n "
                                    "ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p', 'v') AND n.nspname NOT IN "
                                    "('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_toast%' ORDER BY 1, 2");
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
    QList<std::tuple<QString, QString, int>> objects;
    for (int r = 0; r < PQntuples(res); ++r)
        objects << std::tuple{QString::fromUtf8(PQgetvalue(res, r, 0)), QString::fromUtf8(PQgetvalue(res, r, 1)),
                              *PQgetvalue(res, r, 2) == 'v' ? 47 : 45};
    PQclear(res);
    ASSERT_GE(objects.size(), 25);

    TXlsDef all;
    all.Type = QStringLiteral("TABLE");
    all.BodyTop = 6;
    all.BodyCount = 5;
    all.Header = {{"SCHEMA", 1, 1}, {"TABLENAME", 1, 2}, {"VIEWNAME", 1, 2}, {"COMMENT", 2, 1}, {"STORAGETYPE", 3, 1},
                  {"STORAGE", 3, 2}, {"CROSS", 4, 1}, {"COVERCROSS", 4, 2}, {"DDL", 5, 1}};
    for (int item : RepDataOffered(rtTable, rsBody1))
        all.Body << TXlsDefItem{RepDataKeyWord(item), 1, int(all.Body.size()) + 1};
    for (int item : RepDataOffered(rtTable, rsBody2))
        all.Body2 << TXlsDefItem{RepDataKeyWord(item), 1, int(all.Body2.size()) + 1};
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &form = book.activeSheet();
    for (const auto &[schemaName, name, type] : objects) {
        SCOPED_TRACE((schemaName + "." + name).toStdString());
        TDefinitionSnapshot s;
        ASSERT_TRUE(LoadDefinitionSnapshot(sample, type, schemaName, name, SnapshotNeeds(all), s));
        auto *w = qobject_cast<TObjectEditor *>(sample->OpenObject(type, schemaName, name));
        ASSERT_NE(w, nullptr);
        FlushEvents();
        if (auto *t = qobject_cast<TfrmTable *>(w)) {
            EXPECT_EQ(s.Comment, t->txtComment->text());
            QList<TSnapshotColumn> shown;
            for (int r = 1; r < t->grdColumn->RowCount(); ++r)
                if (!t->grdColumn->Cells(tgcName, r).trimmed().isEmpty())
                    shown << TSnapshotColumn{t->grdColumn->Cells(tgcName, r), t->grdColumn->Cells(tgcType, r),
                                             t->grdColumn->Cells(tgcLength, r), t->grdColumn->Cells(tgcDefault, r),
                                             t->grdColumn->Cells(tgcComment, r), t->grdColumn->Checked(tgcNotNull, r)};
            // The grid has no cell for a generated or identity column's clause.
            QList<TSnapshotColumn> read = s.Columns;
            for (TSnapshotColumn &c : read)
                c.Generated.clear();
            EXPECT_EQ(read, shown);
            QList<TSnapshotConst> tree;
            for (int g = 0; g < 2; ++g) {
                QTreeWidgetItem *group = t->lstConst->topLevelItem(g);
                for (int k = 0; k < group->childCount(); ++k)
                    tree << TSnapshotConst{g == 0 ? 66 : 46, group->child(k)->text(0), group->child(k)->text(1),
                                           group->child(k)->text(2)};
            }
            EXPECT_EQ(s.Constraints, tree);
            for (int r = 1; r < t->grdColumn->RowCount(); ++r)
                EXPECT_EQ(t->grdColumn->Checked(tgcKey, r), s.PrimaryKey.contains(t->grdColumn->Cells(tgcName, r)));
        } else if (auto *v = qobject_cast<TfrmView *>(w)) {
            QList<TSnapshotColumn> shown;
            for (int r = 1; r < v->grdColumn->RowCount(); ++r)
                shown << TSnapshotColumn{v->grdColumn->Cells(vgcName, r), v->grdColumn->Cells(vgcType, r),
                                         v->grdColumn->Cells(vgcLength, r), QString(), v->grdColumn->Cells(vgcComment, r), false};
            EXPECT_EQ(s.Columns, shown);
            EXPECT_FALSE(s.DDL.isEmpty());
            EXPECT_TRUE(s.DDL.first().startsWith("CREATE OR REPLACE VIEW")) << s.DDL.first().toStdString();
        }
        CloseEditor(w);
        // Its document, one sheet each, through the registered writer (the connection
        // window's route).
        wb::Sheet &sheet = book.copySheet(form, form, true);
        book.renameSheet(sheet, ReportSheetName(schemaName + "." + name, book, &sheet));
        WriteReportSheet(sample, all, type, schemaName, name, sheet);
    }
    book.deleteSheet(form);
    saveChecked(book, Out.filePath("sample.xlsx"));
    const QJsonObject read = dump(Out.filePath("sample.xlsx"));
    EXPECT_EQ(read.value("sheets").toArray().size(), objects.size());
    delete sample;
    FlushEvents();
}

} // namespace
