// Script-output options dialog.
#include "browser/fsoption.h"
#include "controls/kdhhelp.h"

#include "browser/fobject.h"
#include "browser/savedsource.h"
#include "browser/scriptout.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Edits the global script options through one form, used with an owner form before a script output
// and without one for the options alone. ShowOptions copies the options into the controls, exec
// runs the dialog, and SaveOptions copies them back when it ends with 1; the name table button
// alone stores its entry at once. UpdateStates derives what is enabled from the check boxes and
// the owner. The OK check, the save and the result given to the caller all read the name table
// through NameTableText, so they agree on how the box's text is understood.
QButtonGroup *RadioRow(QWidget *parent, QBoxLayout *into, const QString &title, const QStringList &items, bool vertical)
{
    auto *g = new QGroupBox(title, parent);
    // The cast gives both branches a common type; QVBoxLayout and QHBoxLayout pointers have none
    // of their own.
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(g)) : new QHBoxLayout(g);
    auto *group = new QButtonGroup(parent);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), g);
        // The button's id is its position in items, and that number is what the options store: the
        // third choice is 2.
        group->addButton(r, i);
        l->addWidget(r);
    }
    into->addWidget(g);
    return group;
}

// The order fixes the meaning of InsertMode and GrantMode (0 own script, 1 separate folder, 2
// separate file); reordering the texts would change what stored options say.
const QStringList kPlaces = {QStringLiteral("自身のスクリプトに追加"), QStringLiteral("別フォルダに出力"),
                             QStringLiteral("別ファイルに出力")};

} // namespace

// Builds the controls without values, so ShowOptions has to run before the dialog is shown. AOwner
// may be null; the parts that need a connection test OwnerForm for that.
TfrmScriptOption::TfrmScriptOption(TfrmObject *AOwner, QWidget *AParent) : QDialog(AParent), OwnerForm(AOwner)
{
    setObjectName(QStringLiteral("frmScriptOption"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *box = new QVBoxLayout(this);

    grpFile = new QGroupBox(QStringLiteral(" 出力先 "), this);
    auto *file = new QGridLayout(grpFile);
    chkOneScript = new QCheckBox(QStringLiteral("同時に出力するスクリプトを一つにまとめる"), grpFile);
    chkDir = new QCheckBox(QStringLiteral("タイプに応じたサブフォルダを作成する"), grpFile);
    lblNameTable = new QLabel(QStringLiteral("名前TBL"), grpFile);
    cmbNameTable = new QComboBox(grpFile);
    cmbNameTable->setEditable(true);
    cmbNameTable->setObjectName(QStringLiteral("cmbNameTable"));
    btnNameTable = new QPushButton(QStringLiteral("設定"), grpFile);
    btnNameTable->setEnabled(false);
    auto *lblDir = new QLabel(QStringLiteral("出力先"), grpFile);
    txtDir = new QLineEdit(grpFile);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    btnDialog = new QToolButton(grpFile);
    btnDialog->setText(QStringLiteral("..."));
    chkSameName = new QCheckBox(QStringLiteral("すでに同じファイルが存在する場合は上書きする"), grpFile);
    file->addWidget(chkOneScript, 0, 0, 1, 3);
    file->addWidget(chkDir, 1, 0, 1, 3);
    file->addWidget(lblNameTable, 2, 0);
    file->addWidget(cmbNameTable, 2, 1);
    file->addWidget(btnNameTable, 2, 2);
    file->addWidget(lblDir, 3, 0);
    file->addWidget(txtDir, 3, 1);
    file->addWidget(btnDialog, 3, 2);
    file->addWidget(chkSameName, 4, 0, 1, 3);
    box->addWidget(grpFile);

    rdoOwner = RadioRow(this, box, QStringLiteral(" スキーマ名の出力 "),
                        {QStringLiteral("常に出力する"), QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"),
                         QStringLiteral("出力しない")},
                        true);
    chkIndex = new QCheckBox(QStringLiteral("テーブルスクリプトに従属インデックスも追加する"), this);
    box->addWidget(chkIndex);
    chkInsert = new QCheckBox(QStringLiteral("テーブルスクリプト出力時、データも出力(INSERT文)"), this);
    box->addWidget(chkInsert);
    rdoInsert = RadioRow(this, box, QString(), kPlaces, false);
    chkStorage = new QCheckBox(QStringLiteral("テーブルスクリプトに領域情報も追加する"), this);
    box->addWidget(chkStorage);
    chkListViewCol = new QCheckBox(QStringLiteral("ビューのスクリプト出力時、項目名を出力する"), this);
    box->addWidget(chkListViewCol);
    chkGrant = new QCheckBox(QStringLiteral("オブジェクト権限を出力する"), this);
    box->addWidget(chkGrant);
    rdoGrant = RadioRow(this, box, QString(), kPlaces, false);
    chkNullLine = new QCheckBox(QStringLiteral("空白行を出力しない"), this);
    box->addWidget(chkNullLine);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Keeps Help from becoming the default button when it gets the focus, so Enter still goes to
    // the start button.
    btnHelp->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    box->addLayout(buttons);

    // One file and subfolders by type exclude each other: ticking the first clears the second, and
    // unticking it enables the second again without restoring its tick.
    connect(chkOneScript, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkDir->setChecked(false);
        UpdateStates();
    });
    connect(chkInsert, &QCheckBox::toggled, this, [this] { UpdateStates(); });
    connect(chkGrant, &QCheckBox::toggled, this, [this] { UpdateStates(); });
    connect(cmbNameTable, &QComboBox::editTextChanged, this, [this] { UpdateStates(); });
    connect(btnOk, &QPushButton::clicked, this, &TfrmScriptOption::btnOkClick);
    // Any result other than 1 makes ShowWindow return false without saving.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(20300); });
    connect(btnDialog, &QToolButton::clicked, this, &TfrmScriptOption::btnDialogClick);
    connect(btnNameTable, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TScriptOption &opt = TScriptOption::Global();
            // The name goes into the global options before the window opens, and the box is filled
            // from there afterwards, so a change made to the entry meanwhile is shown.
            SetNameTableOf(opt.NameTable, Database(), NameTableText());
            TOpenerArgs args;
            args.Owner = OwnerForm;
            args.Parent = this;
            kdopeners::Open(QStringLiteral("TfrmNameTable"), args);
            cmbNameTable->setEditText(NameTableOf(opt.NameTable, Database()));
        });
    });
}

// The key under which the name table is looked up and stored, since each database has its own
// entry; empty without an owner.
QString TfrmScriptOption::Database() const
{
    return OwnerForm ? OwnerForm->ConnectionParam(QStringLiteral("Database")) : QString();
}

// Works out every dependent state afresh from the current controls, so handlers can call it in any
// order and any number of times.
void TfrmScriptOption::UpdateStates()
{
    const bool one = chkOneScript->isChecked();
    chkDir->setEnabled(!one);
    // The name table box is open only for separate scripts with an owner. btnOkClick relies on
    // this state: it does not check the name while the box is disabled.
    const bool names = !one && OwnerForm;
    cmbNameTable->setEnabled(names);
    lblNameTable->setEnabled(OwnerForm);
    btnNameTable->setEnabled(OwnerForm && !cmbNameTable->currentText().trimmed().isEmpty());
    // Only the enabled state changes; the checked choice survives switching the data output off
    // and on again.
    for (QAbstractButton *b : rdoInsert->buttons())
        b->setEnabled(chkInsert->isChecked());
    for (QAbstractButton *b : rdoGrant->buttons())
        b->setEnabled(chkGrant->isChecked());
}

void TfrmScriptOption::ShowOptions()
{
    const TScriptOption &o = TScriptOption::Global();
    // Has to come before chkDir: ticking this box clears chkDir through its toggled handler, which
    // would undo a value set earlier.
    chkOneScript->setChecked(o.OneScript);
    chkDir->setChecked(o.Dir);
    txtDir->setText(o.Path);
    chkSameName->setChecked(o.SameName);
    if (OwnerForm) {
        // The box offers the tables of the connection's schema; the stored name stays typed.
        QStringList tables;
        OwnerForm->GetObject(tables, OwnerForm->ConnectionParam(QStringLiteral("MetaDefSchema")), QStringLiteral("TABLE"));
        cmbNameTable->clear();
        // Adding items to an empty combo box makes the first one current and puts its text into
        // the edit field, so the stored name has to be set after this.
        cmbNameTable->addItems(tables);
        cmbNameTable->setEditText(NameTableOf(o.NameTable, Database()));
    }
    // button() gives null for an id outside the group, so an unknown stored value leaves the row
    // without a choice instead of failing.
    if (auto *b = rdoOwner->button(o.Owner))
        b->setChecked(true);
    chkIndex->setChecked(o.Index);
    chkInsert->setChecked(o.Insert);
    if (auto *b = rdoInsert->button(o.InsertMode))
        b->setChecked(true);
    chkStorage->setChecked(o.Storage);
    chkListViewCol->setChecked(o.ViewCol);
    chkGrant->setChecked(o.Grant);
    if (auto *b = rdoGrant->button(o.GrantMode))
        b->setChecked(true);
    chkNullLine->setChecked(o.NullLine);
    // toggled is not emitted when setChecked changes nothing, for example for a box that stays
    // off, so the states are worked out once more here.
    UpdateStates();
}

void TfrmScriptOption::SaveOptions()
{
    TScriptOption &o = TScriptOption::Global();
    // With separate scripts the text is a folder and is brought into its normal form; with one
    // script it is a file name and stays as typed. The text box itself is changed because
    // ShowWindow reads the path from it afterwards.
    if (!chkOneScript->isChecked())
        txtDir->setText(NormalizeScriptFolder(txtDir->text()));
    o.OneScript = chkOneScript->isChecked();
    o.Dir = chkDir->isChecked();
    o.Path = txtDir->text();
    o.SameName = chkSameName->isChecked();
    // Without an owner there is no database to file the entry under, so the stored name tables
    // stay untouched.
    if (OwnerForm)
        SetNameTableOf(o.NameTable, Database(), NameTableText());
    // checkedId is -1 when nothing is checked, and qMax turns that into 0, the first choice. An
    // Owner value of 5 checks no button in ShowOptions, so it is saved as 0 unless the user picks
    // one.
    o.Owner = qMax(0, rdoOwner->checkedId());
    o.Index = chkIndex->isChecked();
    o.Insert = chkInsert->isChecked();
    o.InsertMode = qMax(0, rdoInsert->checkedId());
    o.Storage = chkStorage->isChecked();
    o.ViewCol = chkListViewCol->isChecked();
    o.Grant = chkGrant->isChecked();
    o.GrantMode = qMax(0, rdoGrant->checkedId());
    o.NullLine = chkNullLine->isChecked();
}

// Tries three readings in turn: the stored entry unchanged, an item of the list, then SQL text.
// The first two come before the parse because they are whole names whose characters must not be
// taken as SQL syntax. Problem is written only when the parse fails and is never cleared, so the
// caller passes an empty string; an empty result with an empty Problem means no name table.
QString TfrmScriptOption::NameTableText(QString *Problem) const
{
    const QString shown = cmbNameTable->currentText();
    // The registration as it stands stays as it was stored.
    if (OwnerForm && shown == NameTableOf(TScriptOption::Global().NameTable, Database()))
        return shown;
    // A table chosen from the list: a table of the connection's schema, its name whole.
    if (OwnerForm && IndexOfComboItem(cmbNameTable, shown) >= 0)
        return NameTableValue(OwnerForm->ConnectionParam(QStringLiteral("MetaDefSchema")), shown);
    // Typed text names the table in SQL ("names", kb.names, "k.b"."My Names"), read as the
    // server reads it.
    if (TrimBlanks(shown).isEmpty())
        return QString();
    const TSqlName typed = ReadSqlName(shown, OwnerForm ? OwnerForm->NameLength() : TNameLength::Utf8());
    if (!typed.Ok() || typed.Parts.size() > 2) {
        // A name such as a.b.c parses well but has three parts, one more than schema and table,
        // and is reported as malformed. Otherwise the parser's own status gives the reason.
        if (Problem)
            *Problem = typed.Ok() ? SqlNameProblem(TSqlNameStatus::Malformed) : SqlNameProblem(typed.Status);
        return QString();
    }
    return NameTableValue(typed.Qualifier(), typed.Name());
}

// Each failed check shows its message, moves the focus to the field concerned and leaves the
// dialog open. Nothing is saved here; ShowWindow does that after exec returns 1.
void TfrmScriptOption::btnOkClick()
{
    // An empty output path would write into the root folder: refused.
    if (txtDir->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("出力先を指定して下さい。"), MB_ICONWARNING | MB_OK);
        txtDir->setFocus();
        return;
    }
    QString problem;
    const QString table = NameTableText(&problem);
    if (cmbNameTable->isEnabled() && !problem.isEmpty()) {
        ShowMessageBox(QStringLiteral("名前TBL名が無効です。\r\n") + problem, MB_ICONWARNING | MB_OK);
        cmbNameTable->setFocus();
        return;
    }
    if (cmbNameTable->isEnabled() && !table.isEmpty() && OwnerForm) {
        try {
            // The test query shows whether the table can be read as a name table; its rows are not
            // used. It runs under protect, like the user commands, so that a failure leaves the
            // user's open transaction usable.
            OwnerForm->dbsMain()->protect([&] {
                db::Query *q = OwnerForm->OpenSQL(NameTableTestSQL(table));
                q->close();
            });
        } catch (const std::exception &e) {
            ShowMessageBox(QStringLiteral("名前TBL名が無効です。\r\n") + QString::fromUtf8(e.what()), MB_ICONWARNING | MB_OK);
            cmbNameTable->setFocus();
            return;
        }
    }
    done(1);
}

void TfrmScriptOption::btnDialogClick()
{
    if (chkOneScript->isChecked()) {
        QString path = txtDir->text();
        // A folder path left from the other mode would offer no file name: "out/" becomes "out",
        // which the save dialog can propose.
        while (path.endsWith(u'\\') || path.endsWith(u'/'))
            path.chop(1);
        TSaveFileRequest request;
        request.Parent = this;
        request.FileName = path;
        request.Filter = QStringLiteral("SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*");
        const QString chosen = PromptSaveFile(request);
        // An empty answer means nothing was chosen, and the old path stays.
        if (!chosen.isEmpty())
            txtDir->setText(chosen);
        return;
    }
    // Through the shared folder question: it stands above this window, which stays on top.
    TOpenFileRequest folder;
    folder.Parent = this;
    folder.Title = QStringLiteral("出力先を選択して下さい。");
    folder.FileName = txtDir->text();
    folder.Folder = true;
    const QString dir = PromptOpenFile(folder);
    if (!dir.isEmpty())
        txtDir->setText(NormalizeScriptFolder(dir));
}

bool TfrmScriptOption::ShowWindow(TfrmObject *AOwner, QString &ScriptPath, QString &NameTable)
{
    TfrmScriptOption form(AOwner, DialogOwner());
    form.setWindowTitle(QStringLiteral("スクリプト出力"));
    form.btnOk->setText(QStringLiteral("開始"));
    form.ShowOptions();
    if (form.exec() != 1)
        return false;
    // Comes before the results are read, because it normalises the folder in txtDir. NameTableText
    // may run again after it: the box's text is unchanged, so it gives the value just stored.
    form.SaveOptions();
    ScriptPath = form.txtDir->text();
    NameTable = form.NameTableText();
    return true;
}

bool TfrmScriptOption::ShowWindow()
{
    TfrmScriptOption form(nullptr, DialogOwner());
    form.setWindowTitle(QStringLiteral("スクリプト出力オプション"));
    form.btnOk->setText(QStringLiteral("OK"));
    form.ShowOptions();
    // UpdateStates gives the same result for a null owner, so toggling a check box later does not
    // enable these three again.
    form.lblNameTable->setEnabled(false);
    form.cmbNameTable->setEnabled(false);
    form.btnNameTable->setEnabled(false);
    if (form.exec() != 1)
        return false;
    form.SaveOptions();
    return true;
}
