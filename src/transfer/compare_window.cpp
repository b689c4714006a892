/*
 * Compares the database objects of two places, each a connection window with a schema, and lists
 * one row per object. A run passes from btnExecClick, which checks the input, through ExecCompare,
 * which reads both sides, to CompareLists, which pairs the objects, compares their scripts and
 * adds the rows. Besides its texts a row carries hidden OIDs, the kind code and the plain schema
 * name, from which OpenRows later opens the objects; the two output commands work on the same
 * rows. A run changes the global script options and the status text, and scope objects undo both
 * even when an exception ends it.
 */
#include "transfer/compare_window.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdcallwait.h"
#include "core/kdclipboard.h"
#include "core/kdeditorreg.h"
#include "core/kdlistoutput.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "core/kdsub_options.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QElapsedTimer>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order is shared with the header labels and the widths in the constructor and with the texts
// in AddRow, so a new column has to go in at the same place in each. The OID columns stand last
// because they are hidden and get no width.
enum Column { colName, colSchema, colKind, colParam, colResult, colOutcome, colOid1, colOid2, colCount };

// The constructor reads this array and kButtons by the position of a kind in CompareKinds(), so
// all three must keep the same order, and a kind added there needs an entry in both arrays or the
// loop reads past their end.
const char *const kHints[] = {"テーブル", "インデックス", "ビュー", "ファンクション", "タイプ", "トリガー", "シーケンス", "ルール"};
const char *const kButtons[] = {"btnTable", "btnIndex", "btnView", "btnFunc", "btnType", "btnTrigger", "btnSeq", "btnRule"};

// The script options of a comparison for the length of a run: the user's values come back
// on every way out.
class TScriptOptionScope
{
public:
    // NamedSchemas is true when neither place asks for all schemas. The options are copied in the
    // initializer, before the body changes them; copied any later, the destructor would put back
    // the run's values instead of the user's.
    TScriptOptionScope(bool NamedSchemas)
        : FSaved(TScriptOption::Global())
    {
        TScriptOption &o = TScriptOption::Global();
        if (NamedSchemas)
            o.Owner = 2; // never a schema prefix: objects of two schemas compare by their own text
        // These two go off whichever schemas are compared. Grant is left as the user set it, and
        // CompareLists reads it to decide whether privileges take part.
        o.Index = false;
        o.Insert = false;
    }
    // The whole object is written back, so any other change made to the global options during the
    // run is lost as well.
    ~TScriptOptionScope() { TScriptOption::Global() = FSaved; }

private:
    TScriptOption FSaved;
};

// The status text of a run, and the default text back on every way out.
class TStatusScope
{
public:
    TStatusScope()
    {
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetStatusText(QStringLiteral(" 比較中... ") + EscHintText());
    }
    ~TStatusScope()
    {
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetDefMessage();
    }
};

// A place's box: every open connection window, `Form`'s own item chosen (none without it), by
// the window and not by its text, which two logons with the same values share.
void FillBox(QComboBox *Box, QList<TkdConnForm *> &Connections, TkdConnForm *Form)
{
    // cmbDBNameChange takes an index of the box as an index into Connections, so the box and the
    // list have to stay in the same order.
    FillConnectionBox(Box, Connections, Form, ConnectionBoxText(Form), 0);
}

} // namespace

TToolWindowSpec TfrmComp::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmComp");
    s.Prefix = QStringLiteral("オブジェクト比較");
    s.LayoutKey = QStringLiteral("COMP");
    s.Size = QSize(760, 560);
    s.TaskIcon = 1;
    s.Several = true;
    return s;
}

TfrmComp *TfrmComp::ShowWindow(TkdConnForm *Owner)
{
    // Open can give no window; the caller then gets the null pointer.
    TfrmComp *w = Open<TfrmComp>(Owner);
    if (w) {
        // One caption for every comparison window, whatever its places.
        w->setWindowTitle(QStringLiteral("オブジェクト比較"));
        w->SetTaskCaption(QStringLiteral("オブジェクト比較"));
    }
    return w;
}

// The opening connection serves as both sides at first: side 1 is the owner kept by the base
// class, side 2 is FOwner2. The boxes are filled at the end, once the handlers and the list they
// work on exist.
TfrmComp::TfrmComp(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec()), FOwner2(Owner)
{
    // The guarded pointer turns null when the second connection's widget is destroyed, while
    // FOwner2 would keep its old address. SideForm therefore asks the widget before it hands out
    // FOwner2.
    FOwner2Widget = Owner ? Owner->Widget() : nullptr;
    pnlName->hide(); // the two places have boxes of their own
    TkdMainForm *host = TkdMainForm::Instance();

    actExec = NewAction("actExec", QStringLiteral("実行(&E)"), QStringLiteral("オブジェクト比較を実行します。"), 28,
                        [this] { btnExecClick(); });
    actExcel = NewAction("actExcel", QStringLiteral("Excel出力"), QStringLiteral("実行結果をExcelに出力します。"), 44,
                         [this] { actExcelExecute(); });
    actCopy = NewAction("actCopy", QStringLiteral("クリップボード出力"), QStringLiteral("実行結果をクリップボードにコピーします。"), 21,
                        [this] { actCopyExecute(); });
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    actOutput = NewAction("actOutput", QStringLiteral("出力(&P)"), QString(), 36, {});
    actOutput->setMenu(popOutput);
    actExit = NewExitAction();
    tolCmd->addAction(actExec);
    tolCmd->addAction(actOutput);
    tolCmd->addAction(actExit);
    // The button exists only once the action is on the toolbar, so this has to follow addAction.
    // The action has no handler of its own, hence a click opens the menu at once.
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput))) {
        b->setObjectName(QStringLiteral("btnOutput"));
        b->setPopupMode(QToolButton::InstantPopup);
    }

    auto *top = new QHBoxLayout;
    grpOption = new QGroupBox(QStringLiteral(" 表示するオブジェクトの条件 "), this);
    grpOption->setObjectName(QStringLiteral("grpOption"));
    auto *opt = new QVBoxLayout(grpOption);
    // The pointer comes in by reference, so the lambda fills the member itself. The check mark set
    // here is replaced by the stored options further down.
    auto check = [this, opt](TkdCheckBox *&c, const char *name, const QString &caption) {
        c = new TkdCheckBox(caption, grpOption);
        c->setObjectName(QLatin1String(name));
        c->setChecked(true);
        opt->addWidget(c);
    };
    check(chkEqurl, "chkEqurl", QStringLiteral("内容一致"));
    check(chkNotEqurl, "chkNotEqurl", QStringLiteral("内容不一致"));
    check(chkOnly1, "chkOnly1", QStringLiteral("比較先１にのみ存在する"));
    check(chkOnly2, "chkOnly2", QStringLiteral("比較先２にのみ存在する"));
    // ExecCompare writes these shared options at the start of a run, so a window opened later
    // begins with the filter that was last run.
    const TCompOption &co = TCompOption::Global();
    chkEqurl->setChecked(co.Equrl);
    chkNotEqurl->setChecked(co.NotEqurl);
    chkOnly1->setChecked(co.Only1);
    chkOnly2->setChecked(co.Only2);
    top->addWidget(grpOption);
    // Builds one place's group and stores its two boxes in the members passed by reference. The
    // number n is captured by value in the handlers, since they run long after this call has
    // returned.
    auto side = [this, top](int n, QComboBox *&db, TDropDownComboBox *&schema) {
        auto *g = new QGroupBox(n == 1 ? QStringLiteral("比較先１") : QStringLiteral("比較先２"), this);
        g->setObjectName(QStringLiteral("grpComp%1").arg(n));
        auto *l = new QGridLayout(g);
        db = new QComboBox(g);
        db->setObjectName(QStringLiteral("cmbDBName%1").arg(n));
        db->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        db->setMinimumContentsLength(16);
        schema = new TDropDownComboBox(g);
        schema->setObjectName(QStringLiteral("cmbSchema%1").arg(n));
        schema->setEditable(true);
        schema->setInsertPolicy(QComboBox::NoInsert);
        schema->setMaxVisibleItems(20);
        schema->SetCharCase(ecLowerCase);
        l->addWidget(new QLabel(QStringLiteral("DB"), g), 0, 0);
        l->addWidget(db, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("スキーマ"), g), 1, 0);
        l->addWidget(schema, 1, 1);
        l->setColumnStretch(1, 1);
        top->addWidget(g, 1);
        // Qt sends activated for a choice by the user and not when code sets the index, so FillBox
        // can refill the box without resetting the schema. Choosing the same connection again does
        // reset it.
        connect(db, &QComboBox::activated, this, [this, n] { GuardedCall([this, n] { cmbDBNameChange(n); }); });
        // The schemas are read when the list drops down, from the connection the side has at that
        // moment, so a change of connection needs no refill here. A side that is gone or is no
        // TfrmObject leaves the list as it was.
        schema->OnDropDown = [this, schema, n] {
            auto *obj = dynamic_cast<TfrmObject *>(SideForm(n));
            if (!obj)
                return;
            // The schemas as the catalog holds them, each shown as SQL writes it, as the object
            // tree shows it: "la " and "la" are two schemas and two lines, `"la "` and `la`.
            QStringList names;
            obj->GetSchemaInfo(names, false);
            QStringList shown{AllSchemasText()};
            for (const QString &n : names)
                shown << CaptionName(n);
            ReplaceDropDownItems(schema, shown);
            for (int i = 0; i < names.size(); ++i)
                schema->setItemData(i + 1, names.at(i));
        };
    };
    side(1, cmbDBName1, cmbSchema1);
    side(2, cmbDBName2, cmbSchema2);
    BodyLayout()->addLayout(top);

    pnlNewObj = new QToolBar(QStringLiteral("オブジェクト"), this);
    pnlNewObj->setObjectName(QStringLiteral("pnlNewObj"));
    const QStringList kinds = CompareKinds();
    // The buttons are appended in the order of CompareKinds(), and ExecCompare turns a button's
    // position back into its kind.
    for (int i = 0; i < kinds.size(); ++i) {
        QAction *a = pnlNewObj->addAction(host ? host->Image(CompareKindCode(kinds.at(i))) : QIcon(), QString::fromUtf8(kHints[i]));
        a->setObjectName(QLatin1String(kButtons[i]));
        a->setToolTip(QString::fromUtf8(kHints[i]));
        a->setCheckable(true);
        KindButtons << a;
    }
    BodyLayout()->addWidget(pnlNewObj);

    lstComp = new TkdListView(this);
    lstComp->setObjectName(QStringLiteral("lstComp"));
    lstComp->setRootIsDecorated(false);
    lstComp->setUniformRowHeights(true);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->setSelectionMode(QAbstractItemView::SingleSelection);
    lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstComp->setColumnCount(colCount);
    lstComp->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"), QStringLiteral("タイプ"),
                              QStringLiteral("補足①"), QStringLiteral("補足②"), QStringLiteral("比較結果"),
                              QStringLiteral("【比較先１】OID番号"), QStringLiteral("【比較先２】OID番号")});
    // Six widths for the six visible columns; the two OID columns are hidden just below.
    const int widths[] = {200, 120, 120, 100, 100, 140};
    for (int c = 0; c < 6; ++c)
        lstComp->setColumnWidth(c, widths[c]);
    lstComp->setColumnHidden(colOid1, true);
    lstComp->setColumnHidden(colOid2, true);
    // Qt emits customContextMenuRequested only under this policy. The point it brings is relative
    // to the viewport, so the viewport and not the list maps it to the screen.
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    BodyLayout()->addWidget(lstComp, 1);

    popObject = new QMenu(this);
    popObject->setObjectName(QStringLiteral("popObject"));
    mnuOpen = popObject->addAction(QStringLiteral("開く(&O)"));
    mnuOpen1 = popObject->addAction(QStringLiteral("比較先１のオブジェクトを開く"));
    mnuOpen2 = popObject->addAction(QStringLiteral("比較先２のオブジェクトを開く"));
    connect(mnuOpen, &QAction::triggered, this, [this] { GuardedCall([this] { OpenRows(0); }); });
    connect(mnuOpen1, &QAction::triggered, this, [this] { GuardedCall([this] { OpenRows(1); }); });
    connect(mnuOpen2, &QAction::triggered, this, [this] { GuardedCall([this] { OpenRows(2); }); });
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateActions();
        popObject->popup(lstComp->viewport()->mapToGlobal(p));
    });
    // A double click opens the object on the sides its result names, as the first menu entry does.
    connect(lstComp, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { OpenRows(0); }); });
    connect(lstComp, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });

    // Both places start on the opening connection with every schema.
    FillBox(cmbDBName1, FConnections1, Owner);
    FillBox(cmbDBName2, FConnections2, Owner);
    cmbSchema1->setEditText(AllSchemasText());
    cmbSchema2->setEditText(AllSchemasText());
    UpdateActions();
}

QString TfrmComp::SchemaOfBox(const QComboBox *Box)
{
    // A schema chosen from the list is the name its line keeps; a text typed into the box is
    // the name as typed, or the name inside the double quotes it is written in.
    const QString text = Box->currentText();
    // The text is looked up instead of taking the current index, because typing into an editable
    // box can leave the index on an earlier choice.
    const int at = Box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at > 0 && Box->itemData(at).isValid())
        return Box->itemData(at).toString();
    return text.startsWith(u'"') ? UnquoteIdentifier(text) : text;
}

// Any number but 2 means side 1. The result can be null once a connection window has gone, so
// callers check it before use.
TkdConnForm *TfrmComp::SideForm(int Side) const
{
    if (Side == 2)
        return FOwner2Widget ? FOwner2 : nullptr;
    return OwnerForm();
}

// Side 1 is changed through the base class, which owns that connection; side 2 is kept here as the
// pointer and its guard, which must be set together.
void TfrmComp::cmbDBNameChange(int Side)
{
    QComboBox *box = Side == 1 ? cmbDBName1 : cmbDBName2;
    const QList<TkdConnForm *> &list = Side == 1 ? FConnections1 : FConnections2;
    const int i = box->currentIndex();
    // An index of -1 means that nothing is chosen; both sides then stay as they are.
    if (i < 0 || i >= list.size())
        return;
    if (Side == 1) {
        SetOwnerForm(list.at(i));
    } else {
        FOwner2 = list.at(i);
        FOwner2Widget = FOwner2->Widget();
    }
    (Side == 1 ? cmbSchema1 : cmbSchema2)->setEditText(AllSchemasText());
}

// Refills both boxes after the open connections changed. It does nothing while the main window
// closes.
void TfrmComp::DBChange()
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host || host->Closing())
        return;
    // Each place stays on its own connection window while that one is open; the window closes
    // when either has gone.
    TkdConnForm *side1 = OwnerFormOpen() ? OwnerForm() : nullptr;
    // The pointer is looked up among the open windows by its address and never followed here, so
    // the test holds even when the window it pointed to is gone.
    TkdConnForm *side2 = FOwner2Widget && host->Connections().contains(FOwner2) ? FOwner2 : nullptr;
    FillBox(cmbDBName1, FConnections1, side1);
    FillBox(cmbDBName2, FConnections2, side2);
    // A box left without a chosen line counts as a lost side too, even when the pointer was still
    // found.
    if (!side1 || !side2 || cmbDBName1->currentIndex() < 0 || cmbDBName2->currentIndex() < 0)
        CloseWindow();
}

// Derives the state of the commands from the list alone. A run changes the rows without a need for
// the selection to change, so the ends of a run call this themselves.
void TfrmComp::UpdateActions()
{
    const bool rows = lstComp->topLevelItemCount() > 0;
    actOutput->setEnabled(rows);
    actExcel->setEnabled(rows);
    actCopy->setEnabled(rows);
    const bool selected = !lstComp->selectedItems().isEmpty();
    mnuOpen->setEnabled(selected);
    mnuOpen1->setEnabled(selected);
    mnuOpen2->setEnabled(selected);
}

// The first check that fails shows its message, puts the focus on the control to correct and ends
// the call, so nothing is read or cleared until all of them pass.
void TfrmComp::btnExecClick()
{
    auto fail = [](QWidget *focus, const char *message) {
        ShowMessageBox(QString::fromUtf8(message), MB_OK | MB_ICONWARNING);
        focus->setFocus();
    };
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() && !chkOnly2->isChecked())
        return fail(chkEqurl, "表示するオブジェクト条件を指定して下さい。");
    if (cmbSchema1->IsNull())
        return fail(cmbSchema1, "比較先１のスキーマを指定して下さい。");
    if (cmbSchema2->IsNull())
        return fail(cmbSchema2, "比較先２のスキーマを指定して下さい。");
    // Connections are compared by their text, so two logons with the same values count as one
    // place. Schemas are compared as resolved names, so a line chosen from the list and the same
    // name typed in quotes are equal as well.
    if (cmbDBName1->currentText() == cmbDBName2->currentText() && SchemaOfBox(cmbSchema1) == SchemaOfBox(cmbSchema2))
        return fail(cmbSchema1, "比較先が同一の場所を示しています。");
    ExecCompare();
}

// Reads the rows into memory, closes the query and then turns them into objects. Esc sets Stopped
// and returns an empty list; Stopped is not cleared here, so the caller has to start it at false.
// A null query gives an empty list too.
QList<TCompareObject> TfrmComp::ReadSide(TkdConnForm *Side, const QString &Schema, const QList<int> &Codes, bool &Stopped)
{
    QList<TCompareObject> list;
    db::Query *q = Side->OpenSQL(CompareObjectSQL(Codes, Schema), {});
    TkdLoopScope loop;
    QList<QStringList> rows;
    while (q && !q->eof()) {
        // A look for Esc every 200 rows: the rows arrive faster than the status bar paints.
        if (rows.size() % 200 == 0 && loop.Step(int(rows.size()), 0)) {
            q->close();
            Stopped = true;
            return {};
        }
        QStringList r;
        // The fields are used by position below: 0 kind, 1 name, 2 schema, 4 argument types, 5
        // result type, 6 OID, 7 table, 8 texts for the argument types. A change to the column
        // order of CompareObjectSQL must be followed here.
        for (int c = 0; c < 9; ++c)
            r << q->field(c).asString();
        rows << r;
        q->next();
    }
    if (q)
        q->close();
    for (const QStringList &r : rows) {
        TCompareObject o;
        o.Kind = r.at(0);
        o.Name = r.at(1);
        o.Schema = r.at(2);
        if (!r.at(4).isEmpty()) {
            // The argument types came with the row.
            o.Param = ArgumentTypeNames(r.at(4), ArgumentTypeTexts(r.at(8), o.Schema));
        }
        o.Result = r.at(5);
        // An OID is an unsigned 32-bit number and can exceed an int, hence the 64-bit type. Text
        // that is no number becomes 0, which the later tests for OID > 0 treat as no OID.
        o.OID = r.at(6).toLongLong();
        o.Table = r.at(7);
        list << o;
    }
    return list;
}

// For a pair the name and the schema are those of side 1. An OID of -1 stands for a side that has
// no such object.
void TfrmComp::AddRow(const TCompareObject &O, TCompareOutcome Outcome, qint64 Oid1, qint64 Oid2)
{
    const int code = CompareKindCode(O.Kind);
    QString extra1;
    if (O.Kind == QLatin1String("FUNCTION"))
        extra1 = O.Param;
    else if (O.Kind == QLatin1String("TRIGGER") || O.Kind == QLatin1String("RULE"))
        extra1 = O.Table;
    // The schema shown as SQL writes it, as the object tree shows it; the name kept beside it.
    auto *item = new TkdListItem(QStringList{O.Name, CaptionName(O.Schema), O.Kind, extra1,
                                             O.Kind == QLatin1String("FUNCTION") ? O.Result : QString(),
                                             CompareOutcomeText(Outcome), QString::number(Oid1), QString::number(Oid2)});
    // OpenRows needs the schema as the catalog holds it, and the shown text may carry quotes.
    item->setData(colSchema, Qt::UserRole, O.Schema);
    if (TkdMainForm *host = TkdMainForm::Instance())
        item->setIcon(0, host->Image(code));
    // The kind code lies beside the name for OpenRows, which passes it on to the connection
    // window.
    item->setData(0, Qt::UserRole, code);
    lstComp->addTopLevelItem(item);
}

// Stores the filter, reads both sides and hands over to CompareLists. The wait cursor, the status
// text, the script options and the batches are local objects, so they last through that call and
// are undone on return or exception.
void TfrmComp::ExecCompare()
{
    TCompOption &co = TCompOption::Global();
    co.Equrl = chkEqurl->isChecked();
    co.NotEqurl = chkNotEqurl->isChecked();
    co.Only1 = chkOnly1->isChecked();
    co.Only2 = chkOnly2->isChecked();
    TkdConnForm *side1 = SideForm(1);
    TkdConnForm *side2 = SideForm(2);
    if (!side1 || !side2)
        return;
    const QString schema1 = SchemaOfBox(cmbSchema1);
    const QString schema2 = SchemaOfBox(cmbSchema2);
    // Kept in a member because OpenRows needs it after the run. One side set to all schemas is
    // enough to make it true.
    FAllSchemas = schema1 == AllSchemasText() || schema2 == AllSchemasText();
    // With no kind button down the list stays empty; CompareLists takes an empty list as one that
    // includes the types.
    QList<int> codes;
    for (int i = 0; i < KindButtons.size(); ++i)
        if (KindButtons.at(i)->isChecked())
            codes << CompareKindCode(CompareKinds().at(i));

    TkdWaitCursor wait;
    TStatusScope status;
    TScriptOptionScope options(!FAllSchemas);
    lstComp->clear();
    FNotComparable = 0;
    // With sorting on, Qt would move each new row to its sorted place, and the last row, to which
    // the progress step scrolls, would no longer be the newest.
    lstComp->setSortingEnabled(false);
    // Each side's script batch lives from the start: the lists are read whole in one round trip
    // each (a connection window reads every statement so while a batch lives), and the scripts
    // of every pair are announced before the first is written, so that each side reads the
    // catalog facts of many objects a block at a time.
    std::unique_ptr<TScriptBatch> batch1 = std::make_unique<TScriptBatch>(side1);
    std::unique_ptr<TScriptBatch> batch2;
    // Two sides on the same connection window share one batch, and the objects of both lists are
    // then announced to it.
    if (side2 != side1)
        batch2 = std::make_unique<TScriptBatch>(side2);
    TScriptBatch *b2 = batch2 ? batch2.get() : batch1.get();
    bool stopped = false;
    QList<TCompareObject> list1, list2;
    try {
        list1 = ReadSide(side1, schema1, codes, stopped);
        if (!stopped)
            list2 = ReadSide(side2, schema2, codes, stopped);
    } catch (const db::Error &e) {
        // Other errors go on to the caller, and the scope objects restore their state on the way.
        if (e.kind != db::Error::Kind::Cancelled) // Esc while the server was slow to answer
            throw;
        stopped = true;
    }
    if (!stopped)
        return CompareLists(side1, side2, schema1, schema2, codes, list1, list2, *batch1, *b2);
    // Esc while a side's objects were read: nothing was compared, and the run says so.
    UpdateActions();
    ShowMessageBox(StoppedCompareText(0, 0), MB_OK | MB_ICONINFORMATION);
}

// With Total 12 and Compared 5 the first marker becomes 12 and the second 5, \"5 of 12\" in the
// Japanese word order.
QString TfrmComp::StoppedCompareText(int Compared, int Total)
{
    const QString head = QStringLiteral("オブジェクト比較を中断しました。");
    if (Total == 0)
        return head + QStringLiteral("\r\nオブジェクトの一覧を読み込む途中だったため、比較していません。");
    return head + QStringLiteral("\r\n%1 個中 %2 個のオブジェクトを比較したところまでの一覧です。").arg(Total).arg(Compared);
}

// Works in three passes: pairs, then objects of side 1 alone, then those of side 2 alone. The
// batches must outlive the call, as the scripts written here draw on what was announced to them.
void TfrmComp::CompareLists(TkdConnForm *side1, TkdConnForm *side2, const QString &schema1, const QString &schema2,
                            const QList<int> &codes, const QList<TCompareObject> &list1, const QList<TCompareObject> &list2,
                            TScriptBatch &batch1, TScriptBatch &b2)
{
    // The pairing holds indexes into list1 and list2, not copies, so both lists must stay
    // unchanged while it is used.
    const TComparePairing pairing = PairObjects(list1, list2, FAllSchemas);
    for (const auto &p : pairing.Pairs) {
        const TCompareObject &a = list1.at(p.first);
        const TCompareObject &b = list2.at(p.second);
        batch1.Add(CompareKindCode(a.Kind), a.Schema, a.Name, a.Table, a.OID > 0 ? quint32(a.OID) : 0);
        b2.Add(CompareKindCode(b.Kind), b.Schema, b.Name, b.Table, b.OID > 0 ? quint32(b.OID) : 0);
    }

    TkdLoopScope loop;
    const int total = int(pairing.Pairs.size() + pairing.Only1.size() + pairing.Only2.size());
    int step = 0;
    // The count, the repaint and the look for Esc every 30 ms rather than for every object:
    // painting the list and the status bar once per object took longer than the comparing.
    QElapsedTimer sinceStep;
    // To be called once before the work on an object; true means Esc. The first and the last step
    // always go through: at step 5 of 100, 12 ms after the last look, it returns false without
    // looking, and after 31 ms it scrolls, reports and looks.
    auto stepDue = [&] {
        ++step;
        if (step > 1 && step < total && sinceStep.isValid() && sinceStep.elapsed() < 30)
            return false;
        sinceStep.start();
        if (lstComp->topLevelItemCount() > 0)
            lstComp->scrollToItem(lstComp->topLevelItem(lstComp->topLevelItemCount() - 1));
        return loop.Step(step, total);
    };
    // With the script option's privileges on, an object's grants are part of what is compared,
    // as an output of its script writes them after it.
    const bool grants = TScriptOption::Global().Grant;
    // Returns an object's script, or an empty text when it could not be written; the pair loop
    // reads the empty text as not comparable.
    auto script = [grants](TkdConnForm *side, const TCompareObject &o) {
        TScriptSink sink;
        const bool ok = side->OutputScript(CompareKindCode(o.Kind), o.Schema, o.Name, sink, QString(), QString(),
                                           o.OID > 0 ? quint32(o.OID) : 0, o.Table);
        // Indexes, triggers and rules are left out because PostgreSQL keeps no privileges of their
        // own for them.
        static const QStringList withGrants{QStringLiteral("TABLE"), QStringLiteral("VIEW"), QStringLiteral("FUNCTION"),
                                            QStringLiteral("TYPE"), QStringLiteral("SEQUENCE")};
        if (ok && grants && withGrants.contains(o.Kind))
            if (auto *obj = dynamic_cast<TfrmObject *>(side))
                obj->OutputGrant(o.Schema, o.Name, sink, 1, o.Kind, o.OID > 0 ? QString::number(o.OID) : QString());
        // A side whose connection went ends the run (one message, the rows so far stay).
        if (!ok && side->dbsMain() && !side->dbsMain()->isConnected())
            throw db::Error(db::Error::Kind::ConnectionLost,
                            QStringLiteral("サーバーとの接続が切断されました。(%1)").arg(side->Identity()));
        return ok ? sink.Text() : QString();
    };
    // Esc: the rows so far, sorted as a whole run's are, and a word of how far the run got.
    auto stop = [&] {
        lstComp->Sort();
        UpdateActions();
        ShowMessageBox(StoppedCompareText(step - 1, total), MB_OK | MB_ICONINFORMATION);
    };
    for (const auto &p : pairing.Pairs) {
        if (stepDue())
            return stop();
        const TCompareObject &a = list1.at(p.first);
        const TCompareObject &b = list2.at(p.second);
        const int code = CompareKindCode(a.Kind);
        const QString text2 = script(side2, b);
        const QString text1 = script(side1, a);
        TCompareOutcome outcome;
        // A script cut off by Esc (its catalog query cancelled) is no finding: the run stops.
        if ((text1.trimmed().isEmpty() || text2.trimmed().isEmpty()) && EscapePressed())
            return stop();
        // A script of blanks alone counts as none; two such scripts would otherwise be equal and
        // be listed as the same.
        if (text1.trimmed().isEmpty() || text2.trimmed().isEmpty()) {
            outcome = TCompareOutcome::NotComparable;
            ++FNotComparable;
        } else {
            outcome = SameScripts(code, a.Schema, a.Name, text1, b.Schema, b.Name, text2) ? TCompareOutcome::Same
                                                                                           : TCompareOutcome::Different;
        }
        // An object that could not be compared is listed whatever the filter says, so a narrow
        // filter cannot hide it.
        const bool shown = outcome == TCompareOutcome::NotComparable || (outcome == TCompareOutcome::Same && chkEqurl->isChecked())
                           || (outcome == TCompareOutcome::Different && chkNotEqurl->isChecked());
        if (shown)
            AddRow(a, outcome, a.OID, b.OID);
    }
    if (chkOnly1->isChecked())
        for (int i : pairing.Only1) {
            if (stepDue())
                return stop();
            AddRow(list1.at(i), TCompareOutcome::Only1, list1.at(i).OID, -1);
        }
    if (chkOnly2->isChecked())
        for (int j : pairing.Only2) {
            if (stepDue())
                return stop();
            AddRow(list2.at(j), TCompareOutcome::Only2, -1, list2.at(j).OID);
        }
    lstComp->Sort();
    UpdateActions();
    QString done = QStringLiteral("オブジェクト比較を終了しました。");
    if (FNotComparable > 0)
        done += QStringLiteral("\r\nスクリプトを作成できず比較できなかったオブジェクト: %1 件").arg(FNotComparable);
    // Domains are listed apart from the types and have no script: the message says how many
    // each side holds, rather than reading as if they had been compared.
    if (codes.isEmpty() || codes.contains(CompareKindCode(QStringLiteral("TYPE")))) {
        // The query is closed before the count is returned. No query or no row counts as 0, and
        // the message mentions domains when at least one side has some.
        auto domains = [](TkdConnForm *side, const QString &schema) {
            db::Query *q = side->OpenLookup(CompareDomainCountSQL(schema), {});
            const qint64 n = q && !q->eof() ? q->field(0).asString().toLongLong() : 0;
            if (q)
                q->close();
            return n;
        };
        const qint64 d1 = domains(side1, schema1), d2 = domains(side2, schema2);
        if (d1 > 0 || d2 > 0)
            done += QStringLiteral("\r\nドメインは比較していません（比較先１: %1 件、比較先２: %2 件）。").arg(d1).arg(d2);
    }
    ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
}

void TfrmComp::OpenRows(int Side)
{
    const QList<QTreeWidgetItem *> selected = lstComp->selectedItems();
    if (selected.isEmpty())
        return;
    // A local object with a destructor, so that the default status text comes back on each return
    // below, Esc included.
    struct Restore {
        ~Restore()
        {
            if (TkdMainForm *host = TkdMainForm::Instance())
                host->SetDefMessage();
        }
    } restore;
    TkdLoopScope loop;
    int n = 0;
    for (QTreeWidgetItem *item : selected) {
        // Opened rows are deselected at the end of the loop body, so after Esc the selection still
        // shows the rows not yet opened.
        if (loop.Step(++n, int(selected.size())))
            return;
        const QString outcome = item->text(colOutcome);
        // The row keeps its outcome as text, so the text is compared. A row found on side 2 alone
        // has on1 false: Side 0 opens it there, and Side 1 opens nothing.
        const bool on1 = outcome != CompareOutcomeText(TCompareOutcome::Only2);
        const bool on2 = outcome != CompareOutcomeText(TCompareOutcome::Only1);
        const int code = item->data(0, Qt::UserRole).toInt();
        // The column does not always hold a table; for a function it holds the argument types. It
        // is passed on for these two codes and left empty for others.
        const bool withTable = code == 57 || code == 127;
        auto open = [&](int k) {
            TkdConnForm *form = SideForm(k);
            if (!form)
                return;
            // A row has one schema, that of side 1 for a pair, while two named schemas may differ.
            // With named schemas each side's own box gives the name; otherwise the row does.
            const QString schema = FAllSchemas ? item->data(colSchema, Qt::UserRole).toString()
                                               : SchemaOfBox(k == 1 ? cmbSchema1 : cmbSchema2);
            const qint64 oid = item->text(k == 1 ? colOid1 : colOid2).toLongLong();
            form->OpenObject(code, schema, item->text(colName), TkdOption::Global().OpenMode, false, 0,
                             code == 52 && oid > 0 ? quint32(oid) : 0, withTable ? item->text(colParam) : QString());
        };
        if (on1 && Side != 2)
            open(1);
        if (on2 && Side != 1)
            open(2);
        item->setSelected(false);
    }
}

void TfrmComp::actExcelExecute()
{
    QStringList headings;
    // The loops run to colCount, so the hidden OID columns go to the workbook too, with -1 where a
    // side lacks the object.
    for (int c = 0; c < colCount; ++c)
        headings << lstComp->headerItem()->text(c);
    OutputRowsToWorkbook(this, QStringLiteral("OBJECTCOMP"), headings, lstComp->topLevelItemCount(), [this](int r) {
        QVariantList v;
        const QTreeWidgetItem *item = lstComp->topLevelItem(r);
        for (int c = 0; c < colCount; ++c) {
            const QString text = item->text(c);
            if (c == colOid1 || c == colOid2)
                v << text.toLongLong(); // OIDs as numbers
            else
                v << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        }
        return v;
    });
}

void TfrmComp::actCopyExecute()
{
    TPasteChoice choice = DefaultPasteChoice();
    // Leaving the dialog without a choice leaves the clipboard as it was.
    if (!AskPasteChoice(choice))
        return;
    const QChar sep = choice.Separator();
    // The separator is used twice, for quoting the fields and for joining them, and must be the
    // same in both. The hidden OID columns are copied as well.
    PasteRows(lstComp->topLevelItemCount(), [this, sep](int r) {
        QStringList cells;
        const QTreeWidgetItem *item = lstComp->topLevelItem(r);
        for (int c = 0; c < colCount; ++c)
            cells << QuoteCopyField(QString(item->text(c)).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), sep);
        return cells;
    }, sep);
}
