/*
 * Shows one table constraint on a page for its kind, turns the controls back into a TConstraintDef
 * and writes its script. LoadDefinition reads the constraint into FLoaded and SetControls spreads
 * it over the boxes and grids. ControlsDef goes the other way, starting from FLoaded so that
 * attributes without a control survive, and SaveControls keeps its result in FSaved as the state
 * to compare with. A difference between the two means the constraint is dropped and added again,
 * as no ALTER text is written. Static Script does the same for a selection without opening a
 * window.
 */
#include "editors/constraint_editor.h"

#include "browser/fobject.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/page_scroller.h"
#include "controls/tool_window.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "editors/column_chooser.h"
#include "platform/db/dbquery.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// attnum > 0 leaves out system columns such as ctid, and a dropped column keeps its pg_attribute
// row, so it has to be excluded by its flag. The order is that of the table.
const char *const kTabColSql =
    "SELECT A.attname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
    "JOIN pg_attribute A ON C.oid = A.attrelid WHERE NOT A.attisdropped AND C.relkind IN ('r', 'p') "
    "AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 ORDER BY A.attnum";
const char *const kRefIndexSql =
    "SELECT C.relname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
    "JOIN pg_index I ON C.oid = I.indexrelid JOIN pg_am A ON C.relam = A.oid JOIN pg_class C2 ON C2.oid = I.indrelid "
    "WHERE A.amname IN ('btree', 'hash') AND I.indpred IS NULL AND N.nspname = :SCHEMANAME "
    "AND C2.relname = :TBLNAME ORDER BY 1";
// Exclusion needs a method that can exclude (gist, spgist, btree, hash; brin and gin cannot).
const char *const kAccessMethodSql =
    "SELECT UPPER(amname) FROM pg_am WHERE amtype = 'i' AND pg_indexam_has_property(oid, 'can_exclude') "
    "ORDER BY amname";
// Access method names are lower case in pg_am while the box shows them in upper case, so the
// caller lowers the name before binding it. DISTINCT joins classes of the same name from different
// schemas.
const char *const kOpClassSql =
    "SELECT DISTINCT OP.opcname FROM pg_opclass OP JOIN pg_am AM ON AM.oid = OP.opcmethod WHERE AM.amname = :AMNAME ORDER BY 1";
// One operator name has a row per pair of operand types, "=" dozens of them; the list needs each
// name once.
const char *const kOperatorSql = "SELECT DISTINCT oprname FROM pg_operator ORDER BY oprname";
// Counts the name across all schemas and operand types: zero means that no such operator exists,
// but a hit does not say that it fits the column's type.
const char *const kOperatorExistsSql = "SELECT count(*) FROM pg_operator WHERE oprname = :OPR";
// The position is the kind number used all through this file (0 primary key, 1 unique, 2 foreign
// key, 3 check, 4 exclusion) and has to agree with ConstraintKindIndex and ConstraintKindType.
const QStringList kTypes{QStringLiteral("PRIMARY KEY"), QStringLiteral("UNIQUE KEY"), QStringLiteral("FOREIGN KEY"),
                         QStringLiteral("CHECK"), QStringLiteral("EXCLUDE")};
// Follows the order a, r, c, n, d of the action codes, because the position becomes the button id.
// Moving a text without its code would save another action than the one shown.
const QStringList kActionTexts{QStringLiteral("何もしない(NO ACTION)"), QStringLiteral("遅延不可(RESTRICT)"),
                               QStringLiteral("連鎖(CASCADE)"), QStringLiteral("NULL(SET NULL)"),
                               QStringLiteral("初期値(SET DEFAULT)")};

// Grid columns of grdExclude.
enum { xcColumn, xcOrder, xcNulls, xcOpClass, xcOperator };

// A box whose list is read when it drops down (the name boxes), or a fixed list.
TkdComboBox *Combo(QWidget *parent, const char *name, bool editable)
{
    auto *c = editable ? new TDropDownComboBox(parent) : new TkdComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->setMinimumWidth(160);
    if (editable)
        KeepWidthOffItems(c);
    return c;
}

QGroupBox *ActionGroup(QWidget *parent, const char *name, const QString &title, QButtonGroup *&group)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto *lay = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < kActionTexts.size(); ++i) {
        auto *r = new QRadioButton(kActionTexts[i], box);
        lay->addWidget(r);
        // The id is given explicitly so that checkedId() can be handed to ConstraintActionCode as
        // it is; ids that Qt assigns by itself are negative.
        group->addButton(r, i);
    }
    // With one button checked from the start, an exclusive group keeps a selection and checkedId()
    // does not report -1.
    group->button(0)->setChecked(true);
    return box;
}

// Tests the form alone: one to 63 characters, the longest name a standard server keeps, all from
// the set PostgreSQL allows in operators. "&&" passes; "=;", "a" and the OPERATOR(...) form do
// not. Whether the operator exists is asked separately.
bool IsOperatorText(const QString &s)
{
    if (s.isEmpty() || s.size() > 63)
        return false;
    for (QChar c : s)
        if (!QStringLiteral("+-*/<>=~!@#%^&|`?").contains(c))
            return false;
    return true;
}

} // namespace

// Built at the first call and shared by all windows of this class. It is static because the base
// class constructor needs it before any member of the window exists.
const TEditorPolicy &TfrmConst::ConstPolicy()
{
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("CONSTRAINT");
        p.LayoutKey = QStringLiteral("CONST");
        p.CaptionMode = 5;
        p.ObjType = 66;
        p.HasGrant = false;
        p.HasCross = false;
        return p;
    }();
    return policy;
}

// Builds the pages first, then the lists the boxes drop down, and connects the change handlers
// last. The table name is kept in FTableName because LoadDefinition puts it into the box if that
// is empty by then.
TfrmConst::TfrmConst(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, ConstPolicy(), Mode)
    , FTableName(Args.TableName)
{
    setObjectName(QStringLiteral("frmConst"));
    resize(700, 480);
    SetTaskIcon(66);

    auto *outer = new QVBoxLayout(tabDefine);
    pnlObj = new QWidget(tabDefine);
    pnlObj->setObjectName(QStringLiteral("pnlObj"));
    auto *top = new QHBoxLayout(pnlObj);
    top->setContentsMargins(0, 0, 0, 0);
    cmbConstType = Combo(pnlObj, "cmbConstType", false);
    cmbConstType->addItems(kTypes);
    cmbTableName = Combo(pnlObj, "cmbTableName", true);
    top->addWidget(new QLabel(QStringLiteral("タイプ"), pnlObj));
    top->addWidget(cmbConstType);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("テーブル"), pnlObj));
    top->addWidget(cmbTableName, 1);
    outer->addWidget(pnlObj);

    pagType = new QStackedWidget(tabDefine);
    pagType->setObjectName(QStringLiteral("pagType"));

    tabPrimary = new QWidget(pagType);
    tabPrimary->setObjectName(QStringLiteral("tabPrimary"));
    auto *prim = new QVBoxLayout(tabPrimary);
    prim->setContentsMargins(0, 0, 0, 0);
    fraColumns = new TColumnChooser(tabPrimary, true);
    prim->addWidget(fraColumns);

    tabForeign = new QWidget(pagType);
    tabForeign->setObjectName(QStringLiteral("tabForeign"));
    auto *fk = new QGridLayout(tabForeign);
    cmbRefSchema = Combo(tabForeign, "cmbRefSchema", true);
    cmbRefTable = Combo(tabForeign, "cmbRefTable", true);
    cmbRefIndex = Combo(tabForeign, "cmbRefIndex", true);
    fk->addWidget(new QLabel(QStringLiteral("スキーマ"), tabForeign), 0, 0);
    fk->addWidget(cmbRefSchema, 0, 1);
    fk->addWidget(new QLabel(QStringLiteral("テーブル"), tabForeign), 1, 0);
    fk->addWidget(cmbRefTable, 1, 1);
    fk->addWidget(new QLabel(QStringLiteral("インデックス"), tabForeign), 2, 0);
    fk->addWidget(cmbRefIndex, 2, 1);
    rdoUpdateAction = ActionGroup(tabForeign, "rdoUpdateAction", QStringLiteral("更新時のアクション"), grpUpdate);
    rdoDeleteAction = ActionGroup(tabForeign, "rdoDeleteAction", QStringLiteral("削除時のアクション"), grpDelete);
    fk->addWidget(rdoUpdateAction, 3, 0, 1, 2);
    fk->addWidget(rdoDeleteAction, 4, 0, 1, 2);
    grdForeign = new TkdStringGrid(tabForeign);
    grdForeign->setObjectName(QStringLiteral("grdForeign"));
    // Row 0 is the header, so a row count of 2 is the smallest this window uses: the header and
    // one empty row.
    grdForeign->SetColCount(2);
    grdForeign->SetRowCount(2);
    grdForeign->SetHeader({QStringLiteral("参照先項目名"), QStringLiteral("テーブル項目名")});
    grdForeign->SetGridMode(geAccess);
    grdForeign->SetEditStyles(1, geDropList);
    // The list is taken when it is opened, so it follows the table chosen at that moment. Column 0
    // has no list, since its names come from the referenced index.
    grdForeign->OnGetPickListitems = [this](int ACol, int, QStringList &AItems) {
        if (ACol == 1)
            AItems = FTableColumns;
    };
    fk->addWidget(grdForeign, 0, 2, 5, 1);
    fk->setColumnStretch(2, 1);

    tabCheck = new QWidget(pagType);
    tabCheck->setObjectName(QStringLiteral("tabCheck"));
    auto *chk = new QVBoxLayout(tabCheck);
    chk->setContentsMargins(0, 0, 0, 0);
    txtCheck = new TkdMemo(tabCheck);
    txtCheck->setObjectName(QStringLiteral("txtCheck"));
    chk->addWidget(txtCheck);

    tabExclude = new QWidget(pagType);
    tabExclude->setObjectName(QStringLiteral("tabExclude"));
    auto *ex = new QVBoxLayout(tabExclude);
    ex->setContentsMargins(0, 0, 0, 0);
    pnlExclude = new QWidget(tabExclude);
    pnlExclude->setObjectName(QStringLiteral("pnlExclude"));
    auto *exTop = new QHBoxLayout(pnlExclude);
    exTop->setContentsMargins(0, 0, 0, 0);
    cmbAccessMethod = Combo(pnlExclude, "cmbAccessMethod", false);
    exTop->addWidget(new QLabel(QStringLiteral("アクセスメソッド"), pnlExclude));
    exTop->addWidget(cmbAccessMethod);
    exTop->addStretch(1);
    btnGridIns = new QToolButton(tabExclude);
    btnGridIns->setObjectName(QStringLiteral("btnGridIns"));
    btnGridIns->setText(QStringLiteral("追加"));
    btnGridDel = new QToolButton(tabExclude);
    btnGridDel->setObjectName(QStringLiteral("btnGridDel"));
    btnGridDel->setText(QStringLiteral("削除"));
    // The icons belong to the main window, and the buttons work with their text alone when there
    // is none.
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        btnGridIns->setIcon(host->Image(39));
        btnGridDel->setIcon(host->Image(40));
    }
    for (QToolButton *b : {btnGridIns, btnGridDel})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exTop->addWidget(btnGridIns);
    exTop->addWidget(btnGridDel);
    ex->addWidget(pnlExclude);
    grdExclude = new TkdStringGrid(tabExclude);
    grdExclude->setObjectName(QStringLiteral("grdExclude"));
    grdExclude->SetColCount(5);
    grdExclude->SetRowCount(2);
    grdExclude->SetHeader({QStringLiteral("項目名"), QStringLiteral("順序"), QStringLiteral("NULL順序"),
                           QStringLiteral("演算子クラス"), QStringLiteral("演算子")});
    grdExclude->SetGridMode(geAccess);
    for (int c = 0; c < 5; ++c)
        grdExclude->SetEditStyles(c, gePickList);
    const int widths[] = {120, 58, 91, 169, 132};
    for (int c = 0; c < 5; ++c)
        grdExclude->setColumnWidth(c, widths[c]);
    // Operator classes and operators may be read from the server at this point, hence the guard.
    // If the read throws, AItems is not assigned.
    grdExclude->OnGetPickListitems = [this](int ACol, int, QStringList &AItems) {
        GuardedCall([&] { AItems = ExcludePickList(ACol); });
    };
    ex->addWidget(grdExclude, 1);

    pagType->addWidget(tabPrimary);
    pagType->addWidget(tabForeign);
    pagType->addWidget(tabCheck);
    pagType->addWidget(tabExclude);
    // The foreign key's boxes need more height than the work area of the main window's first
    // size gives: they scroll inside the page there.
    outer->addWidget(KdPageScroller(pagType, tabDefine), 1);

    tabStorage = AddTablespacePage(cmbTBS);

    // Each name box reads its list when it drops down, from what the boxes it depends on
    // hold at that moment (typed or chosen): the schemas; the tables of the schema; the
    // referenced tables of the referenced schema; their btree and hash indexes without a
    // predicate.
    ShowSchemaBox(Args.Schema, Args.ObjectName, Mode);
    SchemasOnDropDown(cmbRefSchema);
    ListOnDropDown(cmbTableName, [this] { return TableList(SchemaText()); });
    ListOnDropDown(cmbRefTable, [this] { return TableList(cmbRefSchema->Text()); });
    ListOnDropDown(cmbRefIndex, [this] {
        return ReadList(QString::fromLatin1(kRefIndexSql), {cmbRefSchema->Text(), cmbRefTable->Text()});
    });
    txtName->setText(Args.ObjectName);
    cmbTableName->setEditText(Args.TableName);
    if (Mode == smShow) {
        // Has to come before SetControls runs: that method shows FDefaultTBS for a constraint
        // whose index names no tablespace.
        GuardedCall([this] { FDefaultTBS = FillTablespaces(cmbTBS); });
        // An empty object name means a new constraint, whose referenced schema starts as the
        // schema it is created in.
        if (Args.ObjectName.isEmpty()) {
            GuardedCall([this] { ReplaceDropDownItems(cmbRefSchema, SchemaList()); });
            cmbRefSchema->setEditText(Args.Schema);
        }
    }

    // The handlers below are connected after this call, so signals raised during it do not reach
    // them and do not count as the user's edits.
    FinishSetup();
    // activated is emitted for the user's choice but not for setCurrentIndex, so SetControls has
    // to call cmbConstTypeChange itself.
    connect(cmbConstType, &QComboBox::activated, this, [this] {
        cmbConstTypeChange();
        OnChange();
    });
    connect(cmbTableName, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    // A typed name counts when the box is left, and at the latest before a command acts.
    OnEditExit(cmbTableName->lineEdit(), this, [this] {
        if (cmbTableName->Text() != FLoaded.Table || FTableColumns.isEmpty())
            ShowTabCol();
    });
    connect(cmbTableName, &QComboBox::textActivated, this, [this] { GuardedCall([this] { ShowTabCol(); }); });
    connect(fraColumns, &TColumnChooser::changed, this, [this] { OnChange(); });
    for (TkdComboBox *c : {cmbRefSchema, cmbRefTable, cmbRefIndex})
        connect(c, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    // The referenced index, chosen or typed, places its columns in the grid.
    connect(cmbRefIndex, &QComboBox::textActivated, this, [this] { GuardedCall([this] { cmbRefIndexSelect(); }); });
    OnEditExit(cmbRefIndex->lineEdit(), this, [this] {
        // Choosing an index empties the right column of the grid. Without this test, passing
        // through the box with the Tab key would lose the columns already paired.
        if (cmbRefIndex->Text() != FRefIndexShown)
            cmbRefIndexSelect();
    });
    // The index and its columns belong to the referenced table: another schema or table taken
    // leaves them behind.
    for (TkdComboBox *c : {cmbRefSchema, cmbRefTable}) {
        // Choosing from the list and leaving the box afterwards both end up here; the second call
        // finds the names unchanged and returns at once.
        connect(c, &QComboBox::textActivated, this, [this] { cmbRefTableSelect(); });
        OnEditExit(c->lineEdit(), this, [this] { cmbRefTableSelect(); });
    }
    connect(grpUpdate, &QButtonGroup::idClicked, this, [this] { OnChange(); });
    connect(grpDelete, &QButtonGroup::idClicked, this, [this] { OnChange(); });
    connect(grdForeign, &TkdStringGrid::OnSetEditText, this, [this] { OnChange(); });
    connect(txtCheck, &QsciScintilla::textChanged, this, [this] { OnChange(); });
    connect(cmbAccessMethod, &QComboBox::activated, this, [this] {
        cmbAccessMethodChange();
        OnChange();
    });
    connect(grdExclude, &TkdStringGrid::OnSetEditText, this, [this](TkdStringGrid *, int, int ARow, const QString &AValue) {
        // Text entered in the last row adds an empty one below it, so there is room for the next
        // element: with two rows, typing in row 1 makes three. ControlsDef skips rows without a
        // column, so the spare row is not written.
        if (ARow == grdExclude->RowCount() - 1 && !AValue.trimmed().isEmpty()) {
            grdExclude->SetRowCount(grdExclude->RowCount() + 1);
            for (int c = 0; c < 5; ++c)
                grdExclude->SetCells(c, grdExclude->RowCount() - 1, QString());
        }
        OnChange();
    });
    connect(btnGridIns, &QToolButton::clicked, this, [this] { btnGridInsClick(); });
    connect(btnGridDel, &QToolButton::clicked, this, [this] { btnGridDelClick(); });
    connect(cmbTBS, &QComboBox::activated, this, [this] { OnChange(); });
}

void TfrmConst::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    TConstraintDef def;
    // The name alone does not identify a constraint, because two tables of a schema may each have
    // one of the same name; without a table there is nothing to look up.
    if (Args.TableName.isEmpty() || !LoadConstraintDef(Owner, Args.Schema, Args.TableName, Args.ObjectName, def))
        throw EAbort();
    // A constraint only inherited comes with its parent's: added on its own, the server
    // would merge it and mark it the table's own.
    if (!def.Local)
        throw EAbort();
    // One prefix serves both the ADD and the COMMENT lines, so they name the table alike.
    const QString prefix = SchemaPrefixFor(smText, Args.Schema, Owner->CurrentSchema());
    // Added after the rows, a foreign key after the indexes it may use.
    Sink.SetStage(def.Type == QLatin1Char('f') ? TScriptStage::ForeignKeys : TScriptStage::Constraints);
    Sink.WriteScript(ConstraintAddLines(def, prefix) + ConstraintCommentLines(def, prefix));
}

// FTableColumns feeds more than the chooser: the lists of both grids offer it, and ControlsDef
// uses it to tell a column from an expression. Without a schema or a table it becomes empty and no
// query is run.
void TfrmConst::ShowTabCol()
{
    TkdWaitCursor wait;
    FTableColumns = (SchemaText().isEmpty() || cmbTableName->Text().isEmpty())
                        ? QStringList()
                        : ReadList(QString::fromLatin1(kTabColSql), {SchemaText(), cmbTableName->Text()});
    fraColumns->SetTableColumns(FTableColumns);
}

void TfrmConst::FillAccessMethods()
{
    // The list is read once per window, and the flag is set after ReadList has returned, so a read
    // that throws is tried again next time.
    if (FMethodsRead)
        return;
    // The box may already hold the loaded constraint's method. It is not added twice, and it is
    // selected again at the end; the blocker keeps the filling from being taken for a choice.
    const QString current = cmbAccessMethod->currentText();
    const QSignalBlocker block(cmbAccessMethod);
    for (const QString &m : ReadList(QString::fromLatin1(kAccessMethodSql), {}))
        if (cmbAccessMethod->findText(m) < 0)
            cmbAccessMethod->addItem(m);
    FMethodsRead = true;
    if (!current.isEmpty())
        SelectComboItem(cmbAccessMethod, current);
}

QStringList TfrmConst::TableList(const QString &Schema) const
{
    QStringList tables;
    // An owner of another class or an empty schema gives an empty list instead of an error, since
    // this runs while a box drops down.
    if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm()); conn && !Schema.isEmpty())
        conn->GetObject(tables, Schema, QStringLiteral("TABLE"));
    return tables;
}

// Compares with the names the grid was last filled for, so it may be called whenever a box is
// left. A real change empties the index box and both grid columns, because those columns belong to
// the former table.
void TfrmConst::cmbRefTableSelect()
{
    if (cmbRefSchema->Text() == FRefSchemaShown && cmbRefTable->Text() == FRefTableShown)
        return;
    FRefSchemaShown = cmbRefSchema->Text();
    FRefTableShown = cmbRefTable->Text();
    // With no index and an empty grid there is nothing to clear, so OnChange is not called. The
    // names shown have been taken over above all the same.
    if (cmbRefIndex->Text().isEmpty() && grdForeign->RowCount() == 2 && grdForeign->Cells(0, 1).isEmpty()
        && grdForeign->Cells(1, 1).isEmpty())
        return;
    cmbRefIndex->setEditText(QString());
    FRefIndexShown.clear();
    grdForeign->SetRowCount(2);
    grdForeign->SetCells(0, 1, QString());
    grdForeign->SetCells(1, 1, QString());
    OnChange();
}

// The referenced columns of the chosen index fill the left column of the grid.
void TfrmConst::cmbRefIndexSelect()
{
    // Remembered before the checks below: a name that leads to no index is then not looked up
    // again each time the box is left.
    FRefIndexShown = cmbRefIndex->Text();
    FRefSchemaShown = cmbRefSchema->Text();
    FRefTableShown = cmbRefTable->Text();
    if (cmbRefSchema->IsNull() || cmbRefIndex->IsNull())
        return;
    TIndexDef ix;
    if (!LoadIndexDef(OwnerForm(), cmbRefSchema->Text(), cmbRefIndex->Text(), ix))
        return;
    // The grid now holds the columns of the index's own table, whatever the table box says.
    FRefSchemaShown = ix.TableSchema;
    FRefTableShown = ix.Table;
    // Kept for FollowedParts, which needs the referenced table as it stood when these columns were
    // read.
    FRefTable = ReadFollowedTable(OwnerForm(), ix.TableSchema, ix.Table);
    QStringList names;
    // An index expression has no column name and cannot be referenced by a foreign key, so it is
    // left out.
    for (const TIndexColumn &c : ix.Columns)
        if (!c.Name.isEmpty())
            names << c.Name;
    // Two names make three rows with the header; no names still leave one empty row.
    grdForeign->SetRowCount(qMax(int(names.size()) + 1, 2));
    for (int r = 1; r < grdForeign->RowCount(); ++r) {
        grdForeign->SetCells(0, r, names.value(r - 1));
        // The own columns were paired with the former index's columns, so they are cleared rather
        // than matched by position.
        grdForeign->SetCells(1, r, QString());
    }
    OnChange();
}

// Does not touch the contents of the pages, so going to another kind and back keeps what was
// entered. ControlsDef reads just the page of the current kind.
void TfrmConst::cmbConstTypeChange()
{
    const int kind = cmbConstType->currentIndex();
    switch (kind) {
    case 2: pagType->setCurrentWidget(tabForeign); break;
    case 3: pagType->setCurrentWidget(tabCheck); break;
    case 4:
        pagType->setCurrentWidget(tabExclude);
        // An existing constraint cannot change its method, and SetControls has added that one to
        // the box, so the full list is read for new constraints in a window alone.
        if (IsNew() && SourceMode == smShow) {
            GuardedCall([this] { FillAccessMethods(); });
            if (cmbAccessMethod->currentIndex() < 0 && cmbAccessMethod->count() > 0)
                cmbAccessMethod->setCurrentIndex(0);
        }
        break;
    default:
        pagType->setCurrentWidget(tabPrimary);
        // Primary key and unique share this page, and the caption above the chosen columns is what
        // tells them apart.
        fraColumns->lblIdxCol->setText(kind == 0 ? QStringLiteral("主キーの列") : QStringLiteral("一意キーの列"));
        break;
    }
    // Primary keys, unique keys and exclusions have an index of their own and so a tablespace; a
    // foreign key or a check has none.
    pagObject->setTabVisible(pagObject->indexOf(tabStorage), kind == 0 || kind == 1 || kind == 4);
}

void TfrmConst::cmbAccessMethodChange()
{
    // Order, NULLS order and operator class belong to the method: the last row's are emptied.
    const int r = grdExclude->RowCount() - 1;
    if (r >= 1)
        for (int c : {xcOrder, xcNulls, xcOpClass})
            grdExclude->SetCells(c, r, QString());
}

// The new row goes to the end, wherever the current row is. Its cells are emptied one by one so
// that nothing from an earlier row of that number shows.
void TfrmConst::btnGridInsClick()
{
    grdExclude->setFocus();
    grdExclude->SetRowCount(grdExclude->RowCount() + 1);
    for (int c = 0; c < 5; ++c)
        grdExclude->SetCells(c, grdExclude->RowCount() - 1, QString());
    OnChange();
}

void TfrmConst::btnGridDelClick()
{
    // The header and one row for input have to stay.
    if (grdExclude->RowCount() <= 2)
        return;
    const int r = grdExclude->Row();
    if (r >= 1)
        grdExclude->DeleteRow(r);
    OnChange();
}

// Const although it reads the server: the two lists are caches. Operators are kept for the life of
// the window, operator classes until the method changes.
QStringList TfrmConst::ExcludePickList(int Col) const
{
    switch (Col) {
    case xcColumn: return FTableColumns;
    case xcOrder: return {QStringLiteral("ASC"), QStringLiteral("DESC")};
    case xcNulls: return {QStringLiteral("FIRST"), QStringLiteral("LAST")};
    case xcOpClass: {
        const QString method = cmbAccessMethod->currentText().toLower();
        // FOpClassMethod is set after the read, so a failed read is repeated. ControlsDef relies
        // on it as well, to know whether the cached classes belong to the current method.
        if (method != FOpClassMethod) {
            FOpClasses = ReadList(QString::fromLatin1(kOpClassSql), {method});
            FOpClassMethod = method;
        }
        return FOpClasses;
    }
    case xcOperator:
        if (FOperators.isEmpty())
            FOperators = ReadList(QString::fromLatin1(kOperatorSql), {});
        return FOperators;
    default: return {};
    }
}

// Fills the pages of all kinds, with empty values where the definition is of another kind, so that
// nothing from a former definition remains on a hidden page.
void TfrmConst::SetControls(const TConstraintDef &Def)
{
    cmbConstType->setCurrentIndex(ConstraintKindIndex(Def.Type));
    cmbTableName->setEditText(Def.Table);
    QList<TColumnChooser::TItem> items;
    if (Def.Type == QLatin1Char('p') || Def.Type == QLatin1Char('u'))
        for (const QString &c : Def.Columns)
            items << TColumnChooser::TItem{c, QString(), -1};
    fraColumns->SetItems(items);

    cmbRefSchema->setEditText(Def.RefSchema);
    cmbRefTable->setEditText(Def.RefTable);
    cmbRefIndex->setEditText(Def.RefIndex);
    // The three remembered names move together with the boxes; otherwise leaving a box would look
    // like a new choice and clear the grid filled below.
    FRefIndexShown = Def.RefIndex;
    FRefSchemaShown = Def.RefSchema;
    FRefTableShown = Def.RefTable;
    grpUpdate->button(ConstraintActionIndex(Def.UpdateAction))->setChecked(true);
    grpDelete->button(ConstraintActionIndex(Def.DeleteAction))->setChecked(true);
    // The shorter list sets the number of rows, so neither index below can run past its end. Two
    // pairs give three rows with the header.
    const int fkRows = Def.Type == QLatin1Char('f') ? int(qMin(Def.Columns.size(), Def.RefColumns.size())) : 0;
    grdForeign->SetRowCount(qMax(fkRows + 1, 2));
    for (int r = 1; r < grdForeign->RowCount(); ++r) {
        grdForeign->SetCells(0, r, r <= fkRows ? Def.RefColumns[r - 1] : QString());
        grdForeign->SetCells(1, r, r <= fkRows ? Def.Columns[r - 1] : QString());
    }

    txtCheck->setText(Def.Type == QLatin1Char('c') ? Def.Check : QString());

    {
        const QSignalBlocker block(cmbAccessMethod);
        const QString method = Def.Method.toUpper();
        if (Def.Type == QLatin1Char('x')) {
            // The methods are not read for an existing constraint, so its own method may be
            // missing from the box.
            if (cmbAccessMethod->findText(method) < 0)
                cmbAccessMethod->addItem(method);
            SelectComboItem(cmbAccessMethod, method);
        }
    }
    const bool ordered = IndexMethodOrdered(Def.Method);
    const int xRows = Def.Type == QLatin1Char('x') ? int(Def.Elements.size()) : 0;
    // The header, the elements and one empty row for the next one: two elements make four rows.
    grdExclude->SetRowCount(xRows + 2);
    for (int r = 1; r < grdExclude->RowCount(); ++r) {
        for (int c = 0; c < 5; ++c)
            grdExclude->SetCells(c, r, QString());
        // A tag left over from a former definition would make ControlsDef take a new row for a
        // loaded element.
        grdExclude->SetObjects(xcColumn, r, QVariant());
        if (r > xRows)
            continue;
        const TExcludeElement &e = Def.Elements[r - 1];
        grdExclude->SetCells(xcColumn, r, e.Column.Name.isEmpty() ? e.Column.Expression : e.Column.Name);
        // The element's position in the definition, kept as a tag. ControlsDef follows it back to
        // the loaded element for what the grid has no column for, such as the collation.
        grdExclude->SetObjects(xcColumn, r, r - 1);
        // A method without an order leaves both cells blank, since ASC or FIRST would mean nothing
        // there.
        if (ordered) {
            grdExclude->SetCells(xcOrder, r, e.Column.Desc ? QStringLiteral("DESC") : QStringLiteral("ASC"));
            grdExclude->SetCells(xcNulls, r, e.Column.NullsFirst ? QStringLiteral("FIRST") : QStringLiteral("LAST"));
        }
        grdExclude->SetCells(xcOpClass, r, e.Column.OpClass);
        grdExclude->SetCells(xcOperator, r, e.Operator);
    }

    if (!Def.IndexTablespace.isEmpty()) {
        if (cmbTBS->findText(Def.IndexTablespace) < 0)
            cmbTBS->addItem(Def.IndexTablespace);
        SelectComboItem(cmbTBS, Def.IndexTablespace);
    } else {
        // No tablespace in the definition means the default one, which is shown by name.
        // ControlsDef turns that name back into an empty one.
        SelectComboItem(cmbTBS, FDefaultTBS);
    }
    cmbConstTypeChange();
}

void TfrmConst::LoadDefinition()
{
    TConstraintDef def;
    if (cmbTableName->Text().isEmpty())
        cmbTableName->setEditText(FTableName);
    // The constraint is looked up by the table in the box, which may have been renamed since the
    // window opened; ShowFollowedNames keeps that box current.
    if (!LoadConstraintDef(OwnerForm(), SchemaText(), cmbTableName->Text(), NameText(), def))
        ObjectMissing();
    FLoaded = def;
    // A text-only editor has no controls to fill; ControlsDef returns FLoaded as it is in that
    // mode.
    if (SourceMode != smShow)
        return;
    // The tables a re-created constraint names, as the constraint stands on them now.
    FTable = ReadFollowedTable(OwnerForm(), def.Schema, def.Table);
    FRefTable = def.Type == QLatin1Char('f') ? ReadFollowedTable(OwnerForm(), def.RefSchema, def.RefTable) : TkdFollowedTable();
    // Has to come before ShowTabCol, which reads the columns of whatever table the box names.
    SetControls(def);
    ShowTabCol();
}

// Sets the state that MustRecreate compares with, so it has to run after the controls are filled
// and again after a save. A new constraint has nothing to load, so its empty definition is made
// and shown here.
void TfrmConst::SaveControls()
{
    if (IsNew()) {
        FLoaded = TConstraintDef();
        FLoaded.Schema = SchemaText();
        FLoaded.Table = cmbTableName->Text();
        FLoaded.RefSchema = SchemaText();
        if (SourceMode == smShow) {
            SetControls(FLoaded);
            cmbRefSchema->setEditText(SchemaText());
            GuardedCall([this] { ShowTabCol(); });
        }
    }
    // Taken back from the controls and not copied from FLoaded: passing through the controls
    // changes details, such as the cleared Definition, and an untouched window would otherwise
    // count as changed.
    FSaved = ControlsDef();
    for (TkdComboBox *c : {cmbConstType, cmbTableName, cmbRefSchema, cmbRefTable, cmbRefIndex, cmbAccessMethod, cmbTBS})
        c->Save();
    grdForeign->Save();
    grdExclude->Save();
}

TConstraintDef TfrmConst::ControlsDef() const
{
    if (SourceMode != smShow)
        return FLoaded;
    // Begins with the loaded definition because INCLUDE, NULLS NOT DISTINCT, DEFERRABLE, NOT
    // VALID, MATCH, index options and comments have no control here. Starting from an empty value
    // would drop them when the constraint is rebuilt.
    TConstraintDef d = FLoaded;
    // The server's text describes the constraint as loaded and would be wrong for an edited one.
    d.Definition.clear();
    d.Schema = SchemaText();
    d.Table = cmbTableName->Text();
    d.Name = NameText();
    d.Type = ConstraintKindType(cmbConstType->currentIndex());
    const bool sameType = d.Type == FLoaded.Type;
    if (!sameType) {
        // Attributes of another kind do not carry over.
        d.Include.clear();
        d.NullsNotDistinct = false;
        d.NoInherit = false;
        d.Validated = true;
        d.Where.clear();
        d.Match = QLatin1Char('s');
        d.DeleteSetColumns.clear();
    }
    // The copy still holds the loaded lists, and the code below appends to them; without clearing,
    // each column would appear twice.
    d.Columns.clear();
    d.RefColumns.clear();
    d.Elements.clear();
    switch (d.Type.toLatin1()) {
    case 'p':
    case 'u':
        d.Columns = fraColumns->Names();
        break;
    case 'f':
        d.RefSchema = cmbRefSchema->Text();
        d.RefTable = cmbRefTable->Text();
        d.RefIndex = cmbRefIndex->Text();
        d.UpdateAction = ConstraintActionCode(grpUpdate->checkedId());
        d.DeleteAction = ConstraintActionCode(grpDelete->checkedId());
        // A row without both columns is left out. The cells hold catalog names (the index's
        // columns and the table's, from a drop-down list): whole, blanks at their ends included.
        for (int r = 1; r < grdForeign->RowCount(); ++r) {
            const QString ref = grdForeign->Cells(0, r);
            const QString own = grdForeign->Cells(1, r);
            if (ref.trimmed().isEmpty() || own.trimmed().isEmpty())
                continue;
            d.RefColumns << ref;
            d.Columns << own;
        }
        // The column list belongs to the loaded action. Changing SET NULL to CASCADE or to SET
        // DEFAULT drops it, and going back to SET NULL before saving keeps it, because the
        // comparison is with FLoaded.
        if (d.DeleteAction != FLoaded.DeleteAction)
            d.DeleteSetColumns.clear();
        break;
    case 'c':
        d.Check = txtCheck->text();
        break;
    case 'x': {
        d.Method = cmbAccessMethod->currentText().toLower();
        const bool ordered = IndexMethodOrdered(d.Method);
        for (int r = 1; r < grdExclude->RowCount(); ++r) {
            // A column picked from the list is a catalog name and stays whole; other text is
            // an expression the user typed.
            const QString cell = grdExclude->Cells(xcColumn, r);
            const QString col = FTableColumns.contains(cell) ? cell : cell.trimmed();
            if (col.isEmpty())
                continue;
            const QVariant tag = grdExclude->Objects(xcColumn, r);
            const int at = tag.isValid() ? tag.toInt() : -1;
            // Null for a row added by the user, for a tag outside the loaded list, or when the
            // kind has changed; the row is then read from its cells alone.
            const TExcludeElement *loaded = (sameType && at >= 0 && at < FLoaded.Elements.size()) ? &FLoaded.Elements[at] : nullptr;
            TExcludeElement e;
            // The same choice between name and expression that SetControls made for the cell, so
            // equal text means that the user left the column alone.
            const QString loadedKey = loaded ? (loaded->Column.Name.isEmpty() ? loaded->Column.Expression : loaded->Column.Name) : QString();
            // Unchanged text keeps the loaded form, including the collation, which the grid does
            // not show. A changed column starts without one.
            if (loaded && col == loadedKey) {
                e.Column.Name = loaded->Column.Name;
                e.Column.Expression = loaded->Column.Expression;
                e.Column.Collation = loaded->Column.Collation;
            } else if (FTableColumns.contains(col)) {
                e.Column.Name = col;
            } else {
                // An expression needs parentheses in an index element: a || b becomes (a || b).
                // Text that begins with a parenthesis is taken as it stands.
                e.Column.Expression = col.startsWith(QLatin1Char('(')) ? col : QLatin1Char('(') + col + QLatin1Char(')');
            }
            // The cell holds SQL text: a loaded entry as the server wrote it, an operator class
            // picked from the list by its catalog name (whole: a class named with a blank at
            // either end is another class than the one without), or text the user typed,
            // which may be a name already in quotes as the loaded entries show it.
            const QString opcCell = grdExclude->Cells(xcOpClass, r);
            // The cached list counts only while it was read for the current method; after a change
            // of method its names are another method's classes.
            const bool listed = FOpClassMethod == d.Method && FOpClasses.contains(opcCell);
            const QString opc = listed ? opcCell : opcCell.trimmed();
            // A loaded class is SQL text already, and quoting it again would turn a qualified or
            // quoted name into a different one. It is taken so only while the method is the loaded
            // one. A listed name is a bare catalog name and needs quoting, and what remains is the
            // user's typing.
            e.Column.OpClass = (loaded && opc == loaded->Column.OpClass && d.Method == FLoaded.Method) ? opc
                               : listed                                                              ? QuoteIdentifier(opc)
                               : FOpClassMethod == d.Method && FOpClasses.contains(opc)              ? QuoteIdentifier(opc)
                                                                                                     : QuoteTypedName(opc);
            // For a method without an order the two cells are ignored, whatever they hold, and the
            // element keeps its default order.
            if (ordered) {
                e.Column.Desc = grdExclude->Cells(xcOrder, r).trimmed().toUpper() == QLatin1String("DESC");
                const QString nulls = grdExclude->Cells(xcNulls, r).trimmed().toUpper();
                // An empty cell follows the server's default, NULLS FIRST for DESC and NULLS LAST
                // for ASC, so DESC with nothing beside it gives true.
                e.Column.NullsFirst = nulls.isEmpty() ? e.Column.Desc : nulls == QLatin1String("FIRST");
            }
            e.Operator = grdExclude->Cells(xcOperator, r).trimmed();
            d.Elements << e;
        }
        break;
    }
    default: break;
    }
    if (d.Type == QLatin1Char('p') || d.Type == QLatin1Char('u') || d.Type == QLatin1Char('x')) {
        const QString tbs = cmbTBS->currentText();
        // The default tablespace stays unwritten if the constraint had none, so an untouched
        // window shows no difference. If the loaded index was in another tablespace, choosing the
        // default writes its name, because that is a real move.
        d.IndexTablespace = (tbs == FDefaultTBS && FLoaded.IndexTablespace.isEmpty()) ? QString() : tbs;
    } else {
        // A foreign key or a check has no index of its own, so what the former kind had for its
        // index must not carry over.
        d.IndexTablespace.clear();
        d.IndexOptions.clear();
    }
    return d;
}

// The table and, for a foreign key, what it refers to come first, before the name and the
// schema; each shows the definition page with the box to fill.
void TfrmConst::ValidateBeforeNames()
{
    // Turns to the page before refusing, so that the box handed to Refuse is visible when the
    // message refers to it.
    auto refuse = [this](const QString &Text, TkdComboBox *Box) {
        pagObject->setCurrentWidget(tabDefine);
        Refuse(Text, Box);
    };
    if (cmbTableName->IsNull())
        refuse(QStringLiteral("テーブルを設定して下さい。"), cmbTableName);
    if (cmbConstType->currentIndex() == 2) {
        if (cmbRefSchema->IsNull())
            refuse(QStringLiteral("スキーマを設定して下さい。"), cmbRefSchema);
        if (cmbRefTable->IsNull())
            refuse(QStringLiteral("親テーブルを設定して下さい。"), cmbRefTable);
        if (cmbRefIndex->IsNull())
            refuse(QStringLiteral("インデックスを設定して下さい。"), cmbRefIndex);
    }
}

void TfrmConst::ValidateInput()
{
    auto define = [this] { pagObject->setCurrentWidget(tabDefine); };
    const int kind = cmbConstType->currentIndex();
    // The checks look at the definition that would be written and not at the widgets. A foreign
    // key row with just one of its two columns is skipped by ControlsDef, so a grid of nothing but
    // such rows is refused as empty.
    const TConstraintDef d = ControlsDef();
    if ((kind == 0 || kind == 1) && d.Columns.isEmpty()) {
        define();
        Refuse(QStringLiteral("列を指定して下さい。"), fraColumns->lstIdxCol);
    }
    if (kind == 2 && d.Columns.isEmpty()) {
        define();
        Refuse(QStringLiteral("列を指定して下さい。"), grdForeign);
    }
    // A condition of blanks or line breaks alone counts as missing.
    if (kind == 3 && TrimBlanks(d.Check).isEmpty()) {
        define();
        Refuse(QStringLiteral("条件を入力して下さい。"), txtCheck);
    }
    if (kind == 4) {
        if (d.Elements.isEmpty()) {
            define();
            Refuse(QStringLiteral("列を指定して下さい。"), grdExclude);
        }
        // Operators reach the statement as written, so each one must be an operator the
        // server has (the loaded ones, qualified, are taken as they are).
        QStringList loaded;
        for (const TExcludeElement &e : FLoaded.Elements)
            loaded << e.Operator;
        for (const TExcludeElement &e : d.Elements) {
            if (loaded.contains(e.Operator) && !e.Operator.isEmpty())
                continue;
            bool exists = false;
            // Text of the wrong form, the empty one included, is refused without a query.
            if (IsOperatorText(e.Operator)) {
                db::Query *q = OwnerForm()->OpenSQL(QString::fromLatin1(kOperatorExistsSql), {e.Operator});
                exists = !q->eof() && q->field(0).asInteger() > 0;
                q->close();
            }
            if (!exists) {
                define();
                // A missing operator and an unknown one are reported with different texts.
                Refuse(e.Operator.isEmpty() ? QStringLiteral("演算子を指定して下さい。")
                                            : QStringLiteral("演算子 %1 は存在しません。").arg(e.Operator),
                       grdExclude);
            }
        }
    }
}

// Compares all members of the two definitions, so a new member of TConstraintDef takes part
// without a change here. If ControlsDef gives a different value for untouched controls, the
// constraint would be rebuilt without need.
bool TfrmConst::MustRecreate() const
{
    return TObjectEditor::MustRecreate() || !(ControlsDef() == FSaved);
}

void TfrmConst::GetSourceCreate(QStringList &Lines)
{
    // Text for a script may leave out the schema, depending on the current one; the statement the
    // window builds names the schema whatever the search path is.
    Lines += ConstraintAddLines(ControlsDef(), SourceMode == smText
                                                   ? SchemaPrefixFor(smText, SchemaText(), OwnerForm()->CurrentSchema())
                                                   : QuoteIdentifier(SchemaText()) + QLatin1Char('.'));
}

void TfrmConst::GetSourceAlter(QStringList &Lines)
{
    Q_UNUSED(Lines); // every change is a rebuild
}

void TfrmConst::GetSourceDrop(QStringList &Lines)
{
    Lines += ConstraintDropLines(SchemaText(), FLoaded.Table.isEmpty() ? cmbTableName->Text() : FLoaded.Table, NameText());
}

QString TfrmConst::DropStatement(bool Cascade) const
{
    Q_UNUSED(Cascade);
    // Cascade has no effect: the statement is the plain DROP CONSTRAINT, and the server refuses it
    // while other objects, such as a foreign key on this key, depend on it.
    return ConstraintDropStatement(SchemaText(), OwnerTableText(), NameText());
}

// The loaded table comes first, because a drop has to name the table the constraint stands on and
// not what the box says. The box serves as long as nothing has been loaded.
QString TfrmConst::OwnerTableText() const
{
    return FLoaded.Table.isEmpty() ? cmbTableName->Text() : FLoaded.Table;
}

void TfrmConst::ShowFollowedNames(const TkdCatalogObject &Now)
{
    TObjectEditor::ShowFollowedNames(Now);
    ShowFollowedText(cmbTableName, RenamedFrom().value_or(Now).Table, Now.Table);
    // All copies of the names move together: FTableName serves the next load, while FLoaded.Table
    // is what the drop statement names. A stale one would point at the old table.
    FTableName = Now.Table;
    FLoaded.Schema = Now.Schema;
    FLoaded.Name = Now.Name;
    FLoaded.Table = Now.Table;
}

QList<TFollowedPart> TfrmConst::FollowedParts() const
{
    // There is nothing to follow unless an existing constraint is being rebuilt and its table was
    // found when it was read.
    if (!Recreating() || !FTable.Found())
        return {};
    // What ADD CONSTRAINT writes: the table's columns (keys, INCLUDE, the columns of ON DELETE
    // SET NULL / SET DEFAULT, exclusion elements) and the columns its expressions name (the
    // check, exclusion expressions and predicate); for a foreign key the referenced table and
    // its columns.
    const TConstraintDef d = ControlsDef();
    QStringList names = d.Columns + d.Include + d.DeleteSetColumns;
    QString expressions = d.Type == QLatin1Char('c') ? d.Check : QString();
    for (const TExcludeElement &e : d.Elements) {
        names << e.Column.Name;
        // The line break keeps neighbouring expressions apart; joined directly, "a" and "b" would
        // be read as the single name ab.
        expressions += QLatin1Char('\n') + e.Column.Expression;
    }
    if (d.Type == QLatin1Char('x'))
        expressions += QLatin1Char('\n') + d.Where;
    QList<TFollowedPart> parts{{FTable.WrittenAs(d.Schema, d.Table), FTable.Named(names + SqlNamesIn(expressions))}};
    if (d.Type == QLatin1Char('f')) {
        // The referenced table as it was read with the referenced columns; a table typed since
        // (and no index chosen) is taken by its names as they lead now.
        const TkdFollowedTable ref = FollowedTableNamed(OwnerForm(), FRefTable, d.RefSchema, d.RefTable);
        if (ref.Found())
            parts << TFollowedPart{ref.Table, ref.Named(d.RefColumns)};
    }
    return parts;
}

// Adapts the window to whether the constraint exists yet: the title names it once it does, and the
// boxes that identify it are then locked.
void TfrmConst::ChangedIsNewEditor()
{
    if (!IsNew()) {
        const QString table = FLoaded.Table.isEmpty() ? cmbTableName->Text() : FLoaded.Table;
        setWindowTitle(CaptionFor(OwnerForm(), ConstPolicy(), SchemaText(), NameText(), table));
    }
    pagObject->setTabVisible(pagObject->indexOf(tabSource), false);
    // Schema, table, name, kind and access method are fixed once the constraint exists.
    pnlObj->setEnabled(IsNew());
    cmbAccessMethod->setEnabled(IsNew());
    // A new constraint needs its table first, since the column lists depend on it.
    if (IsNew() && SourceMode == smShow)
        cmbTableName->setFocus();
}
