/*
 * Lists the user-command files, shows the chosen one in fields and writes the fields back to a
 * file. LoadCommandList fills the list with its signals blocked and ends in LoadCommand, which
 * reads the selected file; SaveCommand goes the other way and re-sorts the list. FBIndex is the
 * row the fields belong to, FModified tells of unsaved edits, and FLoading mutes Changed while
 * code fills the fields. A move to another row and the closing of the dialog both pass through
 * ResolvePending first, so whatever changes the selection from code has to block the list's
 * signals.
 */
#include "sqltools/user_command_editor.h"

#include "controls/kdcommandbar.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstdctl.h"
#include "controls/unusable_file_mark.h"
#include "core/kdforms.h"
#include "core/kdshortcut.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdusercmd.h"

#include <QCloseEvent>
#include <algorithm>
#include <climits>
#include <QFile>
#include <QFormLayout>
#include <QIcon>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The command's number is kept with the item, so SortCommandList can rebuild the order without
// reading the files again.
constexpr int kSeqRole = Qt::UserRole;
// An item without this data reads back as an empty string, so empty means that the file can be
// used.
constexpr int kProblemRole = Qt::UserRole + 1; // the message of a file that cannot be used

} // namespace

void TfrmUserCommand::ShowWindow()
{
    TkdMainForm *host = TkdMainForm::Instance();
    TfrmUserCommand dlg(host ? host->Widget() : nullptr);
    dlg.LoadCommandList();
    // Centred on the screen.
    if (QScreen *screen = dlg.screen())
        dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    // The editor opens with what can be used; the files that cannot are said once, over it.
    const QStringList problems = dlg.Problems();
    if (!problems.isEmpty()) {
        // exec() returns only when the dialog has closed, so the window is shown beforehand;
        // otherwise the message would stand alone on the screen.
        dlg.show();
        ShowMessageBox(problems.join(QStringLiteral("\r\n\r\n")), MB_OK | MB_ICONERROR);
    }
    dlg.exec();
}

TfrmUserCommand::TfrmUserCommand(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmUserCommand"));
    setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(720, 520);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    tolCmd = NewCommandBar(this);
    auto act = [&](const char *name, const QString &caption, const QString &hint, int img) {
        return AddBarCommand(tolCmd, this, name, caption, hint, img);
    };
    actSave = act("actSave", QStringLiteral("保存(&S)"), QStringLiteral("現在の設定内容を選択中のコマンドに上書きします。"), 15);
    actAdd = act("actAdd", QStringLiteral("追加(&A)"), QStringLiteral("現在の設定内容を新たに追加します。"), 39);
    actDelete = act("actDelete", QStringLiteral("削除(&D)"), QStringLiteral("選択中のコマンドを削除します。"), 41);
    actRefresh = act("actRefresh", QStringLiteral("戻す(&R)"), QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16);
    actExit = act("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);
    root->addWidget(tolCmd);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("spl1"));
    split->setChildrenCollapsible(false);
    root->addWidget(split, 1);

    auto *top = new QWidget(split);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 4, 4, 4);
    lstCommand = new QListWidget(top);
    lstCommand->setObjectName(QStringLiteral("lstCommand"));
    lstCommand->setFixedWidth(180);
    lstCommand->setIconSize(QSize(16, 16));
    topRow->addWidget(lstCommand);

    // Right of the list: the message of a file that cannot be used over the whole width, then
    // the fields and the help on the substitution variables.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    lblError = NewUnusableFileLabel(top);
    right->addWidget(lblError);
    auto *column = new QHBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    right->addLayout(column);
    right->addStretch(1);
    topRow->addLayout(right, 1);
    pnlFields = new QWidget(top);
    pnlFields->setObjectName(QStringLiteral("pnlFields"));
    column->addWidget(pnlFields, 1);
    auto *fields = new QFormLayout(pnlFields);
    fields->setContentsMargins(0, 0, 0, 0);
    txtName = new TkdStrEdit(top);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecUpperCase);
    fields->addRow(QStringLiteral("名前"), txtName);
    txtSeq = new TkdNumEdit(top);
    txtSeq->setObjectName(QStringLiteral("txtSeq"));
    // Negative numbers can be typed as well; SaveCommand brings the value into the range of int.
    txtSeq->SetAllowMinus(true);
    txtSeq->setMaximumWidth(90);
    fields->addRow(QStringLiteral("コマンド番号"), txtSeq);
    hotCommand = new QKeySequenceEdit(top);
    hotCommand->setObjectName(QStringLiteral("hotCommand"));
    // Wide enough for Qt's hint in the empty box ("ショートカットを押してください"), which was cut.
    int hotWidth = 160;
    // The hint belongs to the line edit inside the key box, found here as a child. A hint 200
    // pixels wide gives 216, one of 100 pixels stays at 160, and without that child 160 stands.
    if (const auto *edit = hotCommand->findChild<QLineEdit *>())
        hotWidth = qMax(hotWidth, edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 16);
    hotCommand->setMinimumWidth(hotWidth);
    hotCommand->setMaximumWidth(hotWidth);
    fields->addRow(QStringLiteral("ショートカット"), hotCommand);
    chkDialog = new TkdCheckBox(top);
    chkDialog->setObjectName(QStringLiteral("chkDialog"));
    chkDialog->setText(QStringLiteral("実行時に確認画面を表示する"));
    chkSQLWindow = new TkdCheckBox(top);
    chkSQLWindow->setObjectName(QStringLiteral("chkSQLWindow"));
    chkSQLWindow->setText(QStringLiteral("SQL実行画面を使用する"));
    chkError = new TkdCheckBox(top);
    chkError->setObjectName(QStringLiteral("chkError"));
    chkError->setText(QStringLiteral("エラーを無視する"));
    fields->addRow(chkDialog);
    fields->addRow(chkSQLWindow);
    fields->addRow(chkError);

    auto *pnlBind = new QLabel(top);
    pnlBind->setObjectName(QStringLiteral("pnlBind"));
    pnlBind->setTextFormat(Qt::PlainText);
    pnlBind->setText(QStringLiteral("【 利用可能な置換変数 】\n"
                                    "&0 または &NAME  →オブジェクト名\n"
                                    "&1 または &OWNER →スキーマ名\n"
                                    "&2 または &TYPE  →オブジェクトタイプ\n"
                                    "&3 以降          →その他の情報\n"
                                    "※数値はオブジェクトリスト中の詳細情報の連番です。"));
    pnlBind->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(pnlBind);

    txtSQL = new TkdMemo(split);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplySharedSettings(txtSQL);
    split->addWidget(top);
    split->addWidget(txtSQL);
    split->setStretchFactor(1, 1);

    connect(txtName, &QLineEdit::textChanged, this, &TfrmUserCommand::Changed);
    connect(txtSeq, &QLineEdit::textChanged, this, &TfrmUserCommand::Changed);
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &k) {
        // One combination: a second key pressed after the first replaces nothing, it is cut.
        if (k.count() > 1) {
            // Setting the shortened sequence emits keySequenceChanged again, now with one key, and
            // that second pass reaches Changed(). Hence the return: the edit is still counted, and
            // counted once.
            hotCommand->setKeySequence(QKeySequence(k[0]));
            return;
        }
        Changed();
    });
    // Cuts a longer sequence when input ends too, so that SaveCommand has one combination to turn
    // into a shortcut code.
    connect(hotCommand, &QKeySequenceEdit::editingFinished, this, [this] {
        const QKeySequence k = hotCommand->keySequence();
        if (k.count() > 1)
            hotCommand->setKeySequence(QKeySequence(k[0]));
    });
    for (TkdCheckBox *c : {chkDialog, chkSQLWindow, chkError})
        connect(c, &QCheckBox::stateChanged, this, &TfrmUserCommand::Changed);
    connect(txtSQL, &QsciScintilla::textChanged, this, &TfrmUserCommand::Changed);
    // Arrives after the list has already moved its current row, so ListRowChanged has to move it
    // back when the user cancels.
    connect(lstCommand, &QListWidget::currentRowChanged, this,
            [this](int row) { GuardedCall([&] { ListRowChanged(row); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { actSaveExecute(); }); });
    connect(actAdd, &QAction::triggered, this, [this] { GuardedCall([this] { actAddExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { GuardedCall([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { actRefreshExecute(); }); });
    // close() ends in QDialog's close event, which calls reject(); the question about pending
    // edits is therefore asked there and not here.
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    UpdateActions();
}

// Common target of the fields' change signals. These fire for changes made by code as well as for
// typing, which is why the FLoading test comes first.
void TfrmUserCommand::Changed()
{
    if (FLoading)
        return;
    FModified = true;
    UpdateActions();
}

void TfrmUserCommand::UpdateActions()
{
    const bool selected = lstCommand->currentRow() >= 0;
    // Save overwrites the selected command, so it is off as soon as the name field reports a
    // change; a command under a new name goes through Add. The comparison starts afresh with each
    // txtName->Save(), called after a load and after a successful save.
    actSave->setEnabled(selected && FModified && !txtName->IsChanged());
    actAdd->setEnabled(FModified);
    actDelete->setEnabled(selected);
    actRefresh->setEnabled(FModified);
}

bool TfrmUserCommand::LoadCommandList()
{
    {
        // Clearing and selecting would otherwise run ListRowChanged against the old FBIndex and
        // could ask about pending edits in the middle of the rebuild. The block ends with this
        // scope, and LoadCommand is then called once by hand.
        const QSignalBlocker quiet(lstCommand);
        lstCommand->clear();
        int first = -1;
        for (const TCommandEntry &e : OrderCommandEntries(ListUserCommands(kMissingVersionRefused))) {
            auto *item = new QListWidgetItem(e.Name, lstCommand);
            item->setData(kSeqRole, e.Seq);
            if (!e.Problem.isEmpty()) {
                item->setData(kProblemRole, e.Problem);
                item->setIcon(UnusableFileIcon(this));
                item->setToolTip(e.Problem);
            } else if (first < 0) {
                first = lstCommand->row(item);
            }
        }
        // With the rows "broken, A, B" first is 1 and A is chosen. With broken files only, first
        // stays -1 and row 0 is chosen, so its message shows and it can be deleted. An empty list
        // keeps row -1.
        if (lstCommand->count() > 0)
            lstCommand->setCurrentRow(first >= 0 ? first : 0);
    }
    return LoadCommand();
}

// Taken from the list items, not from the files: the result is as fresh as the last
// LoadCommandList, or LoadCommand for a single entry.
QStringList TfrmUserCommand::Problems() const
{
    QStringList problems;
    for (int i = 0; i < lstCommand->count(); ++i) {
        const QString p = lstCommand->item(i)->data(kProblemRole).toString();
        if (!p.isEmpty())
            problems << p;
    }
    return problems;
}

// Rebuilds the list from its own items: their data is copied out first, then clear() deletes them
// and new ones are made in menu order. Item pointers obtained before the call are invalid after
// it.
void TfrmUserCommand::SortCommandList(const QString &Select)
{
    QList<TCommandEntry> entries;
    for (int i = 0; i < lstCommand->count(); ++i) {
        const QListWidgetItem *item = lstCommand->item(i);
        entries.append({item->text(), item->data(kSeqRole).toInt(), 0, item->data(kProblemRole).toString()});
    }
    const QSignalBlocker quiet(lstCommand);
    lstCommand->clear();
    for (const TCommandEntry &e : OrderCommandEntries(entries)) {
        auto *item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(kSeqRole, e.Seq);
        if (!e.Problem.isEmpty()) {
            item->setData(kProblemRole, e.Problem);
            item->setIcon(UnusableFileIcon(this));
            item->setToolTip(e.Problem);
        }
        // The match is exact, so Select must be spelled as the list spells it. FBIndex moves along
        // because the fields still belong to this entry, now perhaps in another row; left behind,
        // the next click would be compared with the wrong one.
        if (e.Name == Select) {
            lstCommand->setCurrentItem(item);
            FBIndex = lstCommand->row(item);
        }
    }
}

// Each field changed here emits its change signal, so FLoading must be set by the caller, as
// LoadCommand does.
void TfrmUserCommand::ClearFields()
{
    txtName->clear();
    txtSeq->clear();
    hotCommand->clear();
    chkDialog->setChecked(false);
    chkSQLWindow->setChecked(false);
    chkError->setChecked(false);
    txtSQL->clear();
}

bool TfrmUserCommand::LoadCommand()
{
    // The fields belong to this row from here on, even if its file turns out to be unusable.
    // Without a selection it becomes -1, the fields stay empty and the result is still true.
    FBIndex = lstCommand->currentRow();
    FLoading = true;
    ClearFields();
    bool loaded = true;
    QString problem;
    if (QListWidgetItem *item = lstCommand->currentItem()) {
        const TUserCommandRead read = ReadUserCommandFile(UserCommandPath(item->text()), kMissingVersionRefused);
        // The mark follows the file as it is now (it may have been mended or broken meanwhile).
        item->setData(kProblemRole, read.Problem);
        item->setIcon(read.Problem.isEmpty() ? QIcon() : UnusableFileIcon(this));
        item->setToolTip(read.Problem);
        switch (read.Status) {
        case TUserCommandStatus::Ok: {
            const TUserCommand &c = read.Command;
            // The name comes from the list entry, which also formed the path, and not from the
            // name held in the file.
            txtName->setText(item->text());
            txtSeq->SetValueInt(c.Seq);
            hotCommand->setKeySequence(ShortcutCodeToKeySequence(c.Shortcut));
            chkDialog->setChecked(c.Dialog);
            chkSQLWindow->setChecked(c.SQLWindow);
            chkError->setChecked(c.Error);
            // The file holds every line followed by CR LF: the last break ends the last line
            // and is no empty line of its own (else each save would add one).
            QString sql = c.SQL;
            // "SELECT 1" followed by CR LF loses two characters, followed by a lone LF or CR one.
            // Just one break goes, so an empty line the user left at the end is kept.
            if (sql.endsWith(u'\n'))
                sql.chop(sql.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
            else if (sql.endsWith(u'\r'))
                sql.chop(1);
            txtSQL->setText(sql);
            // Without this, undo in the freshly loaded memo would step back to the cleared text or
            // to the command shown before.
            txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            txtSQL->setCursorPosition(0, 0);
            break;
        }
        // The three failures are handled alike: the fields stay cleared and the message tells them
        // apart.
        case TUserCommandStatus::Unreadable:
        case TUserCommandStatus::NotXml:
        case TUserCommandStatus::Refused:
            problem = read.Problem;
            loaded = false;
            break;
        }
    }
    // A file that cannot be used shows why, as its mark in the list does; it can only be
    // deleted.
    ShowUnusableFile(lblError, problem);
    pnlFields->setEnabled(problem.isEmpty());
    txtSQL->setEnabled(problem.isEmpty());
    FLoading = false;
    // Makes the loaded name the one that IsChanged() compares with; UpdateActions below relies on
    // it to allow saving.
    txtName->Save();
    // Nothing is pending after a load, also one that failed: its fields are cleared.
    FModified = false;
    UpdateActions();
    return loaded;
}

// Checks the fields, writes the file and only then touches the list, so a refused or failed save
// leaves both the list and the pending edits as they were.
bool TfrmUserCommand::SaveCommand()
{
    const QString name = txtName->text();
    if (name.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (!IsValidCommandName(name)) {
        ShowMessageBox(InvalidCommandNameText(), MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (txtSQL->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_OK | MB_ICONWARNING);
        txtSQL->setFocus();
        return false;
    }
    TUserCommand c;
    // A typed 3000000000 becomes 2147483647 rather than wrapping round to a negative number.
    c.Seq = int(std::clamp<qint64>(txtSeq->ValueInt(), INT_MIN, INT_MAX));
    c.Name = name;
    c.Shortcut = KeySequenceToShortcutCode(hotCommand->keySequence());
    c.Dialog = chkDialog->isChecked();
    c.SQLWindow = chkSQLWindow->isChecked();
    c.Error = chkError->isChecked();
    c.SQL = txtSQL->text();
    try {
        WriteUserCommandFile(UserCommandPath(name), c);
    } catch (const TkdFileError &e) {
        // FModified stays set on this way out, so the user can correct the cause and save again.
        ShowError(e.Message());
        return false;
    }
    // The entry of that name, in any case (a file "abc.cmd" saved as "ABC" stays "abc").
    QString listed = name;
    QListWidgetItem *found = nullptr;
    for (int i = 0; i < lstCommand->count() && !found; ++i)
        if (lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            found = lstCommand->item(i);
    if (found) {
        found->setData(kSeqRole, c.Seq);
        listed = found->text();
    } else {
        auto *item = new QListWidgetItem(name, lstCommand);
        item->setData(kSeqRole, c.Seq);
    }
    // Deletes and remakes the items, so found must not be used after this call; listed carries the
    // name over in the spelling of the list.
    SortCommandList(listed);
    txtName->Save();
    FModified = false;
    UpdateActions();
    return true;
}

void TfrmUserCommand::actSaveExecute()
{
    if (lstCommand->currentRow() >= 0)
        SaveCommand();
}

void TfrmUserCommand::actAddExecute()
{
    const int selected = lstCommand->currentRow();
    // The selected entry is left out of the check: with ABC selected, adding under ABC writes that
    // command's file, while the name of another entry is refused. Case is ignored, as in the
    // search in SaveCommand.
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != selected && lstCommand->item(i)->text().compare(txtName->text(), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("同名のコマンドが既に存在しています。"), MB_OK | MB_ICONWARNING);
            txtName->setFocus();
            return;
        }
    SaveCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    QListWidgetItem *item = lstCommand->currentItem();
    if (!item)
        return;
    if (ShowMessageBox(QStringLiteral("選択中のコマンドを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    QFile::remove(UserCommandPath(item->text())); // a failed delete shows in the list read anew
    FModified = false;
    LoadCommandList();
}

// Undo means reading the file again: LoadCommand overwrites the fields and resets FModified.
void TfrmUserCommand::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        LoadCommand();
}

bool TfrmUserCommand::ResolvePending()
{
    if (!FModified)
        return true;
    switch (ShowMessageBox(QStringLiteral("情報が変更されています。登録しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return SaveCommand();
    // FModified is not reset here. ListRowChanged does that through LoadCommand, and when closing,
    // the dialog goes away with its fields.
    case IDNO: return true;
    default: return false;
    }
}

void TfrmUserCommand::ListRowChanged(int Row)
{
    // A click on the entry being edited keeps its edits.
    if (Row == FBIndex)
        return;
    // Both names are taken before ResolvePending, since row numbers may no longer fit after a
    // save. With A, B, C listed, B edited and C clicked, a save may re-sort to C, A, B; C is then
    // found in row 0, not 2.
    const QString clicked = Row >= 0 ? lstCommand->item(Row)->text() : QString();
    const QString edited = FBIndex >= 0 && FBIndex < lstCommand->count() ? lstCommand->item(FBIndex)->text() : QString();
    auto choose = [this](const QString &name) {
        // The selection is moved without a signal, or this method would be entered again. Starting
        // from -1, a name that is no longer listed leaves nothing selected.
        const QSignalBlocker quiet(lstCommand);
        lstCommand->setCurrentRow(-1);
        for (int i = 0; i < lstCommand->count(); ++i)
            if (lstCommand->item(i)->text() == name)
                lstCommand->setCurrentRow(i);
    };
    if (!ResolvePending()) {
        // Cancel, or a save that failed: the entry being edited stays chosen with its edits.
        choose(edited);
        // The selection was put back silently, so the buttons that depend on it are set here by
        // hand.
        UpdateActions();
        return;
    }
    // A save may have re-sorted the list: the clicked entry is found by its name.
    choose(clicked);
    LoadCommand();
}

void TfrmUserCommand::reject()
{
    // Esc, 終了 and the frame's close button: pending edits are saved, dropped or kept open.
    bool close = false;
    // close is true only if ResolvePending returned true; after Cancel or a failed save the dialog
    // stays open with its edits.
    GuardedCall([&] { close = ResolvePending(); });
    if (close)
        QDialog::reject();
}
