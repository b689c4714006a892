#include "frames/data_frame.h"

#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/kdsharedsettings.h"
#include "core/kdclipboard.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "frames/data_frame_sql.h"
#include "frames/date_popup.h"
#include "frames/frame_support.h"
#include "frames/memo_dialog.h"
#include "frames/xls_sql_dialog.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/workbook.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxWidthColumns = 100; // grids of this many columns keep no stored widths
const QString SectionV = QStringLiteral("COLWIDTH_V");
const QString SectionH = QStringLiteral("COLWIDTH_H");

bool IsTextKind(db::FieldType t)
{
    return t == db::FieldType::WideString || t == db::FieldType::FixedWideChar || t == db::FieldType::WideMemo;
}

bool IsDateKind(db::FieldType t)
{
    return t == db::FieldType::Date || t == db::FieldType::DateTime;
}

QString QuoteName(const QString &Name)
{
    return QuoteIdentifier(Name, true);
}

// The parameter values of a query, to put back after its text was rebuilt.
struct SavedParam {
    QString name;
    db::ParamType type;
    QVariant value;
};

std::vector<SavedParam> SaveParams(db::Query *q)
{
    std::vector<SavedParam> out;
    for (int i = 0; i < q->paramCount(); ++i)
        out.push_back({q->param(i).name(), q->param(i).dataType(), q->param(i).value()});
    return out;
}

void RestoreParams(db::Query *q, const std::vector<SavedParam> &saved)
{
    for (const SavedParam &p : saved) {
        if (db::Param *to = q->findParam(p.name)) {
            to->setDataType(p.type);
            to->setValue(p.value);
        }
    }
}

// What became of the table a change of the grid was to write to (the connection window's
// check of followed objects, in the words of its findings); empty while it stands as shown.
QString ShownTableFinding(const QWidget *AFrame, const db::DataSet *AQuery, const db::DataSet::ShownTable &ATable)
{
    TkdForm *form = FrameHost(AFrame);
    TkdConnForm *conn = form ? form->OwnerForm() : nullptr;
    if (!conn || conn->dbsMain() != AQuery->connection())
        return QString();
    TkdCatalogObject was;
    was.Code = 45;
    was.Oid = ATable.oid;
    was.Schema = ATable.schema;
    was.Name = ATable.name;
    QList<TkdFollowedColumn> columns;
    for (const auto &c : ATable.columns)
        columns << TkdFollowedColumn{c.first, c.second};
    // The gate checks it alone: the change ran, and was undone, in the grid's own level.
    TkdObjectGate gate(conn);
    gate.Add(was, columns);
    if (gate.CheckBefore())
        return QString();
    return gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::Route);
}

} // namespace

TfraData::TfraData(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("fraData"));
    FQuery = new db::Query(nullptr, this);
    FQuery->setObjectName(QStringLiteral("qryData"));
    // Arrays and composites show their parts as nested columns (rows of the column-wise grid).
    FQuery->setObjectView(true);
    // A change that led to another table than the one shown is refused in the words of the
    // connection window's check of what became of it.
    FQuery->setTableFollower([this](const db::DataSet::ShownTable &t) { return ShownTableFinding(this, FQuery, t); });
    FModel = new TkdDataSetModel(FQuery, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FToolBar = new QWidget(this);
    FToolBar->setObjectName(QStringLiteral("scrButton"));
    FToolBar->setFixedWidth(24);
    FToolBar->setFocusPolicy(Qt::StrongFocus);
    // The button column scrolls (the wheel over it) when the frame is lower than its ten
    // buttons, so that the column does not set the frame's least height: a window that holds
    // the frame in a pane (the SQL window's results) could not give the panes beside it room.
    auto *buttons = new QScrollArea(this);
    buttons->setObjectName(QStringLiteral("scrButtonArea"));
    buttons->setFrameShape(QFrame::NoFrame);
    buttons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    buttons->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    buttons->setFocusPolicy(Qt::NoFocus);
    buttons->setFixedWidth(24);
    buttons->setWidgetResizable(true);
    buttons->setWidget(FToolBar);
    // The frame's own background shows behind the buttons, as before.
    buttons->viewport()->setAutoFillBackground(false);
    FToolBar->setAutoFillBackground(false);
    row->addWidget(buttons);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    row->addLayout(right, 1);
    BuildHoldBar(right);
    auto *stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stkGrids"));
    right->addWidget(stack, 1);

    FGrid1 = new TkdDBGridV(stack);
    FGrid1->setObjectName(QStringLiteral("grdData1"));
    FGrid2 = new TkdDBGridH(stack);
    FGrid2->setObjectName(QStringLiteral("grdData2"));
    stack->addWidget(FGrid1);
    stack->addWidget(FGrid2);
    for (TkdDBGridBase *g : {static_cast<TkdDBGridBase *>(FGrid1), static_cast<TkdDBGridBase *>(FGrid2)}) {
        ApplySharedSettings(g);
        g->SetOptions(dgDefaultOptions | dgBit(dgMultiSelect));
        g->SetDataSource(FModel);
        g->OnEditButtonClick = [this] { Guard([this] { EditCell(); }); };
        g->OnDblClick = [this, g] {
            if (FBtnUpdate->isChecked()) {
                Guard([this] { EditCell(); });
            } else if (db::Field *f = g->SelectedField(); f && f->holdsRecords()) {
                // A set of records can be looked at in the popup grid also while the result is
                // read-only.
                Guard([g] { g->ShowPopupEditor(g->SelectedIndex()); });
            }
        };
        for (QHeaderView *h : {g->horizontalHeader(), g->verticalHeader()}) {
            h->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(h, &QWidget::customContextMenuRequested, this, [this, g, h](const QPoint &pos) {
                ChooseMenu(g, h->mapTo(g, pos));
            });
        }
    }
    FGrid1->OnTitleClick = [this](TColumn *c) { Guard([this, c] { SortBy(c->Index()); }); };
    FGrid2->OnTitleClick = [this](TRow *r) { Guard([this, r] { SortBy(r->Index()); }); };
    FGrid1->OnDrawColumnCell() = [this](QPainter *p, const QRect &r, int col, TColumn *c, const TGridDrawState &s) {
        DrawCell(p, r, c->Field(), s, false, [&] { FGrid1->DefaultDrawColumnCell(p, r, col, c, s); });
    };
    FGrid2->OnDrawRowCell() = [this](QPainter *p, const QRect &r, int row, TRow *c, const TGridDrawState &s) {
        DrawCell(p, r, c->Field(), s, true, [&] { FGrid2->DefaultDrawRowCell(p, r, row, c, s); });
    };

    BuildToolBar();
    BuildMenus();
    connect(FQuery, &db::DataSet::afterOpen, this, &TfraData::AfterOpenClose);
    connect(FQuery, &db::DataSet::afterClose, this, &TfraData::AfterOpenClose);
    connect(FQuery, &db::DataSet::beforeClose, this, &TfraData::BeforeClose);
    connect(FQuery, &db::DataSet::stateChanged, this, &TfraData::UpdateButtons);
    connect(FQuery, &db::DataSet::holdChanged, this, &TfraData::UpdateHoldBar);
    connect(FQuery, &db::DataSet::afterClose, this, &TfraData::UpdateHoldBar);
    // Parts of longer arrays among rows read later get their columns after the grids have.
    connect(FModel, &QAbstractItemModel::columnsInserted, this, &TfraData::ApplyButtonStyles);
    FBtnUpdate->setChecked(TkdOption::Global().UpdateMode);
    btnGridTypeClick();
    AfterOpenClose();
}

TfraData::~TfraData()
{
    // The window closing closes the result: widths first, then the grids leave the data set
    // before it goes, and the query no longer calls back into the frame.
    if (FQuery->isActive())
        StoreWidths();
    FQuery->disconnect(this);
    FGrid1->SetDataSource(nullptr);
    FGrid2->SetDataSource(nullptr);
}

void TfraData::BuildToolBar()
{
    auto *col = new QVBoxLayout(FToolBar);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto add = [&](const QString &name, int image, const QString &hint, std::function<void()> work) {
        return AddFrameToolButton(FToolBar, col, name, image, hint, std::move(work));
    };
    auto separator = [&] { col->addSpacing(6); };
    FBtnUpdate = add(QStringLiteral("btnUpdate"), 88, QStringLiteral("結果を編集可能にする"), [this] { btnUpdateClick(); });
    FBtnUpdate->setCheckable(true);
    add(QStringLiteral("btnGridType"), 87, QStringLiteral("出力方向変更"), [this] { btnGridTypeClick(); });
    add(QStringLiteral("btnExcel"), 44, QStringLiteral("結果をExcelファイルに出力する"), [this] { btnExcelClick(); });
    add(QStringLiteral("btnCopy"), 21, QStringLiteral("結果をクリップボードに出力する"), [this] { btnCopyClick(); });
    separator();
    add(QStringLiteral("btnIns"), 39, QStringLiteral("レコードの挿入"), [this] { btnInsClick(); });
    add(QStringLiteral("btnDel"), 40, QStringLiteral("レコードの削除"), [this] { btnDelClick(); });
    separator();
    add(QStringLiteral("btnFirst"), 37, QString(), [this] { MoveTo(0); });
    add(QStringLiteral("btnPrev"), 35, QString(), [this] { MoveTo(1); });
    add(QStringLiteral("btnNext"), 36, QString(), [this] { MoveTo(2); });
    add(QStringLiteral("btnLast"), 38, QString(), [this] { MoveTo(3); });
    col->addStretch();
}

void TfraData::BuildHoldBar(QVBoxLayout *AColumn)
{
    // Above the grids while the result holds the layer's block open: what it holds, and the two
    // ways to let it go.
    FHoldBar = new QFrame(this);
    FHoldBar->setObjectName(QStringLiteral("pnlHold"));
    FHoldBar->setFrameShape(QFrame::StyledPanel);
    FHoldBar->setAutoFillBackground(true);
    QPalette pal = FHoldBar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    FHoldBar->setPalette(pal);
    auto *line = new QHBoxLayout(FHoldBar);
    line->setContentsMargins(6, 3, 3, 3);
    FHoldText = new QLabel(FHoldBar);
    FHoldText->setObjectName(QStringLiteral("lblHold"));
    FHoldText->setWordWrap(true);
    FHoldText->setTextFormat(Qt::PlainText);
    line->addWidget(FHoldText, 1);
    FBtnGiveUp = new QPushButton(QStringLiteral("読むのをやめる"), FHoldBar);
    FBtnGiveUp->setObjectName(QStringLiteral("btnGiveUp"));
    FBtnGiveUp->setFocusPolicy(Qt::TabFocus);
    connect(FBtnGiveUp, &QPushButton::clicked, this, [this] { Guard([this] { FQuery->giveUpRest(); }); });
    line->addWidget(FBtnGiveUp, 0, Qt::AlignVCenter);
    FHoldBar->hide();
    AColumn->addWidget(FHoldBar);
}

QString TfraData::HoldText() const
{
    if (!FQuery->holdsBlock())
        return QString();
    QString text = QStringLiteral("結果の残りの行を読めるように、トランザクションを開いたままにしています。");
    if (const QStringList tables = FQuery->heldTables(); !tables.isEmpty())
        text += QStringLiteral("ロックしているテーブル: %1。").arg(tables.join(QStringLiteral(", ")));
    text += QStringLiteral("最後まで読む (Ctrl+End) か「読むのをやめる」を押すと、トランザクションを終えてロックを解放します。"
                           "同じ接続で変更や別の文を実行すると、その前に残りの行を読み込みます。");
    if (FQuery->givingUpRollsBack())
        text += QStringLiteral("この文は関数を呼び出しているため、最後まで読まずにやめると、文による変更はすべて取り消されます。");
    return text;
}

void TfraData::UpdateHoldBar()
{
    const QString text = HoldText();
    if (text != FHoldText->text())
        FHoldText->setText(text);
    FHoldBar->setVisible(!text.isEmpty());
}

void TfraData::BuildMenus()
{
    FPopRecord = new QMenu(this);
    FPopRecord->setObjectName(QStringLiteral("popRecord"));
    auto item = [this](QMenu *m, const QString &name, const QString &text, std::function<void()> work) {
        QAction *a = m->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, work] { Guard(work); });
        return a;
    };
    item(FPopRecord, QStringLiteral("mnuIns"), QStringLiteral("レコードの挿入(&I)"), [this] { btnInsClick(); });
    item(FPopRecord, QStringLiteral("mnuCopy"), QStringLiteral("レコードのコピー(&C)"), [this] { VisibleGrid()->copy(); });
    item(FPopRecord, QStringLiteral("mnuPaste"), QStringLiteral("レコードの貼り付け(&V)"), [this] { VisibleGrid()->paste(); });
    item(FPopRecord, QStringLiteral("mnuDel"), QStringLiteral("レコードの削除(&D)"), [this] { btnDelClick(); });
    FPopColumn = new QMenu(this);
    FPopColumn->setObjectName(QStringLiteral("popColumn"));
    item(FPopColumn, QStringLiteral("mnuSort"), QStringLiteral("並び替え(&S)"), [this] { SortBy(FSelectedItem); });
    QMenu *group = FPopColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
    group->setObjectName(QStringLiteral("mnugroup"));
    group->menuAction()->setObjectName(QStringLiteral("mnugroup"));
    item(group, QStringLiteral("mnuCount"), QStringLiteral("件数(&C)"), [this] { ShowAggregate(QStringLiteral("COUNT")); });
    item(group, QStringLiteral("mnuSum"), QStringLiteral("合計(&S)"), [this] { ShowAggregate(QStringLiteral("SUM")); });
    item(group, QStringLiteral("mnuAverage"), QStringLiteral("平均(&A)"), [this] { ShowAggregate(QStringLiteral("AVG")); });
    item(group, QStringLiteral("mnuMax"), QStringLiteral("最大(&M)"), [this] { ShowAggregate(QStringLiteral("MAX")); });
    item(group, QStringLiteral("mnuMin"), QStringLiteral("最小(&N)"), [this] { ShowAggregate(QStringLiteral("MIN")); });
}

void TfraData::ChooseMenu(TkdDBGridBase *AGrid, const QPoint &APos)
{
    // The indicator column (row-wise) or row (column-wise) gives the record menu; the titles
    // give the column menu on the item under the mouse.
    QHeaderView *indicator = AGrid == FGrid1 ? AGrid->verticalHeader() : AGrid->horizontalHeader();
    QHeaderView *titles = AGrid == FGrid1 ? AGrid->horizontalHeader() : AGrid->verticalHeader();
    const QPoint global = AGrid->mapToGlobal(APos);
    if (indicator->isVisible() && indicator->geometry().contains(APos)) {
        FPopRecord->popup(global);
        return;
    }
    if (titles->isVisible() && titles->geometry().contains(APos)) {
        const QPoint local = titles->mapFrom(AGrid, APos);
        const int field = titles->logicalIndexAt(AGrid == FGrid1 ? local.x() : local.y());
        FSelectedItem = 0;
        const int count = AGrid->ItemCount();
        for (int i = 0; i < count; ++i) {
            const int fi = AGrid == FGrid1 ? FGrid1->Columns()[i]->FieldIndex() : FGrid2->Rows()[i]->FieldIndex();
            if (fi == field) {
                FSelectedItem = i;
                break;
            }
        }
        FPopColumn->popup(global);
    }
}

bool TfraData::Guard(const std::function<void()> &AWork)
{
    return GuardedCall(AWork);
}

TkdDataFrameHost *TfraData::Host() const
{
    return dynamic_cast<TkdDataFrameHost *>(FrameHost(this));
}

TDataHostKind TfraData::HostKind() const
{
    TkdDataFrameHost *h = Host();
    return h ? h->DataHostKind() : TDataHostKind::Other;
}

TkdDBGridBase *TfraData::VisibleGrid() const
{
    return FGridType ? static_cast<TkdDBGridBase *>(FGrid1) : static_cast<TkdDBGridBase *>(FGrid2);
}

QToolButton *TfraData::Button(const QString &AName) const
{
    return FToolBar->findChild<QToolButton *>(AName);
}

void TfraData::SetConnection(db::Connection *AConnection)
{
    FQuery->setConnection(AConnection);
}

void TfraData::SetSQL(const QString &AText)
{
    FSQL = AText;
    FAnalysis.reset();
    FSort = 0;
    FDesc = false;
}

void TfraData::SetSQL(const QString &AText, const db::AnalyzedSql &Analysis)
{
    SetSQL(AText);
    FAnalysis = Analysis;
}

void TfraData::SetGridType(bool AValue)
{
    if (AValue != FGridType)
        btnGridTypeClick();
}

// ---- query ---------------------------------------------------------------------------------

void TfraData::Prepare()
{
    TkdWaitCursor wait;
    if (!FQuery->connection()) {
        if (TkdForm *form = FrameHost(this))
            if (TkdConnForm *conn = form->OwnerForm())
                FQuery->setConnection(conn->dbsMain());
    }
    FQuery->close();
    const QString sql = dataframe::BuildDataSQL(FSQL, FSort, FDesc, std::nullopt);
    if (FAnalysis && sql == FSQL)
        FQuery->setSql(sql, *FAnalysis);
    else
        FQuery->setSql(sql);
    FQuery->setReadOnly(!FBtnUpdate->isChecked());
    FQuery->setRowRelation(FRowRelation);
    ApplyReadOnly();
}

void TfraData::ApplyReadOnly()
{
    const bool readOnly = !FBtnUpdate->isChecked();
    for (TkdDBGridBase *g : {static_cast<TkdDBGridBase *>(FGrid1), static_cast<TkdDBGridBase *>(FGrid2)}) {
        TDBGridOptions o = g->Options();
        if (readOnly) {
            o &= ~(dgBit(dgEditing) | dgBit(dgAlwaysShowEditor));
            g->HideEditor();
        } else {
            o |= dgBit(dgEditing) | dgBit(dgAlwaysShowEditor);
        }
        g->SetOptions(o);
    }
}

void TfraData::Open()
{
    TkdWaitCursor wait;
    const TDataHostKind kind = HostKind();
    const bool editor = kind == TDataHostKind::Table || kind == TDataHostKind::View;
    if (editor) {
        if (const std::optional<int> limit = Host()->DataRowLimit()) {
            const auto saved = SaveParams(FQuery);
            FQuery->setSql(dataframe::BuildDataSQL(FSQL, FSort, FDesc, limit));
            RestoreParams(FQuery, saved);
        }
        // The rows come in the session's own encoding, UTF-8, whatever a statement of the user's
        // set: another encoding would bring some characters as others (SJIS: ¥ as \). The
        // option's character set is checked by the connection on the way out. A session in
        // UTF-8 already is left as it is: the statement would change nothing, and as anything
        // but a read it would first have the results that wait on the connection read to
        // their end.
        const QString set = QString::fromLatin1(db::Connection::clientEncodingText());
        TkdForm *form = FrameHost(this);
        db::Connection *conn = FQuery->connection();
        const bool inUtf8 = conn && conn->isConnected() && conn->clientEncoding() == QLatin1String("UTF8");
        if (!inUtf8 && form && form->OwnerForm())
            form->OwnerForm()->ExecuteSQL(set);
        else if (!inUtf8 && conn)
            conn->execute(set);
    }
    FQuery->open();
    if (editor && FQuery->isActive() && VisibleGrid()->ItemCount() < FQuery->fieldCount())
        ShowMessageBox(QStringLiteral("表示できないデータ型を持つ列が存在するため、\n\r対象列は表示されません。"),
                       MB_OK | MB_ICONINFORMATION);
}

void TfraData::UpdateButtons()
{
    const bool open = FQuery->isActive();
    const bool modify = open && !FQuery->readOnly();
    for (const char *name : {"btnCopy", "btnFirst", "btnPrev", "btnNext", "btnLast"})
        Button(QLatin1String(name))->setEnabled(open);
    Button(QStringLiteral("btnIns"))->setEnabled(modify);
    Button(QStringLiteral("btnDel"))->setEnabled(modify);
    for (QAction *a : FPopColumn->findChildren<QAction *>())
        a->setEnabled(open);
    for (QAction *a : FPopRecord->actions()) {
        const QString n = a->objectName();
        a->setEnabled(n == u"mnuCopy" ? open : modify);
    }
}

void TfraData::AfterOpenClose()
{
    UpdateButtons();
    if (!FQuery->isActive())
        return;
    if (FGrid1->Columns().Count() < MaxWidthColumns) {
        FGrid1->Columns().BeginUpdate();
        LoadWidths();
        FGrid1->Columns().EndUpdate();
    }
    ApplyButtonStyles();
}

void TfraData::ApplyButtonStyles()
{
    // The ellipsis opens the text editor (also for the whole text of an array or composite),
    // the calendar, or the popup grid of a set of records.
    auto ellipsis = [](db::Field *f) {
        return f && (IsTextKind(f->dataType()) || IsDateKind(f->dataType()) || f->isObject());
    };
    for (int i = 0; i < FGrid1->Columns().Count(); ++i) {
        TColumn *c = FGrid1->Columns()[i];
        if (ellipsis(c->Field()))
            c->SetButtonStyle(cbsEllipsis);
    }
    for (int i = 0; i < FGrid2->Rows().Count(); ++i) {
        TRow *r = FGrid2->Rows()[i];
        if (ellipsis(r->Field()))
            r->SetButtonStyle(cbsEllipsis);
    }
}

QString TfraData::WidthKey(TColumn *AColumn)
{
    // A part of an array or composite by its full name ("addr.city", "tags[2]"): the captions
    // of parts repeat from value to value.
    db::Field *f = AColumn->Field();
    return f && f->parentField() ? f->fullName() : AColumn->Title()->Caption();
}

QString TfraData::WidthFile() const
{
    if (HostKind() != TDataHostKind::Table || FTableName.isEmpty())
        return QString();
    // The table editor names its table in SQL, schema and table quoted from the catalog's
    // names: read back whole (never cut, whatever the database's encoding), so every table
    // has a file of its own.
    const TSqlName table = ReadSqlName(FTableName, TNameLength::AsStored());
    if (!table.Ok() || table.Parts.size() != 2)
        return QString();
    return TableIniFile(TempFolder(), table.Qualifier(), table.Name());
}

void TfraData::LoadWidths()
{
    // The cap is the width of DataColWidthV letters "A"; widths come from the header and the
    // field's display width, never from the rows.
    const int letters = TkdOption::Global().DataColWidthV > 0 ? TkdOption::Global().DataColWidthV : 30;
    const int cap = FGrid1->fontMetrics().horizontalAdvance(QString(letters, u'A'));
    QHash<QString, int> stored;
    int storedH = 0;
    const QString file = WidthFile();
    if (!file.isEmpty()) {
        try {
            for (const auto &kv : LoadIniSection(file, SectionV, GetFileEncoding()))
                stored.insert(kv.first, kv.second.toInt());
            for (const auto &kv : LoadIniSection(file, SectionH, GetFileEncoding()))
                if (kv.first == u"(ALL)")
                    storedH = kv.second.toInt();
        } catch (const TkdFileError &) {
            // An unreadable file leaves the default widths.
        }
    }
    for (int i = 0; i < FGrid1->Columns().Count(); ++i) {
        TColumn *c = FGrid1->Columns()[i];
        const int w = stored.value(WidthKey(c), 0);
        if (w >= 1)
            c->SetWidth(w);
        else if (c->Width() > cap)
            c->SetWidth(cap);
    }
    if (storedH > 0)
        FGrid2->SetDefaultColWidth(storedH);
}

void TfraData::StoreWidths()
{
    const QString file = WidthFile();
    if (file.isEmpty() || FGrid1->Columns().Count() >= MaxWidthColumns)
        return;
    QList<QPair<QString, QString>> v;
    for (int i = 0; i < FGrid1->Columns().Count(); ++i) {
        TColumn *c = FGrid1->Columns()[i];
        v.append({WidthKey(c), QString::number(c->Width())});
    }
    try {
        SaveIniSection(file, SectionV, v, GetFileEncoding());
        SaveIniSection(file, SectionH, {{QStringLiteral("(ALL)"), QString::number(FGrid2->DefaultColWidth())}},
                       GetFileEncoding());
    } catch (const TkdFileError &) {
        // Widths are a convenience: a file that cannot be written keeps the old widths.
    }
}

void TfraData::BeforeClose()
{
    if (FQuery->isActive())
        StoreWidths();
}

// ---- drawing -------------------------------------------------------------------------------

void TfraData::DrawCell(QPainter *APainter, const QRect &ARect, db::Field *AField, const TGridDrawState &AState,
                        bool AColumnWise, const std::function<void()> &ADefaultDraw)
{
    if (!AField || AState.Record < 0)
        return;
    const TkdOption &opt = TkdOption::Global();
    // Stripes on the odd record numbers (the first record is number 1) that are not painted
    // as selected: the grid writes the cell again on light yellow in black.
    if (opt.AddStripe && !AState.Highlighted && (AState.Record % 2) == 0) {
        APainter->setBrush(QColor(255, 255, 204));
        APainter->setPen(QColor(Qt::black));
        ADefaultDraw();
    }
    const dataframe::TCellLook look = dataframe::CellLook(AField->dataType(), AColumnWise, opt.DataShowMode);
    if (look.place == dataframe::TCellLook::Grid)
        return;
    // Some field types are placed by the frame: the cell is written again with its own text.
    QString text = FModel->DisplayText(AState.Record, AField->index());
    if (look.fixPoint)
        text = dataframe::FixLeadingPoint(text);
    WriteCellText(APainter, ARect, 2, text, look.place == dataframe::TCellLook::Right ? TAlignment::Right : TAlignment::Left);
}

// ---- commands ------------------------------------------------------------------------------

void TfraData::btnUpdateClick()
{
    if (!FQuery->isActive()) {
        ApplyReadOnly();
        return;
    }
    const auto saved = SaveParams(FQuery);
    FQuery->close();
    Prepare();
    RestoreParams(FQuery, saved);
    Open();
    if (FBtnUpdate->isChecked() && FQuery->isActive() && !FQuery->canModify()) {
        ShowMessageBox(QStringLiteral("この結果セットには書き込み出来ません。"), MB_OK | MB_ICONWARNING);
        FBtnUpdate->setChecked(false);
        ApplyReadOnly();
        UpdateButtons();
    }
}

void TfraData::btnGridTypeClick()
{
    FGridType = !FGridType;
    auto *stack = static_cast<QStackedWidget *>(FGrid1->parentWidget());
    stack->setCurrentWidget(FGridType ? static_cast<QWidget *>(FGrid1) : static_cast<QWidget *>(FGrid2));
    FGrid1->SelectedRecords().Clear();
    FGrid2->SelectedRecords().Clear();
}

void TfraData::btnInsClick()
{
    if (!FQuery->isActive())
        return;
    VisibleGrid()->SelectedRecords().Clear();
    FQuery->insert();
    VisibleGrid()->setFocus();
}

void TfraData::MoveTo(int AWhere)
{
    if (!FQuery->isActive())
        return;
    VisibleGrid()->SelectedRecords().Clear();
    switch (AWhere) {
    case 0: FQuery->first(); break;
    case 1: FQuery->prior(); break;
    case 2: FQuery->next(); break;
    default: KdMoveToLast(FQuery, FModel); break; // Esc: the current record stays
    }
}

void TfraData::SortBy(int AIndex)
{
    if (!FQuery->isActive() || dataframe::HasTopLevelOrderBy(FSQL))
        return;
    // The ORDER BY names the field's position in the select list, whatever the place of its
    // column in the grid.
    TkdDBGridBase *g = VisibleGrid();
    if (AIndex < 0 || AIndex >= g->ItemCount())
        AIndex = 0;
    // A part of an array or composite sorts by the whole value, its column of the select list.
    db::Field *picked = FGridType ? FGrid1->Columns()[AIndex]->Field() : FGrid2->Rows()[AIndex]->Field();
    const int field = picked ? picked->topField().index() : -1;
    if (field < 0)
        return;
    const int n = field + 1;
    if (FSort != n) {
        FSort = n;
        FDesc = false;
    } else {
        FDesc = !FDesc;
    }
    const auto saved = SaveParams(FQuery);
    Prepare();
    RestoreParams(FQuery, saved);
    Open();
}

void TfraData::EditCell()
{
    if (!FQuery->isActive())
        return;
    TkdDBGridBase *g = VisibleGrid();
    db::Field *f = g->SelectedField();
    if (!f)
        return;
    const int item = g->SelectedIndex();
    const TColumnButtonStyle style = item < 0 ? cbsAuto
                                     : FGridType ? FGrid1->Columns()[item]->ButtonStyle()
                                                 : FGrid2->Rows()[item]->ButtonStyle();
    if (f->holdsRecords()) {
        g->HideEditor();
        g->ShowPopupEditor(item);
        return;
    }
    if (style != cbsEllipsis)
        return;
    g->HideEditor();
    if (IsTextKind(f->dataType()) || f->isObject()) {
        QString value = f->text();
        if (TfrmMemo::ShowWindow(value) == 1 && value != f->text()) {
            f->setText(value);
            g->viewport()->update();
        }
        g->setFocus();
    } else if (IsDateKind(f->dataType())) {
        OpenDateEditor(f);
    }
}

void TfraData::OpenDateEditor(db::Field *AField)
{
    TkdDBGridBase *g = VisibleGrid();
    const QRect cell = g->visualRect(g->currentIndex());
    const QPoint at = g->viewport()->mapTo(this, cell.topLeft());
    DatePopup()->Open(AField, QRect(at, cell.size()));
}

// The date popup (a calendar) is made the first time a date is edited: most frames never show
// it, and building it is a noticeable part of opening a table's data window.
TkdDatePopup *TfraData::DatePopup()
{
    if (!FDatePopup) {
        FDatePopup = new TkdDatePopup(this);
        FDatePopup->setObjectName(QStringLiteral("dtpInputDate"));
        FDatePopup->hide();
        FDatePopup->OnClosed = [this] {
            if (TkdDBGridBase *g = VisibleGrid())
                g->setFocus();
        };
    }
    return FDatePopup;
}

// ---- text of the result --------------------------------------------------------------------

QString TfraData::HeadingOf(db::Field &AField, int ATitleMode) const
{
    if (ATitleMode == tmComment)
        if (TkdDataFrameHost *h = Host()) {
            const QString c = h->DataColumnComment(AField.displayName());
            if (!c.isEmpty())
                return c;
        }
    return AField.displayName();
}

QString TfraData::ResultText(bool AHeading, bool AComma, bool *AStopped)
{
    const QChar sep = AComma ? u',' : u'\t';
    db::DataSet *ds = FQuery;
    std::vector<int> cols;
    for (int i = 0; i < ds->fieldCount(); ++i)
        if (ds->field(i).visible())
            cols.push_back(i);
    QString heading;
    if (AHeading) {
        const int mode = TkdOption::Global().PasteTitle == tmComment ? tmComment : tmColumnName;
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (k > 0)
                heading += sep;
            heading += HeadingOf(ds->field(cols[k]), mode);
        }
        heading += QStringLiteral("\r\n");
    }
    TkdLoopScope loop;
    bool stopped = !KdFetchRest(FQuery, FModel, loop);
    const int rows = ds->fetchedCount();
    // First pass: the size of the text, so it is built in one buffer (growing a buffer of
    // a hundred megabytes copies it whole, in one go). In pieces too: a million rows take
    // about 60 ms.
    qsizetype size = heading.size() + 1;
    for (int r = 0; r < rows && !stopped; ++r) {
        if ((r & 65535) == 65535 && loop.Step(0, 0)) {
            stopped = true;
            break;
        }
        for (std::size_t k = 0; k < cols.size(); ++k)
            size += ds->raw(r, cols[k]).size() + 3;
    }
    QString out;
    out.reserve(size);
    out += heading;
    for (int r = 0; r < rows && !stopped; ++r) {
        if ((r & 1023) == 0 && loop.Step(r, rows)) {
            stopped = true;
            break;
        }
        // Each value as the grids' record copy writes it (NULL apart from the empty text,
        // line breaks and every other character as stored).
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (k > 0)
                out += sep;
            out += KdClipboardValue(ds->displayText(r, cols[k]), ds->isNull(r, cols[k]), sep);
        }
        out += QStringLiteral("\r\n");
    }
    if (AStopped)
        *AStopped = stopped;
    return out;
}

void TfraData::btnCopyClick()
{
    if (!FQuery->isActive())
        return;
    TkdOption &opt = TkdOption::Global();
    TPasteChoice choice = DefaultPasteChoice();
    choice.Heading = opt.PasteTitle == tmColumnName || opt.PasteTitle == tmComment;
    if (!AskPasteChoice(choice, true))
        return;
    QString text;
    bool stopped = false;
    {
        TkdWaitCursor wait;
        text = ResultText(choice.Heading, choice.Comma, &stopped);
    }
    QApplication::clipboard()->setText(text);
    ReportPasteDone(stopped);
}

void TfraData::btnDelClick()
{
    if (!FQuery->isActive())
        return;
    if (ShowMessageBox(QStringLiteral("レコードを削除しますか？"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TkdDBGridBase *g = VisibleGrid();
    if (g->SelectedRecords().Count() == 0) {
        TkdAutoCommitScope scope(FQuery);
        FQuery->deleteRecord();
        return;
    }
    // Last to first; the first failure stops, says which record and how many went, and the
    // result is read again in every case.
    const std::vector<db::DataSet::Bookmark> marks = g->SelectedRecords().List();
    const int total = int(marks.size());
    int deleted = 0;
    QString failure;
    {
        TkdWaitCursor wait;
        TkdAutoCommitScope scope(FQuery);
        FQuery->disableControls();
        try {
            for (int i = total - 1; i >= 0; --i) {
                FQuery->gotoBookmark(marks[std::size_t(i)]);
                FQuery->deleteRecord();
                ++deleted;
            }
        } catch (const db::Error &e) {
            failure = e.message;
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        FQuery->enableControls();
    }
    g->SelectedRecords().Clear();
    FQuery->close();
    FQuery->open();
    if (!failure.isEmpty())
        ShowMessageBox(failure + QStringLiteral("\r\n\r\n選択した %1 件のうち、%2 件を削除しました。"
                                                "選択の %3 件目のレコードは削除できませんでした。")
                                     .arg(total)
                                     .arg(deleted)
                                     .arg(total - deleted),
                       MB_OK | MB_ICONERROR);
}

void TfraData::ShowAggregate(const QString &AFunction)
{
    if (!FQuery->isActive())
        return;
    TkdDBGridBase *g = VisibleGrid();
    int item = FSelectedItem;
    if (item < 0 || item >= g->ItemCount())
        item = 0;
    db::Field *f = FGridType ? FGrid1->Columns()[item]->Field() : FGrid2->Rows()[item]->Field();
    if (!f)
        return;
    // A part of an array or composite: the aggregate of its column of the select list.
    const QString name = f->topField().name();
    db::Query q(FQuery->connection());
    q.setSql(dataframe::AggregateSQL(AFunction, QuoteName(name), FSQL));
    RestoreParams(&q, SaveParams(FQuery));
    try {
        q.open();
    } catch (const std::exception &) {
        ShowMessageBox(QStringLiteral("集計情報を求めることができません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!q.isActive()) {
        ShowMessageBox(QStringLiteral("集計情報を求めることができません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (q.isEmpty() || q.field(0).isNull()) {
        q.close();
        ShowMessageBox(QStringLiteral("レコードがありません"), MB_OK | MB_ICONWARNING);
        return;
    }
    static const QHash<QString, QString> labels{
        {QStringLiteral("COUNT"), QStringLiteral("列の件数 = ")}, {QStringLiteral("SUM"), QStringLiteral("列の合計 = ")},
        {QStringLiteral("AVG"), QStringLiteral("列の平均 = ")},   {QStringLiteral("MAX"), QStringLiteral("列の最大 = ")},
        {QStringLiteral("MIN"), QStringLiteral("列の最小 = ")}};
    const QString value = q.field(0).text();
    q.close();
    ShowMessageBox(u'"' + name + u'"' + labels.value(AFunction) + value, MB_OK);
}
