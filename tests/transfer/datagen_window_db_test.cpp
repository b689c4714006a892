// The generator window on the user's route: opened from the real table and view editors,
// kinds and parameters chosen on its pages, the input checks, the pickers, the settings
// file, a run and a test run.
#include "controls/kdcomctrls.h"
#include "core/kdcallwait.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/tool_window.h"
#include "editors/table_editor.h"
#include "editors/view_editor.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "support/commit_cut_relay.h"
#include "support/testdb_connform.h"
#include "transfer/datagen_fixture.h"
#include "support/hostile_names.h"
#include "support/wm_session.h"
#include "transfer/datagen_settings.h"
#include "transfer/datagen_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QToolBar>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Acts on the generator window once it is open and ready, from inside its modal loop, and
// closes it afterwards (unless the action did). False when no window came.
bool OnGenerator(const std::function<void(TfrmDataGenerate *)> &Act, const std::function<void()> &Open)
{
    bool acted = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TfrmDataGenerate *>(QApplication::activeModalWidget());
        if (!w || !w->Ready())
            return;
        poll.stop();
        acted = true;
        QPointer<TfrmDataGenerate> keep(w);
        Act(w);
        if (keep)
            keep->close();
    });
    poll.start();
    Open();
    poll.stop();
    return acted;
}

QTreeWidgetItem *RowNamed(TfrmDataGenerate *w, const QString &Name)
{
    for (int r = 0; r < w->lstColumn->topLevelItemCount(); ++r)
        if (w->lstColumn->topLevelItem(r)->text(0) == Name)
            return w->lstColumn->topLevelItem(r);
    ADD_FAILURE() << "no row " << Name.toStdString();
    return nullptr;
}

// Selects the row as a click does.
void Select(TfrmDataGenerate *w, const QString &Column)
{
    QTreeWidgetItem *row = RowNamed(w, Column);
    w->lstColumn->setCurrentItem(row);
    row->setSelected(true);
}

// Chooses a kind in the kind box as the user does.
void Choose(TfrmDataGenerate *w, const QString &Column, const QString &Kind)
{
    Select(w, Column);
    const int i = w->cmbSetType->findText(Kind);
    ASSERT_GE(i, 0) << Kind.toStdString() << " not offered for " << Column.toStdString();
    w->cmbSetType->setCurrentIndex(i);
    emit w->cmbSetType->activated(i);
}

QStringList Items(QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

QStringList Sorted(QStringList List)
{
    List.sort();
    return List;
}

class DataGenWindowTest : public DataGenDbTest {
protected:
    void SetUp() override
    {
        DataGenDbTest::SetUp();
        QDir(DataGenFolder()).removeRecursively();
        Open(true, LogonPort());
        exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, \"氏名\" varchar(20) NOT NULL, price numeric(5,2),"
                            " made date, note text, code char(4) UNIQUE)")
                 .arg(T(QStringLiteral("items"))));
        exec(QStringLiteral("CREATE VIEW %1 AS SELECT id, note FROM %2").arg(T(QStringLiteral("v_items")), T(QStringLiteral("items"))));
    }
    void TearDown() override
    {
        QDir(DataGenFolder()).removeRecursively();
        DataGenDbTest::TearDown();
    }
    // The port the connection window logs on to (empty: the sandbox's).
    virtual QString LogonPort() const { return QString(); }
    TfrmTable *Table(const QString &Name = QStringLiteral("items"))
    {
        QWidget *w = Conn->OpenObject(45, schema(), Name);
        DataGenFlushEvents();
        return qobject_cast<TfrmTable *>(w);
    }
    // Opens the generator from the table editor's 生成 and acts on it.
    bool Generator(const std::function<void(TfrmDataGenerate *)> &Act, const QString &Name = QStringLiteral("items"))
    {
        TfrmTable *t = Table(Name);
        EXPECT_NE(t, nullptr);
        if (!t)
            return false;
        EXPECT_TRUE(t->actDataGenerate->isEnabled());
        const bool acted = OnGenerator(Act, [t] { t->actDataGenerate->trigger(); });
        Close(t);
        return acted;
    }
    // Opens the generator of Schema.Table from its table editor's 生成 and acts on it.
    void GeneratorOf(const QString &Schema, const QString &Table, const std::function<void(TfrmDataGenerate *)> &Act)
    {
        auto *t = qobject_cast<TfrmTable *>(Conn->OpenObject(45, Schema, Table));
        DataGenFlushEvents();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(OnGenerator(Act, [t] { t->actDataGenerate->trigger(); }));
        Close(t);
    }
    // A normal run of Count rows, its question answered yes; the log says they were committed.
    static void RunRows(TfrmDataGenerate *w, TDataGenBoxes &Boxes, const QString &Count)
    {
        w->txtCount->setText(Count);
        Boxes.Answers = {IDYES};
        w->btnExec->click();
        EXPECT_TRUE(w->txtLog->text().contains(Count + QStringLiteral(" 件のデータを確定"))) << w->txtLog->text().toStdString();
    }
    // Closes an editor before the fixture's connection window goes: an editor that outlives
    // it crashes at teardown.
    static void Close(TkdForm *Editor)
    {
        Editor->SetModified(false);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(Editor->parentWidget()))
            sub->close();
        else
            Editor->close();
        DataGenFlushEvents();
    }
};

TEST_F(DataGenWindowTest, OpensFromTheTableAndTheViewEditorWithEveryColumn)
{
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("データ生成ツール"));
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(w->cmbSchema->currentText(), schema());
        EXPECT_EQ(w->txtName->text(), QStringLiteral("items"));
        ASSERT_EQ(w->lstColumn->topLevelItemCount(), 6);
        // Default kinds with their parameter texts; the Japanese name as it is.
        const QStringList expected = {
            QStringLiteral("id|integer|Y|連番|1～(1)"),
            QStringLiteral("氏名|character varying(20)|Y|乱数値(文字)|英字のみ"),
            QStringLiteral("price|numeric(5,2)|||"),
            QStringLiteral("made|date|||"),
            QStringLiteral("note|text||乱数値(文字)|英字のみ"),
            QStringLiteral("code|character(4)||連番|1～(1)"),
        };
        for (int r = 0; r < 6; ++r) {
            QTreeWidgetItem *i = w->lstColumn->topLevelItem(r);
            EXPECT_EQ(QStringList({i->text(0), i->text(1), i->text(2), i->text(3), i->text(4)}).join(QLatin1Char('|')), expected[r]);
        }
        EXPECT_FALSE(w->lstColumn->topLevelItem(0)->icon(0).isNull()); // the key's image
        EXPECT_TRUE(w->rdoNormal->isChecked());
    }));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();

    auto *view = qobject_cast<TfrmView *>(Conn->OpenObject(47, schema(), QStringLiteral("v_items")));
    DataGenFlushEvents();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actDataGenerate->isVisible());
    EXPECT_TRUE(view->tolCmd->actions().contains(view->actDataGenerate));
    EXPECT_TRUE(view->mnuObject->actions().contains(view->actDataGenerate));
    EXPECT_TRUE(OnGenerator([](TfrmDataGenerate *w) { EXPECT_EQ(w->lstColumn->topLevelItemCount(), 2); },
                            [view] { view->actDataGenerate->trigger(); }));
    Close(view);
}

TEST_F(DataGenWindowTest, TheTableEditorsActionWaitsForAnExistingTable)
{
    QWidget *w = Conn->OpenObject(45, schema(), QString());
    DataGenFlushEvents();
    auto *t = qobject_cast<TfrmTable *>(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->actDataGenerate->text(), QStringLiteral("生成(&W)"));
    EXPECT_EQ(t->actDataGenerate->toolTip(), QStringLiteral("テーブルデータを自動生成します。"));
    EXPECT_TRUE(t->tolCmd->actions().contains(t->actDataGenerate));
    EXPECT_TRUE(t->mnuObject->actions().contains(t->actDataGenerate));
    EXPECT_FALSE(t->actDataGenerate->isEnabled());
    Close(t);
}

// A view editor on a connection window of an older server.
class OldServerForm : public testdb::DbConnForm {
public:
    using testdb::DbConnForm::DbConnForm;
    int DBVer() const override { return 90200; }
};

TEST_F(DataGenWindowTest, TheViewsActionIsHiddenBelowNinePointThree)
{
    OldServerForm old(testdb::params().database, schema());
    TObjectArgs args;
    args.Schema = schema();
    args.ObjectName = QStringLiteral("v_items");
    TfrmView view(&old, args, smShow);
    EXPECT_FALSE(view.actDataGenerate->isVisible());
}

TEST_F(DataGenWindowTest, KindPagesFollowTheKindAndTheParameterTextsFollowTheEditors)
{
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        Choose(w, QStringLiteral("note"), QStringLiteral("乱数値(文字)"));
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabStr);
        EXPECT_TRUE(w->chkStrFull->isHidden()); // a text column has no length to fill
        w->cmbStrType->setCurrentIndex(strMail);
        emit w->cmbStrType->activated(strMail);
        EXPECT_TRUE(w->txtStrDigit->isHidden());
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), QStringLiteral("メールアドレス"));
        w->updNull->setValue(30);
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), QStringLiteral("メールアドレス NULL30%"));

        Choose(w, QStringLiteral("price"), QStringLiteral("乱数値(数値)"));
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabNumber);
        EXPECT_EQ(w->lblMarume->text(), QStringLiteral("丸め単位"));
        w->txtNumFrom->setText(QStringLiteral("10"));
        w->txtNumTo->setText(QStringLiteral("99.5"));
        w->txtMarume->setText(QStringLiteral("0.5"));
        EXPECT_EQ(RowNamed(w, QStringLiteral("price"))->text(4), QStringLiteral("10～99.5(0.5)"));

        Choose(w, QStringLiteral("code"), QStringLiteral("連番"));
        EXPECT_EQ(w->lblMarume->text(), QStringLiteral("増分値"));
        EXPECT_FALSE(w->txtNumTo->isEnabled());
        EXPECT_FALSE(w->updNull->isEnabled()); // a unique column takes no NULL
        w->chkPrefix->setChecked(true);
        w->txtPrefix->setText(QStringLiteral("C"));
        EXPECT_EQ(RowNamed(w, QStringLiteral("code"))->text(4), QStringLiteral("C + 1～(1)"));

        Choose(w, QStringLiteral("made"), QStringLiteral("乱数値(日付)"));
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabDate);
        EXPECT_FALSE(w->dtpToDate->isHidden());
        w->dtpFromDate->setDate(QDate(2016, 1, 31));
        w->dtpToDate->setDate(QDate(2016, 2, 1));
        EXPECT_EQ(RowNamed(w, QStringLiteral("made"))->text(4), QStringLiteral("2016/01/31～2016/02/01"));
        Choose(w, QStringLiteral("made"), QStringLiteral("連番(日付)"));
        EXPECT_TRUE(w->dtpToDate->isHidden());

        Choose(w, QStringLiteral("note"), QStringLiteral("選択値"));
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabIn);
        w->grdIn->StoreEditText(0, 0, QStringLiteral("赤"));
        w->grdIn->StoreEditText(0, 1, QStringLiteral("青"));
        EXPECT_EQ(w->grdIn->RowCount(), 3); // an empty row waits below the last value
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), QStringLiteral("赤,青 NULL30%")); // the ratio stays

        Choose(w, QStringLiteral("note"), QStringLiteral("固定値"));
        EXPECT_EQ(w->updNull->value(), 0);
        EXPECT_FALSE(w->updNull->isEnabled());
        w->txtVariable->setText(QStringLiteral("(SELECT 'x'\n  ),"));
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), QStringLiteral("(SELECT 'x'   )"));

        // A key column offers no random kind; the list's sort keeps every row on its entry.
        Select(w, QStringLiteral("id"));
        EXPECT_FALSE(Items(w->cmbSetType).contains(QStringLiteral("乱数値(数値)")));
        w->lstColumn->ColumnClick(0);
        w->lstColumn->ColumnClick(0);
        Choose(w, QStringLiteral("price"), QStringLiteral("未指定"));
        EXPECT_EQ(w->Model().Columns[2].SetType, stNone);
        EXPECT_EQ(w->Model().Columns[4].SetType, stVar);
    }));
}

struct TCheck {
    const char *Name;
    std::function<void(TfrmDataGenerate *)> Setup;
    const char *Message;
    const char *Focus;  // objectName of the focused widget
    const char *Row;    // the selected row, or nullptr
};

TEST_F(DataGenWindowTest, EveryInputCheckInOrderWithItsFocus)
{
    exec(QStringLiteral("CREATE TABLE %1 (a integer, b text)").arg(T(QStringLiteral("nokey"))));
    auto count = [](TfrmDataGenerate *w) { w->txtCount->setText(QStringLiteral("10")); };
    const QList<TCheck> checks = {
        {"Count", [](TfrmDataGenerate *w) { w->txtCount->setText(QStringLiteral("0")); }, "作成件数を入力して下さい。", "txtCount", nullptr},
        {"ParentSchema", [](TfrmDataGenerate *w) {
             w->rdoMaster->setChecked(true);
             w->cmbMasterSchema->setEditText(QString());
         }, "親テーブルを指定して下さい。", "cmbMasterSchema", nullptr},
        {"ParentTable", [this](TfrmDataGenerate *w) {
             w->rdoMaster->setChecked(true);
             w->cmbMasterSchema->setEditText(schema());
             w->cmbMasterTable->setEditText(QString());
         }, "親テーブルを指定して下さい。", "cmbMasterTable", nullptr},
        {"ChildFrom", [this](TfrmDataGenerate *w) {
             w->rdoMaster->setChecked(true);
             w->cmbMasterSchema->setEditText(schema());
             w->cmbMasterTable->setEditText(QStringLiteral("items"));
             w->txtCountFrom->setText(QStringLiteral("0"));
         }, "作成件数を入力して下さい。", "txtCountFrom", nullptr},
        {"ChildTo", [this](TfrmDataGenerate *w) {
             w->rdoMaster->setChecked(true);
             w->cmbMasterSchema->setEditText(schema());
             w->cmbMasterTable->setEditText(QStringLiteral("items"));
             w->txtCountFrom->setText(QStringLiteral("1"));
             w->txtCountTo->setText(QString());
         }, "作成件数を入力して下さい。", "txtCountTo", nullptr},
        {"StartTooLarge", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("price"), QStringLiteral("連番"));
             w->txtNumFrom->setText(QStringLiteral("1000"));
             w->txtMarume->setText(QStringLiteral("1"));
         }, "開始値の値が大きすぎます。", "lstColumn", "price"},
        {"EndTooLarge", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("price"), QStringLiteral("乱数値(数値)"));
             w->txtNumFrom->setText(QStringLiteral("999"));
             w->txtNumTo->setText(QStringLiteral("1001"));
         }, "終了値の値が大きすぎます。", "lstColumn", "price"},
        {"FromAboveTo", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("price"), QStringLiteral("乱数値(数値)"));
             w->txtNumFrom->setText(QStringLiteral("50"));
             w->txtNumTo->setText(QStringLiteral("20"));
         }, "From ＞ To の指定はできません。", "lstColumn", "price"},
        {"NoStep", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("price"), QStringLiteral("連番"));
             w->txtMarume->clear();
         }, "増分値が指定されていません。", "lstColumn", "price"},
        {"NoPrefix", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("code"), QStringLiteral("連番"));
             w->chkPrefix->setChecked(true);
         }, "接頭句が指定されていません。", "lstColumn", "code"},
        {"DigitsBeyondLength", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("氏名"), QStringLiteral("乱数値(文字)"));
             w->txtStrDigit->setText(QStringLiteral("21"));
             emit w->txtStrDigit->editingFinished();
         }, "指定した長さが列の長さを超えています。", "txtStrDigit", "氏名"},
        {"DatesReversed", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("made"), QStringLiteral("乱数値(日付)"));
             w->dtpFromDate->setDate(QDate(2020, 1, 2));
             w->dtpToDate->setDate(QDate(2020, 1, 1));
         }, "From ＞ To の指定はできません。", "lstColumn", "made"},
        {"NoValues", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("選択値"));
         }, "選択値が指定されていません。", "lstColumn", "note"},
        {"NoFixedValue", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("固定値"));
         }, "固定値が指定されていません。", "lstColumn", "note"},
        {"BadFixedValue", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("固定値"));
             w->txtVariable->setText(QStringLiteral("abc("));
         }, "固定値として設定された値が無効です。", "lstColumn", "note"},
        {"NoTemplate", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("テンプレート"));
         }, "テンプレートファイルが指定されていません。", "lstColumn", "note"},
        {"NoLinkTable", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("リンクテーブル値"));
         }, "リンクテーブルが指定されていません。", "lstColumn", "note"},
        {"NoLinkColumn", [count](TfrmDataGenerate *w) {
             count(w);
             Choose(w, QStringLiteral("note"), QStringLiteral("リンクテーブル値"));
             w->cmbLinkTable->setEditText(QStringLiteral("items"));
         }, "リンクテーブル列が指定されていません。", "lstColumn", "note"},
        {"NoParentColumn", [this](TfrmDataGenerate *w) {
             w->rdoMaster->setChecked(true);
             w->cmbMasterSchema->setEditText(schema());
             w->cmbMasterTable->setEditText(QStringLiteral("items"));
             w->txtCountFrom->setText(QStringLiteral("1"));
             w->txtCountTo->setText(QStringLiteral("1"));
             Choose(w, QStringLiteral("note"), QStringLiteral("親テーブル値"));
             w->cmbColumn->setCurrentIndex(-1);
         }, "マスターテーブル列が指定されていません。", "lstColumn", "note"},
    };
    for (const TCheck &c : checks) {
        SCOPED_TRACE(c.Name);
        TDataGenBoxes boxes;
        QString focus;
        QString row;
        boxes.OnBox = [&](MessageBoxRequest &) {
            if (QWidget *f = QApplication::focusWidget()) {
                // The focus may sit on an inner part (a combo box's line edit).
                QWidget *w = f;
                while (w && w->objectName().isEmpty())
                    w = w->parentWidget();
                focus = w ? w->objectName() : QString();
            }
            auto *g = qobject_cast<TfrmDataGenerate *>(QApplication::activeModalWidget());
            if (g && g->lstColumn->currentItem() && g->lstColumn->currentItem()->isSelected())
                row = g->lstColumn->currentItem()->text(0);
        };
        ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
            c.Setup(w);
            boxes.Texts.clear();
            row.clear();
            w->btnExec->click();
            ASSERT_EQ(boxes.Texts.value(0), QString::fromUtf8(c.Message));
            EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
            EXPECT_EQ(w->pagGenerate->currentWidget(), w->tabOption);
            EXPECT_EQ(focus, QString::fromUtf8(c.Focus));
            if (c.Row) {
                EXPECT_EQ(row, QString::fromUtf8(c.Row));
            }
            EXPECT_EQ(boxes.Texts.size(), 1); // nothing was asked or run after it
        }));
    }
    // An update that would set nothing but the key.
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v text)").arg(T(QStringLiteral("onlykey"))));
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->rdoUpdate->setChecked(true);
        Choose(w, QStringLiteral("v"), QStringLiteral("未指定"));
        w->btnExec->click();
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("いずれかの項目に設定値を指定して下さい。"));
    }, QStringLiteral("onlykey")));
    // Update without a primary key.
    boxes.Texts.clear();
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->rdoUpdate->setChecked(true);
        w->btnExec->click();
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("主キーのないテーブルのUPDATEは行えません。"));
    }, QStringLiteral("nokey")));
}

TEST_F(DataGenWindowTest, PickersReadTheCatalog)
{
    exec(QStringLiteral("CREATE TABLE %1 (\"Code 列\" integer, label text)").arg(T(QStringLiteral("Link 表"))));
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->cmbMasterSchema->showPopup();
        w->cmbMasterSchema->hidePopup();
        EXPECT_TRUE(Items(w->cmbMasterSchema).contains(schema()));
        w->cmbMasterSchema->setEditText(schema());
        w->cmbMasterTable->showPopup();
        w->cmbMasterTable->hidePopup();
        EXPECT_EQ(Sorted(Items(w->cmbMasterTable)), Sorted({QStringLiteral("items"), QStringLiteral("Link 表")}));
        Choose(w, QStringLiteral("note"), QStringLiteral("リンクテーブル値"));
        EXPECT_EQ(w->cmbLinkOwner->currentText(), schema()); // the window's schema at first
        w->cmbLinkTable->showPopup();
        w->cmbLinkTable->hidePopup();
        EXPECT_EQ(Sorted(Items(w->cmbLinkTable).mid(0, 2)), Sorted({QStringLiteral("items"), QStringLiteral("Link 表")}));
        EXPECT_EQ(Items(w->cmbLinkTable).value(2), QStringLiteral("v_items")); // the views after the tables
        w->cmbLinkTable->setEditText(QStringLiteral("Link 表"));
        w->cmbLinkColumn->showPopup();
        w->cmbLinkColumn->hidePopup();
        EXPECT_EQ(Items(w->cmbLinkColumn), (QStringList{QStringLiteral("Code 列"), QStringLiteral("label")}));
        w->cmbLinkColumn->setEditText(QStringLiteral("label"));
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), schema() + QStringLiteral(".Link 表.label"));
        // The parent's columns for 親テーブル値.
        w->rdoMaster->setChecked(true);
        w->cmbMasterTable->setEditText(QStringLiteral("Link 表"));
        emit w->cmbMasterTable->activated(0);
        EXPECT_EQ(Items(w->cmbColumn), (QStringList{QStringLiteral("Code 列"), QStringLiteral("label")}));
    }));
}

TEST_F(DataGenWindowTest, ARunAndATestRunFromTheWindow)
{
    exec(QStringLiteral("INSERT INTO %1 VALUES (1000, 'x', 1, NULL, NULL, 'zzzz')").arg(T(QStringLiteral("items"))));
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->txtCount->setText(QStringLiteral("30"));
        boxes.Answers = {IDYES};
        w->btnTest->click();
        EXPECT_TRUE(boxes.Texts.value(0).startsWith(QStringLiteral("データ生成のテストを行い")));
        EXPECT_EQ(w->pagGenerate->currentWidget(), w->tabLog);
        EXPECT_FALSE(w->fraData->isHidden());
        EXPECT_TRUE(w->txtLog->isHidden());
        ASSERT_TRUE(w->fraData->qryData()->isActive());
        EXPECT_EQ(w->fraData->qryData()->recordCount(), 30);
        EXPECT_FALSE(w->fraData->grdData1()->Options() & dgBit(dgEditing));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("items")))), QStringLiteral("1"));

        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        w->btnExec->click();
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("データを生成します。よろしいですか？"));
        EXPECT_TRUE(w->fraData->isHidden());
        EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("30 件のデータを確定")));
        EXPECT_TRUE(w->btnExec->isEnabled());
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("items")))), QStringLiteral("31"));
    // The settings are found again next time.
    ASSERT_TRUE(QFile::exists(SettingsFileName(schema(), QStringLiteral("items"))));
    boxes.Texts.clear();
    boxes.Answers = {IDYES};
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("前回の設定値を読み込みますか？"));
        EXPECT_EQ(w->txtCount->text(), QStringLiteral("30"));
    }));
}

// The test run's copy is a temporary table named "<table><MMddHHmmss>": where the session holds
// a temporary table of that name already (here the user made one for each second of the next
// three minutes), the copy is numbered past it and the test run shows its rows, leaving the
// user's tables as they were. Before, the copy's CREATE was refused ("already exists") and the
// test run failed.
TEST_F(DataGenWindowTest, ATestRunsCopyIsNamedPastTheSessionsTemporaryTables)
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList held;
    for (int second = -5; second <= 180; ++second) {
        held << QStringLiteral("items") + now.addSecs(second).toString(QStringLiteral("MMddHHmmss"));
        Conn->ExecuteSQL(QStringLiteral("CREATE TEMP TABLE %1 (mine int)").arg(QuoteIdentifier(held.last(), true)));
    }
    const QString mine = QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                                        "WHERE c.relnamespace = pg_my_temp_schema() AND a.attname = 'mine'");
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->txtCount->setText(QStringLiteral("30"));
        boxes.Answers = {IDYES};
        w->btnTest->click();
        EXPECT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(QStringLiteral("|")).toStdString();
        ASSERT_TRUE(w->fraData->qryData()->isActive());
        EXPECT_EQ(w->fraData->qryData()->recordCount(), 30);
    }));
    EXPECT_EQ(Own(mine), QString::number(held.size()));
    EXPECT_EQ(Own(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema() AND relkind = 'r'")),
              QString::number(held.size()))
        << "the copy is gone";
}

// Tables of one name in two schemas (tb and "TB"'s look-alike schema "VT_…") keep settings of
// their own: the second table's window asks nothing and shows its own defaults, and each reads
// its own count afterwards. Before, both shared DATAGEN/tb.prm.
TEST_F(DataGenWindowTest, TablesOfOneNameInTwoSchemasKeepTheirOwnSettings)
{
    const QString upper = RaiseBareName(schema());
    testdb::ExtraSchemas extra({upper});
    for (const QString &s : {schema(), upper})
        exec(QStringLiteral("CREATE TABLE %1.tb (id integer PRIMARY KEY, n integer)").arg(QuoteIdentifier(s, true)));
    TDataGenBoxes boxes;
    auto generator = [&](const QString &Schema, const std::function<void(TfrmDataGenerate *)> &Act) {
        GeneratorOf(Schema, QStringLiteral("tb"), Act);
    };
    auto run = [&](TfrmDataGenerate *w, const QString &Count) { RunRows(w, boxes, Count); };
    generator(schema(), [&](TfrmDataGenerate *w) {
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'|').toStdString();
        run(w, QStringLiteral("30"));
    });
    boxes.Texts.clear();
    generator(upper, [&](TfrmDataGenerate *w) {
        EXPECT_TRUE(boxes.Texts.isEmpty()) << "no settings of its own yet: " << boxes.Texts.join(u'|').toStdString();
        EXPECT_NE(w->txtCount->text(), QStringLiteral("30"));
        run(w, QStringLiteral("7"));
    });
    for (const auto &[s, count] : {std::pair{schema(), QStringLiteral("30")}, std::pair{upper, QStringLiteral("7")}}) {
        SCOPED_TRACE(s.toStdString());
        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        generator(s, [&](TfrmDataGenerate *w) {
            EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("前回の設定値を読み込みますか？"));
            EXPECT_EQ(w->txtCount->text(), count);
        });
        EXPECT_TRUE(QFile::exists(SettingsFileName(s, QStringLiteral("tb"))));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.tb").arg(QuoteIdentifier(upper, true))), QStringLiteral("7"));
    EXPECT_FALSE(QFile::exists(SharedSettingsFileName(QStringLiteral("tb"))));
}

// A table whose name holds a "." (the test's schema's "<v>.w") is never offered the settings
// of table w of schema <v>: both once took the file "<v>.w.prm" (the earlier shared name of
// the one, the per-table name of the other). Each keeps its own settings.
TEST_F(DataGenWindowTest, ATableNamedWithADotIsNeverOfferedTheSettingsOfItsTwin)
{
    const QString v = schema() + QStringLiteral("_v");
    testdb::ExtraSchemas extra({v});
    const QString dotted = v + QStringLiteral(".w");
    exec(QStringLiteral("CREATE TABLE %1.w (id integer PRIMARY KEY, n integer)").arg(QuoteIdentifier(v, true)));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, n integer)").arg(T(dotted)));
    TDataGenBoxes boxes;
    auto generator = [&](const QString &Schema, const QString &Table, const std::function<void(TfrmDataGenerate *)> &Act) {
        GeneratorOf(Schema, Table, Act);
    };
    auto run = [&](TfrmDataGenerate *w, const QString &Count) { RunRows(w, boxes, Count); };
    generator(v, QStringLiteral("w"), [&](TfrmDataGenerate *w) { run(w, QStringLiteral("30")); });
    ASSERT_TRUE(QFile::exists(SettingsFileName(v, QStringLiteral("w"))));
    boxes.Texts.clear();
    generator(schema(), dotted, [&](TfrmDataGenerate *w) {
        EXPECT_TRUE(boxes.Texts.isEmpty()) << "offered another table's settings: " << boxes.Texts.join(u'|').toStdString();
        EXPECT_NE(w->txtCount->text(), QStringLiteral("30"));
        run(w, QStringLiteral("7"));
    });
    for (const auto &[s, t, count] : {std::tuple{v, QStringLiteral("w"), QStringLiteral("30")}, std::tuple{schema(), dotted, QStringLiteral("7")}}) {
        SCOPED_TRACE(t.toStdString());
        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        generator(s, t, [&](TfrmDataGenerate *w) {
            EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("前回の設定値を読み込みますか？"));
            EXPECT_EQ(w->txtCount->text(), count);
        });
    }
    EXPECT_NE(SettingsFileName(v, QStringLiteral("w")), SettingsFileName(schema(), dotted));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.w").arg(QuoteIdentifier(v, true))), QStringLiteral("30"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(dotted))), QStringLiteral("7"));
}

// A column of a type whose name holds parentheses and a comma is listed and filled: the length
// and scale are read only from a type modifier. Before, the column list's statement failed
// ("negative substring length not allowed") and the window opened on no columns.
TEST_F(DataGenWindowTest, AColumnOfATypeNamedWithParenthesesIsListedAndFilled)
{
    exec(QStringLiteral("CREATE TYPE %1 AS ENUM ('a', 'b'); CREATE TYPE %2 AS ENUM ('c');"
                        "CREATE TABLE %3 (id integer PRIMARY KEY, k %1, m %2, v varchar(12), p numeric(7,3))")
             .arg(T(QStringLiteral("x(1")), T(QStringLiteral("y(2,3)")), T(QStringLiteral("typed"))));
    TDataGenBoxes boxes;
    auto *t = qobject_cast<TfrmTable *>(Conn->OpenObject(45, schema(), QStringLiteral("typed")));
    DataGenFlushEvents();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(OnGenerator([&](TfrmDataGenerate *w) {
        ASSERT_EQ(w->lstColumn->topLevelItemCount(), 5) << boxes.Texts.join(u'|').toStdString();
        for (const char *c : {"id", "k", "m", "v", "p"})
            EXPECT_NE(RowNamed(w, QString::fromLatin1(c)), nullptr);
        w->txtCount->setText(QStringLiteral("3"));
        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        w->btnExec->click();
        EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("3 件のデータを確定"))) << w->txtLog->text().toStdString()
                                                                                  << boxes.Texts.join(u'|').toStdString();
    }, [t] { t->actDataGenerate->trigger(); }));
    Close(t);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("typed")))), QStringLiteral("3"));
    EXPECT_TRUE(boxes.Texts.filter(QStringLiteral("negative")).isEmpty()) << boxes.Texts.join(u'|').toStdString();
}

// A parent table and a link table named by blanks alone, chosen from the boxes' lists, are
// tables: the run reads them and fills the column from them. Before, a name of blanks counted
// as none and the window refused it ("親テーブルを指定して下さい。", "リンクテーブルが指定されていません。").
TEST_F(DataGenWindowTest, AParentOrLinkTableNamedByBlanksIsATable)
{
    const QString blank = QStringLiteral(" ");
    exec(QStringLiteral("CREATE TABLE %1 (label text); INSERT INTO %1 VALUES ('from blank 1'), ('from blank 2')").arg(T(blank)));
    auto pick = [](QComboBox *box, const QString &text) {
        box->showPopup();
        box->hidePopup();
        const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(at, 0) << "the list offers " << text.toStdString();
        box->setCurrentIndex(at);
        emit box->activated(at);
    };
    TDataGenBoxes boxes;
    // The link table: a normal run, note taken from the blank table's labels.
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->txtCount->setText(QStringLiteral("4"));
        Choose(w, QStringLiteral("note"), QStringLiteral("リンクテーブル値"));
        pick(w->cmbLinkTable, blank);
        pick(w->cmbLinkColumn, QStringLiteral("label"));
        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        w->btnExec->click();
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("データを生成します。よろしいですか？")) << boxes.Texts.join(u'|').toStdString();
        EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("4 件のデータを確定"))) << w->txtLog->text().toStdString();
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE note LIKE 'from blank _'").arg(T(QStringLiteral("items")))),
              QStringLiteral("4"));
    // The parent table: one row per parent row, note from the parent's label.
    exec(QStringLiteral("CREATE TABLE %1 (note text)").arg(T(QStringLiteral("kids"))));
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            w->rdoMaster->setChecked(true);
            pick(w->cmbMasterSchema, schema());
            pick(w->cmbMasterTable, blank);
            w->txtCountFrom->setText(QStringLiteral("1"));
            w->txtCountTo->setText(QStringLiteral("1"));
            Choose(w, QStringLiteral("note"), QStringLiteral("親テーブル値"));
            pick(w->cmbColumn, QStringLiteral("label"));
            boxes.Texts.clear();
            boxes.Answers = {IDYES};
            w->btnExec->click();
            EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("データを生成します。よろしいですか？")) << boxes.Texts.join(u'|').toStdString();
        },
        QStringLiteral("kids")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(note, '|' ORDER BY note) FROM %1").arg(T(QStringLiteral("kids")))),
              QStringLiteral("from blank 1|from blank 2"));
}

// A run that commits often writes a line for every commit: the log comes in spaced appends
// while the run goes on and holds every line once and in order at its end, the caret on the
// last line.
TEST_F(DataGenWindowTest, ALongRunsLogHoldsEveryLineInOrder)
{
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        TkdOption::Global().DataGenCommit = 5;
        w->txtCount->setText(QStringLiteral("3000"));
        boxes.Answers = {IDYES};
        w->btnExec->click();
        QStringList expected{QStringLiteral("SQL 文の生成中..."), QStringLiteral("データ生成開始")};
        for (int rows = 5; rows <= 3000; rows += 5)
            expected << QStringLiteral("%1 件のデータを確定").arg(rows);
        expected << QString() << QStringLiteral("データ作成処理が終了しました。") << QString();
        EXPECT_EQ(w->txtLog->text().split(QLatin1Char('\n')), expected);
        int line = -1, index = -1;
        w->txtLog->getCursorPosition(&line, &index);
        EXPECT_EQ(line, w->txtLog->lines() - 1);
        EXPECT_EQ(index, 0);
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("items")))), QStringLiteral("3000"));
}

TEST_F(DataGenWindowTest, SettingsOfAKindNoLongerOfferedLoadAsNone)
{
    // Saved: price as a random number; it became a unique column since.
    TDataGenModel m;
    ReadColumns(Conn, schema(), QStringLiteral("items"), m);
    m.Columns[2].SetType = stRandNum;
    m.Columns[2].NumTo = 10;
    m.Columns[4].SetType = stVar;
    m.Columns[4].Variable = {QStringLiteral("'memo'")};
    TDataGenOptions o;
    o.Count = 5;
    ASSERT_TRUE(SaveSettings(schema(), QStringLiteral("items"), o, m.Columns));
    exec(QStringLiteral("ALTER TABLE %1 ADD UNIQUE (price)").arg(T(QStringLiteral("items"))));
    TDataGenBoxes boxes;
    boxes.Answers = {IDYES};
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        EXPECT_EQ(w->Model().Columns[2].SetType, stNone);
        EXPECT_EQ(RowNamed(w, QStringLiteral("price"))->text(3), QString());
        EXPECT_EQ(RowNamed(w, QStringLiteral("note"))->text(4), QStringLiteral("'memo'"));
        EXPECT_EQ(w->Model().Columns[0].SetType, stNone); // a column the file leaves out
        EXPECT_EQ(w->lstColumn->currentItem(), w->lstColumn->topLevelItem(0));
    }));
}

TEST_F(DataGenWindowTest, TheFixedValueCheckKeepsTheUsersPendingWork)
{
    // The user's own transaction with a change in it.
    Conn->ExecuteSQL(QStringLiteral("BEGIN"));
    Conn->ExecuteSQL(QStringLiteral("INSERT INTO %1 (id, \"氏名\") VALUES (7, 'mine')").arg(T(QStringLiteral("items"))));
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        w->txtCount->setText(QStringLiteral("1"));
        Choose(w, QStringLiteral("note"), QStringLiteral("固定値"));
        w->txtVariable->setText(QStringLiteral("abc("));
        w->btnTest->click();
        EXPECT_EQ(boxes.Texts.value(0), QStringLiteral("固定値として設定された値が無効です。"));
        boxes.Texts.clear();
        w->txtVariable->setText(QStringLiteral("'abc'"));
        boxes.Answers = {IDNO};
        w->btnTest->click();
        EXPECT_TRUE(boxes.Texts.value(0).startsWith(QStringLiteral("データ生成のテスト"))); // the check passed
    }));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    EXPECT_EQ(Own(QStringLiteral("SELECT \"氏名\" FROM %1 WHERE id = 7").arg(T(QStringLiteral("items")))), QStringLiteral("mine"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("items")))), QStringLiteral("0"));
    Conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
}

// Tables and columns named with line breaks, "*/", "/*", "--", ";", quotes, "$$" and
// backslashes, each column's default holding the name in a literal (the default kind 固定値
// takes that default as its expression): a run from each table's generator fills exactly that
// table with the name; the victim keeps its rows and the server recorded no statement on it. A
// 固定値 that ends in a "--" comment is ended there: before, the comment took the rest of the
// INSERT with it and the run failed with a syntax error.
TEST_F(DataGenWindowTest, NoNameOrFixedValueEverRunsAsAStatement)
{
    const testdb::StatementStatsLock statistics; // no reset falls between the statements and their count
    const QString victim = QuoteIdentifier(schema(), false) + QStringLiteral(".victim");
    exec(QStringLiteral("CREATE TABLE %1 (a int); INSERT INTO %1 VALUES (1), (2), (3)").arg(T(QStringLiteral("victim"))));
    const QStringList names = testdb::hostileNames(victim);
    for (const QString &n : names)
        exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, %2 text DEFAULT %3, note text)")
                 .arg(T(n), Q(n), QuoteLiteral(n)));
    TDataGenBoxes boxes;
    for (const QString &n : names) {
        SCOPED_TRACE(n.toStdString());
        ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) { RunRows(w, boxes, QStringLiteral("3")); }, n));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(T(n), Q(n), QuoteLiteral(n))),
                  QStringLiteral("3"));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("victim")))), QStringLiteral("3"));
    EXPECT_EQ(testdb::statementsOn(victim), QStringLiteral("0"));

    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        Choose(w, QStringLiteral("note"), QStringLiteral("固定値"));
        w->txtVariable->setText(QStringLiteral("'x' -- 固定"));
        RunRows(w, boxes, QStringLiteral("2"));
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE note = 'x'").arg(T(QStringLiteral("items")))),
              QStringLiteral("2"));
}

TEST_F(DataGenWindowTest, RowsTheUserMayNotInsertAreReportedAndNothingIsCommitted)
{
    exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO sample_clerk").arg(Q(schema())));
    exec(QStringLiteral("GRANT SELECT ON %1 TO sample_clerk").arg(T(QStringLiteral("items"))));
    const testdb::Params &p = testdb::params();
    TfrmObject *clerk = TfrmObject::Create({p.host, p.port, p.database, schema(), QStringLiteral("sample_clerk"),
                                            QStringLiteral("sample_clerk")});
    DataGenFlushEvents();
    ASSERT_NE(clerk, nullptr);
    struct LogHost : TDataGenRunHost {
        QStringList Lines;
        void Log(const QString &Line, bool) override { Lines << Line; }
    } host;
    TDataGenModel m;
    ReadColumns(clerk, schema(), QStringLiteral("items"), m);
    ApplyDefaultKinds(m, TGenMode::Normal, {}, QDateTime::currentDateTime());
    TDataGenBoxes boxes;
    boxes.Tick = true; // "以降のエラーを無視する"
    boxes.Answers = {IDYES};
    TRunOptions o;
    o.Count = 3;
    TDataGenRunner(clerk, m, ProgramRandom(), host).Run(o);
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？")});
    EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(host.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("42501")) || host.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("permission denied")))
        << host.Lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(host.Lines.filter(QStringLiteral("件のデータを")).isEmpty());
    EXPECT_EQ(host.Lines.last(), QStringLiteral("データ作成処理が終了しました。"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("items")))), QStringLiteral("0"));
    EXPECT_EQ(clerk->dbsMain()->transactionState(), db::TransactionState::Idle);
}

// The settings of an earlier run are offered when the generator opens again. The generator
// stays on top, so its question must belong to it and stay on top too; a box owned by the
// window below (the active one while the window system has not yet activated the generator)
// stood behind it and held all input. Checked through the hook (who owns the box) and with the
// real box: the active modal window, made on the generator, transient for it, on top.
TEST_F(DataGenWindowTest, TheQuestionOfTheSecondOpeningStandsAboveTheGenerator)
{
    TDataGenModel m;
    ReadColumns(Conn, schema(), QStringLiteral("items"), m);
    TDataGenOptions o;
    o.Count = 5;
    ASSERT_TRUE(SaveSettings(schema(), QStringLiteral("items"), o, m.Columns));
    {
        TDataGenBoxes boxes;
        boxes.Answers = {IDNO};
        bool ownedByTheGenerator = false, onTop = false;
        boxes.OnBox = [&](MessageBoxRequest &r) {
            ownedByTheGenerator = qobject_cast<TfrmDataGenerate *>(r.owner) != nullptr
                                  && r.owner == QApplication::activeModalWidget();
            onTop = r.staysOnTop;
        };
        ASSERT_TRUE(Generator([](TfrmDataGenerate *) {}));
        EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("前回の設定値を読み込みますか？")});
        EXPECT_TRUE(ownedByTheGenerator);
        EXPECT_TRUE(onTop);
    }

    // The real box, answered with a click on いいえ once it is the active modal window.
    const MessageBoxHook before = SetMessageBoxHook({});
    QStringList seen;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        seen << box->text();
        auto *generator = qobject_cast<TfrmDataGenerate *>(box->parentWidget());
        EXPECT_NE(generator, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        if (generator) {
            EXPECT_TRUE(generator->isVisible());
            ASSERT_NE(box->windowHandle(), nullptr);
            EXPECT_EQ(box->windowHandle()->transientParent(), generator->windowHandle());
        }
        // On a real display (a window manager stacks the windows) a picture of the screen.
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QTest::qWait(500);
            QDir().mkpath(dir);
            box->screen()->grabWindow(0).save(dir + QStringLiteral("/datagen-question-above.png"));
        }
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    EXPECT_TRUE(Generator([](TfrmDataGenerate *w) { EXPECT_TRUE(w->Ready()); }));
    answer.stop();
    SetMessageBoxHook(before);
    EXPECT_EQ(seen, QStringList{QStringLiteral("前回の設定値を読み込みますか？")});
}

// The kind panel (設定値, NULL ratio, parameters) shows the row the user chose, whether by a
// click, a key or the program, and what is changed on it goes into that row. A click makes the
// row current before it selects it, and the panel followed only the current row while it was
// selected: it kept the previous row while the change went into the clicked one.
TEST_F(DataGenWindowTest, TheKindPanelFollowsTheRowAClickOrAKeyChooses)
{
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        QWidget *viewport = w->lstColumn->viewport();
        auto click = [&](const QString &Name, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
            QTreeWidgetItem *row = RowNamed(w, Name);
            w->lstColumn->scrollToItem(row);
            QTest::mouseClick(viewport, Qt::LeftButton, Mods, w->lstColumn->visualItemRect(row).center());
        };
        // What the panel shows, and what it should show for the column.
        auto panel = [&] {
            return QStringList{w->cmbSetType->currentText(), Items(w->cmbSetType).join(QLatin1Char(',')),
                               w->pagSetType->currentWidget()->objectName()};
        };
        auto expected = [&](const QString &Name, const char *Page) {
            const TColParams *c = nullptr;
            for (const TColParams &col : w->Model().Columns)
                if (col.ColumnName == Name)
                    c = &col;
            EXPECT_NE(c, nullptr) << Name.toStdString();
            QStringList kinds;
            for (TSetType k : KindsOffered(w->Model(), *c, w->Mode()))
                kinds << KindName(k);
            return QStringList{KindName(c->SetType), kinds.join(QLatin1Char(',')), QLatin1String(Page)};
        };
        ASSERT_EQ(w->lstColumn->currentItem(), RowNamed(w, QStringLiteral("id")));
        EXPECT_EQ(panel(), expected(QStringLiteral("id"), "tabNumber"));

        click(QStringLiteral("made"));
        EXPECT_EQ(w->lstColumn->currentItem(), RowNamed(w, QStringLiteral("made")));
        EXPECT_EQ(panel(), expected(QStringLiteral("made"), "tabNone"));
        // A kind chosen now goes to the row shown, and only there.
        const int i = w->cmbSetType->findText(QStringLiteral("乱数値(日付)"));
        ASSERT_GE(i, 0);
        w->cmbSetType->setCurrentIndex(i);
        emit w->cmbSetType->activated(i);
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabDate);
        EXPECT_EQ(w->Model().Columns[3].SetType, stRandDate);
        EXPECT_EQ(w->Model().Columns[0].SetType, stSeqNum);
        EXPECT_EQ(RowNamed(w, QStringLiteral("made"))->text(3), QStringLiteral("乱数値(日付)"));
        EXPECT_EQ(RowNamed(w, QStringLiteral("id"))->text(3), QStringLiteral("連番"));
        w->updNull->setValue(20);
        EXPECT_EQ(w->Model().Columns[3].NullPar, 20);
        EXPECT_EQ(w->Model().Columns[0].NullPar, 0);

        click(QStringLiteral("note"));
        EXPECT_EQ(panel(), expected(QStringLiteral("note"), "tabStr"));
        EXPECT_EQ(w->updNull->value(), 0);
        // Keys: up to the row above.
        w->lstColumn->setFocus();
        QTest::keyClick(w->lstColumn, Qt::Key_Up);
        EXPECT_EQ(w->lstColumn->currentItem(), RowNamed(w, QStringLiteral("made")));
        EXPECT_EQ(panel(), expected(QStringLiteral("made"), "tabDate"));
        EXPECT_EQ(w->updNull->value(), 20);
        // The program (an input check selects the row it refuses).
        w->lstColumn->setCurrentItem(RowNamed(w, QStringLiteral("code")));
        EXPECT_EQ(panel(), expected(QStringLiteral("code"), "tabNumber"));
        // A row sorted elsewhere by a header click keeps its panel.
        w->lstColumn->ColumnClick(0);
        click(QStringLiteral("氏名"));
        EXPECT_EQ(panel(), expected(QStringLiteral("氏名"), "tabStr"));

        // Ctrl+click takes the selection away: the panel waits, as when the window opens, and
        // its editors change no row.
        const std::vector<TColParams> before = w->Model().Columns;
        click(QStringLiteral("氏名"), Qt::ControlModifier);
        ASSERT_TRUE(w->lstColumn->selectedItems().isEmpty());
        EXPECT_FALSE(w->cmbSetType->isEnabled());
        EXPECT_EQ(w->pagSetType->currentWidget(), w->tabNone);
        w->updNull->setValue(40);
        for (std::size_t c = 0; c < before.size(); ++c) {
            EXPECT_EQ(w->Model().Columns[c].SetType, before[c].SetType) << c;
            EXPECT_EQ(w->Model().Columns[c].NullPar, before[c].NullPar) << c;
        }
        if (const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR"); !dir.isEmpty()) {
            click(QStringLiteral("made"));
            QDir().mkpath(dir);
            w->grab().save(dir + QStringLiteral("/datagen-after-click.png"));
        }
    }));
}

// The result page's status panel shows the Esc hint only while a run goes on; the main
// window's status bar gives up the run's progress when it ends. Checked after a run, a test
// run, Esc, and while the box of an error inside a run is up. The panel kept the hint for good.
TEST_F(DataGenWindowTest, TheEscHintStandsOnlyWhileARunGoesOn)
{
    TDataGenBoxes boxes;
    const QString esc = TfrmDataGenerate::RunStatusText();
    auto idle = [&](TfrmDataGenerate *w, const char *After) {
        SCOPED_TRACE(After);
        EXPECT_EQ(w->lblStatus->text(), QString());
        EXPECT_FALSE(Main->StatusText(2).contains(QStringLiteral("[ESC]"))) << Main->StatusText(2).toStdString();
    };
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        idle(w, "opening");
        EXPECT_GT(w->lblStatus->height(), 8); // the empty panel keeps its line
        w->txtCount->setText(QStringLiteral("120"));
        // While the run asks nothing the hint stands: seen whenever the run lets the events
        // run (the log's appends come without change notices).
        QStringList during;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] { during << w->lblStatus->text(); });
        look.start();
        boxes.Answers = {IDYES};
        w->btnExec->click();
        look.stop();
        EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("120 件のデータを確定"))) << w->txtLog->text().toStdString();
        EXPECT_TRUE(during.contains(esc));
        idle(w, "a run");

        boxes.Answers = {IDYES};
        w->btnTest->click();
        ASSERT_TRUE(w->fraData->qryData()->isActive());
        idle(w, "a test run");

        // Esc at the first look at the queue.
        boxes.Answers = {IDYES};
        boxes.OnBox = [&](MessageBoxRequest &) {
            boxes.OnBox = nullptr;
            QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        w->btnExec->click();
        EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("処理を中断しました。"))) << w->txtLog->text().toStdString();
        idle(w, "Esc");

        // An error inside the run: while its box is up neither panel shows the hint.
        w->rdoUpdate->setChecked(true);
        w->txtWhere->setText(QStringLiteral("nonsense("));
        QStringList atTheBox;
        boxes.Texts.clear();
        boxes.Answers = {IDYES, IDOK};
        boxes.OnBox = [&](MessageBoxRequest &r) {
            if (r.text.startsWith(QStringLiteral("エラーが発生しました。")))
                atTheBox << w->lblStatus->text() << Main->StatusText(2);
        };
        w->btnExec->click();
        boxes.OnBox = nullptr;
        ASSERT_EQ(atTheBox.size(), 2) << boxes.Texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(atTheBox.at(0), QString());
        EXPECT_FALSE(atTheBox.at(1).contains(QStringLiteral("[ESC]"))) << atTheBox.at(1).toStdString();
        idle(w, "an error");
    }));
}

// A run started from its question reads its events from its first row, whatever window the
// window system calls active. Under a window manager the question is the real box, answered
// with Return through the X server; once the run goes on, Esc through the X server stops it and
// most of the rows asked for never go in. Before, no window was active right after the box
// closed and the run's looks at the queue read nothing until its end: the window never painted,
// the Esc waited for the last row and every row went in.
TEST_F(DataGenWindowTest, EscThroughTheWindowSystemStopsARunStartedFromItsQuestion)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, note text)").arg(T(QStringLiteral("many"))));
    TkdOption::Global().DataGenCommit = 1000;
    const QString asked = QStringLiteral("200000");
    const MessageBoxHook before = SetMessageBoxHook({});
    QStringList questions;
    bool escSent = false;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            ASSERT_TRUE(testwm::Activate(w));
            w->txtCount->setText(asked);
            QTimer watch;
            watch.setInterval(0);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (questions.isEmpty()) {
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    if (!box || !box->isActiveWindow())
                        return;
                    questions << box->text();
                    testwm::Key({QStringLiteral("Return")});
                    return;
                }
                // The run shows its hint in its own window, in front again.
                if (escSent || !w->isActiveWindow() || w->lblStatus->text() != TfrmDataGenerate::RunStatusText())
                    return;
                escSent = true;
                testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("Escape")});
            });
            watch.start();
            w->btnExec->click();
            watch.stop();
            EXPECT_TRUE(escSent) << "the run never let its events run with its window in front";
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("処理を中断しました。"))) << w->txtLog->text().toStdString();
        },
        QStringLiteral("many")));
    SetMessageBoxHook(before);
    EXPECT_EQ(questions, QStringList{QStringLiteral("データを生成します。よろしいですか？")});
    EXPECT_LT(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("many")))).toInt(), asked.toInt());
}

// The close box of the generator, clicked through the window manager while a run goes on, is
// not held until the last row: the run asks "データ生成を実行中です。中止しますか？" at its next row.
// No: the run goes on to its end and the window stays. Yes: the run stops as Esc stops it,
// the window says what the run left (the rows psql counts) and closes. Before, the click
// waited for every row to be made, and then the window vanished with its log.
TEST_F(DataGenWindowTest, TheCloseBoxDuringARunAsksAndYesStopsTheRun)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, note text)").arg(T(QStringLiteral("many"))));
    TkdOption::Global().DataGenCommit = 100;
    const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("many")));
    const QString stop = QStringLiteral("データ生成を実行中です。中止しますか？");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        exec(QStringLiteral("TRUNCATE %1").arg(T(QStringLiteral("many"))));
        QDir(DataGenFolder()).removeRecursively(); // no question about the settings of the last run
        const QString asked = yes ? QStringLiteral("200000") : QStringLiteral("3000");
        TDataGenBoxes boxes;
        bool clicked = false;
        QPointer<TfrmDataGenerate> window;
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                window = w;
                ASSERT_TRUE(testwm::Activate(w));
                w->txtCount->setText(asked);
                QTimer watch;
                watch.setInterval(0);
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    // Once the run shows its hint in its window, the close box at the right
                    // end of the window manager's title bar.
                    if (clicked || w->lblStatus->text() != TfrmDataGenerate::RunStatusText())
                        return;
                    clicked = true;
                    const QRect frame = w->frameGeometry();
                    const int title = w->geometry().top() - frame.top();
                    const QPoint box(frame.right() - title / 2, frame.top() + title / 2);
                    testwm::XdotoolNow({QStringLiteral("mousemove"), QString::number(box.x()), QString::number(box.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
                });
                watch.start();
                boxes.Answers = {IDYES, yes ? IDYES : IDNO};
                w->btnExec->click();
                watch.stop();
                EXPECT_TRUE(clicked);
                // What the work put off (the closing word, the close) runs once the command
                // has returned.
                testwm::Settle(300);
            },
            QStringLiteral("many")));
        ASSERT_GE(boxes.Texts.size(), 2) << boxes.Texts.join(u'|').toStdString();
        EXPECT_EQ(boxes.Texts.at(1), stop);
        EXPECT_EQ(boxes.Flags.at(1) & 0xF00, MB_DEFBUTTON2) << "No is the default answer";
        if (!yes) {
            EXPECT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join(u'|').toStdString();
            EXPECT_EQ(scalar(count), asked) << "the run went on to its end";
            continue;
        }
        const QString rows = scalar(count);
        EXPECT_LT(rows.toInt(), asked.toInt());
        ASSERT_EQ(boxes.Texts.size(), 3) << boxes.Texts.join(u'|').toStdString();
        EXPECT_EQ(boxes.Texts.at(2), QStringLiteral("データ生成を中断しました。\r\n%1 件のデータが確定済みです。").arg(rows));
        EXPECT_TRUE(window.isNull()) << "the window closed after the run";
    }
}

// The values the generator proposes fit their columns: random numbers of a whole-number
// column without bounds stay within its type (a smallint took up to 2147483647, and the first
// row failed "out of range"), a domain's values are its base type's (NOT NULL and the length
// of the domain apply), timestamp with time zone takes the date-time kinds, and a NOT NULL
// column the generator cannot fill is named before anything is sent (an array: the question
// answered No sends nothing; given a 固定値 it is filled).
TEST_F(DataGenWindowTest, ProposedValuesFitTheirColumns)
{
    exec(QStringLiteral("CREATE DOMAIN %1 AS smallint NOT NULL").arg(T(QStringLiteral("qty"))));
    exec(QStringLiteral("CREATE DOMAIN %1 AS varchar(4)").arg(T(QStringLiteral("code4"))));
    exec(QStringLiteral("CREATE DOMAIN %1 AS %2").arg(T(QStringLiteral("code4b")), T(QStringLiteral("code4"))));
    exec(QStringLiteral("CREATE TABLE %1 (s smallint NOT NULL, q %2, c %3 NOT NULL, at timestamptz NOT NULL, tags integer[] NOT NULL,"
                        " note text)")
             .arg(T(QStringLiteral("fits")), T(QStringLiteral("qty")), T(QStringLiteral("code4b"))));
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            auto kinds = [&](const QString &column) {
                Select(w, column);
                return Items(w->cmbSetType);
            };
            // The domain of a smallint, NOT NULL by its domain: the number kinds, no 未指定.
            EXPECT_EQ(kinds(QStringLiteral("q")).mid(0, 4), (QStringList{QStringLiteral("連番"), QStringLiteral("固定値"),
                                                                        QStringLiteral("乱数値(数値)"), QStringLiteral("選択値")}));
            EXPECT_TRUE(kinds(QStringLiteral("at")).contains(QStringLiteral("乱数値(日時)")));
            EXPECT_EQ(w->cmbSetType->currentText(), QStringLiteral("乱数値(日時)")) << "the kind proposed is one offered";
            EXPECT_EQ(kinds(QStringLiteral("tags")), (QStringList{QStringLiteral("固定値"), QStringLiteral("リンクテーブル値")}));
            EXPECT_EQ(w->Model().Columns[2].Length, 4);

            w->txtCount->setText(QStringLiteral("200"));
            boxes.Answers = {IDNO};
            w->btnExec->click();
            ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(u'|').toStdString();
            EXPECT_EQ(boxes.Texts.value(0),
                      QStringLiteral("列「tags」(integer[])は NULL を許しませんが、値が設定されません(未指定)。\r\n"
                                     "トリガーなどで値が設定されない限り、すべての行がエラーになります。\r\n実行しますか？"));
            EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
            EXPECT_EQ(w->lstColumn->currentItem(), RowNamed(w, QStringLiteral("tags")));

            Choose(w, QStringLiteral("tags"), QStringLiteral("固定値"));
            w->txtVariable->setText(QStringLiteral("'{1,2}'"));
            boxes.Texts.clear();
            boxes.Answers = {IDYES};
            w->btnExec->click();
            EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("データを生成します。よろしいですか？")});
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("200 件のデータを確定"))) << w->txtLog->text().toStdString();
        },
        QStringLiteral("fits")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) || ' ' || bool_and(q IS NOT NULL AND length(c) BETWEEN 1 AND 4"
                                    " AND tags = '{1,2}') FROM %1")
                         .arg(T(QStringLiteral("fits")))),
              QStringLiteral("200 true"));
}

// Random numbers of a numeric(p,s) column from a 開始値 without 終了値 stay within the
// column: numeric(5,2) from 900 takes at most 999.99, numeric(4) from 9000 at most 9999, from a
// negative start the column's digits above it, and a start with decimals beyond the column's
// scale never rounds past the largest value. Every row is stored. Before, the draw took the
// column's digits above the start (numeric(5,2) from 900 up to 1899.99): the first row failed
// "numeric field overflow" and nothing was stored.
TEST_F(DataGenWindowTest, RandomNumbersOfADecimalColumnWithoutAnEndStayWithinItsDigits)
{
    exec(QStringLiteral("CREATE TABLE %1 (a numeric(5,2) NOT NULL, b numeric(4) NOT NULL, c numeric(5,2) NOT NULL,"
                        " d numeric(6,3) NOT NULL)")
             .arg(T(QStringLiteral("nums"))));
    const struct {
        const char *column, *from, *least, *most;
    } cases[] = {
        {"a", "900", "900", "999.99"},
        {"b", "9000", "9000", "9999"},
        {"c", "-900", "-900", "99.99"},
        {"d", "990.0005", "990", "999.999"},
    };
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            for (const auto &c : cases) {
                Choose(w, QString::fromLatin1(c.column), QStringLiteral("乱数値(数値)"));
                w->txtNumFrom->setText(QString::fromLatin1(c.from));
                w->txtNumTo->clear();
            }
            w->txtCount->setText(QStringLiteral("500"));
            boxes.Answers = {IDYES};
            w->btnExec->click();
            EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("データを生成します。よろしいですか？")});
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("500 件のデータを確定"))) << w->txtLog->text().toStdString();
        },
        QStringLiteral("nums")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) || ' ' || bool_and(%1 BETWEEN %2 AND %3) FROM %4")
                             .arg(QString::fromLatin1(c.column), QString::fromLatin1(c.least), QString::fromLatin1(c.most),
                                  T(QStringLiteral("nums")))),
                  QStringLiteral("500 true"));
    }
}

// The per-parent mode: a child's own key named like the parent's key keeps its own values (it
// took the parent's, so every second child of a parent repeated its key), 連番 on a column that
// alone is unique runs on over the parents (it started again for each and repeated), while
// 連番 in a key that holds the parent's value starts again for each parent; a foreign key of
// two columns is recognised and both take the parent's values.
TEST_F(DataGenWindowTest, ChildRowsKeepTheirKeysAndFollowEveryColumnOfTheirParentsKey)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, name text)").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("INSERT INTO %1 SELECT g, 'p' || g FROM generate_series(1, 3) g").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, parent_id integer NOT NULL REFERENCES %2,"
                        " code varchar(6) NOT NULL UNIQUE, name text)")
             .arg(T(QStringLiteral("child")), T(QStringLiteral("parent"))));
    exec(QStringLiteral("CREATE TABLE %1 (parent_id integer REFERENCES %2, line_no integer, PRIMARY KEY (parent_id, line_no))")
             .arg(T(QStringLiteral("lines")), T(QStringLiteral("parent"))));
    exec(QStringLiteral("CREATE TABLE %1 (a integer, b text, PRIMARY KEY (a, b))").arg(T(QStringLiteral("pair"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'x'), (1, 'y'), (2, 'x')").arg(T(QStringLiteral("pair"))));
    exec(QStringLiteral("CREATE TABLE %1 (x integer NOT NULL, y text NOT NULL, n integer, FOREIGN KEY (x, y) REFERENCES %2 (a, b))")
             .arg(T(QStringLiteral("pair_child")), T(QStringLiteral("pair"))));
    TDataGenBoxes boxes;
    auto run = [&](const QString &table) {
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                EXPECT_TRUE(w->rdoMaster->isChecked()) << table.toStdString();
                w->txtCountFrom->setText(QStringLiteral("2"));
                w->txtCountTo->setText(QStringLiteral("2"));
                boxes.Texts.clear();
                boxes.Answers = {IDYES};
                w->btnExec->click();
                EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("データを生成します。よろしいですか？")})
                    << table.toStdString() << ": " << w->txtLog->text().toStdString();
                EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral(" 件のデータを確定"))) << w->txtLog->text().toStdString();
            },
            table));
    };
    run(QStringLiteral("child"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT id) || ' ' || count(DISTINCT code) || ' '"
                                    " || string_agg(DISTINCT parent_id::text, ',') FROM %1")
                         .arg(T(QStringLiteral("child")))),
              QStringLiteral("6 6 6 1,2,3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 c JOIN %2 p ON p.name = c.name").arg(T(QStringLiteral("child")),
                                                                                                  T(QStringLiteral("parent")))),
              QStringLiteral("6"))
        << "a column that is no key takes the parent's value by its name";
    run(QStringLiteral("lines"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(parent_id || ':' || line_no, ' ' ORDER BY parent_id, line_no) FROM %1")
                         .arg(T(QStringLiteral("lines")))),
              QStringLiteral("1:1 1:2 2:1 2:2 3:1 3:2"));
    run(QStringLiteral("pair_child"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(x || y, ' ' ORDER BY x, y) FROM %1").arg(T(QStringLiteral("pair_child")))),
              QStringLiteral("1x 1x 1y 1y 2x 2x"));
}

// A row the server refuses is named in the log by its number (here the 6th: 連番 from 95 on a
// varchar(2) reaches "100"), and in the update mode by its key. Before, the log held the
// server's "value too long" alone.
TEST_F(DataGenWindowTest, ARefusedRowIsNamed)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, c varchar(2))").arg(T(QStringLiteral("short"))));
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            Choose(w, QStringLiteral("c"), QStringLiteral("連番"));
            w->txtNumFrom->setText(QStringLiteral("95"));
            w->txtMarume->setText(QStringLiteral("1"));
            w->txtCount->setText(QStringLiteral("8"));
            boxes.Answers = {IDYES, IDNO};
            w->btnExec->click();
            const QStringList log = w->txtLog->text().split(u'\n');
            const qsizetype at = log.indexOf(QStringLiteral("6 行目のデータでエラーが発生しました。"));
            ASSERT_GE(at, 0) << w->txtLog->text().toStdString();
            EXPECT_TRUE(log.value(at + 1).contains(QStringLiteral("character varying(2)"))) << log.value(at + 1).toStdString();
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("5 件のデータを確定")));

            // The update mode names the row by its key: the rows 3 and 4 get 99 and 100.
            w->rdoUpdate->setChecked(true);
            w->txtWhere->setText(QStringLiteral("id IN (3, 4)"));
            Select(w, QStringLiteral("c"));
            w->txtNumFrom->setText(QStringLiteral("99"));
            boxes.Texts.clear();
            boxes.Answers = {IDYES, IDNO};
            w->btnExec->click();
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("2 行目 (\"id\" = '4')のデータでエラーが発生しました。")))
                << w->txtLog->text().toStdString();
        },
        QStringLiteral("short")));
}

// The test run judges its rows by everything the run meets: a foreign key (the temporary
// copy can hold none) and the table's existing rows under its keys. For each case テスト fails on
// the row 実行 refuses, with the same message; rows that suit the table pass both, and the test
// leaves nothing. Before, テスト reported every row good and 実行 then refused every one.
TEST_F(DataGenWindowTest, TheTestRunRefusesTheRowsTheRunRefuses)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY)").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, parent_id integer NOT NULL CONSTRAINT child_parent_fk "
                        "REFERENCES %2, note varchar(10))")
             .arg(T(QStringLiteral("child")), T(QStringLiteral("parent"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 1, 'kept')").arg(T(QStringLiteral("child"))));
    struct Case {
        const char *what;
        int idFrom;
        QString parentValues; // 選択値 of parent_id
        QString refusal;      // in the server's message of the first row; empty: every row suits
    };
    const QList<Case> cases = {
        {"a parent that does not exist", 100, QStringLiteral("7\n8"), QStringLiteral("child_parent_fk")},
        {"a key the table holds already", 1, QStringLiteral("1\n2"), QStringLiteral("child_pkey")},
        {"rows that suit the table", 100, QStringLiteral("1\n2\n3"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(DataGenFolder()).removeRecursively(); // no question about the previous case's settings
        TDataGenBoxes boxes;
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                // The foreign key proposes child rows per parent row; these rows are made alone.
                w->rdoNormal->setChecked(true);
                Choose(w, QStringLiteral("id"), QStringLiteral("連番"));
                w->txtNumFrom->setText(QString::number(c.idFrom));
                w->txtMarume->setText(QStringLiteral("1"));
                Choose(w, QStringLiteral("parent_id"), QStringLiteral("選択値"));
                const QStringList values = c.parentValues.split(u'\n');
                for (int i = 0; i < values.size(); ++i)
                    w->grdIn->StoreEditText(0, i, values.at(i));
                Choose(w, QStringLiteral("note"), QStringLiteral("未指定"));
                w->txtCount->setText(QStringLiteral("5"));

                boxes.Answers = {IDYES};
                w->btnTest->click();
                const QString failed = QStringLiteral("テストに失敗しました。\r\n1 行目のデータでエラーが発生しました。\r\n");
                if (c.refusal.isEmpty()) {
                    EXPECT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join('|').toStdString();
                    ASSERT_TRUE(w->fraData->qryData()->isActive());
                    EXPECT_EQ(w->fraData->qryData()->recordCount(), 5);
                } else {
                    ASSERT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join('|').toStdString() << w->txtLog->text().toStdString();
                    EXPECT_TRUE(boxes.Texts.at(1).startsWith(failed)) << boxes.Texts.at(1).toStdString();
                    EXPECT_TRUE(boxes.Texts.at(1).contains(c.refusal)) << boxes.Texts.at(1).toStdString();
                }
                EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id || ':' || parent_id, ',') FROM %1").arg(T(QStringLiteral("child")))),
                          QStringLiteral("1:1"))
                    << "the test leaves nothing";
                EXPECT_FALSE(Conn->dbsMain()->inTransaction());

                // The run: the same first row refused with the same message (No: stop there).
                boxes.Texts.clear();
                boxes.Answers = {IDYES, IDNO};
                w->btnExec->click();
                const QString log = w->txtLog->text();
                if (c.refusal.isEmpty()) {
                    EXPECT_TRUE(log.contains(QStringLiteral("5 件のデータを確定"))) << log.toStdString();
                    exec(QStringLiteral("DELETE FROM %1 WHERE id >= 100").arg(T(QStringLiteral("child"))));
                } else {
                    const QStringList lines = log.split(u'\n');
                    const qsizetype at = lines.indexOf(QStringLiteral("1 行目のデータでエラーが発生しました。"));
                    ASSERT_GE(at, 0) << log.toStdString();
                    EXPECT_TRUE(lines.value(at + 1).contains(c.refusal)) << lines.value(at + 1).toStdString();
                }
            },
            QStringLiteral("child")));
    }
}

// A foreign key checked at the COMMIT (DEFERRABLE INITIALLY DEFERRED): テスト fails on rows
// that name no parent, with the server's words, as 実行's COMMIT refuses them; rows that name a
// parent pass both. The test leaves nothing. Before, the test's rows were rolled back before
// the check came, and テスト showed five good rows that 実行 could not store.
TEST_F(DataGenWindowTest, TheTestRunChecksTheConstraintsDeferredToTheCommit)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY)").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(T(QStringLiteral("parent"))));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, parent_id integer NOT NULL CONSTRAINT dchild_parent_fk "
                        "REFERENCES %2 DEFERRABLE INITIALLY DEFERRED)")
             .arg(T(QStringLiteral("dchild")), T(QStringLiteral("parent"))));
    const struct {
        const char *what;
        const char *parent; // 固定値 of parent_id
        bool refused;
    } cases[] = {{"no such parent", "999", true}, {"a parent", "2", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(DataGenFolder()).removeRecursively();
        TDataGenBoxes boxes;
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                w->rdoNormal->setChecked(true);
                Choose(w, QStringLiteral("id"), QStringLiteral("連番"));
                w->txtNumFrom->setText(QStringLiteral("100"));
                w->txtMarume->setText(QStringLiteral("1"));
                Choose(w, QStringLiteral("parent_id"), QStringLiteral("固定値"));
                w->txtVariable->setText(QString::fromLatin1(c.parent));
                w->txtCount->setText(QStringLiteral("5"));

                boxes.Answers = {IDYES};
                w->btnTest->click();
                if (c.refused) {
                    ASSERT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join('|').toStdString();
                    EXPECT_TRUE(boxes.Texts.at(1).startsWith(QStringLiteral("テストに失敗しました。\r\n"))) << boxes.Texts.at(1).toStdString();
                    EXPECT_TRUE(boxes.Texts.at(1).contains(QStringLiteral("dchild_parent_fk"))) << boxes.Texts.at(1).toStdString();
                } else {
                    EXPECT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join('|').toStdString();
                    ASSERT_TRUE(w->fraData->qryData()->isActive());
                    EXPECT_EQ(w->fraData->qryData()->recordCount(), 5);
                }
                EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("dchild")))), QStringLiteral("0"))
                    << "the test leaves nothing";
                EXPECT_FALSE(Conn->dbsMain()->inTransaction());

                // 実行 agrees: its COMMIT refuses the same rows and stores the others.
                boxes.Texts.clear();
                boxes.Answers = {IDYES, IDOK, IDOK};
                w->btnExec->click();
                EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("dchild")))),
                          c.refused ? QStringLiteral("0") : QStringLiteral("5"))
                    << boxes.Texts.join('|').toStdString() << w->txtLog->text().toStdString();
                exec(QStringLiteral("DELETE FROM %1").arg(T(QStringLiteral("dchild"))));
            },
            QStringLiteral("dchild")));
    }
}

// A random text class whose values cannot fit the column is refused by the input check, with
// the class box focused, before anything runs: a telephone number has 12 characters, a postal
// code 8, a URL up to 13 and a mail address up to 12 in a short column. Where they fit, テスト
// and 実行 store every row. Before, such a rule was taken and the server refused the rows (every
// row for a telephone number in varchar(10), 17 of 30 URLs in varchar(12)).
TEST_F(DataGenWindowTest, ARandomTextClassThatCannotFitItsColumnIsRefused)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, tel varchar(10), tel12 varchar(12), zip varchar(7),"
                        " zip8 char(8), url varchar(12), url13 varchar(13), mail varchar(11), mail12 varchar(12))")
             .arg(T(QStringLiteral("contacts"))));
    struct Case {
        QString column;
        TStrType kind;
        QString refusal; // empty: the values fit
    };
    const QList<Case> cases = {
        {"tel", strPhone, QStringLiteral("「電話番号」の値は最大 12 文字になり、列の長さ(10)に収まりません。")},
        {"tel12", strPhone, QString()},
        {"zip", strPostal, QStringLiteral("「郵便番号」の値は最大 8 文字になり、列の長さ(7)に収まりません。")},
        {"zip8", strPostal, QString()},
        {"url", strUrl, QStringLiteral("「URL」の値は最大 13 文字になり、列の長さ(12)に収まりません。")},
        {"url13", strUrl, QString()},
        {"mail", strMail, QStringLiteral("「メールアドレス」の値は最大 12 文字になり、列の長さ(11)に収まりません。")},
        {"mail12", strMail, QString()},
    };
    const QStringList columns = {"tel", "tel12", "zip", "zip8", "url", "url13", "mail", "mail12"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        QDir(DataGenFolder()).removeRecursively(); // no question about the previous case's settings
        TDataGenBoxes boxes;
        QString focus;
        boxes.OnBox = [&](MessageBoxRequest &) {
            QWidget *f = QApplication::focusWidget();
            while (f && f->objectName().isEmpty())
                f = f->parentWidget();
            focus = f ? f->objectName() : QString();
        };
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                Choose(w, QStringLiteral("id"), QStringLiteral("連番"));
                w->txtNumFrom->setText(QStringLiteral("1"));
                w->txtMarume->setText(QStringLiteral("1"));
                for (const QString &other : columns)
                    if (other != c.column)
                        Choose(w, other, QStringLiteral("未指定"));
                Choose(w, c.column, QStringLiteral("乱数値(文字)"));
                w->cmbStrType->setCurrentIndex(c.kind);
                emit w->cmbStrType->activated(c.kind);
                w->txtCount->setText(QStringLiteral("60"));
                for (QToolButton *button : {w->btnTest, w->btnExec}) {
                    boxes.Texts.clear();
                    boxes.Answers = {IDYES, IDNO};
                    button->click();
                    if (!c.refusal.isEmpty()) {
                        EXPECT_EQ(boxes.Texts, QStringList{c.refusal});
                        EXPECT_EQ(focus, QStringLiteral("cmbStrType"));
                        EXPECT_EQ(w->pagGenerate->currentWidget(), w->tabOption);
                        continue;
                    }
                    EXPECT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join('|').toStdString();
                }
                if (c.refusal.isEmpty())
                    EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("60 件のデータを確定"))) << w->txtLog->text().toStdString();
            },
            QStringLiteral("contacts")));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("contacts")))),
                  c.refusal.isEmpty() ? QStringLiteral("60") : QStringLiteral("0"));
        exec(QStringLiteral("DELETE FROM %1").arg(T(QStringLiteral("contacts"))));
    }
}

// While the update waits for a row another session holds locked, the log says so (and shows
// the lines held before it: "データ更新開始"); when the other session ends, the run goes on.
// Before, the log showed "SQL 文の生成中..." alone for as long as the lock stood.
TEST_F(DataGenWindowTest, AnUpdateWaitingForAnotherSessionsLockSaysSo)
{
    InstallCallWaiter(); // as the program does: a call that waits lets the events run
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v integer)").arg(T(QStringLiteral("locked"))));
    exec(QStringLiteral("INSERT INTO %1 SELECT g, 0 FROM generate_series(1, 3) g").arg(T(QStringLiteral("locked"))));
    auto other = testdb::connect();
    testdb::exec(other.get(), QStringLiteral("BEGIN"));
    testdb::exec(other.get(), QStringLiteral("SELECT * FROM %1 WHERE id = 2 FOR UPDATE").arg(T(QStringLiteral("locked"))));
    TDataGenBoxes boxes;
    QString seen;
    bool released = false;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            w->rdoUpdate->setChecked(true);
            Choose(w, QStringLiteral("v"), QStringLiteral("固定値"));
            w->txtVariable->setText(QStringLiteral("7"));
            // Looked at in the events the waiting call lets run: once the server shows the
            // generator waiting on the lock and the log says so, the other session ends.
            // (A notice still missing a minute after the server showed the wait ends the lock
            // too, so that the test fails instead of waiting for good.)
            QTimer watch;
            watch.setInterval(20);
            QElapsedTimer since;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (released)
                    return;
                // Read on the test's own connection: the lock holder's transaction would keep
                // its first view of the sessions. Only a session that waits for this test's
                // holder counts: other tests' statements wait for locks of their own meanwhile.
                const bool waits = scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                                         " WHERE wait_event_type = 'Lock' AND query LIKE 'UPDATE%'"
                                                         " AND %1 = ANY (pg_blocking_pids(pid))")
                                              .arg(PQbackendPID(other.get())))
                                   == QStringLiteral("1");
                if (waits && !since.isValid())
                    since.start();
                const bool said = w->txtLog->text().contains(DataGenWaitingText(QStringLiteral("1 行目～3 行目")));
                if (waits && (said || since.elapsed() > 60000)) {
                    seen = w->txtLog->text();
                    released = true;
                    testdb::exec(other.get(), QStringLiteral("COMMIT"));
                }
            });
            watch.start();
            boxes.Answers = {IDYES};
            w->btnExec->click();
            watch.stop();
            EXPECT_TRUE(w->txtLog->text().contains(QStringLiteral("3 件のデータを確定"))) << w->txtLog->text().toStdString();
        },
        QStringLiteral("locked")));
    ASSERT_TRUE(released);
    EXPECT_TRUE(seen.contains(DataGenWaitingText(QStringLiteral("1 行目～3 行目")))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("データ更新開始\n"))) << seen.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(v::text, ',' ORDER BY id) FROM %1").arg(T(QStringLiteral("locked")))),
              QStringLiteral("7,7,7"));
}

// The generator writes only into the table its window read. Another session renames that table
// and makes a newcomer under its name, committed before the run, or held open while the run's
// first statement waits for it: nothing is stored in the newcomer, the user's table keeps its
// rows, and the run ends saying what became of the table.
TEST_F(DataGenWindowTest, ARunWritesIntoTheTableItsWindowReadOrNowhere)
{
    InstallCallWaiter(); // as the program does: a call that waits lets the events run
    struct Case { const char *What; bool HeldOpen; };
    const Case cases[] = {{"committed", false}, {"held open", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString table = QStringLiteral("moved_%1").arg(c.HeldOpen ? 2 : 1);
        exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v integer)").arg(T(table)));
        exec(QStringLiteral("INSERT INTO %1 VALUES (1, 1)").arg(T(table)));
        const QString oid = scalar(QStringLiteral("SELECT '%1'::regclass::oid").arg(T(table)));
        auto other = testdb::connect();
        const QStringList move{
            QStringLiteral("ALTER TABLE %1 RENAME TO %2_keep").arg(T(table), table),
            QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v integer)").arg(T(table))};
        TDataGenBoxes boxes;
        QString log;
        bool released = !c.HeldOpen;
        ASSERT_TRUE(Generator(
            [&](TfrmDataGenerate *w) {
                if (c.HeldOpen)
                    testdb::exec(other.get(), QStringLiteral("BEGIN"));
                for (const QString &sql : move)
                    testdb::exec(other.get(), sql);
                // Held open: once the server shows the run waiting for the other session, it
                // commits.
                QTimer watch;
                watch.setInterval(20);
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    if (released)
                        return;
                    if (scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                                              " AND %1 = ANY (pg_blocking_pids(pid))")
                                   .arg(PQbackendPID(other.get())))
                        != QStringLiteral("0")) {
                        released = true;
                        testdb::exec(other.get(), QStringLiteral("COMMIT"));
                    }
                });
                watch.start();
                w->txtCount->setText(QStringLiteral("20"));
                boxes.Answers = {IDYES};
                w->btnExec->click();
                watch.stop();
                log = w->txtLog->text();
            },
            table));
        EXPECT_TRUE(released);
        // Nothing in the newcomer; the user's table (by its OID) as it was.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(table))), QStringLiteral("0"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(table + QStringLiteral("_keep")))), QStringLiteral("1"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT '%1'::regclass::oid").arg(T(table + QStringLiteral("_keep")))), oid);
        EXPECT_TRUE(log.contains(QStringLiteral("処理を中断しました。"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("件のデータを確定"))) << log.toStdString();
        // The run's end says what became of the table, in an error box.
        ASSERT_GE(boxes.Texts.size(), 2) << boxes.Texts.join(u'|').toStdString();
        EXPECT_TRUE(boxes.Texts.last().contains(table)) << boxes.Texts.last().toStdString();
        EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONERROR);
    }
}

// A segment's COMMIT lost with the connection after the server stored it (a relay in front of
// the server drops its answer with the connection): the log ends saying how many rows the
// earlier segments committed and that the outcome of the last segment's rows is unknown, a
// number that is that segment's size; the server holds the rows of both segments once, and
// nothing after the cut is sent. Before, the log ended "40 件のデータが確定済みです。" alone
// while the server held the second segment's rows too.
class DataGenLostCommitTest : public DataGenWindowTest
{
protected:
    testdb::CommitCutRelay Relay{testdb::params().port.toInt()};
    QString LogonPort() const override { return Relay.port(); }
};

TEST_F(DataGenLostCommitTest, ALostSegmentCommitSaysTheLastSegmentsOutcomeIsUnknown)
{
    ASSERT_TRUE(Relay.listening());
    // No key: a row sent twice would be stored twice.
    exec(QStringLiteral("CREATE TABLE %1 (n integer, label text)").arg(T(QStringLiteral("lots"))));
    const int pid = Conn->dbsMain()->backendPid();
    TDataGenBoxes boxes;
    QStringList log;
    ASSERT_TRUE(Generator(
        [&](TfrmDataGenerate *w) {
            Choose(w, QStringLiteral("n"), QStringLiteral("連番"));
            w->txtNumFrom->setText(QStringLiteral("1"));
            w->txtMarume->setText(QStringLiteral("1"));
            TkdOption::Global().DataGenCommit = 40; // segments of 40, 40 and 20 rows
            w->txtCount->setText(QStringLiteral("100"));
            // The first segment's COMMIT passes; the second's answer is dropped with the connection.
            Relay.arm(testdb::CommitCutRelay::Cut::AfterAnswer, "COMMIT", true, 1);
            boxes.Answers = {IDYES};
            w->btnExec->click();
            log = w->txtLog->text().split(QLatin1Char('\n'));
        },
        QStringLiteral("lots")));
    EXPECT_EQ(Relay.cuts(), 1) << boxes.Texts.join(u'|').toStdString();
    while (!log.isEmpty() && log.last().isEmpty())
        log.removeLast();
    ASSERT_GE(log.size(), 3) << log.join(u'|').toStdString();
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{QStringLiteral("処理を中断しました。"),
                                                     QStringLiteral("40 件のデータが確定済みです。"),
                                                     QStringLiteral("最後の 40 件のデータは、確定されたかどうか不明です。")}))
        << log.join(u'|').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("件のデータを確定")), QStringList{QStringLiteral("40 件のデータを確定")})
        << log.join(u'|').toStdString();
    // The box says the same of the COMMIT.
    EXPECT_TRUE(boxes.Texts.join(u'|').contains(QStringLiteral("トランザクションがコミットされたかどうかは不明です。")))
        << boxes.Texts.join(u'|').toStdString();
    // The server stored both segments, each row once; the third segment was never sent.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) || ':' || count(DISTINCT n) || ':' || min(n) || '-' || max(n) FROM %1")
                         .arg(T(QStringLiteral("lots")))),
              QStringLiteral("80:80:1-80"));

    // The next logon, once the lost session has ended, says what the server holds: the second
    // segment was committed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QLatin1String("0"); },
        60000));
    TDataGenBoxes next;
    const testdb::Params &p = testdb::params();
    TfrmObject *again = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
    DataGenFlushEvents();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(next.Texts.size(), 1) << next.Texts.join(u'|').toStdString();
    EXPECT_TRUE(next.Texts.first().startsWith(QStringLiteral("接続が切断されて結果が不明だったデータベース")))
        << next.Texts.first().toStdString();
    EXPECT_TRUE(next.Texts.first().endsWith(QStringLiteral("サーバーでコミットされていました。変更は保存されています。")))
        << next.Texts.first().toStdString();
}

TEST_F(DataGenWindowTest, Pictures)
{
    const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    auto keep = [&](QWidget *w, const QString &name) {
        QTest::qWait(50);
        const QPixmap shot = w->grab();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name));
        }
    };
    TDataGenBoxes boxes;
    ASSERT_TRUE(Generator([&](TfrmDataGenerate *w) {
        Choose(w, QStringLiteral("氏名"), QStringLiteral("乱数値(文字)"));
        w->cmbStrType->setCurrentIndex(strWide);
        emit w->cmbStrType->activated(strWide);
        w->txtStrDigit->setText(QStringLiteral("8"));
        emit w->txtStrDigit->editingFinished();
        keep(w, QStringLiteral("datagen-kind-randstr.png"));
        w->txtCount->setText(QStringLiteral("20"));
        boxes.Answers = {IDYES};
        w->btnTest->click();
        keep(w, QStringLiteral("datagen-test-run.png"));
    }));
}

} // namespace
