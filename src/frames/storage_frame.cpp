/*
 * Edits the storage settings of a database object and turns them into SQL: a combo box picks one
 * of three stacked pages, for tablespace and autovacuum, for temporary-table data retention, or
 * for parent tables. Init fills the combo for the object and ShowDefine loads the current settings
 * from the server. Save then calls Save on the controls, whose IsChanged answers steer the ALTER
 * text. GetSourceCreate builds the clauses of a CREATE statement, while GetSourceAlterV and
 * GetSourceAlterP build ALTER TABLE statements for autovacuum and inheritance. The position number
 * stored with each grid row links the loaded parents to the later ALTER statements, and
 * FPartitioned, set by ShowDefine, switches the autovacuum part off.
 */
#include "frames/storage_frame.h"

#include "controls/kdgrid.h"
#include "core/kdsub_catalog.h"
#include "controls/kdstdctl.h"
#include "controls/tool_window.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "frames/frame_support.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

// The order is shared by the whole frame: row 0 is the on/off option kept in FEnabled, and rows 1
// to 9 are numbers kept in FFields[t][row - 1]. Key is compared with the lower-cased option name
// from the server, so it must stay in lower case; Word is what the generated SQL shows. Moving a
// row means moving its entry in FieldNames and checking the ANALYZE rows 2 and 4.
const TVacuumOption VacuumOptions[10] = {
    {"自動バキュームデーモン", "autovacuum_enabled", "AUTOVACUUM_ENABLED"},
    {"VACUUMベースの境界値", "autovacuum_vacuum_threshold", "AUTOVACUUM_VACUUM_THRESHOLD"},
    {"ANALYZEベースの境界値", "autovacuum_analyze_threshold", "AUTOVACUUM_ANALYZE_THRESHOLD"},
    {"VACUUMスケール因数", "autovacuum_vacuum_scale_factor", "AUTOVACUUM_VACUUM_SCALE_FACTOR"},
    {"ANALYZEスケール因数", "autovacuum_analyze_scale_factor", "AUTOVACUUM_ANALYZE_SCALE_FACTOR"},
    {"VACUUMコスト・ディレイ", "autovacuum_vacuum_cost_delay", "AUTOVACUUM_VACUUM_COST_DELAY"},
    {"VACUUMコスト・リミット", "autovacuum_vacuum_cost_limit", "AUTOVACUUM_VACUUM_COST_LIMIT"},
    {"最小フリーズ年数", "autovacuum_freeze_min_age", "AUTOVACUUM_FREEZE_MIN_AGE"},
    {"最大フリーズ年数", "autovacuum_freeze_max_age", "AUTOVACUUM_FREEZE_MAX_AGE"},
    {"テーブルフリーズ年数", "autovacuum_freeze_table_age", "AUTOVACUUM_FREEZE_TABLE_AGE"},
};

namespace {

// Index 0 is standard, 1 inheritance and 2 temporary. StorageType recognises the choice by
// comparing these texts with the combo's text, so the items must be added from this array.
const QString StorageTypeTexts[3] = {QStringLiteral("標準"), QStringLiteral("継承"), QStringLiteral("一時表")};

// Object names of the nine fields of each target.
const char *const FieldNames[2][9] = {
    {"txtVacuumThreshold", "txtAnalyzeThreshold", "txtVacuumFactor", "txtAnalyzeFactor", "txtVaccumDelay",
     "txtVacuumLimit", "txtFreezeMin", "txtFreezeMax", "txtFreezeTable"},
    {"txtToastVacuumThreshold", "txtToastAnalyzeThreshold", "txtToastVacuumFactor", "txtToastAnalyzeFactor",
     "txtToastVaccumDelay", "txtToastVacuumLimit", "txtToastFreezeMin", "txtToastFreezeMax", "txtToastFreezeTable"},
};

// Option rows that a TOAST table does not have (the ANALYZE settings).
bool IsAnalyzeRow(int row) { return row == 2 || row == 4; }

// The reloptions of a table and its TOAST table, one item per line, and the relation kind.
const char *VacuumSql =
    "SELECT array_to_string(REL.reloptions, E'\\n'), array_to_string(TST.reloptions, E'\\n'), REL.relkind "
    "FROM pg_class REL LEFT OUTER JOIN pg_class TST ON TST.oid = REL.reltoastrelid "
    "JOIN pg_namespace NMS ON NMS.oid = REL.relnamespace "
    "WHERE REL.relkind IN ('r', 'p') AND NMS.nspname = :SCHEMA AND REL.relname = :TBLNAME";

// The classic parents of a table (a partition's parent is no inheritance that can change),
// numbered by name.
const char *ParentsSql =
    "SELECT N.nspname, C.relname, row_number() OVER (ORDER BY C.relname, N.nspname) "
    "FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhparent JOIN pg_namespace N ON N.oid = C.relnamespace "
    "JOIN pg_class C2 ON C2.oid = I.inhrelid JOIN pg_namespace N2 ON N2.oid = C2.relnamespace "
    "WHERE N2.nspname = :SCHEMA AND C2.relname = :TBLNAME AND C2.relkind = 'r' AND NOT C2.relispartition "
    "ORDER BY 3";

// Tables that can be parents: ordinary tables outside the system schemas, partitions left out.
QString CandidatesSql()
{
    // Takes no parameters, because UserSchemasCondition supplies the schema filter as text that is
    // joined into the WHERE clause.
    return QStringLiteral("SELECT N.nspname, C.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                          "WHERE C.relkind = 'r' AND NOT C.relispartition AND ")
           + UserSchemasCondition(QStringLiteral("N.nspname")) + QStringLiteral(" ORDER BY N.nspname, C.relname");
}

// The pattern alone would also match an empty text and a single point, so both are ruled out
// first. "50", "0.05", ".5" and "5." pass; "-1" and "1e3" do not.
bool IsPlainNumber(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    return !s.isEmpty() && s != u"." && re.match(s).hasMatch();
}

// A boolean reloption value as the server reads it.
bool IsTrueText(const QString &s)
{
    const QString v = s.trimmed().toLower();
    return v == u"true" || v == u"t" || v == u"on" || v == u"1" || v == u"yes" || v == u"y" || v == u"tr" ||
           v == u"tru" || v == u"ye";
}

// A widget "shown" by the frame's rules (its own flag, whether or not the window is on screen).
bool Shown(const QWidget *w) { return !w->isHidden(); }

// The option lists are built with a comma after each item, so the final one has to lose it before
// the closing bracket. An empty list is left alone.
void RemoveLastComma(QStringList &lines)
{
    if (!lines.isEmpty() && lines.last().endsWith(QLatin1Char(',')))
        lines.last().chop(1);
}

} // namespace

// Turns "key=value" items into ten texts in the order of VacuumOptions. An option that is absent
// stays empty, which callers read as "not set"; unknown keys are ignored. For example
// "autovacuum_vacuum_threshold=50" gives "50" at index 1 and nine empty texts.
QStringList ParseVacuumOptions(const QStringList &reloptions)
{
    QStringList values(10);
    for (const QString &item : reloptions) {
        // Splitting the empty text of a table without options gives one empty item; it has no "="
        // and is skipped here.
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed().toLower();
        const QString value = item.mid(eq + 1).trimmed();
        for (int row = 0; row < 10; ++row) {
            if (key != QLatin1String(VacuumOptions[row].Key))
                continue;
            // The on/off option is reduced to "true" or "false" so that callers can compare it
            // with one spelling. A numeric option whose value is no plain number leaves its entry
            // as it was.
            if (row == 0)
                values[0] = IsTrueText(value) ? QStringLiteral("true") : QStringLiteral("false");
            else if (IsPlainNumber(value))
                values[row] = value;
        }
    }
    return values;
}

// Accepts "name" or "schema.name" and returns false for three or more parts or for text
// ReadSqlName rejects. The output arguments are written only on success; schema comes from
// Qualifier and may be empty.
bool ParseTableName(const QString &text, const TNameLength &length, QString &schema, QString &name)
{
    const TSqlName n = ReadSqlName(text, length);
    if (!n.Ok() || n.Parts.size() > 2)
        return false;
    schema = n.Qualifier();
    name = n.Name();
    return true;
}

// Each part goes through QuoteIdentifier separately, so the point between schema and name stays
// outside the quoting. A name that cannot be read throws, which ends the building of the SQL in
// the calling method.
QString QuotedTableName(const QString &text, const TNameLength &length)
{
    QString schema, name;
    if (!ParseTableName(text, length, schema, name))
        throw std::runtime_error("親テーブル名が正しくありません。");
    return schema.isEmpty() ? QuoteIdentifier(name) : QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name);
}

// ---------------------------------------------------------------------------------------------

TfraStorage::TfraStorage(QWidget *AOwner) : QWidget(AOwner)
{
    // The three pages are built first and the signals connected afterwards, so filling the
    // controls here does not reach SetModified.
    setObjectName(QStringLiteral("fraStorage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlStorageType = new QWidget(this);
    pnlStorageType->setObjectName(QStringLiteral("pnlStorageType"));
    auto *typeLayout = new QHBoxLayout(pnlStorageType);
    typeLayout->setContentsMargins(4, 2, 4, 2);
    typeLayout->addWidget(new QLabel(QStringLiteral("格納方法"), pnlStorageType));
    cmbStorageType = new TkdComboBox(pnlStorageType);
    cmbStorageType->setObjectName(QStringLiteral("cmbStorageType"));
    cmbStorageType->SetCharCase(ecUpperCase);
    // A single standard entry gives StorageType a valid answer until Init fills the list for the
    // real object.
    cmbStorageType->addItem(StorageTypeTexts[0]);
    cmbStorageType->setMinimumWidth(140);
    typeLayout->addWidget(cmbStorageType);
    typeLayout->addStretch();
    layout->addWidget(pnlStorageType);

    pagStorage = new QStackedWidget(this);
    pagStorage->setObjectName(QStringLiteral("pagStorage"));
    layout->addWidget(pagStorage, 1);

    // Standard storage: tablespace and autovacuum settings.
    tabDefault = new QWidget(pagStorage);
    tabDefault->setObjectName(QStringLiteral("tabDefault"));
    auto *defLayout = new QVBoxLayout(tabDefault);
    auto *tbsRow = new QHBoxLayout;
    tbsRow->addWidget(new QLabel(QStringLiteral("表領域"), tabDefault));
    auto *tbs = new TDropDownComboBox(tabDefault);
    // The tablespace names are read when the list is opened, so building the frame needs no
    // connection.
    tbs->OnDropDown = [this] { cmbTBSDropDown(); };
    cmbTBS = tbs;
    cmbTBS->setObjectName(QStringLiteral("cmbTBS"));
    cmbTBS->setEditable(true);
    cmbTBS->setInsertPolicy(QComboBox::NoInsert);
    cmbTBS->setMaxVisibleItems(20);
    cmbTBS->setMinimumWidth(200);
    tbsRow->addWidget(cmbTBS);
    tbsRow->addStretch();
    defLayout->addLayout(tbsRow);
    chkAutoVacuum = new TkdCheckBox(QStringLiteral("自動バキューム"), tabDefault);
    chkAutoVacuum->setObjectName(QStringLiteral("chkAutoVacuum"));
    defLayout->addWidget(chkAutoVacuum);

    grpAutoVacuum = new QGroupBox(tabDefault);
    grpAutoVacuum->setObjectName(QStringLiteral("grpAutoVacuum"));
    auto *grid = new QGridLayout(grpAutoVacuum);
    rdoVacuumTarget = new QGroupBox(QStringLiteral("バキューム対象"), grpAutoVacuum);
    rdoVacuumTarget->setObjectName(QStringLiteral("rdoVacuumTarget"));
    auto *targetLayout = new QHBoxLayout(rdoVacuumTarget);
    rdoTargetTable = new QRadioButton(QStringLiteral("テーブル"), rdoVacuumTarget);
    rdoTargetToast = new QRadioButton(QStringLiteral("トーストテーブル"), rdoVacuumTarget);
    rdoTargetTable->setChecked(true);
    targetLayout->addWidget(rdoTargetTable);
    targetLayout->addWidget(rdoTargetToast);
    grid->addWidget(rdoVacuumTarget, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QString::fromUtf8(VacuumOptions[0].Label), grpAutoVacuum), 1, 0);
    chkEnabled = new TkdCheckBox(grpAutoVacuum);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkToastEnabled = new TkdCheckBox(grpAutoVacuum);
    chkToastEnabled->setObjectName(QStringLiteral("chkToastEnabled"));
    // The check boxes for the table and for its TOAST table share one grid cell, as do the paired
    // number fields below. rdoVacuumTargetClick must therefore keep exactly one of each pair
    // visible.
    grid->addWidget(chkEnabled, 1, 1);
    grid->addWidget(chkToastEnabled, 1, 1);
    FEnabled[0] = chkEnabled;
    FEnabled[1] = chkToastEnabled;
    for (int row = 1; row < 10; ++row) {
        auto *label = new QLabel(QString::fromUtf8(VacuumOptions[row].Label), grpAutoVacuum);
        grid->addWidget(label, row + 1, 0);
        if (row == 2)
            lblAnalyzeThreshold = label;
        if (row == 4)
            lblAnalyzeFactor = label;
        // Option row r sits in grid row r + 1, below the target choice and the on/off row, and in
        // FFields[t][r - 1]. Row 4, for instance, is in grid row 5 and FFields[t][3].
        for (int t = 0; t < 2; ++t) {
            auto *f = new TkdNumEdit(grpAutoVacuum);
            f->setObjectName(QString::fromLatin1(FieldNames[t][row - 1]));
            f->setMaximumWidth(120);
            grid->addWidget(f, row + 1, 1);
            FFields[t][row - 1] = f;
        }
    }
    grid->setColumnStretch(2, 1);
    defLayout->addWidget(grpAutoVacuum);
    defLayout->addStretch();
    // Hidden until cmbStorageTypeChange finds that the object is a table with autovacuum settings.
    chkAutoVacuum->hide();
    grpAutoVacuum->hide();
    pagStorage->addWidget(tabDefault);

    // Temporary table: data retention.
    tabTemporary = new QWidget(pagStorage);
    tabTemporary->setObjectName(QStringLiteral("tabTemporary"));
    auto *tmpLayout = new QVBoxLayout(tabTemporary);
    grpOnCommit = new QGroupBox(QStringLiteral("データ保持期間"), tabTemporary);
    grpOnCommit->setObjectName(QStringLiteral("grpOnCommit"));
    auto *onCommitLayout = new QVBoxLayout(grpOnCommit);
    rdoTransaction = new TkdRadioButton(QStringLiteral("コミット後にデータ削除"), grpOnCommit);
    rdoTransaction->setObjectName(QStringLiteral("rdoTransaction"));
    rdoSession = new TkdRadioButton(QStringLiteral("セッション終了後にデータ削除"), grpOnCommit);
    rdoSession->setObjectName(QStringLiteral("rdoSession"));
    onCommitLayout->addWidget(rdoTransaction);
    onCommitLayout->addWidget(rdoSession);
    tmpLayout->addWidget(grpOnCommit);
    tmpLayout->addStretch();
    pagStorage->addWidget(tabTemporary);

    // Inheritance: the parent tables.
    tabPartition = new QWidget(pagStorage);
    tabPartition->setObjectName(QStringLiteral("tabPartition"));
    auto *partLayout = new QVBoxLayout(tabPartition);
    auto *bar = new QToolBar(tabPartition);
    btnPartIns = new QToolButton(bar);
    btnPartIns->setObjectName(QStringLiteral("btnPartIns"));
    btnPartIns->setToolTip(QStringLiteral("パーティションの追加"));
    btnPartIns->setIcon(FrameImage(39));
    btnPartDel = new QToolButton(bar);
    btnPartDel->setObjectName(QStringLiteral("btnPartDel"));
    btnPartDel->setToolTip(QStringLiteral("パーティションの削除"));
    btnPartDel->setIcon(FrameImage(40));
    btnField = new QToolButton(bar);
    btnField->setObjectName(QStringLiteral("btnField"));
    btnField->setText(QStringLiteral("項目一覧"));
    bar->addWidget(btnPartIns);
    bar->addWidget(btnPartDel);
    QAction *fieldAction = bar->addWidget(btnField);
    // A widget inside a QToolBar is shown and hidden through the action that addWidget returns;
    // hiding the button itself would not last.
    fieldAction->setVisible(false);
    partLayout->addWidget(bar);
    grdPartition = new TkdStringGrid(tabPartition);
    grdPartition->setObjectName(QStringLiteral("grdPartition"));
    grdPartition->SetColCount(1);
    grdPartition->SetFixedRows(1);
    // One heading row and one blank entry row are the least the grid holds; btnPartDelClick keeps
    // to the same minimum.
    grdPartition->SetRowCount(2);
    grdPartition->SetHeader({QStringLiteral("親テーブル名")});
    grdPartition->setColumnWidth(0, 389);
    grdPartition->verticalHeader()->setDefaultSectionSize(18);
    grdPartition->SetEditStyles(0, gePickList);
    grdPartition->OnGetPickListitems = [this](int c, int r, QStringList &items) { FillPickList(c, r, items); };
    partLayout->addWidget(grdPartition, 1);
    pagStorage->addWidget(tabPartition);
    pagStorage->setCurrentWidget(tabDefault);

    // Every user change marks the host modified.
    connect(cmbStorageType, &QComboBox::currentIndexChanged, this, [this] { cmbStorageTypeChange(); });
    // The clicked signal comes from the user and not from setChecked, so code that sets this box
    // has to call chkAutoVacuumClick itself, as ShowDefine does.
    connect(chkAutoVacuum, &QCheckBox::clicked, this, [this] { chkAutoVacuumClick(); });
    connect(rdoTargetTable, &QRadioButton::clicked, this, [this] { rdoVacuumTargetClick(); });
    connect(rdoTargetToast, &QRadioButton::clicked, this, [this] { rdoVacuumTargetClick(); });
    connect(cmbTBS, &QComboBox::currentTextChanged, this, [this] { SetModified(); });
    connect(rdoTransaction, &QRadioButton::toggled, this, [this] { SetModified(); });
    connect(rdoSession, &QRadioButton::toggled, this, [this] { SetModified(); });
    for (int t = 0; t < 2; ++t) {
        // These signals also fire when code changes a value, so loading settings from the server
        // marks the host modified too.
        connect(FEnabled[t], &QCheckBox::stateChanged, this, [this] { SetModified(); });
        for (TkdNumEdit *f : FFields[t])
            connect(f, &QLineEdit::textChanged, this, [this] { SetModified(); });
    }
    connect(grdPartition, &TkdStringGrid::OnSetEditText, this, [this] { SetModified(); });
    connect(btnPartIns, &QToolButton::clicked, this, [this] { btnPartInsClick(); });
    connect(btnPartDel, &QToolButton::clicked, this, [this] { btnPartDelClick(); });
    // Brings the overlapping controls into line with the table target chosen above.
    rdoVacuumTargetClick();
}

TkdForm *TfraStorage::Host() const
{
    return FrameHost(this);
}

// Without a host or a connection form, the UTF-8 name length rule is used, so names can still be
// parsed.
TNameLength TfraStorage::NameLength() const
{
    TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
    return conn ? conn->NameLength() : TNameLength::Utf8();
}

void TfraStorage::SetModified()
{
    if (TkdForm *h = Host())
        h->SetModified(true);
}

// A frame without a host counts as not new.
bool TfraStorage::HostIsNew() const
{
    TkdForm *h = Host();
    return h && h->IsNew();
}

// The result, 0 for the table and 1 for the TOAST table, indexes FEnabled and FFields and is also
// the column number of the options in VacuumSql.
int TfraStorage::Target() const
{
    return rdoTargetToast->isChecked() ? 1 : 0;
}

// Goes by the text because the index means different things: entry 1 is temporary for a new table
// but inheritance for an existing one. Text that matches neither, including an empty combo, counts
// as standard.
TStorageType TfraStorage::StorageType() const
{
    const QString text = cmbStorageType->currentText();
    if (text == StorageTypeTexts[2])
        return ptTemp;
    if (text == StorageTypeTexts[1])
        return ptPartition;
    return ptNormal;
}

// Stores the names on each call, but fills the combo only while FObjType is negative or 45.
// ShowDefine looks its entry up in this list, so Init has to run first.
void TfraStorage::Init(const QString &Schema, const QString &ObjectName)
{
    FSchema = Schema;
    FObjectName = ObjectName;
    TableName = ObjectName;
    if (!(FObjType < 0 || FObjType == 45))
        return;
    FIsInit = true;
    TkdForm *host = Host();
    FObjType = host ? host->ObjType() : 0;
    const bool isNew = HostIsNew();
    // Clearing and filling would fire currentIndexChanged with a half-built list. The handler is
    // called once by hand at the end instead.
    QSignalBlocker block(cmbStorageType);
    cmbStorageType->clear();
    // An existing temporary table gets the temporary entry alone. A new table gets standard,
    // temporary and inheritance, another existing table standard and inheritance, and an object
    // that is no table only standard.
    if (!(IsTable() && !isNew && InTempSchema()))
        cmbStorageType->addItem(StorageTypeTexts[0]);
    if (IsTable()) {
        if (isNew) {
            cmbStorageType->addItem(StorageTypeTexts[2]);
            cmbStorageType->addItem(StorageTypeTexts[1]);
        } else if (InTempSchema()) {
            cmbStorageType->addItem(StorageTypeTexts[2]);
        } else {
            cmbStorageType->addItem(StorageTypeTexts[1]);
        }
    }
    cmbStorageType->setCurrentIndex(0);
    cmbStorageTypeChange();
}

// Shows the page for the chosen storage type and decides whether the autovacuum controls appear.
// It uses FPartitioned, so ShowDefine calls it only after reading the relation kind. The page
// shown here also decides what GetSourceCreate and GetSourceAlterP write.
void TfraStorage::cmbStorageTypeChange()
{
    btnPartIns->setEnabled(true);
    btnPartDel->setEnabled(true);
    grpAutoVacuum->hide();
    switch (StorageType()) {
    case ptNormal: {
        pagStorage->setCurrentWidget(tabDefault);
        // A partitioned table has no autovacuum settings of its own (the server refuses them).
        const bool vacuum = IsTable() && !FPartitioned;
        grpAutoVacuum->setVisible(vacuum);
        chkAutoVacuum->setVisible(vacuum);
        break;
    }
    case ptPartition:
        pagStorage->setCurrentWidget(tabPartition);
        break;
    case ptTemp:
        pagStorage->setCurrentWidget(tabTemporary);
        // ON COMMIT is given when a temporary table is created, so the choice is hidden for one
        // that already exists.
        grpOnCommit->setVisible(HostIsNew() || !InTempSchema());
        break;
    }
    SetModified();
}

void TfraStorage::ShowDefine()
{
    TkdWaitCursor wait;
    // The preselected type is temporary or standard. Parents do not lead to the inheritance page
    // being preselected; they are loaded into its grid all the same.
    const QString wanted = (IsTable() && !HostIsNew() && InTempSchema())
                               ? StorageTypeTexts[2]
                               : StorageTypeTexts[0];
    TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
    if (IsTable() && conn) {
        // Reset before the query, so that a table the server does not return is not treated as
        // partitioned because of an earlier load.
        FPartitioned = false;
        const QList<TFrameRow> rows = ReadFrameRows(conn, QString::fromLatin1(VacuumSql), {FSchema, TableName});
        if (!rows.isEmpty()) {
            const TFrameRow &r = rows.first();
            FPartitioned = r.value(2).toString() == u"p";
            const QStringList table = ParseVacuumOptions(r.value(0).toString().split(QLatin1Char('\n')));
            // A table without a TOAST table gives a null here, hence ten empty values.
            const QStringList toast = ParseVacuumOptions(r.value(1).toString().split(QLatin1Char('\n')));
            // Custom settings are shown whenever any option of the table or its TOAST table is set.
            bool any = false;
            for (int i = 0; i < 10; ++i)
                any = any || !table[i].isEmpty() || !toast[i].isEmpty();
            if (any) {
                chkAutoVacuum->setChecked(true);
                const QStringList *sets[2] = {&table, &toast};
                for (int t = 0; t < 2; ++t) {
                    FEnabled[t]->setChecked(sets[t]->at(0) == u"true");
                    for (int row = 1; row < 10; ++row)
                        FFields[t][row - 1]->setText(sets[t]->at(row));
                }
            }
            // Called by hand to bring the enabled state into line, since setChecked sends no
            // clicked signal.
            chkAutoVacuumClick();
        }
        // Parents.
        grdPartition->SetRowCount(2);
        grdPartition->SetCells(0, 1, QString());
        grdPartition->SetObjects(0, 1, QVariant());
        const QList<QPair<QString, int>> parents = ReadParents();
        // One heading row, the parents and one blank row for typing: two parents give four rows,
        // with parent k in row k + 1.
        grdPartition->SetRowCount(int(parents.size()) + 2);
        for (int k = 0; k < parents.size(); ++k) {
            grdPartition->SetCells(0, k + 1, parents[k].first);
            // The parent's position, counted from 1, is the row's marker. It stays with the row
            // when the name is retyped, which lets GetSourceAlterP tell a replaced parent from an
            // added one.
            grdPartition->SetObjects(0, k + 1, parents[k].second);
        }
        grdPartition->SetCells(0, int(parents.size()) + 1, QString());
        // Marker 0 means that the row stands for no parent on the server; a name typed here is an
        // addition.
        grdPartition->SetObjects(0, int(parents.size()) + 1, 0);
        grdPartition->SetCurrentCell(0, 1);
    }
    const int index = cmbStorageType->findText(wanted);
    {
        // Setting an index that is already current would send no signal. Blocking it and calling
        // the handler directly makes the page update run exactly once in either case, with the new
        // FPartitioned.
        QSignalBlocker block(cmbStorageType);
        cmbStorageType->setCurrentIndex(index);
    }
    cmbStorageTypeChange();
}

// Returns each parent as a quoted "schema.name" with its position in name order, counted from 1.
// The list is empty when there is no connection. Positions are counted anew at each call and are
// matched with the markers in the grid.
QList<QPair<QString, int>> TfraStorage::ReadParents() const
{
    QList<QPair<QString, int>> parents;
    TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
    if (!conn)
        return parents;
    for (const TFrameRow &r : ReadFrameRows(conn, QString::fromLatin1(ParentsSql), {FSchema, FObjectName}))
        parents << qMakePair(QuoteIdentifier(r.value(0).toString()) + QLatin1Char('.') +
                                 QuoteIdentifier(r.value(1).toString()),
                             r.value(2).toInt());
    return parents;
}

// Reads the options again for the selected target only and overwrites its controls; the other
// target keeps its values. If the server returns no row, nothing changes.
void TfraStorage::GetVacuumData()
{
    TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
    if (!conn || !IsTable())
        return;
    TkdWaitCursor wait;
    const QList<TFrameRow> rows = ReadFrameRows(conn, QString::fromLatin1(VacuumSql), {FSchema, TableName});
    if (rows.isEmpty())
        return;
    const int t = Target();
    const QStringList values = ParseVacuumOptions(rows.first().value(t).toString().split(QLatin1Char('\n')));
    FEnabled[t]->setChecked(values[0] == u"true");
    for (int row = 1; row < 10; ++row)
        FFields[t][row - 1]->setText(values[row]);
}

// Covers the controls that IsCreate and the source builders later ask for IsChanged. An input
// added to that change detection needs its Save call here as well.
void TfraStorage::Save()
{
    cmbStorageType->Save();
    rdoTransaction->Save();
    rdoSession->Save();
    cmbTBS->Save();
    chkAutoVacuum->Save();
    for (int t = 0; t < 2; ++t) {
        FEnabled[t]->Save();
        for (TkdNumEdit *f : FFields[t])
            f->Save();
    }
    grdPartition->Save();
}

// Looks only at the tablespace and the data retention choice. Autovacuum and parent changes are
// left out because GetSourceAlterV and GetSourceAlterP express them as ALTER TABLE.
bool TfraStorage::IsCreate() const
{
    return cmbTBS->IsChanged() || rdoTransaction->IsChanged() || rdoSession->IsChanged();
}

void TfraStorage::chkAutoVacuumClick()
{
    const bool on = chkAutoVacuum->isChecked();
    const int t = Target();
    rdoVacuumTarget->setEnabled(on);
    FEnabled[t]->setEnabled(on);
    for (TkdNumEdit *f : FFields[t])
        f->setEnabled(on);
    // Must follow the loop: with the TOAST target selected the loop has just enabled its two
    // ANALYZE fields as well, and this call disables them again.
    rdoVacuumTargetClick();
    SetModified();
}

void TfraStorage::rdoVacuumTargetClick()
{
    const int t = Target();
    for (int s = 0; s < 2; ++s) {
        FEnabled[s]->setVisible(s == t);
        for (TkdNumEdit *f : FFields[s])
            f->setVisible(s == t);
    }
    const bool table = t == 0;
    lblAnalyzeThreshold->setEnabled(table);
    lblAnalyzeFactor->setEnabled(table);
    if (table) {
        // Indexes 1 and 3 are option rows 2 and 4, the two ANALYZE settings, because FFields
        // starts at row 1.
        FFields[0][1]->setEnabled(chkAutoVacuum->isChecked());
        FFields[0][3]->setEnabled(chkAutoVacuum->isChecked());
    } else {
        // A TOAST table has no ANALYZE settings.
        FFields[1][1]->setEnabled(false);
        FFields[1][3]->setEnabled(false);
    }
}

void TfraStorage::btnPartInsClick()
{
    grdPartition->setFocus();
    const int row = grdPartition->RowCount();
    grdPartition->SetRowCount(row + 1);
    grdPartition->SetCells(0, row, QString());
    // Marker 0 makes GetSourceAlterP write INHERIT for this row once a name is filled in.
    grdPartition->SetObjects(0, row, 0);
    SetModified();
}

void TfraStorage::btnPartDelClick()
{
    grdPartition->setFocus();
    // The heading and one entry row always remain, so with only two rows nothing is deleted. To
    // drop the last parent, its cell is emptied instead.
    if (grdPartition->RowCount() > 2 && grdPartition->Row() >= 1)
        grdPartition->DeleteRow(grdPartition->Row());
    SetModified();
}

void TfraStorage::cmbTBSDropDown()
{
    TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
    if (!conn)
        return;
    QStringList names;
    conn->GetTBS(names);
    names.sort();
    ReplaceDropDownItems(cmbTBS, names);
    FTBSFilled = true;
}

// Offers the possible parents for the name column, below the heading. The list is read from the
// server at the first opening and then reused for the life of the frame, even if it was empty.
void TfraStorage::FillPickList(int col, int row, QStringList &items)
{
    if (col != 0 || row < 1)
        return;
    if (!FPickFilled) {
        TkdConnForm *conn = Host() ? Host()->OwnerForm() : nullptr;
        if (!conn)
            return;
        TkdWaitCursor wait;
        FPickList.clear();
        for (const TFrameRow &r : ReadFrameRows(conn, CandidatesSql(), {}))
            FPickList << QuoteIdentifier(r.value(0).toString()) + QLatin1Char('.') + QuoteIdentifier(r.value(1).toString());
        // Set only after the read has finished, so a missing connection or a failed query leads to
        // another try at the next opening.
        FPickFilled = true;
    }
    items = FPickList;
}

// Collects the storage clauses that follow the column list of a CREATE statement. The visible page
// decides which clauses apply. In show mode ShowStorageSource can suppress them all; in the other
// modes the script option Storage governs WITH and TABLESPACE.
void TfraStorage::GetSourceCreate(QStringList &Source)
{
    TkdForm *host = Host();
    if (!host)
        return;
    const TkdOption &opt = TkdOption::Global();
    if (opt.flgCallFromTbl)
        host->SourceMode = smShow;
    const bool show = host->SourceMode == smShow;
    if (show && !opt.ShowStorageSource)
        return;
    const bool storage = TScriptOption::Global().Storage;
    TkdWaitCursor wait;
    QStringList lines;
    QWidget *page = pagStorage->currentWidget();
    if (page == tabDefault) {
        // For an existing table the parents come from the server and not from the grid, so edits
        // not yet applied do not appear here.
        if (!host->IsNew() && IsTable()) {
            QStringList parents;
            for (const auto &p : ReadParents())
                parents << p.first;
            if (!parents.isEmpty())
                lines << QStringLiteral("INHERITS (") + parents.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        // In show mode the check box decides; in a script the filled values are written whether or
        // not it is checked.
        if ((show && chkAutoVacuum->isChecked()) || (!show && storage)) {
            QStringList with;
            // Both targets go into one WITH list, told apart by the prefix. A table threshold of
            // 50 and a TOAST cost limit of 200 give "AUTOVACUUM_VACUUM_THRESHOLD = 50," and then
            // "TOAST.AUTOVACUUM_VACUUM_COST_LIMIT = 200" without a comma.
            for (int t = 0; t < 2; ++t) {
                const QString prefix = t == 0 ? QStringLiteral("    ") : QStringLiteral("    TOAST.");
                if (FEnabled[t]->isChecked())
                    with << prefix + QStringLiteral("AUTOVACUUM_ENABLED = TRUE,");
                for (int row = 1; row < 10; ++row) {
                    const QString text = FFields[t][row - 1]->text().trimmed();
                    if (!text.isEmpty() && !(t == 1 && IsAnalyzeRow(row)))
                        with << prefix + QString::fromLatin1(VacuumOptions[row].Word) + QStringLiteral(" = ") + text +
                                    QLatin1Char(',');
                }
            }
            if (!with.isEmpty()) {
                RemoveLastComma(with);
                lines << QStringLiteral("WITH (") << with << QStringLiteral(")");
            }
        }
        // A catalog name, whole: a tablespace named by blanks is a tablespace; only an
        // empty box is none.
        if ((show || storage) && Shown(cmbTBS) && !cmbTBS->currentText().isEmpty())
            lines << QStringLiteral("TABLESPACE ") + QuoteIdentifier(cmbTBS->currentText());
    }
    // With neither button chosen no clause is written and the server's default applies.
    if (page == tabTemporary && IsTable()) {
        if (rdoTransaction->isChecked())
            lines << QStringLiteral("ON COMMIT DELETE ROWS");
        else if (rdoSession->isChecked())
            lines << QStringLiteral("ON COMMIT PRESERVE ROWS");
    }
    if (host->IsNew() && grdPartition->IsChanged()) {
        QStringList parents;
        for (int row = 1; row < grdPartition->RowCount(); ++row)
            if (!grdPartition->IsNull(0, row))
                parents << QuotedTableName(grdPartition->Cells(0, row), NameLength());
        if (!parents.isEmpty())
            lines << QStringLiteral("INHERITS (") + parents.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // The clauses are handed over in one step at the end, so an exception from a wrong parent name
    // leaves Source without a partial result.
    Source << lines;
}

// Sorts the options into those to SET and those to RESET and writes at most one statement for
// each. With chkAutoVacuum checked, all filled values are set, changed or not; otherwise only
// changed ones are.
void TfraStorage::GetSourceAlterV(QStringList &Source) const
{
    if (FPartitioned || !IsTable())
        return; // no autovacuum settings of its own
    const QString s = QStringLiteral("ALTER TABLE ") + QuoteIdentifier(FSchema) + QLatin1Char('.') +
                      QuoteIdentifier(FObjectName);
    const bool on = chkAutoVacuum->isChecked();
    const bool onChanged = chkAutoVacuum->IsChanged();
    QStringList set, reset;
    for (int t = 0; t < 2; ++t) {
        const QString prefix = t == 0 ? QStringLiteral("    ") : QStringLiteral("    TOAST.");
        TkdCheckBox *e = FEnabled[t];
        if (e->isChecked() && (e->IsChanged() || on))
            set << prefix + QStringLiteral("AUTOVACUUM_ENABLED = TRUE,");
        for (int row = 1; row < 10; ++row) {
            if (t == 1 && IsAnalyzeRow(row))
                continue; // a TOAST table has no ANALYZE settings
            TkdNumEdit *f = FFields[t][row - 1];
            const QString text = f->text().trimmed();
            if (!text.isEmpty() && (f->IsChanged() || on))
                set << prefix + QString::fromLatin1(VacuumOptions[row].Word) + QStringLiteral(" = ") + text + QLatin1Char(',');
        }
    }
    for (int t = 0; t < 2; ++t) {
        const QString prefix = t == 0 ? QStringLiteral("    ") : QStringLiteral("    TOAST.");
        TkdCheckBox *e = FEnabled[t];
        const bool tableRule = t == 0;
        // A disabled table control is reset only if chkAutoVacuum itself changed. For example,
        // with a stored threshold of 50, unchecking the box disables the field; its text is
        // unchanged, so it is not set, but it lands in the RESET list.
        auto disabledReset = [&](const QWidget *w) { return !w->isEnabled() && (!tableRule || onChanged); };
        if ((e->IsChanged() && !e->isChecked()) || disabledReset(e))
            reset << prefix + QStringLiteral("AUTOVACUUM_ENABLED,");
        for (int row = 1; row < 10; ++row) {
            if (t == 1 && IsAnalyzeRow(row))
                continue;
            TkdNumEdit *f = FFields[t][row - 1];
            if ((f->IsChanged() && f->text().trimmed().isEmpty()) || disabledReset(f))
                reset << prefix + QString::fromLatin1(VacuumOptions[row].Word) + QLatin1Char(',');
        }
    }
    // SET comes before RESET, so an option in both lists, such as a value edited just before the
    // box was unchecked, ends up reset. Empty lists are skipped because the server does not accept
    // empty brackets.
    if (!set.isEmpty()) {
        RemoveLastComma(set);
        Source << s + QStringLiteral(" SET (") << set << QStringLiteral(")") << QStringLiteral(";");
    }
    if (!reset.isEmpty()) {
        RemoveLastComma(reset);
        Source << s + QStringLiteral(" RESET (") << reset << QStringLiteral(")") << QStringLiteral(";");
    }
}

// Compares the parent grid with the parents on the server and writes INHERIT and NO INHERIT
// statements. It does so only while the inheritance page is shown. A wrong name throws before
// Source is touched.
void TfraStorage::GetSourceAlterP(QStringList &Source)
{
    TkdForm *host = Host();
    if (!host || pagStorage->currentWidget() != tabPartition)
        return;
    if (host->SourceMode == smShow && !TkdOption::Global().ShowStorageSource)
        return;
    const QString s = QStringLiteral("ALTER TABLE ") + QuoteIdentifier(FSchema) + QLatin1Char('.') +
                      QuoteIdentifier(FObjectName);
    // A marker of 0 is an added row; a positive one is the position of the loaded parent. An unset
    // value converts to 0 and so also counts as added.
    auto marker = [this](int row) { return grdPartition->Objects(0, row).toInt(); };
    // Every hand-typed name is checked before any statement is built.
    for (int row = 1; row < grdPartition->RowCount(); ++row)
        if (!grdPartition->IsNull(0, row))
            QuotedTableName(grdPartition->Cells(0, row), NameLength());
    TkdWaitCursor wait;
    QStringList out;
    // Added parents.
    for (int row = 1; row < grdPartition->RowCount(); ++row)
        if (!grdPartition->IsNull(0, row) && marker(row) == 0)
            out << s + QStringLiteral(" INHERIT ") + QuotedTableName(grdPartition->Cells(0, row), NameLength()) << QStringLiteral(";");
    // Replaced parents: the parent at the row's position is exchanged for the typed name.
    const QList<QPair<QString, int>> parents = ReadParents();
    // Kept apart so that all removals of replaced parents run before their additions. If rows A
    // and B are swapped, adding B while it is still a parent would fail; the order here is NO
    // INHERIT A, NO INHERIT B, INHERIT B, INHERIT A.
    QStringList removals, additions;
    for (int row = 1; row < grdPartition->RowCount(); ++row) {
        // Added rows are handled above and emptied rows below, so only loaded rows with a changed,
        // filled cell remain.
        if (marker(row) <= 0 || !grdPartition->IsChangedCell(0, row) || grdPartition->IsNull(0, row))
            continue;
        // Comparing the quoted form means that retyping the same qualified name in another
        // notation yields no statements.
        const QString typed = QuotedTableName(grdPartition->Cells(0, row), NameLength());
        for (const auto &p : parents)
            if (p.second == marker(row) && p.first != typed) {
                removals << s + QStringLiteral(" NO INHERIT ") + p.first << QStringLiteral(";");
                additions << s + QStringLiteral(" INHERIT ") + typed << QStringLiteral(";");
            }
    }
    out << removals << additions;
    // Removed parents: a position that no filled row carries any more.
    for (const auto &p : parents) {
        // With parents 1, 2 and 3, emptying the row with marker 2 leaves no match for 2, and that
        // parent is dropped. A replaced row is still filled and keeps its marker, so its old
        // parent is not removed a second time.
        bool kept = false;
        for (int row = 1; row < grdPartition->RowCount() && !kept; ++row)
            kept = marker(row) == p.second && !grdPartition->IsNull(0, row);
        if (!kept)
            out << s + QStringLiteral(" NO INHERIT ") + p.first << QStringLiteral(";");
    }
    Source << out;
}
