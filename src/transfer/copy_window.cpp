#include "transfer/copy_window.h"

#include "core/kdobjectgate.h"

#include "browser/fddlexec.h"
#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "transfer/transfer_controls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

int CheckedIndex(const QList<TkdRadioButton *> &Buttons)
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons.at(i)->isChecked())
            return i;
    return 0;
}

TkdStrEdit *OneCharEdit(QWidget *Parent, const char *Name)
{
    auto *e = new TkdStrEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMaxLength(1);
    e->setFixedWidth(40);
    return e;
}

TDropDownComboBox *NameBox(QWidget *Parent, const char *Name)
{
    auto *c = new TDropDownComboBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(15);
    // The names are those of existing tables and columns, written into COPY quoted as they
    // stand: folding them to lower case would miss every table whose name has capitals.
    return c;
}

// A group box with less room around its contents, so that both tabs fit the main window's
// work area at its first size (1024 × 720) with every control at its full height.
void CompactGroup(QWidget *Group)
{
    if (QLayout *l = Group->layout())
        l->setContentsMargins(6, 2, 6, 2);
}

// A row of a caption, a text box and a "..." button that asks for a path.
QHBoxLayout *PathRow(QWidget *Parent, const QString &Caption, const char *EditName, TkdStrEdit *&Edit,
                     const char *ButtonName, QPushButton *&Button)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(Caption, Parent));
    Edit = new TkdStrEdit(Parent);
    Edit->setObjectName(QLatin1String(EditName));
    Button = new QPushButton(QStringLiteral("..."), Parent);
    Button->setObjectName(QLatin1String(ButtonName));
    Button->setFixedWidth(28);
    row->addWidget(Edit, 1);
    row->addWidget(Button);
    return row;
}

// The group of a schema box and a table box.
QGroupBox *TableGroup(QWidget *Parent, const QString &Caption, const char *GroupName, const char *SchemaName,
                      TDropDownComboBox *&Schema, const char *TableName, TDropDownComboBox *&Table)
{
    auto *group = new QGroupBox(Caption, Parent);
    group->setObjectName(QLatin1String(GroupName));
    auto *row = new QHBoxLayout(group);
    Schema = NameBox(group, SchemaName);
    Table = NameBox(group, TableName);
    row->addWidget(new QLabel(QStringLiteral("スキーマ"), group));
    row->addWidget(Schema, 1);
    row->addWidget(new QLabel(QStringLiteral("テーブル"), group));
    row->addWidget(Table, 1);
    return group;
}

// Where the stored options keep one direction's format choices: the …To fields for the
// unload, the …From fields for the load.
struct TStoredFormat {
    int TLoadOption::*Format;
    QString TLoadOption::*Encoding;
    QString TLoadOption::*Delimiter;
    QString TLoadOption::*Null;
    bool TLoadOption::*Oids;
    bool TLoadOption::*Header;
    bool TLoadOption::*Force;
    QString TLoadOption::*Quote;
    QString TLoadOption::*Escape;
};

const TStoredFormat &StoredFormat(bool Unload)
{
    using O = TLoadOption;
    static const TStoredFormat unload{&O::FormatTo, &O::EncodingTo, &O::DelimiterTo, &O::NullTo, &O::OidTo,
                                      &O::HeaderTo, &O::ForceQuote, &O::QuoteTo,     &O::EscapeTo};
    static const TStoredFormat load{&O::FormatFrom, &O::EncodingFrom, &O::DelimiterFrom, &O::NullFrom, &O::OidFrom,
                                    &O::HeaderFrom, &O::ForceNotNull, &O::QuoteFrom,     &O::EscapeFrom};
    return Unload ? unload : load;
}

} // namespace

TToolWindowSpec TfrmLoader::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmLoader");
    s.Prefix = QStringLiteral("ロード - ");
    s.LayoutKey = QStringLiteral("LOADER");
    s.Size = QSize(743, 600);
    s.TaskIcon = 9;
    return s;
}

TfrmLoader *TfrmLoader::ShowWindow(TkdConnForm *Owner, const QStringList &Schemas, const QStringList &Tables)
{
    return Open<TfrmLoader>(Owner, Schemas, Tables);
}

TfrmLoader::TfrmLoader(TkdConnForm *Owner, const QStringList &Schemas, const QStringList &Tables)
    : TkdToolWindow(Owner, Spec()), FInitialSchemas(Schemas), FInitialTables(Tables)
{
    resize(743, 600);
    actExec = NewAction("actExec", QStringLiteral("実行(&E)"), QStringLiteral("COPY を実行します。"), 28,
                        [this] { btnExecClick(); });
    actExit = NewExitAction();
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->widgetForAction(actExec)->setObjectName(QStringLiteral("btnExec"));
    tolCmd->widgetForAction(actExit)->setObjectName(QStringLiteral("btnExit"));

    pagLoader = new QTabWidget(this);
    pagLoader->setObjectName(QStringLiteral("pagLoader"));
    tabUnload = new QWidget;
    tabUnload->setObjectName(QStringLiteral("tabUnload"));
    tabLoad = new QWidget;
    tabLoad->setObjectName(QStringLiteral("tabLoad"));
    pagLoader->addTab(tabUnload, QStringLiteral("DB→ファイル"));
    pagLoader->addTab(tabLoad, QStringLiteral("ファイル→DB"));
    BodyLayout()->addWidget(pagLoader, 1);

    // ---- DB→ファイル ----
    auto *u = new QVBoxLayout(tabUnload);
    u->addLayout(PathRow(tabUnload, QStringLiteral(" 保存先"), "txtSaveDir", txtSaveDir, "btnExpFile", btnExpFile));
    connect(btnExpFile, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TOpenFileRequest r;
            r.Parent = this;
            r.Title = QStringLiteral("出力先を選択して下さい。");
            r.Folder = true;
            const QString dir = PromptOpenFile(r);
            if (!dir.isEmpty())
                txtSaveDir->setText(dir);
        });
    });

    auto *modeRow = new QHBoxLayout;
    QButtonGroup *outputGroup = nullptr;
    modeRow->addWidget(ClientRadioGroup(tabUnload, "rdoOutput", QStringLiteral("出力形式"),
                                        {QStringLiteral("テーブル指定"), QStringLiteral("カラム指定"), QStringLiteral("クエリ作成")}, 3,
                                        rdoOutput, outputGroup), 1);
    connect(outputGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoOutputClick(); }); });
    grpColumnTo = TableGroup(tabUnload, QStringLiteral("カラム指定"), "grpColumnTo", "cmbSchemaTo", cmbSchemaTo, "cmbTableTo",
                             cmbTableTo);
    modeRow->addWidget(grpColumnTo, 2);
    CompactGroup(modeRow->itemAt(0)->widget());
    CompactGroup(grpColumnTo);
    u->addLayout(modeRow);

    pagOutput = new QStackedWidget(tabUnload);
    pagOutput->setObjectName(QStringLiteral("pagOutput"));
    lstTo = new TChoiceLists(pagOutput, QStringLiteral("To"));
    txtQuery = new TkdMemo(pagOutput);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    pagOutput->addWidget(lstTo);
    pagOutput->addWidget(txtQuery);
    u->addWidget(pagOutput, 1);
    u->addWidget(BuildOptions(tabUnload, true));

    // ---- ファイル→DB ----
    auto *l = new QVBoxLayout(tabLoad);
    l->addLayout(PathRow(tabLoad, QStringLiteral("データファイル"), "txtDataFile", txtDataFile, "btnDataFile", btnDataFile));
    connect(btnDataFile, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TOpenFileRequest r;
            r.Parent = this;
            r.FileName = txtDataFile->text();
            r.Filter = QStringLiteral("データファイル(*.DAT)|*.DAT;*.dat|すべてのファイル(*.*)|*");
            const QString file = PromptOpenFile(r);
            if (!file.isEmpty())
                txtDataFile->setText(file);
        });
    });
    auto *inRow = new QHBoxLayout;
    QButtonGroup *inputGroup = nullptr;
    inRow->addWidget(ClientRadioGroup(tabLoad, "rdoInput", QStringLiteral("入力形式"),
                                      {QStringLiteral("テーブル指定"), QStringLiteral("カラム指定")}, 2, rdoInput, inputGroup), 1);
    connect(inputGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoInputClick(); }); });
    grpColumnFrom = TableGroup(tabLoad, QStringLiteral("テーブル指定"), "grpColumnFrom", "cmbSchemaFrom", cmbSchemaFrom,
                               "cmbTableFrom", cmbTableFrom);
    inRow->addWidget(grpColumnFrom, 2);
    CompactGroup(inRow->itemAt(0)->widget());
    CompactGroup(grpColumnFrom);
    l->addLayout(inRow);
    lstFrom = new TChoiceLists(tabLoad, QStringLiteral("From"));
    lstFrom->SetColumns({QStringLiteral("カラム")}, 400);
    l->addWidget(lstFrom, 1);
    l->addStretch(0);
    l->addWidget(BuildOptions(tabLoad, false));

    // Schema and table boxes: a schema change empties the table and both lists of its tab; a
    // table chosen lists its columns.
    cmbSchemaTo->OnDropDown = [this] { cmbSchemaDropDown(cmbSchemaTo); };
    cmbSchemaFrom->OnDropDown = [this] { cmbSchemaDropDown(cmbSchemaFrom); };
    cmbTableTo->OnDropDown = [this] { cmbTableDropDown(cmbTableTo, cmbSchemaTo); };
    cmbTableFrom->OnDropDown = [this] { cmbTableDropDown(cmbTableFrom, cmbSchemaFrom); };
    connect(cmbSchemaTo, &QComboBox::editTextChanged, this, [this] {
        cmbTableTo->setEditText(QString());
        lstTo->Chosen->clear();
        lstTo->Available->clear();
    });
    connect(cmbSchemaFrom, &QComboBox::editTextChanged, this, [this] {
        cmbTableFrom->setEditText(QString());
        lstFrom->Chosen->clear();
        lstFrom->Available->clear();
    });
    connect(cmbTableTo, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (!t.isEmpty() && OutputMode() == 1)
            GuardedCall([this] { ReadColumnList(false); });
    });
    connect(cmbTableFrom, &QComboBox::editTextChanged, this, [this](const QString &t) {
        // The table the name leads to as it is chosen: the load reaches it or nothing.
        FLoadTable = TkdFollowedTable();
        if (!t.isEmpty() && OwnerForm()) {
            try {
                FLoadTable = ReadFollowedTable(OwnerForm(), cmbSchemaFrom->currentText(), t);
            } catch (const std::exception &) {
                // Read again at the load, by the names then chosen.
            }
        }
        if (!t.isEmpty() && InputMode() == 1)
            GuardedCall([this] { ReadColumnList(true); });
    });
}

QWidget *TfrmLoader::BuildOptions(QWidget *Parent, bool Unload)
{
    const char *suffix = Unload ? "To" : "From";
    auto name = [suffix](const char *base) { return QByteArray(base) + suffix; };
    auto *box = new QWidget(Parent);
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    QButtonGroup *group = nullptr;
    QList<TkdRadioButton *> &formats = Unload ? rdoFormatTo : rdoFormatFrom;
    g->addWidget(ClientRadioGroup(box, name("rdoFormat").constData(), QStringLiteral("フォーマット"),
                                  {QStringLiteral("TEXT"), QStringLiteral("CSV"), QStringLiteral("BINARY")}, 3, formats, group),
                 0, 0, 1, 4);
    connect(group, &QButtonGroup::idClicked, this, [this, Unload] { GuardedCall([this, Unload] { rdoFormatClick(Unload); }); });
    QLabel *&lblEncoding = Unload ? lblEncodingTo : lblEncodingFrom;
    TkdComboBox *&encoding = Unload ? cmbEncodingTo : cmbEncodingFrom;
    lblEncoding = new QLabel(QStringLiteral("エンコーディング"), box);
    encoding = new TkdComboBox(box);
    encoding->setObjectName(QString::fromLatin1(name("cmbEncoding")));
    encoding->setEditable(true);
    encoding->setInsertPolicy(QComboBox::NoInsert);
    encoding->setMaxVisibleItems(30);
    encoding->addItems(ServerEncodingNames());
    g->addWidget(lblEncoding, 1, 0);
    g->addWidget(encoding, 1, 1);
    TkdStrEdit *&delimiter = Unload ? txtDelimiterTo : txtDelimiterFrom;
    delimiter = OneCharEdit(box, name("txtDelimiter").constData());
    g->addWidget(new QLabel(QStringLiteral("列の区切り文字"), box), 1, 2);
    g->addWidget(delimiter, 1, 3);
    TkdStrEdit *&null = Unload ? txtNullTo : txtNullFrom;
    null = new TkdStrEdit(box);
    null->setObjectName(QString::fromLatin1(name("txtNull")));
    g->addWidget(new QLabel(QStringLiteral("NULL値を表す文字列"), box), 2, 0);
    g->addWidget(null, 2, 1);
    TkdCheckBox *&oid = Unload ? chkOidTo : chkOidFrom;
    oid = new TkdCheckBox(QStringLiteral("OIDをコピーする"), box);
    oid->setObjectName(QString::fromLatin1(name("chkOid")));
    g->addWidget(oid, 2, 2, 1, 2);
    QGroupBox *&csv = Unload ? grpCSVTo : grpCSVFrom;
    csv = new QGroupBox(QStringLiteral("CSVパラメータ"), box);
    csv->setObjectName(QString::fromLatin1(name("grpCSV")));
    auto *c = new QGridLayout(csv);
    TkdCheckBox *&header = Unload ? chkHeaderTo : chkHeaderFrom;
    header = new TkdCheckBox(Unload ? QStringLiteral("ヘッダ行を出力") : QStringLiteral("先頭行を無視"), csv);
    header->setObjectName(QString::fromLatin1(name("chkHeader")));
    TkdCheckBox *&force = Unload ? chkForceQuote : chkForceNotNull;
    force = new TkdCheckBox(Unload ? QStringLiteral("非NULL値を引用符で囲む") : QStringLiteral("NULL値を空文字として読み込む"), csv);
    force->setObjectName(Unload ? QStringLiteral("chkForceQuote") : QStringLiteral("chkForceNotNull"));
    TkdStrEdit *&quote = Unload ? txtQuoteTo : txtQuoteFrom;
    quote = OneCharEdit(csv, name("txtQuote").constData());
    TkdStrEdit *&escape = Unload ? txtEscapeTo : txtEscapeFrom;
    escape = OneCharEdit(csv, name("txtEscape").constData());
    // One row: the window fits the main window's work area at its first size (1024 × 720).
    c->addWidget(header, 0, 0);
    c->addWidget(force, 0, 1);
    c->addWidget(new QLabel(QStringLiteral("引用符用文字"), csv), 0, 2);
    c->addWidget(quote, 0, 3);
    c->addWidget(new QLabel(QStringLiteral("引用符の前の文字"), csv), 0, 4);
    c->addWidget(escape, 0, 5);
    c->setColumnStretch(1, 1);
    g->addWidget(csv, 3, 0, 1, 4);
    g->setColumnStretch(1, 1);
    CompactGroup(formats.first()->parentWidget());
    CompactGroup(csv);
    return box;
}

int TfrmLoader::OutputMode() const { return CheckedIndex(rdoOutput); }
int TfrmLoader::InputMode() const { return CheckedIndex(rdoInput); }
int TfrmLoader::FormatTo() const { return CheckedIndex(rdoFormatTo); }
int TfrmLoader::FormatFrom() const { return CheckedIndex(rdoFormatFrom); }

void TfrmLoader::SetOutputMode(int Mode)
{
    rdoOutput.value(Mode, rdoOutput.first())->setChecked(true);
    rdoOutputClick();
}

void TfrmLoader::SetInputMode(int Mode)
{
    rdoInput.value(Mode, rdoInput.first())->setChecked(true);
    rdoInputClick();
}

void TfrmLoader::SetFormatTo(int Format)
{
    rdoFormatTo.value(Format, rdoFormatTo.first())->setChecked(true);
    rdoFormatClick(true);
}

void TfrmLoader::SetFormatFrom(int Format)
{
    rdoFormatFrom.value(Format, rdoFormatFrom.first())->setChecked(true);
    rdoFormatClick(false);
}

bool TfrmLoader::LinuxServer() const
{
    auto *obj = dynamic_cast<TfrmObject *>(OwnerForm());
    return obj ? obj->g_Linux_Ver() : true;
}

void TfrmLoader::ReloadData()
{
    if (!FLoaded) {
        FLoaded = true;
        LoadOptions();
        pagLoader->setCurrentWidget(tabUnload);
        InitControls();
        ReadTableList();
        Preselect();
        return;
    }
    InitControls();
    ReadTableList();
}

void TfrmLoader::LoadOptions()
{
    const TLoadOption &o = TLoadOption::Global();
    txtSaveDir->setText(o.SaveDir);
    ShowStoredFormat(true);
    txtDataFile->setText(o.DataFile);
    ShowStoredFormat(false);
}

void TfrmLoader::InitControls()
{
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
    for (QWidget *w : {static_cast<QWidget *>(lblEncodingTo), static_cast<QWidget *>(cmbEncodingTo),
                       static_cast<QWidget *>(lblEncodingFrom), static_cast<QWidget *>(cmbEncodingFrom)})
        w->setVisible(ver > 90099);
    // Table OIDs are gone from release 12 on: the boxes go, the stored choices stay.
    chkOidFrom->setVisible(ver < 120000);
    SetOutputMode(0);
    SetInputMode(0);
    cmbSchemaFrom->setEditText(QString());
    cmbTableFrom->setEditText(QString());
}

void TfrmLoader::ReadTableList()
{
    TkdWaitCursor wait;
    lstTo->SetColumns({QStringLiteral("スキーマ"), QStringLiteral("テーブル")}, 200);
    TkdConnForm *f = OwnerForm();
    if (!f)
        return;
    db::Query *q = f->OpenSQL(QStringLiteral("SELECT schemaname, tablename FROM pg_tables ORDER BY 1,2"), {});
    QList<QTreeWidgetItem *> items;
    while (q && !q->eof()) {
        items << CatalogNameItem({q->field(0).asString(), q->field(1).asString()});
        q->next();
    }
    if (q)
        q->close();
    lstTo->Available->addTopLevelItems(items);
}

void TfrmLoader::ReadColumnList(bool Load)
{
    TkdWaitCursor wait;
    TChoiceLists *lists = Load ? lstFrom : lstTo;
    lists->SetColumns({QStringLiteral("カラム")}, 400);
    TkdConnForm *f = OwnerForm();
    if (!f)
        return;
    const QString schema = (Load ? cmbSchemaFrom : cmbSchemaTo)->currentText();
    const QString table = (Load ? cmbTableFrom : cmbTableTo)->currentText();
    // The columns COPY may name: a generated one the server refuses in either direction.
    db::Query *q = f->OpenSQL(CopyLoadColumnSQL(f->DBVer()), {schema, table});
    QList<QTreeWidgetItem *> items;
    while (q && !q->eof()) {
        // The column's name as SQL writes it, its type's name as the catalog holds it.
        TkdListItem *item = CatalogNameItem({q->field(0).asString()});
        item->setText(1, q->field(1).asString());
        items << item;
        q->next();
    }
    if (q)
        q->close();
    lists->Available->addTopLevelItems(items);
}

void TfrmLoader::rdoOutputClick()
{
    const int mode = OutputMode();
    if (mode == 0) {
        grpColumnTo->hide();
        chkOidTo->setVisible(!OwnerForm() || OwnerForm()->DBVer() < 120000);
        pagOutput->setCurrentWidget(lstTo);
        if (FLoaded)
            ReadTableList();
    } else if (mode == 1) {
        for (TDropDownComboBox *b : {cmbSchemaTo, cmbTableTo}) {
            const QSignalBlocker block(b);
            b->clear();
            b->setEditText(QString());
        }
        lstTo->SetColumns({QStringLiteral("カラム")}, 400);
        grpColumnTo->show();
        chkOidTo->setVisible(!OwnerForm() || OwnerForm()->DBVer() < 120000);
        pagOutput->setCurrentWidget(lstTo);
    } else {
        chkOidTo->hide();
        grpColumnTo->hide();
        txtQuery->clear();
        pagOutput->setCurrentWidget(txtQuery);
    }
}

void TfrmLoader::rdoInputClick()
{
    cmbSchemaFrom->setEditText(QString());
    cmbTableFrom->setEditText(QString());
    if (InputMode() == 1) {
        lstFrom->Chosen->clear();
        lstFrom->Available->clear();
        lstFrom->show();
        grpColumnFrom->setTitle(QStringLiteral("カラム指定"));
    } else {
        lstFrom->hide();
        grpColumnFrom->setTitle(QStringLiteral("テーブル指定"));
    }
}

void TfrmLoader::rdoFormatClick(bool Unload)
{
    const int format = Unload ? FormatTo() : FormatFrom();
    (Unload ? grpCSVTo : grpCSVFrom)->setVisible(format == 1);
    // The binary format has no null string.
    (Unload ? txtNullTo : txtNullFrom)->setEnabled(format != 2);
}

void TfrmLoader::cmbSchemaDropDown(TDropDownComboBox *Box)
{
    auto *obj = dynamic_cast<TfrmObject *>(OwnerForm());
    if (!obj)
        return;
    // Catalog names go into the box whole, as the COPY statement uses the box's text.
    QStringList names;
    obj->GetSchemaInfo(names, false);
    ReplaceDropDownItems(Box, names);
}

void TfrmLoader::cmbTableDropDown(TDropDownComboBox *Box, TDropDownComboBox *SchemaBox)
{
    auto *obj = dynamic_cast<TfrmObject *>(OwnerForm());
    if (!obj)
        return;
    QStringList names;
    obj->GetObject(names, SchemaBox->currentText(), QStringLiteral("TABLE"));
    ReplaceDropDownItems(Box, names);
}

void TfrmLoader::Preselect()
{
    // Names travel as lists: a catalog name may hold a line break.
    for (int i = 0; i < FInitialSchemas.size(); ++i)
        lstTo->Chosen->addTopLevelItem(CatalogNameItem({FInitialSchemas.at(i), FInitialTables.value(i)}));
    for (int i = lstTo->Chosen->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *chosen = lstTo->Chosen->topLevelItem(i);
        QTreeWidgetItem *match = nullptr;
        for (int j = 0; j < lstTo->Available->topLevelItemCount() && !match; ++j) {
            QTreeWidgetItem *a = lstTo->Available->topLevelItem(j);
            if (CatalogNameOf(a, 0) == CatalogNameOf(chosen, 0) && CatalogNameOf(a, 1) == CatalogNameOf(chosen, 1))
                match = a;
        }
        delete (match ? match : chosen);
    }
}

TfrmLoader::TFormatBoxes TfrmLoader::FormatBoxes(bool Unload) const
{
    if (Unload)
        return {cmbEncodingTo, txtDelimiterTo, txtNullTo, chkOidTo, chkHeaderTo, chkForceQuote, txtQuoteTo, txtEscapeTo};
    return {cmbEncodingFrom, txtDelimiterFrom, txtNullFrom, chkOidFrom, chkHeaderFrom, chkForceNotNull, txtQuoteFrom,
            txtEscapeFrom};
}

TCopyOptions TfrmLoader::OptionsOf(bool Unload) const
{
    const TFormatBoxes b = FormatBoxes(Unload);
    TCopyOptions o;
    o.Format = Unload ? FormatTo() : FormatFrom();
    o.Encoding = b.Encoding->currentText();
    o.Delimiter = b.Delimiter->text();
    o.Null = b.Null->text();
    o.Oids = b.Oids->isChecked();
    o.Header = b.Header->isChecked();
    o.Quote = b.Quote->text();
    o.Escape = b.Escape->text();
    o.Force = b.Force->isChecked();
    return o;
}

void TfrmLoader::ShowStoredFormat(bool Unload)
{
    const TLoadOption &o = TLoadOption::Global();
    const TStoredFormat &f = StoredFormat(Unload);
    const TFormatBoxes b = FormatBoxes(Unload);
    if (Unload)
        SetFormatTo(o.*f.Format);
    else
        SetFormatFrom(o.*f.Format);
    b.Encoding->setEditText(o.*f.Encoding);
    b.Delimiter->setText(o.*f.Delimiter);
    b.Null->setText(o.*f.Null);
    b.Oids->setChecked(o.*f.Oids);
    b.Header->setChecked(o.*f.Header);
    b.Force->setChecked(o.*f.Force);
    b.Quote->setText(o.*f.Quote);
    b.Escape->setText(o.*f.Escape);
}

void TfrmLoader::StoreFormat(bool Unload)
{
    const TCopyOptions c = OptionsOf(Unload);
    const TStoredFormat &f = StoredFormat(Unload);
    TLoadOption &o = TLoadOption::Global();
    o.*f.Format = c.Format;
    o.*f.Encoding = c.Encoding;
    o.*f.Delimiter = c.Delimiter;
    o.*f.Null = c.Null;
    o.*f.Oids = c.Oids;
    o.*f.Header = c.Header;
    o.*f.Force = c.Force;
    o.*f.Quote = c.Quote;
    o.*f.Escape = c.Escape;
}

TCopyUnload TfrmLoader::UnloadJob(const QString &QueryFile)
{
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
    TCopyUnload u;
    u.Mode = OutputMode();
    u.Folder = NormaliseServerFolder(txtSaveDir->text(), LinuxServer(), ver);
    u.Options = OptionsOf(true);
    // The names the entries stand for, as the catalog holds them (the list shows them as SQL
    // writes them): the statements and the check for existing files use the same names.
    if (u.Mode == 0)
        for (int i = 0; i < lstTo->Chosen->topLevelItemCount(); ++i)
            u.Tables.append({CatalogNameOf(lstTo->Chosen->topLevelItem(i), 0), CatalogNameOf(lstTo->Chosen->topLevelItem(i), 1)});
    u.Schema = cmbSchemaTo->currentText();
    u.Table = cmbTableTo->currentText();
    u.Columns = ListColumn(lstTo->Chosen);
    // Cut between tokens only: the statement runs with its lines joined by CR LF, and a line
    // break inside a literal or a quoted name keeps its bytes (another value selects other rows).
    u.QueryLines = SqlTextLines(txtQuery->text());
    u.QueryFile = QueryFile.isEmpty() ? u.Folder + QStringLiteral("query.dat") : QueryFile;
    if (ver >= 100000 && u.Mode != 2 && OwnerForm()) {
        db::Query *q = OwnerForm()->OpenSQL(CopyPartitionedTableSQL(ver), {});
        while (q && !q->eof()) {
            TCopyPartitioned p{q->field(0).asString(), q->field(1).asString(), {}};
            for (const QJsonValue &c : QJsonDocument::fromJson(q->field(2).asString().toUtf8()).array())
                p.Columns << c.toString();
            u.Partitioned.append(p);
            q->next();
        }
        if (q)
            q->close();
    }
    return u;
}

QStringList TfrmLoader::UnloadLines(const QString &QueryFile)
{
    return CopyUnloadLines(UnloadJob(QueryFile), OwnerForm() ? OwnerForm()->DBVer() : 0);
}

QStringList TfrmLoader::LoadLines()
{
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
    TCopyLoad l;
    l.Mode = InputMode();
    l.Schema = cmbSchemaFrom->currentText();
    l.Table = cmbTableFrom->currentText();
    l.Columns = ListColumn(lstFrom->Chosen);
    l.File = txtDataFile->text();
    l.Options = OptionsOf(false);
    if (l.Mode == 0 && l.Options.Format == 1 && l.Options.Force && OwnerForm()) {
        // The columns COPY reads without a column list: a generated column is not one of them.
        db::Query *q = OwnerForm()->OpenSQL(CopyLoadColumnSQL(ver), {l.Schema, l.Table});
        while (q && !q->eof()) {
            l.AllColumns << q->field(0).asString();
            q->next();
        }
        if (q)
            q->close();
    }
    return CopyLoadLines(l, ver);
}

bool TfrmLoader::Refuse(QWidget *Page, QWidget *Focus, const QString &Message)
{
    ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
    pagLoader->setCurrentWidget(Page);
    Focus->setFocus();
    return false;
}

bool TfrmLoader::Refuse(QWidget *Page, QWidget *Focus, const char *Message)
{
    return Refuse(Page, Focus, QString::fromUtf8(Message));
}

bool TfrmLoader::CheckOneByteBoxes(bool Unload)
{
    QWidget *page = Unload ? tabUnload : tabLoad;
    const TFormatBoxes b = FormatBoxes(Unload);
    const bool csv = (Unload ? FormatTo() : FormatFrom()) == 1;
    if (!b.Delimiter->IsNull() && !IsSingleByteText(b.Delimiter->text()))
        return Refuse(page, b.Delimiter, "列の区切り文字は1バイト文字を入力して下さい。");
    if (csv && !b.Quote->IsNull() && !IsSingleByteText(b.Quote->text()))
        return Refuse(page, b.Quote, "引用符用文字は1バイト文字を入力して下さい。");
    if (csv && !b.Escape->IsNull() && !IsSingleByteText(b.Escape->text()))
        return Refuse(page, b.Escape, "引用符の前の文字は1バイト文字を入力して下さい。");
    return true;
}

bool TfrmLoader::CheckUnload()
{
    auto fail = [this](QWidget *focus, const char *message) { return Refuse(tabUnload, focus, message); };
    const int mode = OutputMode();
    if (txtSaveDir->IsNull())
        return fail(txtSaveDir, "保存先ディレクトリ名を入力して下さい。");
    if (mode == 0 && lstTo->Chosen->topLevelItemCount() == 0)
        return fail(lstTo->Available, "オブジェクトを選択して下さい。");
    if (mode == 1 && cmbSchemaTo->currentText().isEmpty())
        return fail(cmbSchemaTo, "スキーマを選択して下さい。");
    if (mode == 1 && cmbTableTo->currentText().isEmpty())
        return fail(cmbTableTo, "テーブルを選択して下さい。");
    if (mode == 1 && lstTo->Chosen->topLevelItemCount() == 0)
        return fail(lstTo->Available, "カラムを選択して下さい。");
    if (mode == 2 && txtQuery->text().trimmed().isEmpty())
        return fail(txtQuery, "クエリを入力して下さい。");
    if (mode == 0) {
        // Two tables whose file names meet would write one file, the second over the first:
        // refused before anything runs, naming the tables and their file.
        QList<QPair<QString, QString>> tables;
        for (int i = 0; i < lstTo->Chosen->topLevelItemCount(); ++i)
            tables.append({CatalogNameOf(lstTo->Chosen->topLevelItem(i), 0), CatalogNameOf(lstTo->Chosen->topLevelItem(i), 1)});
        const QList<QList<int>> clashes = CopyFileClashes(tables, !LinuxServer());
        if (!clashes.isEmpty()) {
            QString text = QStringLiteral("次のテーブルは出力先のファイル名が同じになるため、一度に出力できません。");
            for (const QList<int> &group : clashes) {
                const auto &first = tables.at(group.first());
                text += QStringLiteral("\r\n") + CopyTableFile(QString(), first.first, first.second) + QStringLiteral(":");
                for (int i : group)
                    text += QStringLiteral("\r\n　") + QuoteIdentifier(tables.at(i).first, false) + QLatin1Char('.')
                            + QuoteIdentifier(tables.at(i).second, false);
            }
            return Refuse(tabUnload, lstTo->Chosen, text);
        }
    }
    return CheckOneByteBoxes(true);
}

bool TfrmLoader::CheckLoad()
{
    auto fail = [this](QWidget *focus, const char *message) { return Refuse(tabLoad, focus, message); };
    if (txtDataFile->IsNull())
        return fail(txtDataFile, "データファイルを選択して下さい。");
    if (cmbSchemaFrom->currentText().isEmpty())
        return fail(cmbSchemaFrom, "スキーマを選択して下さい。");
    if (cmbTableFrom->currentText().isEmpty())
        return fail(cmbTableFrom, "テーブルを選択して下さい。");
    if (InputMode() == 1 && lstFrom->Chosen->topLevelItemCount() == 0)
        return fail(lstFrom->Available, "カラムを選択して下さい。");
    return CheckOneByteBoxes(false);
}

void TfrmLoader::btnExecClick()
{
    if (pagLoader->currentWidget() == tabUnload) {
        if (!CheckUnload())
            return;
        if (ShowMessageBox(QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？"),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
        txtSaveDir->setText(NormaliseServerFolder(txtSaveDir->text(), LinuxServer(), ver));
        TLoadOption &o = TLoadOption::Global();
        o.SaveDir = txtSaveDir->text();
        o.Output = OutputMode();
        StoreFormat(true);
        ExecCopyTo();
        return;
    }
    if (!CheckLoad())
        return;
    if (ShowMessageBox(QStringLiteral("ファイルの内容をデータベースに読み込みます。よろしいですか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TLoadOption &o = TLoadOption::Global();
    o.DataFile = txtDataFile->text();
    o.Input = InputMode();
    StoreFormat(false);
    ExecCopyFrom();
}

std::optional<QStringList> TfrmLoader::ServerFileStamps(const QStringList &Files)
{
    TkdConnForm *f = OwnerForm();
    if (!f)
        return std::nullopt;
    QStringList stamps;
    try {
        for (const QString &file : Files) {
            db::Query *q = f->OpenSQL(QStringLiteral("SELECT s.size || ' ' || s.modification FROM pg_stat_file(:PATH, true) s"), {file});
            stamps << (q && !q->eof() && !q->field(0).isNull() ? q->field(0).asString() : QString());
            if (q)
                q->close();
        }
    } catch (const db::Error &e) {
        // Without the right to look at server files (pg_stat_file is for superusers and the
        // roles it is granted to) nothing can be said; a lost connection is an error.
        if (e.kind == db::Error::Kind::ConnectionLost)
            throw;
        return std::nullopt;
    }
    return stamps;
}

std::optional<QStringList> TfrmLoader::ExistingServerFiles(const QStringList &Files)
{
    const std::optional<QStringList> stamps = ServerFileStamps(Files);
    if (!stamps)
        return std::nullopt;
    QStringList existing;
    for (qsizetype i = 0; i < Files.size(); ++i)
        if (!stamps->value(i).isEmpty())
            existing << Files.at(i);
    return existing;
}

void TfrmLoader::ExecCopyTo()
{
    const QString folder = TLoadOption::Global().SaveDir;
    QStringList files;
    QString queryFile;
    if (OutputMode() != 2)
        files = CopyUnloadFiles(UnloadJob());
    std::optional<QStringList> existing;
    if (OutputMode() == 2) {
        // A name not in use on the server: query.dat, query01.dat, ...
        queryFile = folder + QStringLiteral("query.dat");
        for (int n = 1; n < 100; ++n) {
            existing = ExistingServerFiles({queryFile});
            if (!existing || existing->isEmpty())
                break;
            queryFile = folder + QStringLiteral("query%1.dat").arg(n, 2, 10, QLatin1Char('0'));
        }
        files << queryFile;
    } else {
        existing = ExistingServerFiles(files);
    }
    // The server writes each file itself, in place: it has no way to write beside a file and
    // rename it over the old one, so a COPY that fails part way (a full disk on the server)
    // leaves a file that is neither the old one nor the new. The questions say so before an
    // existing file is overwritten, and a failed run names the files that may be incomplete.
    const QString inPlace = QStringLiteral("\r\n(サーバーがファイルに直接書き込むため、COPY が途中で失敗すると元の内容は失われます。)");
    auto listed = [](const QStringList &Files) {
        QStringList shown = Files.mid(0, 20);
        if (Files.size() > 20)
            shown << QStringLiteral("ほか %1 件").arg(Files.size() - 20);
        return shown.join(QStringLiteral("\r\n"));
    };
    if (!existing) {
        if (ShowMessageBox(QStringLiteral("出力先のファイルが存在するかどうか確認できません。既にあるファイルは上書きされます。よろしいですか？")
                               + inPlace,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    } else if (!existing->isEmpty()) {
        if (ShowMessageBox(QStringLiteral("次のファイルは既に存在します。\r\n") + listed(*existing)
                               + QStringLiteral("\r\n上書きしますか？") + inPlace,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    const QStringList lines = UnloadLines(queryFile);
    const QStringList before = existing ? ServerFileStamps(*existing).value_or(QStringList()) : QStringList();
    // The files not there before: a statement that fails part way leaves one written in part.
    QStringList fresh;
    if (existing)
        for (const QString &file : files)
            if (!existing->contains(file))
                fresh << file;
    TRunOutcome outcome;
    {
        TkdWaitCursor wait;
        outcome = RunLines(lines, true);
    }
    if (outcome.Failed == 0) {
        ShowMessageBox(QStringLiteral("処理を完了しました。"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    QString text = FailureText(outcome, true);
    // A statement whose file the server could not open wrote nothing, nor did one never sent:
    // only the others may have left a file written part way.
    const bool writtenPartWay = outcome.Faults.contains(TCopyFileFault::Other) || outcome.Errors > outcome.Faults.size();
    if (!existing) {
        if (writtenPartWay)
            text += QStringLiteral("\r\n失敗した COPY 文の出力先に既にファイルがあった場合、その内容は不完全になっている"
                                   "可能性があります。");
    } else if (!existing->isEmpty()) {
        // The existing files the run wrote to: a statement never sent left its file alone.
        QStringList written;
        const QStringList after = ServerFileStamps(*existing).value_or(QStringList());
        for (qsizetype i = 0; i < existing->size(); ++i)
            if (after.value(i) != before.value(i))
                written << existing->at(i);
        if (!written.isEmpty())
            text += QStringLiteral("\r\n次の既存のファイルは、失敗した COPY 文のものが不完全になっている可能性があります。\r\n")
                    + listed(written);
    }
    if (!fresh.isEmpty()) {
        // New files the run left: those of the statements that succeeded are whole, the
        // others may end part way (the server does not remove what it wrote).
        const std::optional<QStringList> left = ExistingServerFiles(fresh);
        if (left && !left->isEmpty() && outcome.Failed > 0 && writtenPartWay)
            text += QStringLiteral("\r\n次のファイルが作成されています。失敗した COPY 文のファイルは途中までしか書き込まれていない"
                                   "可能性があります。\r\n")
                    + listed(*left);
    }
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

void TfrmLoader::ExecCopyFrom()
{
    const QStringList lines = LoadLines();
    // The table chosen, by its OID, and the columns the COPY names, by number: checked before
    // the load and after it in the load's own transaction, so that rows never go into a table
    // another session made under the name (committed before, or held open while COPY waited).
    TkdObjectGate gate(OwnerForm());
    const TkdFollowedTable table =
        FollowedTableNamed(OwnerForm(), FLoadTable, cmbSchemaFrom->currentText(), cmbTableFrom->currentText());
    TRunOutcome outcome;
    if (table.Found()) {
        gate.Add(table.WrittenAs(cmbSchemaFrom->currentText(), cmbTableFrom->currentText()),
                 table.NamedIn(lines.join(QLatin1Char('\n'))));
        try {
            gate.Run(true, [&] { return gate.CheckBefore(); }, [&] { outcome = RunLines(lines, false); });
        } catch (const TkdGateRefusal &) {
            // Said below, with what became of the table.
        }
        if (gate.Refused()) {
            ShowMessageBox(gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::Statements),
                           MB_OK | MB_ICONWARNING);
            return;
        }
    } else {
        outcome = RunLines(lines, false); // no such table: the server says so
    }
    if (outcome.Failed > 0 && outcome.Stopped) {
        // Stopped by the user: the COPY is undone whole, whatever line the server had come to.
        ShowMessageBox(QStringLiteral("ロードを中断しました。データは読み込まれていません。"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (outcome.Failed > 0) {
        // The line of the data file the server stopped at, with its own words and their
        // context: a load stores nothing of a file with one bad line.
        QString text = FailureText(outcome, false);
        if (const int line = CopyErrorLine(outcome.FirstContext); line > 0)
            text += QStringLiteral("\r\nデータファイルの %1 行目でエラーが発生したため、データは読み込まれていません。").arg(line)
                    + QStringLiteral("\r\n") + outcome.FirstError + QStringLiteral("\r\nCONTEXT: ") + outcome.FirstContext;
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        return;
    }
    // The rows the server read in: with the header line skipped, one fewer than the file's.
    ShowMessageBox(QStringLiteral("処理を完了しました。\r\n%1 行を読み込みました。").arg(outcome.Rows),
                   MB_OK | MB_ICONINFORMATION);
}

QString TfrmLoader::FailureText(const TRunOutcome &Outcome, bool Unload)
{
    QString text = QStringLiteral("%1 件の COPY 文が失敗しました。").arg(Outcome.Failed);
    for (TCopyFileFault fault : {TCopyFileFault::FileAccess, TCopyFileFault::NotAllowed})
        if (Outcome.Faults.contains(fault))
            text += QStringLiteral("\r\n") + CopyFileFaultText(fault, Unload);
    return text;
}

bool TfrmLoader::RoleMayUseServerFiles(bool Unload)
{
    TkdConnForm *f = OwnerForm();
    if (!f)
        return true;
    try {
        db::Query *q = f->OpenLookup(CopyFileRightSQL(Unload), {});
        const bool may = !q || q->eof() || q->field(0).asBoolean();
        if (q)
            q->close();
        return may;
    } catch (const db::Error &) {
        return true; // nothing is said of the role when it cannot be asked
    }
}

TfrmLoader::TRunOutcome TfrmLoader::RunLines(const QStringList &Lines, bool Unload)
{
    int statements = 0;
    for (const QString &l : Lines)
        statements += l == QLatin1String(";") ? 1 : 0;
    int errors = 0;
    int notRun = 0;
    bool finished = true;
    try {
        TfrmDDLExec::ShowWindow(OwnerForm(), Lines);
    } catch (...) {
        // The run log's stop after a failed statement or the user's abort: the log shows it,
        // the count below says it.
        finished = false;
    }
    // The log of this run, also when an abort has closed it already: its counts are what
    // the run did (the list of open windows no longer holds a closed one).
    QPointer<TfrmDDLExec> log = TfrmDDLExec::LastOpened();
    TRunOutcome outcome;
    if (!log && !finished) {
        // Nothing tells what ran: nothing is reported as done, and any statement may have
        // written part of its file.
        outcome.Failed = statements;
        outcome.Errors = statements;
        return outcome;
    }
    auto count = [&] {
        if (!log)
            return;
        errors = log->ErrorCount();
        outcome.Errors = errors;
        outcome.Rows = log->RowsAffected();
        outcome.Faults.clear();
        std::optional<bool> mayUseFiles; // asked once, at the first refusal
        if (!log->StatementErrors().isEmpty()) {
            outcome.FirstError = log->StatementErrors().first().message;
            outcome.FirstContext = log->StatementErrors().first().context;
        }
        // The server's cancel of the user's stop names the line it had come to: no fault of
        // that line. A stop before any statement failed is the user's too.
        outcome.Stopped = log->StatementErrors().isEmpty() ? !finished
                                                            : log->StatementErrors().first().kind == db::Error::Kind::Cancelled;
        for (const db::Error &e : log->StatementErrors()) {
            if (e.sqlState == QLatin1String("42501") && !mayUseFiles)
                mayUseFiles = RoleMayUseServerFiles(Unload);
            outcome.Faults << CopyFileFault(e, mayUseFiles.value_or(true));
        }
        notRun = 0;
        for (const QString &l : log->RemainingLines())
            notRun += l == QLatin1String(";") ? 1 : 0;
    };
    count();
    QMetaObject::Connection closed;
    if (log)
        closed = connect(log, &TfrmDDLExec::Closed, this, count);
    TfrmDDLExec::WaitProc();
    disconnect(closed);
    outcome.Failed = std::min(statements, errors + notRun);
    return outcome;
}
