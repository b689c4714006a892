/*
 * Provides the form in which a trigger is created, changed, scripted and dropped, and moves its
 * definition between the catalogs, the controls and SQL text. LoadDefinition reads a TTriggerDef
 * into FLoaded and SetControls shows it; on the way out ControlsDef lays the controls over a copy
 * of FLoaded and TriggerCreateLines writes the statements. In between, edits call OnChange, and
 * the controls that the rules depend on also run SetControlState, which passes the ticks through
 * ApplyTriggerRules and puts the result back. FFilling is shared by these steps: while it is set
 * the edit handlers return at once, so code can fill controls without marking the window modified.
 */
#include "editors/trigger_editor.h"
#include "editors/object_trailer.h"

#include "browser/ffldlist.h"
#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/page_scroller.h"
#include "controls/tool_window.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "editors/table_object_script.h"
#include "frames/cross_frame.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The look-ups of the trigger editor.
const char *const kTableTypeSql =
    "SELECT CASE WHEN c.relkind = 'v' THEN 'VIEW' ELSE 'TABLE' END FROM pg_class c "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = :OWNER AND c.relname = :TBLNM AND c.relkind IN ('r', 'p', 'f', 'v')";
// %1 takes a list of quoted relkind letters from GetTableList. Partitions are left out of the
// list, but kTableTypeSql has no such condition, so the name of a partition typed by hand is still
// recognised as a table.
const char *const kTableListSql =
    "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = :OWNER AND c.relkind IN (%1) AND NOT c.relispartition ORDER BY c.relname";
// %1 is either empty or one more AND condition. Such a condition must end with a blank, because
// ORDER BY follows it directly. Callers give the values in the order of the placeholders: schema,
// type name, then the function name if the extra condition asks for it.
const char *const kFunctionListSql =
    "SELECT  Prc.proname FROM    pg_proc           AS Prc "
    "LEFT JOIN pg_namespace    AS Nms   ON  Prc.pronamespace    = Nms.oid "
    "LEFT JOIN pg_type         AS Typ   ON  Prc.prorettype      = Typ.oid "
    "WHERE   Nms.nspname       = :SCHEMA AND     Typ.typname       = :TYPENM %1"
    "ORDER BY      Prc.proname";

// Folds only A to Z, the way PostgreSQL folds an unquoted name in a UTF-8 database.
// QString::toLower would also change letters such as É and so produce a name the server does not
// have: "ÉTAT_Id" must become "État_id" with its É kept.
QString AsciiLower(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

// A name box whose list is read when it drops down.
TDropDownComboBox *NameBox(QWidget *parent, const char *name)
{
    auto *b = new TDropDownComboBox(parent);
    b->setObjectName(QLatin1String(name));
    // Editable, so a name can be typed without opening the list, including one that the list query
    // does not return.
    b->setEditable(true);
    b->setMinimumWidth(150);
    b->setMaxVisibleItems(20);
    return b;
}

} // namespace

// Turns the text of the column box into names as the catalog stores them. Quoted elements keep
// their case and bare ones are folded, so the text Id, "Qty" gives id and Qty. On failure Error
// holds the message for the user and Names is left as it was.
bool ParseColumnList(const QString &Text, QStringList &Names, QString &Error)
{
    QList<TListItem> items;
    switch (SplitQuotedList(Text, QLatin1Char('"'), items)) {
    case TListError::None: break;
    case TListError::Unclosed:
        Error = QStringLiteral("変更列の引用符が閉じられていません。");
        return false;
    case TListError::AfterQuote:
    case TListError::QuoteInBare:
        Error = QStringLiteral("変更列の指定が正しくありません。列名は「,」で区切って下さい。");
        return false;
    case TListError::Empty:
        Error = QStringLiteral("変更列に空の列名があります。");
        return false;
    }
    QStringList out;
    for (const TListItem &i : items) {
        // A pair of quotes with nothing between them is a quoted element without content, so its
        // text has to be tested here as well; it gets the same message as a missing element.
        if (i.Text.isEmpty()) {
            Error = QStringLiteral("変更列に空の列名があります。");
            return false;
        }
        out << (i.Quoted ? i.Text : AsciiLower(i.Text));
    }
    // Assigned only after every element has passed, so a caller never sees half a list.
    Names = out;
    return true;
}

// The policy is built once, on the first call, and each caller gets a reference to that one
// object. It is static because Script and the base class constructor need it before or without a
// finished window.
const TEditorPolicy &TfrmTrigger::TriggerPolicy()
{
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("TRIGGER");
        p.LayoutKey = QStringLiteral("TRIGGER");
        p.CaptionMode = 5;
        p.ObjType = 57;
        p.HasGrant = false;
        p.RunLog = false; // ExecuteSQL inside the transaction, "コンパイルは正常に終了しました。"
        p.OfferCascade = true;
        return p;
    }();
    return policy;
}

// Writes a trigger's script without opening a window: the template reads the definition through
// LoadTriggerDef and hands it to the lambda together with the schema prefix. The unary plus turns
// the lambda into a plain function pointer, so it must not capture anything.
void TfrmTrigger::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    // A clone on a partition comes with its partitioned table's trigger, whose script makes
    // it and writes its state: it writes nothing of its own.
    WriteTableObjectScript<TTriggerDef>(Owner, Args, Sink, &LoadTriggerDef,
                                        +[](const TTriggerDef &Def, const QString &Prefix) {
                                            // An empty list would let WriteTableObjectScript carry
                                            // on with this trigger after the call; the exception
                                            // leaves it at this point instead.
                                            if (Def.Clone)
                                                throw EAbort();
                                            return TriggerCreateLines(Def, Prefix);
                                        });
}

// The order matters. The panels must exist before FillLists sets their texts and attaches their
// lists, and the version gate hides controls that BuildConditionPage made. The edit signals are
// connected last, with FFilling set from start to end, so that opening the window does not count
// as an edit.
TfrmTrigger::TfrmTrigger(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, TriggerPolicy(), Mode)
{
    setObjectName(QStringLiteral("frmTrigger"));
    resize(845, 485);
    SetTaskIcon(57);
    FFilling = true;
    BuildNamePanel();
    BuildConditionPage();
    FillLists(Args, Mode);
    FinishSetup();
    // Without an owner form there is no server version to ask for; the large number passes the
    // gate, so every control is shown.
    ApplyVersionGate(OwnerForm() ? OwnerForm()->DBVer() : 999999);
    ConnectEdits();
    FFilling = false;
}

void TfrmTrigger::BuildNamePanel()
{
    // The table box joins the name panel between schema and name.
    lblTableName = new QLabel(QStringLiteral("テーブル"), pnlName);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    cmbTableName = NameBox(pnlName, "cmbTableName");
    // If the panel has some other kind of layout, the label and the box are still created and
    // usable by the rest of the class, but are not placed in a row.
    if (auto *row = qobject_cast<QHBoxLayout *>(pnlName->layout())) {
        row->insertWidget(2, lblTableName);
        row->insertWidget(3, cmbTableName);
    }
    // Schema, table and name need the width: their panel gets a row of its own below the
    // command bar.
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        main->insertWidget(1, pnlName);
    // cmbSchema can be null, which is why it is also tested in ConnectEdits and SetControls before
    // it is used.
    if (cmbSchema)
        cmbSchema->setMinimumWidth(180);
    txtName->setMinimumWidth(200);
}

// The start conditions: timing, events, constraint trigger, default timing, function.
void TfrmTrigger::BuildConditionPage()
{
    // The start conditions need more height than the work area of the main window's first
    // size gives: they scroll inside the page there.
    auto *conditions = new QWidget;
    conditions->setObjectName(QStringLiteral("pnlDefine"));
    auto *scroller = new QVBoxLayout(tabDefine);
    scroller->setContentsMargins(0, 0, 0, 0);
    scroller->addWidget(KdPageScroller(conditions, tabDefine));
    auto *page = new QVBoxLayout(conditions);
    auto *head = new QGroupBox(QStringLiteral("起動条件"), conditions);
    head->setObjectName(QStringLiteral("grpHead"));
    grpHead = head;
    page->addWidget(head);
    page->addStretch(1);
    auto *hl = new QGridLayout(head);

    grpTiming = new QGroupBox(QStringLiteral("タイミング"), head);
    grpTiming->setObjectName(QStringLiteral("grpTiming"));
    auto *tl = new QHBoxLayout(grpTiming);
    // The three buttons share grpTiming as parent, and Qt makes radio buttons with the same parent
    // exclusive: ticking one clears the others. A button moved to another parent would leave that
    // group.
    rdoBefore = new TkdRadioButton(QStringLiteral("前"), grpTiming);
    rdoBefore->setObjectName(QStringLiteral("rdoBefore"));
    rdoAfter = new TkdRadioButton(QStringLiteral("後"), grpTiming);
    rdoAfter->setObjectName(QStringLiteral("rdoAfter"));
    rdoInstead = new TkdRadioButton(QStringLiteral("代替"), grpTiming);
    rdoInstead->setObjectName(QStringLiteral("rdoInstead"));
    // The same start value as in TTriggerControls: BEFORE is the timing until the user or a loaded
    // trigger says otherwise.
    rdoBefore->setChecked(true);
    tl->addWidget(rdoBefore);
    tl->addWidget(rdoAfter);
    tl->addWidget(rdoInstead);
    tl->addStretch(1);
    hl->addWidget(grpTiming, 0, 0);

    grpEvent = new QGroupBox(QStringLiteral("イベント"), head);
    grpEvent->setObjectName(QStringLiteral("grpEvent"));
    auto *el = new QGridLayout(grpEvent);
    chkInsert = new TkdCheckBox(QStringLiteral("INSERT"), grpEvent);
    chkInsert->setObjectName(QStringLiteral("chkInsert"));
    chkUpdate = new TkdCheckBox(QStringLiteral("UPDATE"), grpEvent);
    chkUpdate->setObjectName(QStringLiteral("chkUpdate"));
    chkDelete = new TkdCheckBox(QStringLiteral("DELETE"), grpEvent);
    chkDelete->setObjectName(QStringLiteral("chkDelete"));
    chkTruncate = new TkdCheckBox(QStringLiteral("TRUNCATE"), grpEvent);
    chkTruncate->setObjectName(QStringLiteral("chkTruncate"));
    chkRow = new TkdCheckBox(QStringLiteral("行トリガー"), grpEvent);
    chkRow->setObjectName(QStringLiteral("chkRow"));
    auto *evRow = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(chkInsert), static_cast<QWidget *>(chkUpdate),
                       static_cast<QWidget *>(chkDelete), static_cast<QWidget *>(chkTruncate)})
        evRow->addWidget(w);
    evRow->addSpacing(20);
    evRow->addWidget(chkRow);
    evRow->addStretch(1);
    el->addLayout(evRow, 0, 0, 1, 3);
    lblUpdCol = new QLabel(QStringLiteral("変更列"), grpEvent);
    lblUpdCol->setObjectName(QStringLiteral("lblUpdCol"));
    txtUpdCol = new TkdStrEdit(grpEvent);
    txtUpdCol->setObjectName(QStringLiteral("txtUpdCol"));
    btnField = new QToolButton(grpEvent);
    btnField->setObjectName(QStringLiteral("btnField"));
    btnField->setToolTip(QStringLiteral("項目一覧"));
    btnField->setText(QStringLiteral("…"));
    // The icon comes from the main window. When there is none, the button shows the dots set as
    // its text above.
    if (TkdMainForm *host = TkdMainForm::Instance())
        btnField->setIcon(host->Image(12));
    el->addWidget(lblUpdCol, 1, 0);
    el->addWidget(txtUpdCol, 1, 1);
    el->addWidget(btnField, 1, 2);
    lblWhen = new QLabel(QStringLiteral("　制限"), grpEvent);
    lblWhen->setObjectName(QStringLiteral("lblWhen"));
    txtWhen = new TkdStrEdit(grpEvent);
    txtWhen->setObjectName(QStringLiteral("txtWhen"));
    el->addWidget(lblWhen, 2, 0);
    el->addWidget(txtWhen, 2, 1, 1, 2);
    chkConstraint = new TkdCheckBox(QStringLiteral("制約トリガー"), grpEvent);
    chkConstraint->setObjectName(QStringLiteral("chkConstraint"));
    el->addWidget(chkConstraint, 3, 0, 1, 3);
    el->setColumnStretch(1, 1);
    // Spans two grid rows, so that the event box stands beside both the default timing box and the
    // function box in the right column.
    hl->addWidget(grpEvent, 1, 0, 2, 1);

    grpConstraint = new QGroupBox(head);
    grpConstraint->setObjectName(QStringLiteral("grpConstraint"));
    auto *cl = new QGridLayout(grpConstraint);
    lblRefSkm = new QLabel(QStringLiteral("スキーマ"), grpConstraint);
    lblRefSkm->setObjectName(QStringLiteral("lblRefSkm"));
    cmbRefSkm = NameBox(grpConstraint, "cmbRefSkm");
    lblRefTblNm = new QLabel(QStringLiteral("制約参照テーブル"), grpConstraint);
    lblRefTblNm->setObjectName(QStringLiteral("lblRefTblNm"));
    cmbRefTblNm = NameBox(grpConstraint, "cmbRefTblNm");
    cl->addWidget(lblRefSkm, 0, 0);
    cl->addWidget(cmbRefSkm, 0, 1);
    cl->addWidget(lblRefTblNm, 1, 0);
    cl->addWidget(cmbRefTblNm, 1, 1);
    cl->setColumnStretch(1, 1);
    hl->addWidget(grpConstraint, 0, 1);

    grpDefTiming = new QGroupBox(QStringLiteral("デフォルトタイミング"), head);
    grpDefTiming->setObjectName(QStringLiteral("grpDefTiming"));
    auto *dl = new QVBoxLayout(grpDefTiming);
    chkDeferrable = new TkdCheckBox(QStringLiteral("制約遅延あり"), grpDefTiming);
    chkDeferrable->setObjectName(QStringLiteral("chkDeferrable"));
    dl->addWidget(chkDeferrable);
    grpLimChkTim = new QGroupBox(QStringLiteral("制約検査時期"), grpDefTiming);
    grpLimChkTim->setObjectName(QStringLiteral("grpLimChkTim"));
    auto *ll = new QHBoxLayout(grpLimChkTim);
    // This pair has a parent box of its own, so its choice is exclusive within the pair and
    // independent of the timing buttons.
    rdoSentence = new TkdRadioButton(QStringLiteral("各文実行後"), grpLimChkTim);
    rdoSentence->setObjectName(QStringLiteral("rdoSentence"));
    rdoTran = new TkdRadioButton(QStringLiteral("トランザクション終了時"), grpLimChkTim);
    rdoTran->setObjectName(QStringLiteral("rdoTran"));
    rdoSentence->setChecked(true);
    ll->addWidget(rdoSentence);
    ll->addWidget(rdoTran);
    dl->addWidget(grpLimChkTim);
    hl->addWidget(grpDefTiming, 1, 1);

    grpFnc = new QGroupBox(QStringLiteral("ファンクション"), head);
    grpFnc->setObjectName(QStringLiteral("grpFnc"));
    auto *fl = new QGridLayout(grpFnc);
    lblFncSkm = new QLabel(QStringLiteral("スキーマ"), grpFnc);
    lblFncSkm->setObjectName(QStringLiteral("lblFncSkm"));
    cmbFncSkm = NameBox(grpFnc, "cmbFncSkm");
    lblFnc = new QLabel(QStringLiteral("使用ファンクション"), grpFnc);
    lblFnc->setObjectName(QStringLiteral("lblFnc"));
    cmbFncNm = NameBox(grpFnc, "cmbFncNm");
    lblParam = new QLabel(QStringLiteral("引数"), grpFnc);
    lblParam->setObjectName(QStringLiteral("lblParam"));
    txtParam = new TkdStrEdit(grpFnc);
    txtParam->setObjectName(QStringLiteral("txtParam"));
    fl->addWidget(lblFncSkm, 0, 0);
    fl->addWidget(cmbFncSkm, 0, 1);
    fl->addWidget(lblFnc, 1, 0);
    fl->addWidget(cmbFncNm, 1, 1);
    fl->addWidget(lblParam, 2, 0);
    fl->addWidget(txtParam, 2, 1);
    fl->setColumnStretch(1, 1);
    hl->addWidget(grpFnc, 2, 1);
    hl->setColumnStretch(0, 1);
    hl->setColumnStretch(1, 1);
}

// Attaches the list readers and sets the starting texts. The lambdas read the boxes, the ticks and
// FDBVer when a list opens, not now; that is why they can be set up before ApplyVersionGate has
// stored the version.
void TfrmTrigger::FillLists(const TObjectArgs &Args, TSourceMode Mode)
{
    // Every list is read when it drops down: the schemas, the tables and views that fit the
    // events ticked, the functions that return trigger.
    ShowSchemaBox(Args.Schema, Args.ObjectName, Mode);
    SchemasOnDropDown(cmbRefSkm);
    SchemasOnDropDown(cmbFncSkm);
    ListOnDropDown(cmbTableName, [this] { return GetTableList(SchemaText(), TriggerTableListKind(CurrentTicks(), FDBVer)); });
    // The empty kind asks for tables and views alike, since the ticked events say nothing about
    // the table a constraint refers to.
    ListOnDropDown(cmbRefTblNm, [this] { return GetTableList(cmbRefSkm->Text(), QString()); });
    ListOnDropDown(cmbFncNm, [this] { return GetFunctionList(); });
    // Both schema boxes start with the schema the window was opened for; SetControls replaces them
    // with the trigger's own when a definition is loaded.
    cmbRefSkm->setEditText(Args.Schema);
    cmbFncSkm->setEditText(Args.Schema);
    txtName->setText(Args.ObjectName);
    cmbTableName->setEditText(Args.TableName);
}

void TfrmTrigger::ConnectEdits()
{
    // Edits: OnChange marks the window modified; the rule controls also re-apply the rules;
    // the schema boxes check the name that depends on them.
    auto changed = [this] {
        if (!FFilling)
            OnChange();
    };
    auto rules = [this] {
        if (FFilling)
            return;
        OnChange();
        // The rules ask the server for the kind of the table, so this can fail like any other
        // query and goes through GuardedCall.
        GuardedCall([this] { SetControlState(); });
    };
    for (TkdStrEdit *e : {txtUpdCol, txtWhen, txtParam})
        connect(e, &QLineEdit::textChanged, this, changed);
    connect(cmbRefTblNm, &QComboBox::editTextChanged, this, changed);
    connect(rdoSentence, &QRadioButton::clicked, this, changed);
    connect(rdoTran, &QRadioButton::clicked, this, changed);
    // Connected to clicked and not to toggled: clicked comes from the user, while setChecked does
    // not emit it, so the ticks that SetControlState writes back do not start the rules again. The
    // list type is spelled out because radio buttons and check boxes have no common type the
    // compiler would deduce.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rdoBefore, rdoAfter, rdoInstead, chkInsert, chkUpdate,
                                                                       chkDelete, chkTruncate, chkRow, chkConstraint,
                                                                       chkDeferrable})
        connect(b, &QAbstractButton::clicked, this, rules);
    // Names are checked when the user has chosen or finished typing one, not per keystroke
    // (a partly typed table name would otherwise be cleared at its first letter).
    connect(cmbTableName, &QComboBox::editTextChanged, this, changed);
    connect(cmbTableName, &QComboBox::textActivated, this, rules);
    // Leaving the box applies the rules only if its text differs from the saved state;
    // LoadDefinition calls Save so that merely passing through the box of a loaded trigger does
    // nothing.
    OnEditExit(cmbTableName->lineEdit(), this, [this, rules] {
        if (cmbTableName->IsChanged())
            rules();
    });
    // Unlike the table name, the function name can run the rules on each keystroke: they are only
    // told whether it is empty, so a partly typed name is not rejected.
    connect(cmbFncNm, &QComboBox::editTextChanged, this, rules);
    for (TkdComboBox *b : {cmbSchema, cmbRefSkm, cmbFncSkm}) {
        if (!b)
            continue;
        // Picking from the list and leaving the box both end in the same check. OnChangeVaChk
        // saves the box first, so the exit that follows a pick finds nothing changed and returns.
        connect(b, &QComboBox::textActivated, this, [this, b] { OnChangeVaChk(b); });
        OnEditExit(b->lineEdit(), this, [this, b] { OnChangeVaChk(b); });
    }
    connect(btnField, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnFieldClick(); }); });
}

QString TfrmTrigger::TableText() const
{
    return cmbTableName->Text();
}

// 90100 is server version 9.1, the first with INSTEAD OF triggers. Hiding a control does not clear
// its tick, so ControlsDef and ValidateInput test the version again before they use the timing or
// constraint choice.
void TfrmTrigger::ApplyVersionGate(int DBVer)
{
    FDBVer = DBVer;
    const bool on = DBVer >= 90100;
    rdoInstead->setVisible(on);
    chkConstraint->setVisible(on);
    grpConstraint->setVisible(on);
    grpDefTiming->setVisible(on);
}

// Builds the definition the controls describe. It starts from a copy of FLoaded so that facts
// without a control, such as the enabled state, the transition table names and the clone states,
// survive when an existing trigger is created again.
TTriggerDef TfrmTrigger::ControlsDef() const
{
    TTriggerDef d = FLoaded;
    const bool gate = FDBVer >= 90100;
    d.Schema = SchemaText();
    d.Table = TableText();
    d.Name = NameText();
    // AFTER is tested first, INSTEAD OF counts only where the server has it, and anything else
    // becomes BEFORE; a hidden button that is still ticked therefore cannot reach the statement.
    d.Timing = rdoAfter->isChecked()                 ? TTriggerTiming::After
               : (gate && rdoInstead->isChecked()) ? TTriggerTiming::InsteadOf
                                                    : TTriggerTiming::Before;
    d.Insert = chkInsert->isChecked();
    d.Update = chkUpdate->isChecked();
    d.Delete = chkDelete->isChecked();
    d.Truncate = chkTruncate->isChecked();
    d.Row = chkRow->isChecked();
    QStringList cols;
    QString error;
    // A disabled box means that UPDATE OF does not apply, so its text is ignored. Text that cannot
    // be read also gives no columns, without a message here: ValidateInput is the place that tells
    // the user.
    if (txtUpdCol->isEnabled() && ParseColumnList(txtUpdCol->text(), cols, error))
        d.UpdateColumns = cols;
    else
        d.UpdateColumns.clear();
    d.When = txtWhen->isEnabled() ? TrimBlanks(txtWhen->text()) : QString();
    d.Constraint = gate && chkConstraint->isChecked();
    // Taken over even when the trigger is not a constraint trigger; TriggerCreateLines leaves FROM
    // out in that case.
    d.RefSchema = cmbRefSkm->Text();
    d.RefTable = cmbRefTblNm->Text();
    d.Deferrable = chkDeferrable->isChecked();
    // The end of the transaction counts only together with the deferrable tick, because the radio
    // button keeps its state while it is disabled.
    d.InitDeferred = chkDeferrable->isChecked() && rdoTran->isChecked();
    d.FuncSchema = cmbFncSkm->Text();
    d.FuncName = cmbFncNm->Text();
    QStringList args;
    if (ParseTriggerArgs(txtParam->text(), args, error))
        d.Args = args;
    else
        d.Args.clear();
    return d;
}

// Shows a definition on the form, the counterpart of ControlsDef. It applies no rules, so a caller
// has to run SetControlState afterwards to set the enabled states.
void TfrmTrigger::SetControls(const TTriggerDef &Def)
{
    // The former value is kept and put back at the end, not simply reset to false, because callers
    // may already be filling; resetting it would let their remaining changes count as edits.
    const bool filling = FFilling;
    FFilling = true;
    if (cmbSchema)
        cmbSchema->setEditText(Def.Schema);
    cmbTableName->setEditText(Def.Table);
    rdoBefore->setChecked(Def.Timing == TTriggerTiming::Before);
    rdoAfter->setChecked(Def.Timing == TTriggerTiming::After);
    rdoInstead->setChecked(Def.Timing == TTriggerTiming::InsteadOf);
    chkInsert->setChecked(Def.Insert);
    chkUpdate->setChecked(Def.Update);
    chkDelete->setChecked(Def.Delete);
    chkTruncate->setChecked(Def.Truncate);
    chkRow->setChecked(Def.Row);
    chkConstraint->setChecked(Def.Constraint);
    cmbRefSkm->setEditText(Def.RefSchema);
    cmbRefTblNm->setEditText(Def.RefTable);
    // Names are quoted where SQL needs it so that ParseColumnList reads back the same ones. A
    // column Qty shown bare would come back as qty.
    QStringList cols;
    for (const QString &c : Def.UpdateColumns)
        cols << QuoteIdentifier(c);
    txtUpdCol->setText(cols.join(QStringLiteral(", ")));
    txtWhen->setText(Def.When);
    cmbFncSkm->setEditText(Def.FuncSchema);
    cmbFncNm->setEditText(Def.FuncName);
    txtParam->setText(TriggerArgsText(Def.Args));
    chkDeferrable->setChecked(Def.Deferrable);
    rdoTran->setChecked(Def.InitDeferred);
    rdoSentence->setChecked(!Def.InitDeferred);
    FFilling = filling;
}

// Reads the trigger named by the boxes and makes it the baseline of the window. SetControls has to
// run before SetControlState, which takes the ticks, the table and the function name from the
// form.
void TfrmTrigger::LoadDefinition()
{
    TTriggerDef def;
    if (!LoadTriggerDef(OwnerForm(), SchemaText(), TableText(), NameText(), def))
        ObjectMissing();
    FLoaded = def;
    // What a re-created trigger names, as the trigger stands on it now.
    if (SourceMode == smShow) {
        FTable = ReadFollowedTable(OwnerForm(), def.Schema, def.Table);
        FFunction = FindFollowedObject(OwnerForm(), 52, def.FuncSchema, def.FuncName, QString());
        // Only a constraint trigger that names a table has one to follow; otherwise an empty
        // TkdFollowedTable replaces whatever an earlier load left, and FollowedParts tests it with
        // Found.
        FRefTable = def.Constraint && !def.RefTable.isEmpty() ? ReadFollowedTable(OwnerForm(), def.RefSchema, def.RefTable)
                                                              : TkdFollowedTable();
    }
    SetControls(def);
    const bool filling = FFilling;
    FFilling = true;
    SetControlState();
    FFilling = filling;
    // Marks the loaded table name as the unchanged state for the exit check in ConnectEdits.
    cmbTableName->Save();
}

// Brings the controls of a new trigger in line with the rules without marking the window modified.
// An existing trigger returns at once, as LoadDefinition has applied the rules to it.
void TfrmTrigger::SaveControls()
{
    if (!IsNew())
        return;
    const bool filling = FFilling;
    FFilling = true;
    GuardedCall([this] { SetControlState(); });
    FFilling = filling;
}

// Gives "TABLE" for ordinary, partitioned and foreign tables, "VIEW" for views, and an empty
// string for everything else: no name, no owner form, no such object, or an object of another kind
// such as a sequence.
QString TfrmTrigger::GetTableType(const QString &Name, const QString &Schema) const
{
    if (Name.isEmpty() || !OwnerForm())
        return QString();
    const QStringList r = ReadList(QString::fromLatin1(kTableTypeSql), {Schema, Name});
    // value(0) of an empty list is an empty string, so a name that is not found needs no test of
    // its own.
    return r.value(0);
}

QStringList TfrmTrigger::GetTableList(const QString &Schema, const QString &Kind) const
{
    const QString tables = QStringLiteral("'r', 'p', 'f'");
    const QString views = QStringLiteral("'v'");
    if (Kind == QLatin1String("TABLE"))
        return ReadList(QString::fromLatin1(kTableListSql).arg(tables), {Schema});
    if (Kind == QLatin1String("VIEW"))
        return ReadList(QString::fromLatin1(kTableListSql).arg(views), {Schema});
    // Two queries, because each is sorted by itself: tables b and d with views a and c are listed
    // as b, d, a, c.
    return ReadList(QString::fromLatin1(kTableListSql).arg(tables), {Schema})
           + ReadList(QString::fromLatin1(kTableListSql).arg(views), {Schema});
}

QStringList TfrmTrigger::GetFunctionList() const
{
    return ReadList(QString::fromLatin1(kFunctionListSql).arg(QString()),
                     {cmbFncSkm->Text(), QStringLiteral("trigger")});
}

// Copies the ticks only. The enabled states keep the defaults of TTriggerControls until
// ApplyTriggerRules sets them.
TTriggerControls TfrmTrigger::CurrentTicks() const
{
    TTriggerControls c;
    c.Before = rdoBefore->isChecked();
    c.After = rdoAfter->isChecked();
    c.Instead = rdoInstead->isChecked();
    c.Insert = chkInsert->isChecked();
    c.Update = chkUpdate->isChecked();
    c.Delete = chkDelete->isChecked();
    c.Truncate = chkTruncate->isChecked();
    c.Row = chkRow->isChecked();
    c.Constraint = chkConstraint->isChecked();
    c.Deferrable = chkDeferrable->isChecked();
    return c;
}

// Applies the rules to the form: ticks and table kind go in, forced ticks and enabled states come
// out. INSERT, UPDATE and DELETE are read but not written back. It asks the server for the table's
// kind on each call.
void TfrmTrigger::SetControlState()
{
    TTriggerControls c = CurrentTicks();
    const QString kind = GetTableType(TableText(), SchemaText());
    ApplyTriggerRules(c, kind, IsNew(), cmbFncNm->Text().isEmpty());

    const bool filling = FFilling;
    FFilling = true;
    rdoBefore->setChecked(c.Before);
    rdoAfter->setChecked(c.After);
    rdoInstead->setChecked(c.Instead);
    // Qt ignores setChecked(false) on the ticked button of an exclusive group. If the rules clear
    // all three while INSTEAD OF is ticked, the lines above leave that tick standing; ticking
    // BEFORE is what moves it.
    if (!c.Before && !c.After && !c.Instead)
        rdoBefore->setChecked(true);
    chkTruncate->setChecked(c.Truncate);
    chkRow->setChecked(c.Row);
    rdoBefore->setEnabled(c.BeforeOn);
    rdoAfter->setEnabled(c.AfterOn);
    rdoInstead->setEnabled(c.InsteadOn);
    chkTruncate->setEnabled(c.TruncateOn);
    for (QWidget *w : {static_cast<QWidget *>(lblRefSkm), static_cast<QWidget *>(cmbRefSkm),
                       static_cast<QWidget *>(lblRefTblNm), static_cast<QWidget *>(cmbRefTblNm)})
        w->setEnabled(c.RefOn);
    chkRow->setEnabled(c.RowOn);
    chkDeferrable->setEnabled(c.DeferrableOn);
    rdoSentence->setEnabled(c.CheckTimeOn);
    rdoTran->setEnabled(c.CheckTimeOn);
    lblUpdCol->setEnabled(c.UpdColOn);
    txtUpdCol->setEnabled(c.UpdColOn);
    btnField->setEnabled(c.UpdColOn);
    lblWhen->setEnabled(c.WhenOn);
    txtWhen->setEnabled(c.WhenOn);
    chkConstraint->setEnabled(c.ConstraintOn);
    // Cleared while FFilling is set, so the change does not come back as an edit and start the
    // rules a second time.
    if (c.ClearTable && !TableText().isEmpty()) {
        cmbTableName->setEditText(QString());
    }
    lblParam->setEnabled(c.ParamOn);
    txtParam->setEnabled(c.ParamOn);
    // Arguments are dropped when their box is switched off. ControlsDef reads this box without
    // asking whether it is enabled, so text left in it would still reach the statement.
    if (!c.ParamOn)
        txtParam->clear();
    FFilling = filling;
}

// Checks the name that depends on a schema box after its schema changed. The name stays if the new
// schema has an object of that name and is cleared if not: orders survives a move from schema a to
// b only when b holds an orders too.
void TfrmTrigger::OnChangeVaChk(QWidget *Sender)
{
    if (FFilling)
        return;
    auto *box = qobject_cast<TkdComboBox *>(Sender);
    if (!box || !box->IsChanged())
        return;
    box->Save();
    OnChange();
    GuardedCall([this, Sender] {
        if (Sender == cmbSchema) {
            if (GetTableType(TableText(), SchemaText()).isEmpty())
                cmbTableName->setEditText(QString());
        } else if (Sender == cmbRefSkm) {
            if (GetTableType(cmbRefTblNm->Text(), cmbRefSkm->Text()).isEmpty())
                cmbRefTblNm->setEditText(QString());
        } else if (Sender == cmbFncSkm) {
            // The function must also return trigger in the new schema; one with the same name and
            // another return type is not found and the box is cleared.
            const QStringList found
                = ReadList(QString::fromLatin1(kFunctionListSql).arg(QStringLiteral("AND     Prc.proname       = :FNCNM ")),
                           {cmbFncSkm->Text(), QStringLiteral("trigger"), cmbFncNm->Text()});
            if (found.isEmpty())
                cmbFncNm->setEditText(QString());
        }
        // Comes last, because the rules depend on the table and function names that the branches
        // above may have cleared.
        SetControlState();
    });
}

void TfrmTrigger::btnFieldClick()
{
    // The box holds SQL text; the dialog takes and gives the columns' names (a name that
    // begins with a double quote is a name like any other, never taken as quoted text).
    QStringList fields;
    QString error;
    // Text that cannot be read opens the dialog with no columns chosen; the text itself stays in
    // the box unless the dialog returns a different choice.
    if (!ParseColumnList(txtUpdCol->text(), fields, error))
        fields.clear();
    const QStringList before = fields;
    TfrmFieldList::ShowWindow(OwnerForm(), SchemaText(), TableText(), fields);
    // An unchanged choice leaves the box alone, so the user's own spacing and quoting are not
    // rewritten and the window is not marked modified.
    if (fields == before)
        return;
    QStringList quoted;
    for (const QString &f : fields)
        quoted << QuoteIdentifier(f);
    const QString text = quoted.join(QStringLiteral(", "));
    if (!text.isEmpty() && text != txtUpdCol->text())
        txtUpdCol->setText(text);
}

void TfrmTrigger::ValidateInput()
{
    // Table and events are asked for only while the definition page is shown, whereas the function
    // checks further down apply on every page.
    if (DefinePageShown()) {
        if (cmbTableName->IsNull())
            Refuse(QStringLiteral("テーブル名を入力して下さい。"), cmbTableName);
        if (!chkInsert->isChecked() && !chkUpdate->isChecked() && !chkDelete->isChecked() && !chkTruncate->isChecked())
            Refuse(QStringLiteral("トリガーの起動イベントを指定して下さい。"), chkInsert);
    }
    // A constraint trigger names the table its constraint refers to, schema and table (on
    // every page: the box stays ticked while another page is shown). One the server holds
    // without such a table (it allows that) may stay without it.
    const bool keptWithoutTable = !IsNew() && FLoaded.Constraint && TrimBlanks(FLoaded.RefTable).isEmpty()
                                  && cmbRefTblNm->IsNull();
    // The version is tested as well as the tick, because on an older server the constraint
    // controls are hidden and the user could not answer the message.
    if (FDBVer >= 90100 && chkConstraint->isChecked() && !keptWithoutTable) {
        if (cmbRefSkm->IsNull())
            Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbRefSkm);
        if (cmbRefTblNm->IsNull())
            Refuse(QStringLiteral("制約参照テーブル名を入力して下さい。"), cmbRefTblNm);
    }
    if (cmbFncSkm->IsNull())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbFncSkm);
    if (cmbFncNm->IsNull())
        Refuse(QStringLiteral("ファンクション名を入力して下さい。"), cmbFncNm);
    // The parsed list is thrown away; only the message matters. ControlsDef parses both boxes
    // again and silently takes unreadable text as empty, so without these checks a mistyped
    // argument list would create a trigger with no arguments.
    if (DefinePageShown()) {
        QString error;
        QStringList list;
        if (txtParam->isEnabled() && !ParseTriggerArgs(txtParam->text(), list, error))
            Refuse(error, txtParam);
        if (txtUpdCol->isEnabled() && !ParseColumnList(txtUpdCol->text(), list, error))
            Refuse(error, txtUpdCol);
        if (IsNew())
            CheckNameLength(TableText(), cmbTableName);
    }
}

// Produces the CREATE text from the controls, with the ALTER TABLE lines that TriggerCreateLines
// adds for the enabled state and the clones. The table is written without its schema when
// SchemaPrefix finds none needed for the current schema.
void TfrmTrigger::GetSourceCreate(QStringList &Lines)
{
    // The reference page has nothing to run.
    if (SourceMode == smShow && CrossPageShown())
        return;
    TTriggerDef d = ControlsDef();
    // ControlsDef takes these fields from FLoaded and the form has no control for them. A new
    // trigger must not inherit them unseen, so it starts simply enabled, without transition tables
    // or clone states.
    if (IsNew()) {
        d.Enabled = QLatin1Char('O');
        d.OldTable.clear();
        d.NewTable.clear();
        d.CloneStates.clear();
    }
    Lines += TriggerCreateLines(d, SchemaPrefix(SchemaText(), OwnerForm()->CurrentSchema()));
}

void TfrmTrigger::GetSourcePageTrailer(QStringList &Lines)
{
    Lines += ObjectCommentLines(OwnerForm(), 57, SchemaText(), OwnerTableText(), NameText());
}

// Drops without CASCADE, so the server refuses when another object depends on the trigger instead
// of removing that object too. The ";" stands on its own line, as in the output of
// TriggerCreateLines.
void TfrmTrigger::GetSourceDrop(QStringList &Lines)
{
    if (SourceMode == smShow && CrossPageShown())
        return;
    // The loaded trigger is the one dropped (schema, table and name are locked once it exists).
    Lines << TriggerDropStatement(SchemaText(), TableText(), NameText(), false) << QStringLiteral(";");
}

// The single statement without a terminator, unlike GetSourceDrop; here the caller decides on
// CASCADE.
QString TfrmTrigger::DropStatement(bool Cascade) const
{
    return TriggerDropStatement(SchemaText(), TableText(), NameText(), Cascade);
}

QString TfrmTrigger::OwnerTableText() const
{
    return TableText();
}

void TfrmTrigger::ShowFollowedNames(const TkdCatalogObject &Now)
{
    TObjectEditor::ShowFollowedNames(Now);
    // Passes the table's name before and after the rename. When no rename is recorded, value_or
    // makes both the current name.
    ShowFollowedText(cmbTableName, RenamedFrom().value_or(Now).Table, Now.Table);
}

void TfrmTrigger::ChangedIsNewEditor()
{
    // Title and task caption take the trigger's names once it exists; for a new trigger they are
    // left as they are.
    if (!IsNew()) {
        setWindowTitle(CaptionFor(OwnerForm(), TriggerPolicy(), SchemaText(), NameText(), TableText()));
        SetTaskCaption(NameText());
    }
    // Names read from the catalog keep their case; a new trigger's table box folds like
    // the other name boxes.
    cmbTableName->SetCharCase(IsNew() && !UseLowerName() ? ecLowerCase : ecNormal);
}

// Lists the objects a re-created trigger depends on, so that they can be followed by identity if
// they are renamed meanwhile. Without the loaded table there is nothing to start from, and the
// list is empty.
QList<TFollowedPart> TfrmTrigger::FollowedParts() const
{
    if (!Recreating() || !FTable.Found())
        return {};
    // What CREATE TRIGGER writes: the table with the columns of UPDATE OF and those its WHEN
    // names, the function it executes and the table of FROM; from the source page, the columns
    // its text names and the loaded function and FROM table where the text names them.
    const TTriggerDef d = ControlsDef();
    const TkdCatalogObject table = FTable.WrittenAs(d.Schema, d.Table);
    QList<TFollowedPart> parts;
    // On the source page the user's text is what runs, so the names are taken from it and not from
    // the boxes. The function and the FROM table are added only if the text still mentions them.
    if (SourcePageShown()) {
        const QString text = txtSource->text();
        const QStringList names = SqlNamesIn(text);
        parts << TFollowedPart{table, FTable.Named(names)};
        if (FFunction && names.contains(FFunction->Name))
            parts << TFollowedPart{*FFunction, {}};
        if (FRefTable.Found() && names.contains(FRefTable.Table.Name))
            parts << TFollowedPart{FRefTable.Table, {}};
        return parts;
    }
    // UPDATE OF columns are already plain names, while the WHEN condition is SQL text and has to
    // be searched for names first.
    parts << TFollowedPart{table, FTable.Named(d.UpdateColumns + SqlNamesIn(d.When))};
    // The loaded function while the boxes name it; one named since is taken by its names as
    // they lead now (and followed from there to the end of the run).
    if (FFunction && FFunction->Schema == d.FuncSchema && FFunction->Name == d.FuncName)
        parts << TFollowedPart{*FFunction, {}};
    else if (const std::optional<TkdCatalogObject> f = FindFollowedObject(OwnerForm(), 52, d.FuncSchema, d.FuncName, QString()))
        parts << TFollowedPart{*f, {}};
    // FROM is written only for a constraint trigger, so a table name left in the box of an
    // ordinary trigger is not followed.
    if (d.Constraint && !d.RefTable.isEmpty()) {
        const TkdFollowedTable ref = FollowedTableNamed(OwnerForm(), FRefTable, d.RefSchema, d.RefTable);
        if (ref.Found())
            parts << TFollowedPart{ref.Table, {}};
    }
    return parts;
}

void TfrmTrigger::ShowCross()
{
    fraCross->ShowData(SchemaText(), NameText(), TableText());
}
