// Long names read as the server of each database reads them, on the real program with the real
// keys. The program logs on to a database made for the test, EUC_JP (where a kana takes 2 bytes)
// or a copy of the UTF-8 sample database (3 bytes), holding tables of 21 and 25 さ and of 31 and
// 32 し, each made with IF NOT EXISTS: a name the server cuts onto another makes no second
// table (in EUC_JP 32 し are 31; in UTF-8 25 さ are 21 and 31 or 32 し are 21). Every reader
// reaches exactly the table the server reads the text as, told by the catalog (the OID of the
// text as regclass, and its columns, which name the statement that made the table): 定義情報,
// 表・列, code assist, the index adviser's 作成, the query builder,
// the script options' name table and the data page's files. The table editor makes a table of
// 30 kana where the server keeps that name whole and refuses it where the server would cut it.
// A pasted copy names its keys and indexes as that database counts bytes, each name its own and
// none that its schema holds; so do the index adviser's proposals, the key made from the column
// marks and a rebuild's backup table.
#include "analysis/findexadviser.h"
#include "browser/fddlexec.h"
#include "browser/fsoption.h"
#include "browser/savedsource.h"
#include "controls/kdcodeassist.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "sqltools/query_builder.h"
#include "support/testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class LongNamesRouteTest : public editorroute::EditorRouteTest, public ::testing::WithParamInterface<const char *>
{
protected:
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return u("qz"); }
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.CodeAssist = true;
    }
    void BeforeLogon() override
    {
        const QString encoding = QString::fromLatin1(GetParam());
        if (encoding == u("UTF8")) {
            FDatabase = testdb::copySampleDatabase(u("vantor_ln"));
        } else {
            FDatabase = testdb::uniqueName(u("vantor_ln"));
            testdb::exec(testdb::connect().get(),
                         u("CREATE DATABASE %1 TEMPLATE template0 ENCODING '%2' LC_COLLATE 'C' LC_CTYPE 'C'").arg(FDatabase, encoding));
        }
        ASSERT_FALSE(FDatabase.isEmpty());
        FServer = testdb::connect(FDatabase);
        Server(u("SET client_encoding TO 'UTF8'"));
        Server(u("CREATE SCHEMA qz"));
        Server(u("CREATE SCHEMA qz2"));
        // Each table's third column names the statement that made it: "c25さ" for 25 さ.
        for (const QString &n : Names())
            Server(u("CREATE TABLE IF NOT EXISTS qz.%1 (id int PRIMARY KEY, k int, %2 int)")
                       .arg(Q(n), Q(u("c%1").arg(n.size()) + n.left(1))));
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        FServer.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
    }
    bool EucJp() const { return QString::fromLatin1(GetParam()) == u("EUC_JP"); }
    static QString Q(const QString &Name) { return QuoteIdentifier(Name, true); }
    static QStringList Names() { return {u("さ").repeated(21), u("さ").repeated(25), u("し").repeated(31), u("し").repeated(32)}; }
    void Server(const QString &Sql) { testdb::exec(FServer.get(), Sql); }
    QString ServerValue(const QString &Sql) { return testdb::scalar(FServer.get(), Sql); }
    // The table the server reads `qz."<name>"` as.
    QString OidOf(const QString &Name) { return ServerValue(u("SELECT CAST(CAST(%1 AS regclass) AS oid)").arg(QuoteLiteral(u("qz.") + Q(Name)))); }
    QString NameOf(const QString &Oid) { return ServerValue(u("SELECT relname FROM pg_class WHERE oid = %1").arg(Oid)); }
    QStringList ColumnsOf(const QString &Oid)
    {
        return ServerValue(u("SELECT string_agg(attname, '|' ORDER BY attnum) FROM pg_attribute WHERE attrelid = %1 "
                             "AND attnum > 0 AND NOT attisdropped").arg(Oid)).split(u'|');
    }
    // The tables of qz, by name.
    QStringList Tables()
    {
        return ServerValue(u("SELECT string_agg(relname, '|' ORDER BY relname) FROM pg_class WHERE relnamespace = "
                             "'qz'::regnamespace AND relkind = 'r'")).split(u'|');
    }
    // The SQL window of Ctrl+S, holding Text with the caret at its end and, when Select, the
    // text from `From` on selected.
    TfrmSQL *SqlWindowWith(const QString &Text, int From = -1)
    {
        if (!FSql) {
            QApplication::setActiveWindow(Main);
            FSql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        }
        if (!FSql)
            return nullptr;
        ShowThroughTaskBar(FSql);
        FSql->txtSQL->CloseCodeAssist();
        FSql->txtSQL->setText(Text);
        if (From >= 0)
            FSql->txtSQL->setSelection(0, From, 0, int(Text.size()));
        else
            FSql->txtSQL->setCursorPosition(0, int(Text.size()));
        QApplication::setActiveWindow(Main);
        FSql->txtSQL->setFocus();
        Flush();
        return FSql;
    }
    static QStringList GridNames(TfrmTable *W)
    {
        QStringList names;
        for (int r = 1; r < W->grdColumn->RowCount(); ++r)
            if (!W->grdColumn->Cells(tgcName, r).isEmpty())
                names << W->grdColumn->Cells(tgcName, r);
        return names;
    }
    // A name of exactly 63 bytes in the database's encoding (in EUC_JP a letter and 31 kana,
    // in UTF-8 21 kana), Kana its kana.
    QString Name63(const QString &Kana) const { return EucJp() ? u("k") + Kana.repeated(31) : Kana.repeated(21); }
    // The index adviser's 解析 of Statement, then 作成 of the first proposal (chosen in its
    // list): the proposal's name, empty when there was none.
    QString ProposeAndCreate(TfrmIndexAdviser *W, const QString &Statement)
    {
        W->txtSQL->setText(Statement);
        W->txtSQL->setFocus();
        W->actExec->trigger();
        Flush();
        QTreeWidgetItem *table = W->lstNewIndex->topLevelItem(0);
        QTreeWidgetItem *proposal = W->lstNewIndex->topLevelItemCount() == 1 && table ? table->child(0) : nullptr;
        if (!proposal)
            return QString();
        const QString name = proposal->text(0);
        QApplication::setActiveWindow(Main);
        W->lstNewIndex->setFocus();
        W->lstNewIndex->setCurrentItem(proposal);
        proposal->setSelected(true);
        Flush();
        W->btnCreate->click();
        Flush();
        return name;
    }
    // The names of the indexes on the table with that OID, sorted.
    QStringList IndexesOn(const QString &Oid)
    {
        return ServerValue(u("SELECT string_agg(c.relname, '|' ORDER BY c.relname) FROM pg_index i JOIN pg_class c "
                             "ON c.oid = i.indexrelid WHERE i.indrelid = %1").arg(Oid)).split(u'|');
    }
    // A page of the editor shown by a click on its tab.
    void ClickPage(TObjectEditor *W, QWidget *Page)
    {
        QTabBar *bar = W->pagObject->tabBar();
        const int i = W->pagObject->indexOf(Page);
        ASSERT_GE(i, 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        Flush();
        ASSERT_EQ(W->pagObject->currentWidget(), Page);
    }

    QString FDatabase;
    testdb::ConnPtr FServer;
    QPointer<TfrmSQL> FSql;
};

INSTANTIATE_TEST_SUITE_P(Encodings, LongNamesRouteTest, ::testing::Values("EUC_JP", "UTF8"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param) == "EUC_JP" ? "EucJp" : "Utf8"; });

} // namespace

// 定義情報 (Ctrl+O) and 表・列 (Ctrl+T) on the selected name, and code assist (F6) after it:
// each shows exactly the columns of the table the server reads the name as.
TEST_P(LongNamesRouteTest, SelectionsAndCodeAssistShowExactlyTheNamedTable)
{
    ASSERT_EQ(Tables().size(), EucJp() ? 3 : 2) << "EUC_JP: 21 and 25 さ, 31 し (32 し are 31); UTF-8: 21 さ, 21 し";
    for (const QString &n : Names()) {
        const QString typed = u("qz.") + Q(n);
        SCOPED_TRACE(typed.toStdString());
        const QStringList columns = ColumnsOf(OidOf(n));
        ASSERT_EQ(columns.size(), 3);
        const QString statement = u("SELECT * FROM ") + typed;

        ASSERT_NE(SqlWindowWith(statement, 14), nullptr);
        ClearBoxes();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        const QList<TfrmTable *> opened = Children<TfrmTable>();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(GridNames(opened.first()), columns);
        Close(opened.first());

        ASSERT_NE(SqlWindowWith(statement, 14), nullptr);
        Key(Qt::Key_T, Qt::ControlModifier);
        TfrmField *field = Main->findChild<TfrmField *>();
        ASSERT_NE(field, nullptr);
        QStringList listed;
        for (int i = 0; i < field->lstColumn->topLevelItemCount(); ++i)
            listed << field->lstColumn->topLevelItem(i)->text(0);
        EXPECT_EQ(listed, columns);
        field->close();
        Flush();

        ASSERT_NE(SqlWindowWith(statement + u(".")), nullptr);
        Key(Qt::Key_F6);
        TkdCodeAssist *popup = FSql->txtSQL->CodeAssist;
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->CaptionList, QStringList{u("*")} + columns);
        FSql->txtSQL->CloseCodeAssist();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    }
}

// The index adviser's 作成 makes its index on the table the statement names, under the name
// the proposal shows (the server keeps it whole).
TEST_P(LongNamesRouteTest, TheIndexAdviserCreatesItsIndexOnTheNamedTable)
{
    TkdOption::Global().ShowDDL = false;
    ASSERT_TRUE(Command(u("actToolIndexAdviser")));
    auto *w = Child<TfrmIndexAdviser>();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText(u("1"));
    QStringList expected;
    for (const QString &n : {Names().at(1), Names().at(3)}) {
        SCOPED_TRACE(n.toStdString());
        const QString oid = OidOf(n);
        expected << oid;
        const QString name = ProposeAndCreate(w, u("SELECT * FROM qz.") + Q(n) + u(" WHERE k = 1"));
        ASSERT_FALSE(name.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(ServerValue(u("SELECT string_agg(i.indrelid::text, '|' ORDER BY i.indrelid) FROM pg_index i JOIN pg_class c "
                                "ON c.oid = i.indexrelid WHERE c.relname = %1").arg(QuoteLiteral(name))),
                  oid)
            << "the index " << name.toStdString() << " stands on the named table, under its name";
    }
    EXPECT_EQ(ServerValue(u("SELECT string_agg(i.indrelid::text, '|' ORDER BY c.relname) FROM pg_index i JOIN pg_class c "
                            "ON c.oid = i.indexrelid WHERE c.relname LIKE 'IDX_%' AND c.relnamespace = 'qz'::regnamespace")),
              expected.join(u'|'));
    Close(w);
}

// The query builder's box of `SELECT * FROM qz."<name>"` is the named table, with its columns.
TEST_P(LongNamesRouteTest, TheQueryBuildersTableIsTheNamedTable)
{
    ASSERT_NE(SqlWindowWith(QString()), nullptr);
    FSql->parentWidget()->resize(900, 700);
    if (!FSql->btnShowDesign->isChecked())
        FSql->btnShowDesign->click();
    Flush();
    for (const QString &n : Names()) {
        SCOPED_TRACE(n.toStdString());
        const QString oid = OidOf(n);
        FSql->txtSQL->setText(u("SELECT * FROM qz.") + Q(n));
        QApplication::setActiveWindow(Main);
        FSql->SQLDesign->setFocus(Qt::MouseFocusReason);
        Flush();
        const QList<TSqlDesignBox> boxes = FSql->SQLDesign->Model().Boxes();
        ASSERT_EQ(boxes.size(), 1) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(boxes.first().Schema, u("qz"));
        EXPECT_EQ(boxes.first().Name, NameOf(oid));
        QStringList columns;
        for (const TSqlDesignColumn &c : boxes.first().Columns)
            columns << c.Name;
        EXPECT_EQ(columns, ColumnsOf(oid));
        FSql->txtSQL->setFocus();
        Flush();
    }
}

// The name table typed into the script options is the named table, stored whole.
TEST_P(LongNamesRouteTest, TheScriptOptionsNameTableIsTheNamedTable)
{
    QTemporaryDir out;
    TScriptOption::Global().NameTable.clear();
    // Each table a name table (the options try it with its four columns).
    for (const QString &t : Tables())
        Server(u("ALTER TABLE qz.%1 ADD owner text, ADD object_name text, ADD object_type text, ADD script_name text").arg(Q(t)));
    for (const QString &n : {Names().at(1), Names().at(3)}) {
        SCOPED_TRACE(n.toStdString());
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(45));
        ASSERT_TRUE(ClickListRow(Tables().first()));
        OnModalDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
            d->txtDir->setText(out.path());
            d->cmbNameTable->setEditText(u("qz.") + Q(n));
            ClearBoxes();
            d->btnOk->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "the options stayed open: " << Boxes.join(u("|")).toStdString();
                d->reject();
            }
        });
        Conn->Action(u("actScript"))->trigger();
        Flush();
        EXPECT_EQ(NameTableOf(TScriptOption::Global().NameTable, FDatabase), NameTableValue(u("qz"), NameOf(OidOf(n))));
    }
    TScriptOption::Global().NameTable.clear();
}

// Ctrl+C on the table of 21 さ in the list and Ctrl+V in its schema, the copy's name typed and
// every index name taken as the paste offers it: the copy gets the source's key and both its
// indexes, under names of their own that the server keeps whole. The server named the source's
// indexes "<さ…>_k_idx" and "<さ…>_k_idx1"; copy + "_" + each is cut where the database's
// bytes end (ten さ of them stay in UTF-8, all 21 in EUC_JP) and numbered where two would meet.
// Before, every made-up name was cut at 63 bytes of UTF-8 alike, and the run stopped at the
// second index with "already exists".
TEST_P(LongNamesRouteTest, APastedCopyGetsEveryIndexUnderANameOfItsOwn)
{
    const QString source = Names().at(0);
    Server(u("CREATE INDEX ON qz.%1 (k)").arg(Q(source)));
    Server(u("CREATE INDEX ON qz.%1 (k)").arg(Q(source)));
    Server(u("INSERT INTO qz.%1 VALUES (1, 10, 100), (2, 20, 200)").arg(Q(source)));
    const QString copy = u("す").repeated(10);
    TkdOption::Global().ShowDDL = false;
    QStringList offered, stopped;
    ASSERT_TRUE(PasteTable(source, u("qz"), copy, offered, stopped)) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
    for (const MessageBoxRequest &r : Requests)
        EXPECT_EQ(r.kind, MessageBoxRequest::Kind::Input) << r.text.toStdString();
    const QString copyOid = OidOf(copy);
    const QStringList made = IndexesOn(copyOid);
    EXPECT_EQ(made.size(), IndexesOn(OidOf(source)).size());
    QStringList sortedOffered = offered;
    sortedOffered.sort();
    EXPECT_EQ(made, sortedOffered) << "each index under the name offered, kept whole by the server";
    const QString kept = copy + u("_") + source.left(EucJp() ? 21 : 10);
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first(), kept) << "the key first: copy + _ + the source key's name, cut where the bytes end";
    EXPECT_EQ(ServerValue(u("SELECT conname FROM pg_constraint WHERE conrelid = %1 AND contype = 'p'").arg(copyOid)), kept);
    EXPECT_EQ(ServerValue(u("SELECT string_agg(id || ':' || k, ',' ORDER BY id) FROM qz.%1").arg(Q(copy))), u("1:10,2:20"));
}

// A table whose name takes exactly 63 bytes, pasted with its key, index and rows (Ctrl+C,
// Ctrl+V) three times: into qz2 under its own name, into qz2 again under another 63-byte name,
// and into its own schema under a third. Each copy gets every index and every row under names the
// server keeps: a name made up from the copy's name and cut at 63 bytes is the copy's own name,
// and the second copy in qz2 meets the key name the first took there, so each is numbered past
// what the schema holds. Before, the first copy stood without its index and rows ("already
// exists"), the second without its key, and the third was not made at all.
TEST_P(LongNamesRouteTest, APastedCopyOfA63ByteTableIsMadeWholeInAnySchema)
{
    const QString source = Name63(u("そ"));
    Server(u("CREATE TABLE qz.%1 (id int PRIMARY KEY, k int)").arg(Q(source)));
    Server(u("CREATE INDEX ON qz.%1 (k)").arg(Q(source)));
    Server(u("INSERT INTO qz.%1 VALUES (1, 10), (2, 20)").arg(Q(source)));
    const QString sourceOid = OidOf(source);
    ASSERT_EQ(NameOf(sourceOid), source) << "63 bytes are kept whole";
    const QString rows = u("SELECT string_agg(id || ':' || k, ',' ORDER BY id) FROM %1");
    const QString sourceRows = ServerValue(rows.arg(u("qz.") + Q(source)));
    TkdOption::Global().ShowDDL = false;
    const struct {
        const char *schema;
        QString copy;
    } cases[] = {{"qz2", source}, {"qz2", Name63(u("た"))}, {"qz", Name63(u("ち"))}};
    for (const auto &c : cases) {
        const QString schemaName = u(c.schema);
        SCOPED_TRACE((schemaName + u(".") + c.copy).toStdString());
        QStringList offered, stopped;
        ClearBoxes();
        ASSERT_TRUE(PasteTable(source, schemaName, c.copy, offered, stopped)) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
        for (const MessageBoxRequest &r : Requests)
            EXPECT_EQ(r.kind, MessageBoxRequest::Kind::Input) << r.text.toStdString();
        const QString copyOid = ServerValue(u("SELECT CAST(CAST(%1 AS regclass) AS oid)").arg(QuoteLiteral(Q(schemaName) + u(".") + Q(c.copy))));
        ASSERT_NE(copyOid, sourceOid);
        EXPECT_EQ(ServerValue(u("SELECT relnamespace = %1::regnamespace FROM pg_class WHERE oid = %2").arg(QuoteLiteral(schemaName), copyOid)), u("t"));
        offered.sort();
        EXPECT_EQ(IndexesOn(copyOid), offered) << "the key and the index, each under the name offered";
        EXPECT_EQ(offered.size(), 2);
        EXPECT_EQ(ServerValue(u("SELECT count(*) FROM pg_constraint WHERE conrelid = %1 AND contype = 'p'").arg(copyOid)), u("1"));
        EXPECT_EQ(ServerValue(rows.arg(Q(schemaName) + u(".") + Q(c.copy))), sourceRows);
    }
    EXPECT_EQ(IndexesOn(sourceOid).size(), 2) << "the source keeps its own";
}

// The data page keeps its column widths in a file of its table's own: one file per table,
// each named after it.
TEST_P(LongNamesRouteTest, TheDataPagesFilesAreEachTablesOwn)
{
    const QStringList tables = Tables();
    ASSERT_EQ(tables.size(), EucJp() ? 3 : 2);
    for (const QString &t : tables) {
        SCOPED_TRACE(t.toStdString());
        auto *w = OpenListed<TfrmTable>(45, t);
        ASSERT_NE(w, nullptr);
        if (w->pagObject->currentWidget() != w->tabData)
            ClickPage(w, w->tabData);
        QTRY_VERIFY_WITH_TIMEOUT(w->fraData->qryData()->isActive(), 30000);
        EXPECT_EQ(w->fraData->WidthFile(), TableIniFile(TempFolder(), u("qz"), t));
        Close(w);
        // Written as the window's data page goes.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(TableIniFile(TempFolder(), u("qz"), t)), 30000);
    }
    const QStringList files = QDir(TempFolder()).entryList({u("qz.*.ini")}, QDir::Files);
    EXPECT_EQ(files.size(), tables.size()) << files.join(u("|")).toStdString();
}

// The table editor makes a table of 30 kana where the server keeps the name whole (60 bytes of
// EUC_JP) and refuses it where the server would cut it (90 bytes of UTF-8), as it refuses 32
// kana (64 bytes of EUC_JP), saying so before anything is sent.
TEST_P(LongNamesRouteTest, ATableEditorMakesA30KanaTableWhereTheServerKeepsTheName)
{
    for (const auto &[name, kept] : {std::pair{u("た").repeated(30), EucJp()}, std::pair{u("ち").repeated(32), false}}) {
        SCOPED_TRACE(name.toStdString());
        TfrmTable *w = NewObject<TfrmTable>("actNewTable");
        ASSERT_NE(w, nullptr);
        w->txtName->setFocus();
        typing::TypeText(w->txtName, name);
        ASSERT_EQ(w->txtName->text(), name);
        TypeColumn(w->grdColumn, 1, u("id"), u("integer"));
        ClearBoxes();
        if (kept) {
            CompileWithPreview(w);
            EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
            EXPECT_FALSE(w->IsNew());
        } else {
            ClickTool(w, w->actCompile);
            EXPECT_EQ(Boxes, QStringList{NameTooLongMessage()});
            EXPECT_TRUE(w->IsNew());
        }
        EXPECT_EQ(ServerValue(u("SELECT count(*) FROM pg_class WHERE relnamespace = 'qz'::regnamespace AND relname = %1")
                                  .arg(QuoteLiteral(name))),
                  kept ? u("1") : u("0"));
        EXPECT_EQ(ServerValue(u("SELECT count(*) FROM pg_class WHERE relnamespace = 'qz'::regnamespace AND relname LIKE %1")
                                  .arg(QuoteLiteral(name.left(1) + u("%")))),
                  kept ? u("1") : u("0"))
            << "no table under a cut name";
        Close(w);
    }
}

// A new table of one character more than its key's name leaves room for, its column marked
// 主キー with a click: the previewed text names the key "PK_" + the table cut where the
// database's bytes end (30 of 31 kana in EUC_JP, 20 of 21 in UTF-8), and the server makes the
// key under exactly that name. A second table whose name differs only in its last kana, made
// the same way, would get the same name, which the first table's key holds: its key is
// numbered past it ("PK_" + 29 or 19 kana + "1"). Before, its CREATE was refused ("already
// exists") and the table was not made.
TEST_P(LongNamesRouteTest, AKeyMarkedInANewTableIsNamedAsTheServerKeepsIt)
{
    const QString twin = u("つ").repeated(EucJp() ? 30 : 20);
    const struct {
        QString name, key;
    } cases[] = {{twin + u("つ"), u("PK_") + twin}, {twin + u("ぬ"), u("PK_") + twin.chopped(1) + u("1")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TfrmTable *w = NewObject<TfrmTable>("actNewTable");
        ASSERT_NE(w, nullptr);
        w->txtName->setFocus();
        typing::TypeText(w->txtName, c.name);
        TypeColumn(w->grdColumn, 1, u("id"), u("integer"));
        ClickCell(w->grdColumn, tgcKey, 1);
        if (!w->grdColumn->Checked(tgcKey, 1))
            Key(Qt::Key_Space);
        ASSERT_TRUE(w->grdColumn->Checked(tgcKey, 1));
        ClearBoxes();
        const QString previewed = CompileWithPreview(w);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(previewed.contains(u("CONSTRAINT ") + Q(c.key) + u(" PRIMARY KEY"))) << previewed.toStdString();
        EXPECT_EQ(ServerValue(u("SELECT conname FROM pg_constraint WHERE conrelid = %1 AND contype = 'p'").arg(OidOf(c.name))), c.key);
        Close(w);
    }
}

// The index adviser's proposal for a table is named past every name the table's schema holds,
// not only its own indexes: of two tables whose names differ only in their last kana, the
// second's "IDX_" + name, cut where the bytes end, is the name the first one's index took, so
// it is numbered ("2"), and 作成 makes it. Before, both proposals had one name and the second
// 作成 was refused.
TEST_P(LongNamesRouteTest, TheIndexAdviserNamesItsProposalPastTheSchemasNames)
{
    const QString stem = u("ぬ").repeated(EucJp() ? 29 : 19);
    const QStringList tables{stem + u("あ"), stem + u("い")};
    for (const QString &t : tables)
        Server(u("CREATE TABLE qz.%1 (id int, k int)").arg(Q(t)));
    TkdOption::Global().ShowDDL = false;
    ASSERT_TRUE(Command(u("actToolIndexAdviser")));
    auto *w = Child<TfrmIndexAdviser>();
    ASSERT_NE(w, nullptr);
    w->txtColCount->setText(u("1"));
    QStringList names;
    for (const QString &t : tables) {
        SCOPED_TRACE(t.toStdString());
        ClearBoxes();
        names << ProposeAndCreate(w, u("SELECT * FROM qz.") + Q(t) + u(" WHERE k = 1"));
        ASSERT_FALSE(names.last().isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(IndexesOn(OidOf(t)), QStringList{names.last()}) << "the index stands on the table, under the name proposed";
    }
    EXPECT_EQ(names, (QStringList{u("IDX_") + stem, u("IDX_") + stem + u("2")}));
    Close(w);
}

// A rebuild (a column moved up with 上へ移動) keeps the rows aside in a backup table named
// "<table>_bk", cut where the bytes end, and numbered past every name the schema holds: here an
// enum type holds "<table>_bk", and a table cannot take a type's name. The rebuild runs through
// with the rows kept. Before, only the names of relations were looked at and the rebuild stopped
// at the backup ("type … already exists").
TEST_P(LongNamesRouteTest, ARebuildsBackupIsNamedPastATypeThatHoldsTheName)
{
    TkdOption::Global().BackupData = true;
    const QString table = Name63(u("せ"));
    const TNameLength length = TNameLength::OfEncoding(QString::fromLatin1(GetParam()));
    const QString held = length.CutWith(table, u("_bk"));
    Server(u("CREATE TABLE qz.%1 (a int, b text)").arg(Q(table)));
    Server(u("INSERT INTO qz.%1 VALUES (1, 'x'), (2, 'y')").arg(Q(table)));
    Server(u("CREATE TYPE qz.%1 AS ENUM ('z')").arg(Q(held)));
    const QString oid = OidOf(table);
    auto *w = OpenListed<TfrmTable>(45, table);
    ASSERT_NE(w, nullptr);
    ClickCell(w->grdColumn, tgcName, 2);
    QWidget *up = w->ToolBar1->widgetForAction(w->actColUp);
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    Flush();
    ASSERT_EQ(GridNames(w), (QStringList{u("b"), u("a")}));
    auto closer = std::make_unique<RunLogCloser>(this);
    ClearBoxes();
    const QString previewed = CompileWithPreview(w);
    ASSERT_TRUE(WaitFor([&] { return TfrmDDLExec::Windows().isEmpty(); }, 60000));
    EXPECT_TRUE(closer->Logs.isEmpty()) << closer->Logs.join(u("\n")).toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(previewed.contains(u("CREATE TABLE ") + Q(u("qz")) + u(".") + Q(length.CutWith(table, u("_bk1"))) + u(" AS")))
        << previewed.toStdString();
    EXPECT_NE(OidOf(table), oid) << "made anew";
    EXPECT_EQ(ColumnsOf(OidOf(table)), (QStringList{u("b"), u("a")}));
    EXPECT_EQ(ServerValue(u("SELECT string_agg(a || b, ',' ORDER BY a) FROM qz.%1").arg(Q(table))), u("1x,2y"));
    EXPECT_EQ(ServerValue(u("SELECT count(*) FROM pg_type WHERE typnamespace = 'qz'::regnamespace AND typname = %1 AND typtype = 'e'")
                              .arg(QuoteLiteral(held))),
              u("1"));
    Close(w);
}

namespace {

// The rules of names that hold in any database, on the test's schema of the test database:
// what `x.` names for code assist, the captions of two objects whose names join alike, and a
// column typed from the type list.
class NameRulesRouteTest : public editorroute::EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.CodeAssist = true;
    }
    void BeforeLogon() override
    {
        const QString s = schema();
        Qz = s + u("_qz");
        QzUpper = RaiseBareName(Qz);
        T = s + u("_t");
        QDotZ = s + u("_q.z");
        QPlain = s + u("_q");
        for (const QString &x : {Qz, QzUpper, T, QDotZ, QPlain})
            exec(u("CREATE SCHEMA %1").arg(Q(x)));
        // Each table's one column names it.
        const QList<QPair<QString, QString>> tables = {
            {s, u("z")},      {s, u("tb")},         {s, u("b")},          {s, u("vw")},         {Qz, u("tb")},
            {QzUpper, u("tb")}, {T, u("b")},        {QDotZ, u("tb")},     {QPlain, u("z.tb")},
        };
        for (const auto &[schemaName, table] : tables)
            exec(u("CREATE TABLE %1.%2 (%3 int)").arg(Q(schemaName), Q(table), Q(u("of ") + schemaName + u(".") + table)));
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        const testdb::ConnPtr c = testdb::connect();
        for (const QString &x : {Qz, QzUpper, T, QDotZ, QPlain})
            if (!x.isEmpty())
                testdb::exec(c.get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Q(x)));
    }
    static QString Q(const QString &Name) { return QuoteIdentifier(Name, true); }
    // The columns of a statement's result as the server gives them, run with the current
    // schema first on the search path.
    QStringList ServerColumns(const QString &Statement)
    {
        exec(u("BEGIN"));
        exec(u("SET LOCAL search_path TO %1").arg(Q(schema())));
        exec(u("CREATE TEMP VIEW assist_check AS ") + Statement);
        const QString columns = scalar(u("SELECT string_agg(attname, '|' ORDER BY attnum) FROM pg_attribute "
                                         "WHERE attrelid = 'assist_check'::regclass AND attnum > 0"));
        exec(u("ROLLBACK"));
        return columns.split(u'|');
    }
    // The captions of the code-assist popup that F6 brings up in the SQL window's editor
    // holding Text, with the caret at Line and Index; "<no popup>" when none comes. No box
    // may come.
    QStringList AssistAt(TfrmSQL *Sql, const QString &Text, int Line, int Index)
    {
        Sql->txtSQL->CloseCodeAssist();
        Sql->txtSQL->setText(Text);
        Sql->txtSQL->setCursorPosition(Line, Index);
        QApplication::setActiveWindow(Main);
        Sql->txtSQL->setFocus();
        Flush();
        ClearBoxes();
        Key(Qt::Key_F6);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        const TkdCodeAssist *popup = Sql->txtSQL->CodeAssist;
        return popup ? popup->CaptionList : QStringList{u("<no popup>")};
    }
    TfrmSQL *SqlWindow()
    {
        if (!FSql) {
            QApplication::setActiveWindow(Main);
            FSql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        }
        if (FSql)
            ShowThroughTaskBar(FSql);
        return FSql;
    }
    QString Qz, QzUpper, T, QDotZ, QPlain;
    QPointer<TfrmSQL> FSql;
};

} // namespace

// Code assist (F6) on `x.` lists the columns of the table the server resolves x to: a FROM
// item's alias first, else a FROM item without an alias by its own table name, else a table of
// the current schema. Each list is checked against the columns the server's own `x.*` gives.
TEST_F(NameRulesRouteTest, CodeAssistResolvesAQualifierAsTheServerDoes)
{
    const QString qz = Q(Qz), upper = Q(QzUpper), t = Q(T);
    struct Case {
        QString before, after; // the text before and after the caret
        QString check;         // the same reference with ".*", as the server reads it
    };
    const Case cases[] = {
        // an alias, though the current schema holds a table z
        {u("SELECT z."), u(" FROM ") + qz + u(".TB z"), u("SELECT z.* FROM ") + qz + u(".TB z")},
        // a FROM item without an alias, by its own table name, its schema aside
        {u("SELECT tb."), u(" FROM ") + upper + u(".tb"), u("SELECT tb.* FROM ") + upper + u(".tb")},
        {u("SELECT b."), u(" FROM ") + t + u(".b"), u("SELECT b.* FROM ") + t + u(".b")},
        {u("SELECT x.tb, tb."), u(" FROM ") + qz + u(".tb, ") + t + u(".b x"), u("SELECT tb.* FROM ") + qz + u(".tb, ") + t + u(".b x")},
        // no such FROM item: the current schema's table
        {u("SELECT tb."), QString(), u("SELECT tb.* FROM tb")},
        {u("SELECT z."), u(" FROM ") + t + u(".b"), u("SELECT z.* FROM z")},
        // schema and table
        {u("SELECT ") + upper + u(".tb."), QString(), u("SELECT * FROM ") + upper + u(".tb")},
    };
    TfrmSQL *sql = SqlWindow();
    ASSERT_NE(sql, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.before + u("|") + c.after).toStdString());
        const QStringList columns = ServerColumns(c.check);
        ASSERT_EQ(columns.size(), 1);
        EXPECT_EQ(AssistAt(sql, c.before + c.after, 0, int(c.before.size())), QStringList{u("*")} + columns);
    }
    sql->txtSQL->CloseCodeAssist();
}

// Code assist (F6) on `x.` lists what x means at the caret's query level: a CTE before a table
// of the same name, the FROM items of the caret's own subquery before those around it, never
// the FROM items of a subquery seen from outside it; a CTE or a subquery lists its output
// columns. Each list is checked against the columns the server gives for the same name there.
TEST_F(NameRulesRouteTest, CodeAssistResolvesANameAtTheCaretsQueryLevel)
{
    struct Case {
        QString before, after; // the text before and after the caret
        QString check;         // a statement whose columns are those x names at the caret
    };
    const QString cte = u("WITH vw AS (SELECT 1 AS n, z.* FROM z) ");
    const Case cases[] = {
        // a CTE, not the current schema's table vw
        {cte + u("SELECT vw."), u(" FROM vw"), cte + u("SELECT vw.* FROM vw")},
        // the CTE before its FROM item is written
        {cte + u("SELECT vw."), QString(), cte + u("SELECT vw.* FROM vw")},
        // the x of the subquery the caret stands in, not the outer x
        {u("SELECT * FROM z x WHERE EXISTS (SELECT 1 FROM tb x WHERE x."), u(" IS NOT NULL)"), u("SELECT x.* FROM tb x")},
        // the outer x where the subquery has none
        {u("SELECT * FROM z x WHERE EXISTS (SELECT 1 FROM tb y WHERE x."), u(")"), u("SELECT x.* FROM z x")},
        // outside a subquery its x is not seen
        {u("SELECT x."), u(" FROM (SELECT * FROM tb x) s, z x"), u("SELECT x.* FROM (SELECT * FROM tb x) s, z x")},
        // a subquery's own output columns
        {u("SELECT s."), u(" FROM (SELECT x.*, 2 AS two FROM tb x) s"), u("SELECT s.* FROM (SELECT x.*, 2 AS two FROM tb x) s")},
    };
    TfrmSQL *sql = SqlWindow();
    ASSERT_NE(sql, nullptr);
    for (const Case &c : cases) {
        const QStringList columns = ServerColumns(c.check);
        ASSERT_FALSE(columns.isEmpty());
        // Alone, and between statements whose names it must not take.
        for (const bool between : {false, true}) {
            SCOPED_TRACE((c.before + u("|") + c.after + (between ? u(" (between)") : QString())).toStdString());
            const QStringList shown =
                between ? AssistAt(sql, u("SELECT 1 FROM b x;\n") + c.before + c.after + u(";\nSELECT 2 FROM b vw, b s"), 1,
                                   int(c.before.size()))
                        : AssistAt(sql, c.before + c.after, 0, int(c.before.size()));
            EXPECT_EQ(shown, QStringList{u("*")} + columns);
        }
    }
    sql->txtSQL->CloseCodeAssist();
}

// "q.z".tb and q."z.tb" (here with the test's prefix) are two tables: 定義情報 opens a window for
// each, with two captions that write each part as SQL does, and the query builder shows two
// boxes with two titles. Before, both captions and titles read "q.z.tb", so the second
// 定義情報 raised the first table's window.
TEST_F(NameRulesRouteTest, TwoTablesWhoseNamesJoinAlikeOpenTwoWindowsAndTwoBoxes)
{
    // As SQL writes them, which is also how the captions and titles show them.
    const QString dotted = QuoteIdentifier(QDotZ, false) + u(".tb"), inner = QuoteIdentifier(QPlain, false) + u(".\"z.tb\"");
    ASSERT_EQ(dotted.count(u'"'), 2);
    ASSERT_EQ(inner.count(u'"'), 2);
    TfrmSQL *sql = SqlWindow();
    ASSERT_NE(sql, nullptr);
    QStringList captions;
    for (const QString &name : {dotted, inner}) {
        sql->txtSQL->setText(u("SELECT * FROM ") + name);
        sql->txtSQL->setSelection(0, 14, 0, 14 + int(name.size()));
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        ClearBoxes();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        ShowThroughTaskBar(sql);
    }
    const QList<TfrmTable *> opened = Children<TfrmTable>();
    for (TfrmTable *t : opened)
        captions << t->windowTitle();
    ASSERT_EQ(opened.size(), 2) << captions.join(u("|")).toStdString();
    captions.sort();
    const QString tail = u(" @ ") + testdb::params().database;
    EXPECT_TRUE(captions.at(0).startsWith(u("TABLE - ") + dotted + tail)) << captions.at(0).toStdString();
    EXPECT_TRUE(captions.at(1).startsWith(u("TABLE - ") + inner + tail)) << captions.at(1).toStdString();
    for (TfrmTable *t : opened)
        Close(t);

    ShowThroughTaskBar(sql);
    sql->parentWidget()->resize(900, 700);
    if (!sql->btnShowDesign->isChecked())
        sql->btnShowDesign->click();
    sql->txtSQL->setText(u("SELECT * FROM ") + dotted + u(", ") + inner);
    QApplication::setActiveWindow(Main);
    sql->SQLDesign->setFocus(Qt::MouseFocusReason);
    Flush();
    QStringList titles;
    for (TSQLBuildBox *b : sql->SQLDesign->BoxWidgets())
        titles << b->Caption();
    EXPECT_EQ(titles, (QStringList{dotted, inner}));
}

// A column typed from the type list as "MyType" beside a type mytype gets "MyType": the list
// offers the name as the catalog writes it, quotes kept.
TEST_F(NameRulesRouteTest, AColumnTypedFromTheListGetsTheTypeTheListNames)
{
    const QString s = QuoteIdentifier(schema(), false); // as quote_ident writes it
    exec(u("CREATE TYPE %1.mytype AS ENUM ('lower')").arg(s));
    exec(u("CREATE TYPE %1.\"MyType\" AS ENUM ('mixed')").arg(s));
    TfrmTable *w = NewObject<TfrmTable>("actNewTable");
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->txtName, u("typed"));
    ClickCell(w->grdColumn, tgcName, 1);
    TypeIntoGrid(w->grdColumn, u("v"));
    const QString mixed = s + u(".\"MyType\""), lower = s + u(".mytype");
    ChooseInGrid(w->grdColumn, tgcType, 1, mixed);
    ClickCell(w->grdColumn, tgcComment, 1);
    ASSERT_TRUE(w->grdColumn->Cells(tgcType, 1) == mixed);
    QStringList offered;
    w->grdColumn->OnGetPickListitems(tgcType, 1, offered);
    EXPECT_TRUE(offered.contains(lower)) << "the lower-case type is offered as itself";
    EXPECT_TRUE(offered.contains(u("\"char\""))) << "the one-byte type keeps its quotes";
    const QString previewed = CompileWithPreview(w);
    EXPECT_TRUE(previewed.contains(mixed)) << previewed.toStdString() << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT atttypid = '%1'::regtype FROM pg_attribute WHERE attrelid = '%2.typed'::regclass "
                       "AND attname = 'v'").arg(mixed, s)),
              u("t"));
    Close(w);
}
