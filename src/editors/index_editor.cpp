/*
 * Edits one index through a round trip between a TIndexDef and the controls. LoadDefinition reads
 * the definition into FLoaded and fills the boxes from it, SaveControls takes the baseline FSaved,
 * and ControlsDef builds a definition back from the boxes on top of FLoaded. MustRecreate compares
 * that result with FSaved, which separates a drop and re-creation from a mere move to another
 * tablespace, and the GetSource methods write the statements. In a mode other than smShow the
 * boxes are left alone and FLoaded is used as read. SaveControls relies on FLoaded being current,
 * so a load has to come before it.
 */
#include "editors/index_editor.h"
#include "editors/object_trailer.h"

#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/tool_window.h"
#include "core/kdsub_text.h"
#include "editors/column_chooser.h"
#include "platform/db/dbquery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The sort key amname <> 'btree' is false for btree, and false sorts first, so btree becomes entry
// 0, which LoadMethods preselects. LoadMethods reads the columns by position, so their order has
// to match the fields of TIndexMethod.
const char *const kMethodSql =
    "SELECT amname, pg_indexam_has_property(oid, 'can_unique'), pg_indexam_has_property(oid, 'can_multi_col'), "
    "pg_indexam_has_property(oid, 'can_include') FROM pg_am WHERE amtype = 'i' ORDER BY amname <> 'btree', amname";
// Ordinary tables, partitioned tables and materialized views, the relations CREATE INDEX accepts.
const char *const kTableListSql =
    "SELECT C.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
    "WHERE N.nspname = :SCHEMA AND C.relkind IN ('r', 'p', 'm') ORDER BY 1";
// Relation kind 't' is included here, unlike in the table list, so that an index of a TOAST table
// also shows its table's columns. System columns (attnum below 1) and dropped ones are left out.
const char *const kTabColSql =
    "SELECT A.attname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
    "JOIN pg_attribute A ON C.oid = A.attrelid WHERE C.relkind IN ('r', 'p', 't', 'm') AND N.nspname = :SCHEMA "
    "AND C.relname = :TBLNAME AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum";

TkdComboBox *Combo(QWidget *parent, const char *name, bool editable)
{
    auto *c = new TkdComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->setMinimumWidth(180);
    if (editable)
        KeepWidthOffItems(c);
    return c;
}

// The expressions of txtFunc as one list: lines trimmed, empty ones skipped, ", " between
// lines unless the text so far ends with ",".
QString JoinExpressionLines(const QString &text)
{
    // The lines "lower(a)", "", "b," and "c" give "lower(a), b, c": the empty line adds nothing,
    // and the comma already typed after b gets just a blank after it.
    QString joined;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = TrimBlanks(line);
        if (t.isEmpty())
            continue;
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char(',')))
            joined += QStringLiteral(", ");
        else if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += t;
    }
    return joined;
}

} // namespace

const TEditorPolicy &TfrmIndex::IndexPolicy()
{
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("INDEX");
        p.LayoutKey = QStringLiteral("INDEX");
        p.CaptionMode = 3;
        // The same number goes to SetTaskIcon, to ObjectCommentLines and to the batch lookup in
        // LoadIndexDef, so a change here alone would leave them apart.
        p.ObjType = 46;
        p.HasGrant = false;
        p.HasCross = false;
        return p;
    }();
    return policy;
}

// Builds the controls, fills the lists, calls FinishSetup and connects the signals last, so that
// setting initial values up to that point does not reach OnChange through these connections.
TfrmIndex::TfrmIndex(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, IndexPolicy(), Mode)
    , FTableName(Args.TableName)
{
    setObjectName(QStringLiteral("frmIndex"));
    resize(690, 420);
    SetTaskIcon(46);

    auto *outer = new QVBoxLayout(tabDefine);
    lblReadOnly = new QLabel(tabDefine);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setWordWrap(true);
    btnConstraint = new QPushButton(QStringLiteral("制約を開く"), tabDefine);
    btnConstraint->setObjectName(QStringLiteral("btnConstraint"));
    auto *note = new QHBoxLayout;
    note->addWidget(lblReadOnly, 1);
    note->addWidget(btnConstraint);
    outer->addLayout(note);
    lblReadOnly->hide();
    btnConstraint->hide();

    // Everything SetReadOnly has to lock on this page sits in this one panel. The note and the
    // constraint button stay outside it, so the button can still be clicked while the panel is
    // disabled.
    pnlBody = new QWidget(tabDefine);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    outer->addWidget(pnlBody, 1);
    auto *body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    auto *top = new QGridLayout;
    cmbIndexType = Combo(pnlBody, "cmbIndexType", false);
    // The item data, not the position or the caption, is what GetIndexKind returns.
    cmbIndexType->addItem(QStringLiteral("テーブル索引"), 0);
    cmbIndexType->addItem(QStringLiteral("ファンクション索引"), 1);
    chkUnique = new TkdCheckBox(QStringLiteral("重複不可"), pnlBody);
    chkUnique->setObjectName(QStringLiteral("chkUnique"));
    cmbMethod = Combo(pnlBody, "cmbMethod", false);
    cmbTableOwner = Combo(pnlBody, "cmbTableOwner", true);
    // Not for typing: the box follows the schema box for a new index and the loaded table's schema
    // for an existing one.
    cmbTableOwner->setEnabled(false);
    cmbTableName = Combo(pnlBody, "cmbTableName", true);
    cmbTableName->setMaxVisibleItems(20);
    top->addWidget(new QLabel(QStringLiteral("タイプ"), pnlBody), 0, 0);
    top->addWidget(cmbIndexType, 0, 1);
    top->addWidget(chkUnique, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("アクセスメソッド"), pnlBody), 0, 3);
    top->addWidget(cmbMethod, 0, 4);
    auto *lblTableName = new QLabel(QStringLiteral("テーブル"), pnlBody);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    top->addWidget(lblTableName, 1, 0);
    top->addWidget(cmbTableOwner, 1, 1);
    top->addWidget(cmbTableName, 1, 2, 1, 3);
    txtWhere = new QLineEdit(pnlBody);
    txtWhere->setObjectName(QStringLiteral("txtWhere"));
    txtWhere->setReadOnly(true);
    top->addWidget(new QLabel(QStringLiteral("条件"), pnlBody), 2, 0);
    top->addWidget(txtWhere, 2, 1, 1, 5);
    top->setColumnStretch(5, 1);
    body->addLayout(top);

    pagIndexType = new QStackedWidget(pnlBody);
    pagIndexType->setObjectName(QStringLiteral("pagIndexType"));
    tabNormal = new QWidget(pagIndexType);
    tabNormal->setObjectName(QStringLiteral("tabNormal"));
    auto *normal = new QVBoxLayout(tabNormal);
    normal->setContentsMargins(0, 0, 0, 0);
    fraColumns = new TColumnChooser(tabNormal, false);
    normal->addWidget(fraColumns);
    tabFunc = new QWidget(pagIndexType);
    tabFunc->setObjectName(QStringLiteral("tabFunc"));
    auto *func = new QVBoxLayout(tabFunc);
    func->setContentsMargins(0, 0, 0, 0);
    txtFunc = new TkdMemo(tabFunc);
    txtFunc->setObjectName(QStringLiteral("txtFunc"));
    func->addWidget(txtFunc);
    pagIndexType->addWidget(tabNormal);
    pagIndexType->addWidget(tabFunc);
    body->addWidget(pagIndexType, 1);

    tabStorage = AddTablespacePage(cmbTBS);

    // Print and file save of the CREATE INDEX text (the table always schema-qualified).
    TOutputMenu output;
    output.SaveHint = QStringLiteral("プログラムソースをファイルに保存します。");
    AddOutputMenu(output);

    ShowSchemaBox(Args.Schema, Args.ObjectName, Mode);
    txtName->setText(Args.ObjectName);
    // LoadDefinition looks the method up in FMethods and falls back on FDefaultTBS, so the two
    // lists have to be read before it runs.
    if (Mode == smShow) {
        GuardedCall([this] { LoadMethods(); });
        GuardedCall([this] { LoadTablespaces(); });
    }

    FinishSetup();
    // The activated signal comes from a user's choice, not from setCurrentIndex. That is why
    // SaveControls switches the page and applies the method rules itself after a load.
    connect(cmbIndexType, &QComboBox::activated, this, [this] {
        cmbIndexTypeSelect();
        OnChange();
    });
    connect(chkUnique, &QCheckBox::clicked, this, [this] { OnChange(); });
    connect(cmbMethod, &QComboBox::activated, this, [this] {
        cmbMethodChange();
        OnChange();
    });
    connect(cmbTableName, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    // Typing only marks a change; the columns are read when a table is picked or the box is left,
    // not at each keystroke.
    connect(cmbTableName, &QComboBox::textActivated, this, [this] { GuardedCall([this] { cmbTableNameExit(); }); });
    OnEditExit(cmbTableName->lineEdit(), this, [this] { cmbTableNameExit(); });
    // There may be no schema box. Where there is one, picking a schema moves the table's schema
    // along and reads the table list again.
    if (cmbSchema)
        connect(cmbSchema, &QComboBox::textActivated, this, [this] {
            cmbTableOwner->setEditText(SchemaText());
            GuardedCall([this] { ShowTableList(); });
        });
    connect(fraColumns, &TColumnChooser::changed, this, [this] { OnChange(); });
    connect(txtFunc, &QsciScintilla::textChanged, this, [this] { OnChange(); });
    connect(cmbTBS, &QComboBox::activated, this, [this] { OnChange(); });
    connect(btnConstraint, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnConstraintClick(); }); });
}

// Writes the CREATE INDEX text straight from the catalog, with no editor window. An index that is
// not found ends in EAbort before anything is written to Sink.
void TfrmIndex::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    TIndexDef def;
    if (!LoadIndexDef(Owner, Args.Schema, Args.ObjectName, def))
        throw EAbort();
    TIndexTextOptions opt;
    opt.Prefix = SchemaPrefixFor(smText, def.TableSchema, Owner->CurrentSchema());
    Sink.WriteScript(IndexCreateLines(def, opt));
}

// Returns null for a method that is not in the list. The pointer leads into FMethods, so it must
// not be kept across LoadMethods, which clears the list, or LoadDefinition, which may append to
// it.
const TIndexMethod *TfrmIndex::Method(const QString &Name) const
{
    for (const TIndexMethod &m : FMethods)
        if (m.Name == Name)
            return &m;
    return nullptr;
}

void TfrmIndex::LoadMethods()
{
    FMethods.clear();
    db::Query *q = OwnerForm()->OpenSQL(QString::fromLatin1(kMethodSql), {});
    while (!q->eof()) {
        FMethods << TIndexMethod{q->field(0).asString(), q->field(1).asBoolean(), q->field(2).asBoolean(),
                                 q->field(3).asBoolean()};
        q->next();
    }
    q->close();
    const QSignalBlocker block(cmbMethod);
    cmbMethod->clear();
    for (const TIndexMethod &m : FMethods)
        cmbMethod->addItem(m.Name);
    // With no methods read, nothing is selected; the current text is then empty, and ControlsDef
    // writes btree.
    cmbMethod->setCurrentIndex(cmbMethod->count() > 0 ? 0 : -1);
}

void TfrmIndex::LoadTablespaces()
{
    FDefaultTBS = FillTablespaces(cmbTBS);
}

void TfrmIndex::ShowTableList()
{
    if (SchemaText().isEmpty())
        return;
    TkdWaitCursor wait;
    // Clearing the box would also wipe the table name typed in it, so the name is put back after
    // the refill. The signals are blocked so that the refill does not count as a change by the
    // user.
    const QString table = cmbTableName->Text();
    const QStringList tables = ReadList(QString::fromLatin1(kTableListSql), {SchemaText()});
    const QSignalBlocker block(cmbTableName);
    cmbTableName->clear();
    cmbTableName->addItems(tables);
    cmbTableName->setEditText(table);
}

// Fills the available columns from the table in the box and empties the chosen ones, which
// belonged to the table shown before. A caller that has chosen columns to show must therefore set
// them after this call.
void TfrmIndex::ShowTabCol()
{
    TkdWaitCursor wait;
    FShownTable = cmbTableName->Text();
    const QStringList columns = FShownTable.isEmpty()
                                    ? QStringList()
                                    : ReadList(QString::fromLatin1(kTabColSql), {cmbTableOwner->Text(), FShownTable});
    fraColumns->SetTableColumns(columns);
    fraColumns->SetItems({});
}

void TfrmIndex::cmbTableNameExit()
{
    // Leaving the box with the same table name must not reach ShowTabCol, which would throw away
    // the columns already chosen.
    if (cmbTableName->Text() == FShownTable || cmbTableOwner->IsNull() || cmbTableName->IsNull())
        return;
    ShowTabCol();
}

void TfrmIndex::cmbIndexTypeSelect()
{
    pagIndexType->setCurrentWidget(GetIndexKind() == 1 ? tabFunc : tabNormal);
}

void TfrmIndex::cmbMethodChange()
{
    UpdateRules();
}

// UNIQUE only where the method can; a method that cannot loses the tick.
void TfrmIndex::UpdateRules()
{
    const TIndexMethod *m = Method(cmbMethod->currentText());
    // A method missing from the list, for instance because the list could not be read, is judged
    // by its name: btree may be unique, others may not.
    const bool canUnique = m ? m->CanUnique : cmbMethod->currentText() == QLatin1String("btree");
    if (!canUnique && chkUnique->isChecked())
        chkUnique->setChecked(false);
    chkUnique->setEnabled(canUnique);
}

int TfrmIndex::GetIndexKind() const
{
    return cmbIndexType->currentIndex() < 0 ? 0 : cmbIndexType->currentData().toInt();
}

// Locks or unlocks the page, the tablespace and the source text. FLoaded must already be the
// current index, since its constraint name decides the note and whether the button is shown; a
// constraint takes precedence over the TOAST text.
void TfrmIndex::SetReadOnly(bool ReadOnly)
{
    FReadOnly = ReadOnly;
    pnlBody->setEnabled(!ReadOnly);
    tabStorage->setEnabled(!ReadOnly);
    txtSource->setReadOnly(ReadOnly);
    const bool constraint = ReadOnly && !FLoaded.ConstraintName.isEmpty();
    if (constraint)
        lblReadOnly->setText(QStringLiteral("この索引は制約 %1 の索引です。変更は制約エディタで行って下さい。").arg(FLoaded.ConstraintName));
    else if (ReadOnly)
        lblReadOnly->setText(QStringLiteral("TOASTテーブルの索引は参照のみできます。"));
    lblReadOnly->setVisible(ReadOnly);
    btnConstraint->setVisible(constraint);
}

void TfrmIndex::btnConstraintClick()
{
    if (FLoaded.ConstraintName.isEmpty())
        return;
    // A constraint name is unique only within its table, so the table's name goes along.
    OwnerForm()->OpenObject(66, FLoaded.TableSchema, FLoaded.ConstraintName, omDefine, false, 0, 0, FLoaded.Table);
}

// Reads the index named by the schema and name boxes into FLoaded, then shows it. The order
// matters: the table boxes are set before ShowTabCol reads from them, and ShowTabCol runs before
// the chosen columns are set, because it empties them.
void TfrmIndex::LoadDefinition()
{
    TIndexDef def;
    if (!LoadIndexDef(OwnerForm(), SchemaText(), NameText(), def))
        ObjectMissing();
    FLoaded = def;
    SetIsToastObject(def.TableKind == QLatin1Char('t'));
    if (SourceMode != smShow)
        return;
    // The table a re-created index names, with its columns as the index stands on them now.
    FTable = ReadFollowedTable(OwnerForm(), def.TableSchema, def.Table);
    // A method the list lacks is added to the box and to FMethods with no abilities. Otherwise
    // findText would give -1, the box would show nothing, and ControlsDef would turn the index
    // into a btree.
    if (!Method(def.Method)) {
        cmbMethod->addItem(def.Method);
        FMethods << TIndexMethod{def.Method, false, false, false};
    }
    cmbMethod->setCurrentIndex(cmbMethod->findText(def.Method));
    cmbTableOwner->setEditText(def.TableSchema);
    cmbTableName->setEditText(def.Table);
    // A partial index keeps its predicate through every change made here.
    txtWhere->setText(def.Where.isEmpty() ? QString() : QStringLiteral("WHERE ") + def.Where);
    txtWhere->setCursorPosition(0);
    ShowTabCol();
    // A key without a name is an expression, and one such key makes the whole index an expression
    // index. For the keys a and lower(b), the flag becomes true at the second, and both are shown
    // as one text in txtFunc.
    bool expression = false;
    for (const TIndexColumn &c : def.Columns)
        expression = expression || c.Name.isEmpty();
    const bool ordered = IndexMethodOrdered(def.Method);
    cmbIndexType->setCurrentIndex(expression ? 1 : 0);
    if (expression) {
        QStringList elements;
        for (const TIndexColumn &c : def.Columns)
            elements << IndexColumnText(c, ordered);
        txtFunc->setText(elements.join(QStringLiteral(", ")));
    } else {
        txtFunc->setText(QString());
        QList<TColumnChooser::TItem> items;
        for (int i = 0; i < def.Columns.size(); ++i) {
            const TIndexColumn &c = def.Columns[i];
            const QString display = IndexColumnText(c, ordered);
            // The display text is set only where it says more than the bare name, such as a
            // collation or a descending order. The last value is the position in FLoaded.Columns,
            // by which ControlsDef finds the loaded column again after the user has reordered the
            // list.
            items << TColumnChooser::TItem{c.Name, display == c.Name ? QString() : display, i};
        }
        fraColumns->SetItems(items);
    }
    chkUnique->setChecked(def.Unique);
    if (!def.Tablespace.isEmpty()) {
        // A tablespace the list does not hold is added, so that the selection shows where the
        // index really is.
        if (cmbTBS->findText(def.Tablespace) < 0)
            cmbTBS->addItem(def.Tablespace);
        SelectComboItem(cmbTBS, def.Tablespace);
    } else {
        // An empty name in the catalog means the database's default tablespace, so that one is
        // shown.
        SelectComboItem(cmbTBS, FDefaultTBS);
    }
}

// Brings the controls to a consistent state and makes it the baseline for later changes. For a new
// index the loaded definition is emptied first, since ControlsDef would otherwise carry over the
// predicate, options and columns of an index loaded before.
void TfrmIndex::SaveControls()
{
    if (IsNew() && SourceMode == smShow) {
        FLoaded = TIndexDef();
        SetIsToastObject(false);
        cmbTableOwner->setEditText(SchemaText());
        if (cmbTableName->Text().isEmpty() && !FTableName.isEmpty())
            cmbTableName->setEditText(FTableName);
        GuardedCall([this] { ShowTableList(); });
        // Skipped when the columns of this table are already shown, because reading them again
        // would empty the chosen ones.
        if (!cmbTableName->Text().isEmpty() && FShownTable != cmbTableName->Text())
            GuardedCall([this] { ShowTabCol(); });
    }
    cmbIndexTypeSelect();
    // This may remove the unique tick, so it has to run before the states are saved and the
    // baseline is taken.
    UpdateRules();
    SetReadOnly(!IsNew() && (IsToastObject() || !FLoaded.ConstraintName.isEmpty()));
    for (TkdComboBox *c : {cmbIndexType, cmbMethod, cmbTableOwner, cmbTableName, cmbTBS})
        c->Save();
    chkUnique->Save();
    // The baseline comes from the controls, not from FLoaded, because the round trip alters the
    // form. Two expression keys are two columns in FLoaded but come back from ControlsDef as one
    // column holding the joined text; measured against FLoaded, an untouched index would look
    // changed.
    FSaved = SourceMode == smShow ? ControlsDef() : FLoaded;
}

TIndexDef TfrmIndex::ControlsDef() const
{
    if (SourceMode != smShow)
        return FLoaded;
    // Starting from the loaded definition keeps what has no editable control here, such as the
    // predicate, the INCLUDE columns, the storage options and NULLS NOT DISTINCT.
    TIndexDef d = FLoaded;
    // The server's text describes the index as it was loaded, not as the controls now have it.
    d.Definition.clear();
    d.Schema = SchemaText();
    d.Name = NameText();
    d.TableSchema = cmbTableOwner->Text().isEmpty() ? SchemaText() : cmbTableOwner->Text();
    d.Table = cmbTableName->Text();
    d.Method = cmbMethod->currentText().isEmpty() ? QStringLiteral("btree") : cmbMethod->currentText();
    d.Unique = chkUnique->isChecked() && chkUnique->isEnabled();
    const bool sameMethod = d.Method == FLoaded.Method;
    d.Columns.clear();
    if (GetIndexKind() == 1) {
        const QString text = JoinExpressionLines(txtFunc->text());
        if (!text.isEmpty()) {
            // The whole list becomes one nameless column. IndexColumnText writes its expression
            // unchanged, so order, collation and operator class stay as typed in the text.
            TIndexColumn c;
            c.Expression = text;
            d.Columns << c;
        }
    } else {
        for (const TColumnChooser::TItem &it : fraColumns->Items()) {
            TIndexColumn c;
            // The tag counts only if it is in range and the name there still matches. With loaded
            // keys a and b and chosen columns b (tag 1) and a newly added c, b gets back its
            // collation, operator class and order from position 1, while c starts with nothing but
            // its name.
            if (it.Tag >= 0 && it.Tag < FLoaded.Columns.size() && FLoaded.Columns[it.Tag].Name == it.Name) {
                c = FLoaded.Columns[it.Tag];
                // An operator class belongs to its method; another method takes its default.
                if (!sameMethod)
                    c.OpClass.clear();
            } else {
                c.Name = it.Name;
            }
            d.Columns << c;
        }
    }
    const TIndexMethod *m = Method(d.Method);
    // A method that is not in the list leaves the INCLUDE columns as they were loaded.
    if (m && !m->CanInclude)
        d.Include.clear();
    const QString tbs = cmbTBS->currentText();
    // The default stays unnamed if the index had no tablespace of its own. Loaded as empty with
    // the default shown gives empty, so no change; loaded as "fast" with the default chosen gives
    // the default's name, which GetSourceAlter sees as a move.
    d.Tablespace = (tbs == FDefaultTBS && FLoaded.Tablespace.isEmpty()) ? QString() : tbs;
    return d;
}

void TfrmIndex::ValidateInput()
{
    if (FReadOnly)
        throw EAbort();
    // The checks concern the controls, so they are passed over unless the definition or the
    // tablespace page is in front.
    if (!DefinePageShown() && pagObject->currentWidget() != tabStorage)
        return;
    if (cmbTableName->IsNull()) {
        // The tablespace page may be in front, so the page holding the table box is shown before
        // the message points at that box.
        pagObject->setCurrentWidget(tabDefine);
        Refuse(QStringLiteral("テーブル名を入力して下さい。"), cmbTableName);
    }
    if (GetIndexKind() == 0) {
        const int count = fraColumns->lstIdxCol->count();
        if (count == 0)
            Refuse(QStringLiteral("インデックス列を指定して下さい。"), fraColumns->lstIdxCol);
        const TIndexMethod *m = Method(cmbMethod->currentText());
        // The number of columns is limited only for a listed method that cannot take several; an
        // unknown one is left to the server.
        if (count > 1 && m && !m->CanMultiCol) {
            const QString method = m->Name == QLatin1String("hash") ? QStringLiteral("ハッシュ") : m->Name.toUpper();
            Refuse(method + QStringLiteral("使用時は1項目のみ指定して下さい。"), fraColumns->lstIdxCol);
        }
    } else if (TrimBlanks(txtFunc->text()).isEmpty()) {
        Refuse(QStringLiteral("式列を指定して下さい。"), txtFunc);
    }
}

// The tablespace is blanked on both sides before comparing. If only it went from one to another,
// the definitions are equal, the result is false unless the base class asks for a re-creation, and
// GetSourceAlter covers the move.
bool TfrmIndex::MustRecreate() const
{
    if (TObjectEditor::MustRecreate())
        return true;
    TIndexDef now = ControlsDef();
    TIndexDef saved = FSaved;
    now.Tablespace.clear();
    saved.Tablespace.clear();
    return !(now == saved);
}

void TfrmIndex::GetSourceCreate(QStringList &Lines)
{
    TIndexTextOptions opt;
    const TIndexDef def = ControlsDef();
    // A script leaves the choice of schema prefix to SchemaPrefixFor; the editor writes the schema
    // in all cases, so the statement does not depend on the search path.
    opt.Prefix = SourceMode == smText ? SchemaPrefixFor(smText, def.TableSchema, OwnerForm()->CurrentSchema())
                                      : QuoteIdentifier(def.TableSchema) + QLatin1Char('.');
    Lines += IndexCreateLines(def, opt);
}

void TfrmIndex::GetSourcePageTrailer(QStringList &Lines)
{
    Lines += ObjectCommentLines(OwnerForm(), 46, SchemaText(), QString(), NameText());
}

void TfrmIndex::GetSourceAlter(QStringList &Lines)
{
    const TIndexDef def = ControlsDef();
    // ALTER INDEX needs a name, so an empty tablespace is written as the default one.
    if (def.Tablespace != FSaved.Tablespace)
        Lines += IndexTablespaceLines(SchemaText(), NameText(), def.Tablespace.isEmpty() ? FDefaultTBS : def.Tablespace);
}

void TfrmIndex::GetSourceDrop(QStringList &Lines)
{
    Lines += IndexDropLines(SchemaText(), NameText());
}

QString TfrmIndex::DropStatement(bool Cascade) const
{
    // The statement is the same with or without cascade.
    Q_UNUSED(Cascade);
    return IndexDropStatement(SchemaText(), NameText());
}

void TfrmIndex::ShowFollowedNames(const TkdCatalogObject &Now)
{
    TObjectEditor::ShowFollowedNames(Now);
    // The table box and the state the changes are measured against follow the rename of the
    // index or its table: a re-creation names the table as it is called now, and a rename
    // alone re-creates nothing.
    const TkdCatalogObject was = RenamedFrom().value_or(Now);
    ShowFollowedText(cmbTableOwner, was.Schema, Now.Schema);
    ShowFollowedText(cmbTableName, was.Table, Now.Table);
    // Otherwise cmbTableNameExit would take the renamed table for another one and empty the chosen
    // columns.
    FShownTable = Now.Table;
    // An index always lies in its table's schema, so one schema serves for both. Changing the
    // loaded and the saved state alike keeps the new names from looking like an edit in
    // MustRecreate.
    for (TIndexDef *d : {&FLoaded, &FSaved}) {
        d->Schema = Now.Schema;
        d->Name = Now.Name;
        d->TableSchema = Now.Schema;
        d->Table = Now.Table;
    }
}

QList<TFollowedPart> TfrmIndex::FollowedParts() const
{
    // Without a re-creation no statement names the table, and without a table found by the load
    // there is nothing to follow.
    if (!Recreating() || !FTable.Found())
        return {};
    // What CREATE INDEX writes: the table, its key and INCLUDE columns and the columns its
    // expressions and predicate name; from the source page, the columns its text names.
    const TIndexDef d = ControlsDef();
    const TkdCatalogObject table = FTable.WrittenAs(d.TableSchema, d.Table);
    if (SourcePageShown())
        return {{table, FTable.NamedIn(txtSource->text())}};
    QStringList names = d.Include;
    QString expressions = d.Where;
    for (const TIndexColumn &c : d.Columns) {
        names << c.Name;
        // The line break keeps neighbouring texts apart: a predicate "a > 0" and an expression
        // "lower(b)" must not run together as "0lower" before the names are picked out.
        expressions += QLatin1Char('\n') + c.Expression;
    }
    return {{table, FTable.Named(names + SqlNamesIn(expressions))}};
}

void TfrmIndex::ChangedIsNewEditor()
{
    // The table of an existing index is fixed: its columns, INCLUDE list and predicate
    // belong to that table.
    cmbTableName->setEnabled(IsNew());
}

void TfrmIndex::UpdateEditorActions()
{
    // This only switches the actions off and never on, so for an editable index their state stays
    // as it was. ValidateInput refuses a read-only index as well.
    if (FReadOnly) {
        actCompile->setEnabled(false);
        actDelete->setEnabled(false);
    }
}
