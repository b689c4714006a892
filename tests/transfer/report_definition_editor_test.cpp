// The report-definition editor as the user reaches it: ツール → レポート出力 →
// "レポート定義の登録(&R)" on the real main window opens it modally over the definition folder.
// Definitions are created, renamed, replaced, deleted and undone as files; the kind decides
// the offered items and the proposed name; switching tabs and closing ask about unsaved
// changes; the input checks stop a save; a file that cannot be read shows as a marked tab;
// the main window's report menu is rebuilt after the editor closes.
#include "../sqltools/sqltools_fixture.h"
#include "support/modal.h"
#include "support/testdb.h"

#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "core/kdxlsdef.h"
#include "transfer/report_definition_editor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

namespace {

using namespace sqltools_test;

class ReportDefinitionEditorTest : public ToolRouteTest
{
protected:
    void SetUp() override
    {
        ToolRouteTest::SetUp();
        QDir(XlsDefFolder()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(XlsDefFolder()).removeRecursively();
        ToolRouteTest::TearDown();
    }
    static void WriteDef(const QString &name, const QString &type, QList<TXlsDefItem> header = {})
    {
        TXlsDef d;
        d.Type = type;
        d.BodyTop = 5;
        d.BodyCount = 10;
        d.Header = std::move(header);
        d.Body = {{QStringLiteral("COLUMNNAME"), 1, 2}};
        WriteXlsDefFile(XlsDefPath(name), d);
    }
    static void WriteRaw(const QString &fileName, const QByteArray &body)
    {
        QDir().mkpath(XlsDefFolder());
        QFile f(XlsDefFolder() + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // Opens the editor from the Tools menu and runs `act` while it is shown modally; the
    // editor is closed afterwards (when `act` left it open) with its edits dropped.
    void Edit(std::function<void(TfrmXLSSetup *)> act)
    {
        bool ran = false;
        OnModalDialog<TfrmXLSSetup>([&](TfrmXLSSetup *d) {
            ran = true;
            act(d);
            if (!d->isVisible())
                return;
            if (d->Changed())
                Answers().Answer(IDNO);
            d->actExit->trigger();
        });
        Trigger("actToolReportSetup");
        EXPECT_TRUE(ran);
        Flush();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    static QStringList Tabs(TfrmXLSSetup *d)
    {
        QStringList t;
        for (int i = 0; i < d->tabReport->count(); ++i)
            t << d->tabReport->tabText(i);
        return t;
    }
    static void ChooseKind(TfrmXLSSetup *d, int kind)
    {
        d->cmbDataType->setCurrentIndex(d->cmbDataType->findData(kind));
        emit d->cmbDataType->activated(d->cmbDataType->currentIndex());
        Flush();
    }
    static void Type(TkdStrEdit *e, const QString &text)
    {
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // Fills a grid row as typed: row, column and the item's label.
    static void Put(TkdStringGrid *g, int row, const QString &r, const QString &c, const QString &label)
    {
        g->StoreEditText(0, row, r);
        g->StoreEditText(1, row, c);
        g->StoreEditText(2, row, label);
    }
    static QStringList PickList(TkdStringGrid *g)
    {
        QStringList items;
        g->OnGetPickListitems(2, 1, items);
        return items;
    }
    QStringList MenuNames() const
    {
        QStringList names;
        for (QAction *a : Main->mnuReportMenu->actions())
            if (!a->isSeparator())
                names << a->text();
        return names;
    }
};

TEST_F(ReportDefinitionEditorTest, FirstDefinitionIntoAnEmptyFolderAndTheMenuRebuilt)
{
    ASSERT_FALSE(QDir(XlsDefFolder()).exists());
    Edit([&](TfrmXLSSetup *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("レポート定義"));
        EXPECT_EQ(d->metaObject()->className(), QByteArray("TfrmXLSSetup"));
        EXPECT_EQ(d->tabReport->count(), 0);
        EXPECT_EQ(d->txtBodyTop->text(), QStringLiteral("0"));
        EXPECT_EQ(d->txtBodyCount->text(), QStringLiteral("0"));
        // A first definition can be begun with 追加 (it stood disabled without a tab).
        EXPECT_TRUE(d->actAdd->isEnabled());
        EXPECT_FALSE(d->actDelete->isEnabled());
        EXPECT_FALSE(d->actOk->isEnabled());
        // No kind: no items offered anywhere.
        EXPECT_TRUE(PickList(d->grdHeaderCol).isEmpty());
        ChooseKind(d, rtTable);
        EXPECT_EQ(d->txtName->text(), QStringLiteral("テーブル定義"));
        EXPECT_TRUE(d->actOk->isEnabled());
        EXPECT_EQ(PickList(d->grdBodyCol2), (QStringList{"連番", "制約・索引名", "制約・索引情報"}));
        EXPECT_EQ(PickList(d->grdHeaderCol).first(), QStringLiteral("スキーマ"));
        Type(d->txtBodyTop, QStringLiteral("6"));
        Type(d->txtBodyCount, QStringLiteral("20"));
        d->rdoOutputSheet->click();
        Put(d->grdHeaderCol, 1, "2", "3", "テーブル名");
        EXPECT_EQ(d->grdHeaderCol->RowCount(), 3); // a blank entry row follows the typed one
        Put(d->grdBodyCol1, 1, "1", "1", "連番");
        Put(d->grdBodyCol1, 2, "2", "2", "カラム名");
        Put(d->grdBodyCol2, 1, "1", "2", "制約・索引名");
        // A row whose item is empty is neither checked nor saved.
        d->grdBodyCol2->StoreEditText(0, 2, QStringLiteral("0"));
        SaveShot(d, QStringLiteral("report_definition_editor.png"), QSize(820, 600));
        d->actOk->trigger();
        Flush();
        EXPECT_FALSE(d->Changed());
        EXPECT_EQ(Tabs(d), QStringList{"テーブル定義"});
        EXPECT_TRUE(d->actAdd->isEnabled());
    });
    const TXlsDef saved = LoadXlsDef(XlsDefPath(QStringLiteral("テーブル定義")));
    EXPECT_EQ(saved.Type, QStringLiteral("TABLE"));
    EXPECT_EQ(saved.BodyTop, 6);
    EXPECT_EQ(saved.BodyCount, 20);
    EXPECT_EQ(saved.OutputType, 1);
    EXPECT_EQ(saved.Header, (QList<TXlsDefItem>{{"TABLENAME", 2, 3}}));
    EXPECT_EQ(saved.Body, (QList<TXlsDefItem>{{"SEQ", 1, 1}, {"COLUMNNAME", 2, 2}}));
    EXPECT_EQ(saved.Body2, (QList<TXlsDefItem>{{"CONSTNAME", 1, 2}}));
    // The report menu was rebuilt when the editor closed: one sheet per object gives kind 2.
    EXPECT_EQ(MenuNames(), (QStringList{"テーブル定義", "レポート定義の登録(&R)"}));
    EXPECT_EQ(Main->mnuReportMenu->actions().first()->data().toInt(), 2);

    // Opened again, the definition shows with its values and labels.
    Edit([&](TfrmXLSSetup *d) {
        EXPECT_EQ(d->cmbDataType->currentText(), QStringLiteral("テーブル定義"));
        EXPECT_EQ(d->txtBodyTop->text(), QStringLiteral("6"));
        EXPECT_TRUE(d->rdoOutputSheet->isChecked());
        EXPECT_EQ(d->grdBodyCol1->Cells(2, 2), QStringLiteral("カラム名"));
        EXPECT_EQ(d->grdBodyCol1->RowCount(), 4);
        EXPECT_FALSE(d->Changed());
    });
}

TEST_F(ReportDefinitionEditorTest, ProposedNamesKindChangeAndTheObjectListKind)
{
    WriteDef(QStringLiteral("テーブル定義"), QStringLiteral("TABLE"));
    Edit([&](TfrmXLSSetup *d) {
        d->actAdd->trigger();
        Flush();
        EXPECT_TRUE(d->Changed());
        EXPECT_EQ(Tabs(d), (QStringList{"テーブル定義", ""}));
        ChooseKind(d, rtTable);
        EXPECT_EQ(d->txtName->text(), QStringLiteral("テーブル定義1"));
        Put(d->grdHeaderCol, 1, "1", "1", "スキーマ");
        Put(d->grdBodyCol1, 1, "1", "1", "連番");
        // Another kind empties every grid and offers its own items; the name stays.
        ChooseKind(d, rtObject);
        EXPECT_EQ(d->grdHeaderCol->RowCount(), 2);
        EXPECT_TRUE(d->grdHeaderCol->Cells(2, 1).isEmpty());
        EXPECT_TRUE(d->grdBodyCol1->Cells(2, 1).isEmpty());
        EXPECT_EQ(d->txtName->text(), QStringLiteral("テーブル定義1"));
        EXPECT_EQ(PickList(d->grdHeaderCol), (QStringList{"オブジェクトタイプ", "スキーマ"}));
        EXPECT_TRUE(PickList(d->grdBodyCol2).isEmpty());
        EXPECT_FALSE(d->rdoOutputType->isEnabled());
        ChooseKind(d, rtView);
        EXPECT_TRUE(d->rdoOutputType->isEnabled());
        EXPECT_EQ(PickList(d->grdHeaderCol).last(), QStringLiteral("DDL文"));
    });
    // The unsaved new definition left nothing behind.
    EXPECT_EQ(XlsDefNames(), QStringList{"テーブル定義"});
}

// A grid whose section the kind places nothing in takes no rows: 明細部2 of an object list
// (and of a view), and every grid before a kind is chosen, is disabled with its commands, so a
// click and typed keys leave it empty; the table kind's 明細部2 takes what is typed. Before,
// rows were typed into the object list's 明細部2 although no item could be chosen there.
TEST_F(ReportDefinitionEditorTest, AGridTheKindPlacesNothingInTakesNoRows)
{
    Edit([&](TfrmXLSSetup *d) {
        d->resize(820, 600);
        d->actAdd->trigger();
        Flush();
        // Types "3" into the first cell of the grid's entry row, as the user does.
        auto typeInto = [](TkdStringGrid *g) {
            const QRect cell = g->visualRect(g->model()->index(g->RowCount() - 1 - g->FixedRows(), 0));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            Flush();
            if (QWidget *f = QApplication::focusWidget(); f && g->isAncestorOf(f)) {
                QTest::keyClicks(f, QStringLiteral("3"));
                QTest::keyClick(f, Qt::Key_Tab);
            }
            Flush();
            return g->Cells(0, 1);
        };
        for (TkdStringGrid *g : {d->grdHeaderCol, d->grdBodyCol1, d->grdBodyCol2})
            EXPECT_FALSE(g->isEnabled()) << g->objectName().toStdString() << ": no kind chosen";
        ChooseKind(d, rtObject);
        EXPECT_TRUE(d->grdHeaderCol->isEnabled());
        EXPECT_TRUE(d->grdBodyCol1->isEnabled());
        EXPECT_FALSE(d->grdBodyCol2->isEnabled());
        EXPECT_EQ(typeInto(d->grdBodyCol2), QString());
        EXPECT_EQ(d->grdBodyCol2->RowCount(), 2);
        auto command = [d](const char *name) { return d->findChild<QAction *>(QLatin1String(name)); };
        ASSERT_NE(command("actInsBodyCol2"), nullptr);
        for (const char *name : {"actInsBodyCol2", "actDelBodyCol2", "actUpBodyCol2", "actDownBodyCol2"})
            EXPECT_FALSE(command(name)->isEnabled()) << name;
        EXPECT_EQ(typeInto(d->grdBodyCol1), QStringLiteral("3")) << "the grid the kind uses takes what is typed";
        ChooseKind(d, rtView);
        EXPECT_FALSE(d->grdBodyCol2->isEnabled());
        ChooseKind(d, rtTable);
        EXPECT_TRUE(d->grdBodyCol2->isEnabled());
        EXPECT_EQ(typeInto(d->grdBodyCol2), QStringLiteral("3"));
    });
}

TEST_F(ReportDefinitionEditorTest, RenameDeletesTheOldFileAndReplacingAnotherAsksFirst)
{
    WriteDef(QStringLiteral("A"), QStringLiteral("TABLE"), {{"TABLENAME", 1, 1}});
    WriteDef(QStringLiteral("B"), QStringLiteral("VIEW"));
    Edit([&](TfrmXLSSetup *d) {
        ASSERT_EQ(Tabs(d), (QStringList{"A", "B"}));
        Type(d->txtName, QStringLiteral("B"));
        EXPECT_TRUE(d->Changed());
        // Saving over B asks; No keeps everything as it was, the edit pending.
        Answers().Answer(IDNO);
        d->actOk->trigger();
        Flush();
        ASSERT_EQ(Answers().Shown().size(), 1);
        EXPECT_EQ(Answers().Last().text, QStringLiteral("Excel定義「B」は既に存在します。置き換えますか？"));
        EXPECT_TRUE(d->Changed());
        EXPECT_EQ(LoadXlsDef(XlsDefPath("B")).Type, QStringLiteral("VIEW"));
        Answers().Answer(IDYES);
        d->actOk->trigger();
        Flush();
        EXPECT_EQ(Tabs(d), QStringList{"B"});
        // Renamed to a free name: the new file is written and the old one is gone.
        Type(d->txtName, QStringLiteral("C"));
        d->actOk->trigger();
        Flush();
        EXPECT_EQ(Tabs(d), QStringList{"C"});
        // A name that could write outside the folder is refused.
        Type(d->txtName, QStringLiteral("../x"));
        Answers().Answer(IDOK);
        d->actOk->trigger();
        Flush();
        EXPECT_TRUE(Answers().Last().text.startsWith(QStringLiteral("Excel定義名に使用できない文字")));
        EXPECT_TRUE(d->Changed());
    });
    EXPECT_EQ(XlsDefNames(), QStringList{"C"});
    EXPECT_EQ(LoadXlsDef(XlsDefPath("C")).Header, (QList<TXlsDefItem>{{"TABLENAME", 1, 1}}));
    EXPECT_FALSE(QFile::exists(XlsDefFolder() + QStringLiteral("../x.def")));
}

TEST_F(ReportDefinitionEditorTest, TabSwitchAsksBeforeAndCancelKeepsTheEdits)
{
    WriteDef(QStringLiteral("A"), QStringLiteral("TABLE"));
    WriteDef(QStringLiteral("B"), QStringLiteral("VIEW"));
    Edit([&](TfrmXLSSetup *d) {
        Type(d->txtBodyCount, QStringLiteral("30"));
        Answers().Answer(IDCANCEL);
        d->tabReport->setCurrentIndex(1);
        Flush();
        EXPECT_EQ(Answers().Last().text, QStringLiteral("情報が変更されています。保存しますか？"));
        EXPECT_EQ(d->tabReport->currentIndex(), 0);
        EXPECT_EQ(d->txtBodyCount->text(), QStringLiteral("30"));
        EXPECT_TRUE(d->Changed());
        // Ctrl+PgDn asks too; No drops the edit and shows B.
        Answers().Answer(IDNO);
        QTest::keyClick(d->txtName, Qt::Key_PageDown, Qt::ControlModifier);
        Flush();
        EXPECT_EQ(d->tabReport->currentIndex(), 1);
        EXPECT_EQ(d->cmbDataType->currentText(), QStringLiteral("ビュー定義"));
        EXPECT_FALSE(d->Changed());
        // Yes saves; the switch does not happen and the first definition shows.
        Type(d->txtBodyTop, QStringLiteral("9"));
        Answers().Answer(IDYES);
        QTest::keyClick(d->txtName, Qt::Key_PageUp, Qt::ControlModifier);
        Flush();
        EXPECT_EQ(d->tabReport->currentIndex(), 0);
        EXPECT_EQ(d->txtName->text(), QStringLiteral("A"));
        EXPECT_FALSE(d->Changed());
        // Discard asks and reads the folder again.
        Type(d->txtBodyTop, QStringLiteral("2"));
        Answers().Answer(IDYES);
        d->actRefresh->trigger();
        Flush();
        EXPECT_EQ(d->txtBodyTop->text(), QStringLiteral("5"));
    });
    EXPECT_EQ(LoadXlsDef(XlsDefPath("A")).BodyCount, 10);
    EXPECT_EQ(LoadXlsDef(XlsDefPath("B")).BodyTop, 9);
}

TEST_F(ReportDefinitionEditorTest, InputChecksStopTheSaveAndTheClose)
{
    WriteDef(QStringLiteral("A"), QStringLiteral("TABLE"));
    Edit([&](TfrmXLSSetup *d) {
        struct Case {
            std::function<void()> change;
            QString message;
            QWidget *focus;
            int row, col; // the grid's current cell after the message, -1: no grid
        };
        const QList<Case> cases = {
            {[&] { Type(d->txtBodyTop, QStringLiteral("0")); }, QStringLiteral("行の指定が無効です。"), d->txtBodyTop, -1, -1},
            {[&] { Type(d->txtBodyCount, QStringLiteral("x")); }, QStringLiteral("行の指定が無効です。"), d->txtBodyCount, -1, -1},
            {[&] { Put(d->grdBodyCol1, 2, "0", "1", "連番"); }, QStringLiteral("行の指定が無効です。"), d->grdBodyCol1, 2, 0},
            {[&] { Put(d->grdBodyCol1, 2, "1", "", "連番"); }, QStringLiteral("桁の指定が無効です。"), d->grdBodyCol1, 2, 1},
            {[&] { Type(d->txtName, QStringLiteral("  ")); }, QStringLiteral("Excel定義名を入力して下さい。"), d->txtName, -1, -1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.message.toStdString());
            c.change();
            Answers().Answer(IDOK);
            d->actOk->trigger();
            Flush();
            EXPECT_EQ(Answers().Last().text, c.message);
            EXPECT_EQ(Answers().Last().flags & 0xF0, MB_ICONWARNING);
            EXPECT_TRUE(d->Changed());
            if (c.row >= 0) {
                EXPECT_EQ(d->grdBodyCol1->Row(), c.row);
                EXPECT_EQ(d->grdBodyCol1->Col(), c.col);
            }
            Answers().Answer(IDYES);
            d->actRefresh->trigger();
            Flush();
        }
        // Closing with a change: Yes with a failing check keeps the window open.
        Type(d->txtBodyTop, QStringLiteral("0"));
        Answers().Answer(IDYES).Answer(IDOK);
        d->actExit->trigger();
        Flush();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Answers().Last().text, QStringLiteral("行の指定が無効です。"));
        // Cancel keeps it open too; No closes it without saving.
        Answers().Answer(IDCANCEL);
        d->actExit->trigger();
        Flush();
        EXPECT_TRUE(d->isVisible());
        Answers().Answer(IDNO);
        d->actExit->trigger();
    });
    EXPECT_EQ(LoadXlsDef(XlsDefPath("A")).BodyTop, 5);
}

TEST_F(ReportDefinitionEditorTest, UnreadableFirstFileIsAMarkedTabThatCanBeDeleted)
{
    WriteRaw(QStringLiteral("a.def"), "<KDDOC KDDOC-VERSION=\"2\"><XLSDEF");
    WriteRaw(QStringLiteral("b.def"), "<KDDOC KDDOC-VERSION=\"3\"><XLSDEF TYPE=\"TABLE\"/></KDDOC>");
    WriteDef(QStringLiteral("c"), QStringLiteral("VIEW"));
    Edit([&](TfrmXLSSetup *d) {
        ASSERT_EQ(Tabs(d), (QStringList{"a", "b", "c"}));
        EXPECT_TRUE(d->lblError->isVisible());
        EXPECT_TRUE(d->lblError->text().startsWith(QStringLiteral("指定されたファイルの形式を認識できません。")));
        EXPECT_TRUE(d->lblError->text().contains(QStringLiteral("a.def")));
        EXPECT_FALSE(d->pnlFields->isEnabled());
        EXPECT_FALSE(d->tabReport->tabIcon(0).isNull());
        EXPECT_TRUE(d->tabReport->tabIcon(2).isNull());
        SaveShot(d, QStringLiteral("report_definition_editor_marked.png"), QSize(820, 600));
        d->tabReport->setCurrentIndex(1);
        Flush();
        EXPECT_TRUE(d->lblError->text().startsWith(QStringLiteral("このバージョンのファイルには対応していません。")));
        d->tabReport->setCurrentIndex(2);
        Flush();
        EXPECT_FALSE(d->lblError->isVisible());
        EXPECT_TRUE(d->pnlFields->isEnabled());
        // The broken file is deleted from its tab.
        d->tabReport->setCurrentIndex(0);
        Flush();
        ASSERT_TRUE(d->actDelete->isEnabled());
        Answers().Answer(IDYES);
        d->actDelete->trigger();
        Flush();
        EXPECT_EQ(Answers().Last().text, QStringLiteral("このExcel定義を削除しますか？"));
        EXPECT_EQ(Tabs(d), (QStringList{"b", "c"}));
    });
    EXPECT_FALSE(QFile::exists(XlsDefFolder() + QStringLiteral("a.def")));
    // The menu lists only the definition it can use.
    EXPECT_EQ(MenuNames(), (QStringList{"c", "レポート定義の登録(&R)"}));
}

TEST_F(ReportDefinitionEditorTest, GridCommandsAndTheStoredLayout)
{
    WriteDef(QStringLiteral("A"), QStringLiteral("TABLE"),
             {{"SCHEMA", 1, 1}, {"TABLENAME", 2, 1}, {"COMMENT", 3, 1}});
    Edit([&](TfrmXLSSetup *d) {
        TkdStringGrid *g = d->grdHeaderCol;
        ASSERT_EQ(g->RowCount(), 5);
        auto labels = [g] {
            QStringList l;
            for (int r = 1; r < g->RowCount(); ++r)
                l << g->Cells(2, r);
            return l;
        };
        g->SetCurrentCell(0, 2);
        d->GridMove(g, -1);
        EXPECT_EQ(labels(), (QStringList{"テーブル名", "スキーマ", "コメント", ""}));
        EXPECT_EQ(g->Row(), 1);
        d->GridMove(g, -1); // already first: nothing
        g->SetCurrentCell(0, 3);
        d->GridMove(g, 1);  // the entry row stays last
        EXPECT_EQ(labels(), (QStringList{"テーブル名", "スキーマ", "コメント", ""}));
        g->SetCurrentCell(0, 2);
        d->GridInsert(g);
        EXPECT_EQ(labels(), (QStringList{"テーブル名", "", "スキーマ", "コメント", ""}));
        d->GridDelete(g);
        EXPECT_EQ(labels(), (QStringList{"テーブル名", "スキーマ", "コメント", ""}));
        g->setColumnWidth(0, 61);
        d->actOk->trigger();
        Flush();
    });
    EXPECT_EQ(LoadXlsDef(XlsDefPath("A")).Header.first(), (TXlsDefItem{"TABLENAME", 2, 1}));
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\XLSSETUP"), false));
    EXPECT_EQ(reg.GetInteger(QStringLiteral("HEADER0"), 0), 61);
    EXPECT_EQ(reg.GetInteger(QStringLiteral("BODY10"), 0), 50);
    EXPECT_GT(reg.GetInteger(QStringLiteral("Width"), 0), 0);
    reg.CloseKey();
    Edit([&](TfrmXLSSetup *d) { EXPECT_EQ(d->grdHeaderCol->columnWidth(0), 61); });
}

} // namespace
