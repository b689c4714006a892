/*
 * Runs the user's script files from a tool window: a file browser feeds a run list, the run list
 * is handed to TScriptEngine, and the outcome appears in a log memo below. Browser picks and
 * dropped files go through AddToRunList, and actExecExecute copies the list, opens a separate
 * session and drives the engine in the GUI thread. The engine calls back into the window for log
 * lines and for regular polls, which repaint and look for Esc. FRunning is set for the length of a
 * run and blocks a second run and closing, while FRunSchema carries the schema choice into the
 * next session.
 */
#include "sqltools/script_runner.h"

#include "browser/ddllog_memo.h"
#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/log_appender.h"
#include "core/kdcallwait.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Key below HKEY_CURRENT_USER that holds the two splitter positions. LoadWindowLayout and
// SaveWindowLayout must use the same key and value names.
const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECSCRIPT");
// Smallest extent in pixels of a pane. It is the minimum size of the header and the run list, and
// the lower bound for sizes read from the registry.
constexpr int kMinSize = 30;
// The log's marks of a failed statement: a symbol in the image bar and the line's background.
constexpr int kErrorSymbol = 1;
// Marker numbers are bit positions in Scintilla's marker masks, so AppendLog and MarkedLogLines
// shift 1 by them; the two numbers have to differ.
constexpr int kErrorLine = 2;

// Replaces the desktop's opening of a script when set; an empty function means the normal way.
// Being a static inside the function, it is constructed at first use, whatever the order in which
// other statics start.
std::function<bool(const QUrl &)> &OpenFileHook()
{
    static std::function<bool(const QUrl &)> hook;
    return hook;
}

// Called twice per run when set: with false once the session is open and before the engine sends
// anything, with true after the run while the session is still open.
std::function<void(db::Connection &, bool)> &SessionHook()
{
    static std::function<void(db::Connection &, bool)> hook;
    return hook;
}

// A file's size as the file list shows it: kilobytes rounded up, with thousands separators
// ("0 KB", "1 KB" for 1 to 1024 bytes, "1,208 KB").
QString FileSizeText(qint64 bytes)
{
    // Adding 1023 before the integer division rounds up: 1 gives 1024 / 1024 = 1, 1024 gives 2047
    // / 1024 = 1, and 1025 gives 2048 / 1024 = 2. Zero and negative sizes read as 0.
    const qint64 kb = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(kb) + QStringLiteral(" KB");
}

// The file list: sizes in kilobytes rounded up (a file of 1 byte reads "1 KB", as the
// desktop's file lists and the program's size columns count), times in the program's date
// and time formats, and folders as "フォルダー". The base model formats sizes and times with
// the machine locale ("387 bytes", "12 Dec 2026" under an English or C locale).
class TScriptFileModel : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the displayed text is replaced. Icons, alignment and the other roles come from the
        // base model, as do the name column and the size column of a folder.
        if (role == Qt::DisplayRole && index.isValid()) {
            if (index.column() == 1 && !isDir(index))
                return FileSizeText(size(index));
            // Qt's own text for a folder is not translated ("Folder").
            if (index.column() == 2 && isDir(index))
                return QStringLiteral("フォルダー");
            if (index.column() == 3) {
                // The settings are fetched on each call and not kept in the model, so no copy here
                // can go stale.
                const TkdFormatSettings &f = TkdFormatSettings::Global();
                return lastModified(index).toString(f.QtDate() + QLatin1Char(' ') + f.QtTime());
            }
        }
        return QFileSystemModel::data(index, role);
    }
};

// The sort direction of each column of the file lists, shared by every runner.
QList<bool> &ColumnDescending()
{
    // False means the next click on that column sorts ascending. The list starts with eight
    // entries and the click handler lengthens it for a higher column.
    static QList<bool> flags(8, false);
    return flags;
}

void SortCaseless(QStringList &paths)
{
    // Compares by the rules of the collator's locale, not by character code. Paths that compare
    // equal keep the order they came in, because the sort is stable.
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString &a, const QString &b) { return c.compare(a, b) < 0; });
}

} // namespace

void TfrmExecScript::SetOpenFileHook(std::function<bool(const QUrl &)> Hook)
{
    // Replaces the hook for every runner window at once; passing an empty function brings back the
    // desktop's own opening.
    OpenFileHook() = std::move(Hook);
}

void TfrmExecScript::SetSessionHook(std::function<void(db::Connection &, bool)> Hook)
{
    SessionHook() = std::move(Hook);
}

TToolWindowSpec TfrmExecScript::Spec()
{
    TToolWindowSpec s{QStringLiteral("frmExecScript"), QStringLiteral("スクリプト実行 - "), QStringLiteral("EXECSCRIPT"),
                      QSize(898, 560), 11};
    s.Several = true;
    return s;
}

TfrmExecScript::TfrmExecScript(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    // A long statement keeps the windows painting and answers Esc.
    InstallCallWaiter();
    // The widgets have to exist first: LoadWindowLayout sizes the splitters, and SetFolder works
    // on the file model, the tree and the folder box.
    BuildWindow();
    setAcceptDrops(true);
    LoadWindowLayout();
    // The folder the last run left.
    const QString dir = TkdOption::Global().ScrExecDir;
    // The remembered folder may have been removed since, or may never have been stored; the home
    // folder stands in for both cases.
    SetFolder(!dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath());
    // The window opens in its file list, where the scripts to run are picked: what is typed at
    // once never lands in the editable schema box, whose text names the schema the run uses.
    lstFile->setFocus();
}

TfrmExecScript::~TfrmExecScript() = default;

void TfrmExecScript::BuildWindow()
{
    // The actions are made before everything else because the toolbars, the select button and the
    // menu below take them over. UpdateActions runs last, as it reads both lists and sets all five
    // of the runner's own actions.
    actExec = NewAction("actExec", QStringLiteral("実行(&E)"), QStringLiteral("実行|選択したスクリプトファイルを実行します。"), 28,
                        [this] { actExecExecute(); });
    actSelect = NewAction("actSelect", QStringLiteral("≪"), QStringLiteral("選択|選択中のスクリプトを実行予定リストに追加します。"), -1,
                          [this] { actSelectExecute(); });
    actUp = NewAction("actUp", QStringLiteral("上に移動"), QStringLiteral("上に移動|選択したスクリプトファイルを上に移動します。"), 35,
                      [this] { actUpExecute(); });
    actDown = NewAction("actDown", QStringLiteral("下に移動"), QStringLiteral("下に移動|選択したスクリプトファイルを下に移動します。"), 36,
                        [this] { actDownExecute(); });
    actDelete = NewAction("actDelete", QStringLiteral("削除"),
                          QStringLiteral("削除|選択したスクリプトファイルを実行予定リストより削除します。"), 41,
                          [this] { actDeleteExecute(); });
    actExit = NewExitAction();
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setIconSize(QSize(16, 16));
    tolOption->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tolOption->addAction(actUp);
    tolOption->addAction(actDown);
    tolOption->addAction(actDelete);
    tolCmd->addSeparator();
    tolCmd->addWidget(tolOption);

    // The schema box beside the connection box.
    pnlSchema = new QWidget(pnlName);
    pnlSchema->setObjectName(QStringLiteral("pnlSchema"));
    auto *schemaRow = new QHBoxLayout(pnlSchema);
    schemaRow->setContentsMargins(8, 0, 0, 0);
    schemaRow->addWidget(new QLabel(QStringLiteral("　スキーマ"), pnlSchema));
    cmbSchema = new TDropDownComboBox(pnlSchema);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumWidth(160);
    cmbSchema->setInsertPolicy(QComboBox::NoInsert);
    // Lower case unless the names keep their case (the component walk sets normal case then).
    cmbSchema->SetCharCase(ecLowerCase);
    // The schema names are fetched when the list drops down, not when the window opens. With an
    // owner that is no TfrmObject the items stay as they are.
    cmbSchema->OnDropDown = [this] {
        if (auto *obj = dynamic_cast<TfrmObject *>(OwnerForm())) {
            QStringList names;
            obj->GetSchemaInfo(names, false);
            ReplaceDropDownItems(cmbSchema, names);
        }
    };
    // The activated signal comes from a choice of the user, not from setEditText, so ReloadData
    // can fill the box without coming through here.
    connect(cmbSchema, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbSchemaSelect(); }); });
    schemaRow->addWidget(cmbSchema);
    // Inserted before the last item of the row, which therefore stays last.
    NameRow()->insertWidget(NameRow()->count() - 1, pnlSchema);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    // Together with the minimum sizes this keeps a drag of the splitter from hiding a pane
    // altogether.
    spl1->setChildrenCollapsible(false);
    pnlHeader = new QWidget(spl1);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(kMinSize);
    auto *header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, pnlHeader);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setChildrenCollapsible(false);
    header->addWidget(spl2);
    lstScript = new TkdListBox(spl2);
    lstScript->setObjectName(QStringLiteral("lstScript"));
    lstScript->SetMultiSelect(true);
    lstScript->setMinimumWidth(kMinSize);
    // The filter sees Enter and Delete before the list does; eventFilter turns them into opening
    // and removing entries.
    lstScript->installEventFilter(this);
    connect(lstScript, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { OpenSelectedScripts(); }); });

    pnlFile = new QWidget(spl2);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    auto *fileRow = new QHBoxLayout(pnlFile);
    fileRow->setContentsMargins(2, 0, 2, 2);
    fileRow->setSpacing(2);
    btnSelect = new QToolButton(pnlFile);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    // As its default action, actSelect gives the button its text and its enabled state, so
    // UpdateActions need not handle the button itself.
    btnSelect->setDefaultAction(actSelect);
    btnSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    btnSelect->setFixedWidth(24);
    fileRow->addWidget(btnSelect);
    auto *folderColumn = new QVBoxLayout;
    folderColumn->setSpacing(2);
    lblFolder = new QLabel(QStringLiteral("ファイルの場所"), pnlFile);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    cmbFolder = new QComboBox(pnlFile);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setEditable(true);
    cmbFolder->setInsertPolicy(QComboBox::NoInsert);
    // A folder chosen from the chain, or typed and confirmed with Enter.
    connect(cmbFolder, &QComboBox::activated, this, [this](int i) {
        // An item from the folder chain shows an indented name but carries its full path as data.
        // An entry without data falls back to the text in the box.
        const QString path = cmbFolder->itemData(i).toString();
        SetFolder(path.isEmpty() ? cmbFolder->currentText() : path);
    });
    connect(cmbFolder->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        SetFolder(QDir::fromNativeSeparators(cmbFolder->lineEdit()->text()));
    });
    FFiles = new TScriptFileModel(this);
    FFiles->setObjectName(QStringLiteral("FFiles"));
    // A read-only model offers no renaming, moving or deleting of files through the list.
    FFiles->setReadOnly(true);
    FFiles->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    lstFile = new QTreeView(pnlFile);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setModel(FFiles);
    lstFile->setRootIsDecorated(false);
    // The tree serves as a flat list of one folder. Folders are not unfolded in place; a double
    // click makes the folder the new root through SetFolder.
    lstFile->setItemsExpandable(false);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view's own sorting stays off because the header click handler below sorts the model with
    // a direction remembered for each column.
    lstFile->setSortingEnabled(false);
    lstFile->header()->setSectionsClickable(true);
    lstFile->header()->setSortIndicatorShown(true);
    lstFile->setColumnWidth(0, 220);
    // The time column as wide as a whole date and time.
    lstFile->setColumnWidth(3, lstFile->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 16);
    lstFile->installEventFilter(this);
    FFiles->sort(0, Qt::AscendingOrder);
    lstFile->header()->setSortIndicator(0, Qt::AscendingOrder);
    // Each column keeps its own direction, which flips with every sort by it.
    connect(lstFile->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        QList<bool> &flags = ColumnDescending();
        if (column >= flags.size())
            flags.resize(column + 1, false);
        // With a flag of false the click sorts ascending and stores true, so the next click on the
        // same column sorts descending. Sorting by another column in between leaves this flag
        // alone.
        const Qt::SortOrder order = flags[column] ? Qt::DescendingOrder : Qt::AscendingOrder;
        FFiles->sort(column, order);
        lstFile->header()->setSortIndicator(column, order);
        flags[column] = !flags[column];
    });
    connect(lstFile, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // A file is added through the selection, not through the clicked index, so everything
        // selected at that moment goes into the run list.
        GuardedCall([this, index] {
            if (FFiles->isDir(index))
                SetFolder(FFiles->filePath(index));
            else
                actSelectExecute();
        });
    });
    // Has to come after setModel, which gives the view a new selection model; a connection made to
    // an earlier one would not hear these changes.
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    folderColumn->addWidget(lblFolder);
    folderColumn->addWidget(cmbFolder);
    folderColumn->addWidget(lstFile, 1);
    fileRow->addLayout(folderColumn, 1);

    txtLog = static_cast<TkdMemo *>(CreateStatementMemo(spl1, true));
    txtLog->setObjectName(QStringLiteral("txtLog"));
    // A failure line gets both markers: the circle is drawn in the margin and the other colours
    // the whole line. MarkedLogLines searches for the circle only.
    txtLog->markerDefine(QsciScintilla::Circle, kErrorSymbol);
    txtLog->setMarkerBackgroundColor(QColor(0xE0, 0x30, 0x30), kErrorSymbol);
    txtLog->setMarkerForegroundColor(QColor(0xA0, 0x10, 0x10), kErrorSymbol);
    txtLog->markerDefine(QsciScintilla::Background, kErrorLine);
    txtLog->setMarkerBackgroundColor(QColor(0xFF, 0xE0, 0xE0), kErrorLine);
    // The order of these two calls fixes the pane indexes, header 0 and log 1, which the stretch
    // factor and setSizes in LoadWindowLayout rely on.
    spl1->addWidget(pnlHeader);
    spl1->addWidget(txtLog);
    FLog = std::make_unique<TkdLogAppender>(txtLog, TkdLogAppender::TBreaks::Between);
    // Extra height goes to the log when the window grows, since the header keeps a stretch factor
    // of 0.
    spl1->setStretchFactor(1, 1);
    BodyLayout()->addWidget(spl1, 1);

    mnuTool = new QMenu(QStringLiteral("スクリプト実行(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actExec);
    SetMergedMenu(mnuTool);
    UpdateActions();
}

void TfrmExecScript::UpdateActions()
{
    // Works out every state anew from the lists and FRunning, so it may be called at any time and
    // in any order. Code that changes FRunning or the number of entries must call it, because no
    // signal connected here reports that.
    const int selected = int(lstScript->selectedItems().size());
    actExec->setEnabled(lstScript->count() > 0 && !FRunning);
    actSelect->setEnabled(lstFile->selectionModel() && lstFile->selectionModel()->hasSelection());
    actUp->setEnabled(selected == 1);
    actDown->setEnabled(selected == 1);
    actDelete->setEnabled(selected > 0);
}

// ---------------------------------------------------------------------------------------------
// Folder and run list

QString TfrmExecScript::CurrentFolder() const
{
    return FFiles->filePath(lstFile->rootIndex());
}

void TfrmExecScript::SetFolder(const QString &Path)
{
    const QFileInfo fi(Path);
    // A folder that does not exist (any more) leaves the view where it is.
    if (!fi.isDir())
        return;
    // A relative path typed by the user is resolved against the program's current directory here,
    // so the view and the folder box work with a full path.
    const QString path = fi.absoluteFilePath();
    // setRootPath returns the index of the folder, which the view needs as its root. The model
    // reads the folder's entries in the background, so rows may appear after this function has
    // returned.
    lstFile->setRootIndex(FFiles->setRootPath(path));
    // Without this, files picked in the former folder could stay selected out of sight and be
    // added by actSelectExecute.
    lstFile->clearSelection();
    FillFolderBox();
    UpdateActions();
}

void TfrmExecScript::FillFolderBox()
{
    // The chain of folders from the root down to the current one, as the shell's box shows.
    const QSignalBlocker quiet(cmbFolder);
    cmbFolder->clear();
    QStringList chain;
    // Walks up from the current folder until cdUp fails at the root, putting each parent in front.
    // For /srv/db/sql the chain becomes /, /srv, /srv/db, /srv/db/sql.
    for (QDir d(CurrentFolder());; ) {
        chain.prepend(d.absolutePath());
        if (!d.cdUp())
            break;
    }
    for (int i = 0; i < chain.size(); ++i) {
        // The root has no file name of its own, so its path is shown. Each level is indented by
        // two spaces: in /srv/db/sql the entry "sql" has i = 3 and gets six.
        const QString name = i == 0 ? chain.at(i) : QFileInfo(chain.at(i)).fileName();
        cmbFolder->addItem(FFiles->iconProvider() ? FFiles->iconProvider()->icon(QFileInfo(chain.at(i))) : QIcon(),
                           QString(i * 2, u' ') + name, chain.at(i));
    }
    cmbFolder->setCurrentIndex(int(chain.size()) - 1);
    // Must follow setCurrentIndex, which puts the indented short name into the edit line; this
    // replaces it with the full path in the platform's notation.
    cmbFolder->setEditText(QDir::toNativeSeparators(CurrentFolder()));
}

QStringList TfrmExecScript::RunList() const
{
    QStringList l;
    for (int i = 0; i < lstScript->count(); ++i)
        l << lstScript->item(i)->text();
    return l;
}

void TfrmExecScript::AddToRunList(QStringList Paths)
{
    // Only the new batch is sorted; it goes behind the entries already there, whose order the user
    // may have arranged. A path already in the list is added again and would run twice.
    SortCaseless(Paths);
    lstScript->addItems(Paths);
    UpdateActions();
}

void TfrmExecScript::actSelectExecute()
{
    QStringList paths;
    // Asking for column 0 yields one index per selected row, so a file is added once and not once
    // per column.
    for (const QModelIndex &i : lstFile->selectionModel()->selectedRows(0))
        paths << FFiles->filePath(i);
    AddToRunList(paths);
}

void TfrmExecScript::actUpExecute()
{
    MoveEntry(-1);
}

void TfrmExecScript::actDownExecute()
{
    MoveEntry(1);
}

void TfrmExecScript::MoveEntry(int Step)
{
    // Step is -1 for up and 1 for down. A move beyond either end of the list does nothing.
    const QList<QListWidgetItem *> sel = lstScript->selectedItems();
    if (sel.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (sel.size() != 1)
        return;
    const int row = lstScript->row(sel.first());
    const int to = row + Step;
    if (to < 0 || to >= lstScript->count())
        return;
    // takeItem hands the item over and insertItem gives it back to the list. The target needs no
    // correction for the gap: moving row 2 down takes it out, the former row 3 becomes row 2, and
    // inserting at 3 lands behind it.
    QListWidgetItem *item = lstScript->takeItem(row);
    lstScript->insertItem(to, item);
    // Taking the item out dropped its selection. Selecting it again lets the user press the same
    // button repeatedly to move it further.
    lstScript->setCurrentItem(item);
    item->setSelected(true);
}

void TfrmExecScript::actDeleteExecute()
{
    // Goes from the last row to the first so that a removal does not shift rows still to be
    // checked. takeItem gives up ownership, hence the delete.
    for (int i = lstScript->count() - 1; i >= 0; --i)
        if (lstScript->item(i)->isSelected())
            delete lstScript->takeItem(i);
    UpdateActions();
}

void TfrmExecScript::OpenSelectedScripts()
{
    for (QListWidgetItem *item : lstScript->selectedItems()) {
        const QUrl url = QUrl::fromLocalFile(item->text());
        if (OpenFileHook())
            OpenFileHook()(url);
        else
            QDesktopServices::openUrl(url);
    }
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent *e)
{
    // One local file among the dragged items is enough to accept the drag; dropEvent then leaves
    // out the others. During a run the drag is passed to the base class instead.
    if (!FRunning && e->mimeData()->hasUrls())
        for (const QUrl &u : e->mimeData()->urls())
            if (u.isLocalFile()) {
                e->acceptProposedAction();
                return;
            }
    TkdToolWindow::dragEnterEvent(e);
}

void TfrmExecScript::dropEvent(QDropEvent *e)
{
    QStringList paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths << u.toLocalFile();
    if (paths.isEmpty())
        return;
    e->acceptProposedAction();
    AddToRunList(paths);
}

bool TfrmExecScript::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Both the main Enter key and the one on the number pad count. Returning true keeps a
        // handled key from reaching the list's own processing.
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (watched == lstScript && enter) {
            GuardedCall([this] { OpenSelectedScripts(); });
            return true;
        }
        if (watched == lstScript && k->key() == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (watched == lstFile && enter) {
            GuardedCall([this] { actSelectExecute(); });
            return true;
        }
    }
    return TkdToolWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Connection and schema

void TfrmExecScript::ReloadData()
{
    TkdConnForm *conn = OwnerForm();
    // Reloads on the same connection end here, so they do not overwrite a schema the user has
    // chosen since.
    if (!conn || conn == FSchemaOwner)
        return;
    // A new connection: the box shows its schema, which the runs work in from now on. The
    // connection window's own session is never switched: each run has a session of its own.
    const bool first = !FSchemaOwner;
    // Recorded before the query, so that a failing query is reported once and not again at each
    // reload.
    FSchemaOwner = conn;
    cmbSchema->setEditText(conn->CurrentSchema());
    if (first) {
        // The schema the server resolves now, when the window opens.
        try {
            db::Query *q = conn->OpenSQL(QStringLiteral("SELECT current_schema() AS SchemaName"), {});
            if (q && !q->eof())
                cmbSchema->setEditText(q->valueString(0, 0));
            if (q)
                q->close();
        } catch (const std::exception &e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    // Both steps count: SwitchSchema ignores an empty text, so with an empty box the new
    // connection's schema applies and not the one left from the connection before.
    FRunSchema = conn->CurrentSchema();
    SwitchSchema(cmbSchema->currentText());
}

void TfrmExecScript::SwitchSchema(const QString &B)
{
    // Only notes the name; nothing is sent to a server. OpenScriptSession reads it when the next
    // run starts, so a run in progress keeps its schema.
    if (!B.isEmpty())
        FRunSchema = B;
}

void TfrmExecScript::Activate()
{
    TkdToolWindow::Activate();
    // The box is read once per activation. Deactivated clears the flag, which the frame's state
    // change triggers when the window loses its place as the active one.
    if (FActive)
        return;
    FActive = true;
    SwitchSchema(cmbSchema->currentText());
}

void TfrmExecScript::Deactivated()
{
    FActive = false;
}

void TfrmExecScript::cmbSchemaSelect()
{
    SwitchSchema(cmbSchema->currentText());
}

void TfrmExecScript::showEvent(QShowEvent *e)
{
    TkdToolWindow::showEvent(e);
    // The frame inside the main window tells when the runner stops being the active window.
    if (FFrame)
        return;
    // The frame exists only once the window sits in the main window, so the connection is made on
    // showing and not in the constructor. FFrame being set keeps later shows from connecting
    // twice.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        FFrame = frame;
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            if ((before & Qt::WindowActive) && !(now & Qt::WindowActive))
                GuardedCall([this] { Deactivated(); });
        });
    }
}

void TfrmExecScript::closeEvent(QCloseEvent *e)
{
    // While a run is on, actExecExecute is still on the stack and its callbacks use this window,
    // so it must not go away beneath them. Esc is the way to end the run first.
    if (FRunning) {
        e->ignore();
        return;
    }
    TkdToolWindow::closeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfrmExecScript::LoadWindowLayout()
{
    TkdToolWindow::LoadWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // Without a stored value each pane gets half the window. A stored value below 30 is raised to
    // 30.
    const int header = qMax(kMinSize, reg.GetInteger(QStringLiteral("HeaderHeight"), height() / 2));
    const int list = qMax(kMinSize, reg.GetInteger(QStringLiteral("ListWidth"), width() / 2));
    reg.CloseKey();
    // In a window 560 high, a stored 200 gives 200 and 360, while a stored 550 gives 550 and 30.
    // The splitter then fits the sizes to the room it really has.
    spl1->setSizes({header, qMax(kMinSize, height() - header)});
    spl2->setSizes({list, qMax(kMinSize, width() - list)});
}

void TfrmExecScript::SaveWindowLayout()
{
    TkdToolWindow::SaveWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // The sizes come from the panes themselves, so they are what the user last saw and not what
    // was loaded.
    reg.WriteInteger(QStringLiteral("HeaderHeight"), pnlHeader->height());
    reg.WriteInteger(QStringLiteral("ListWidth"), lstScript->width());
    reg.CloseKey();
}

// ---------------------------------------------------------------------------------------------
// Log

void TfrmExecScript::AppendLog(const QString &Text, bool Marked)
{
    // For a failure the mask is 2 | 4 = 6, setting both markers on the line; other lines get 0.
    // The text goes to the appender and reaches the memo with a flush.
    FLog->Add({Text}, Marked ? (1U << kErrorSymbol) | (1U << kErrorLine) : 0U);
}

void TfrmExecScript::FlushLog(bool Force)
{
    // The time restarts at every flush, forced or not, so the poll in actExecExecute waits its 100
    // ms from the last attempt.
    FLastFlush.start();
    FLog->Flush(Force);
}

QString TfrmExecScript::LogText() const
{
    return FLog->Text();
}

QList<int> TfrmExecScript::MarkedLogLines() const
{
    QList<int> lines;
    // The mask is 1 << 1 = 2, the circle alone. The search restarts one line below each find, or
    // it would return the same line for ever, and a negative result ends it. Lines count from 0.
    for (int line = txtLog->markerFindNext(0, 1 << kErrorSymbol); line >= 0;
         line = txtLog->markerFindNext(line + 1, 1 << kErrorSymbol))
        lines << line;
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Running

void TfrmExecScript::actExecExecute()
{
    TkdConnForm *conn = OwnerForm();
    // FRunning keeps a run from being started inside another while events are handled. The main
    // connection is required because the run's session takes its logon parameters from it.
    if (FRunning || !conn || !conn->dbsMain() || lstScript->count() == 0)
        return;
    TkdOption &o = TkdOption::Global();
    // The positions matter: the answers are read back below as item 0 for removing finished
    // scripts and item 1 for stopping at an error.
    QList<MsgCheckItem> items{{QStringLiteral("正常終了したスクリプトをリストから削除する "), o.ScriptCompDel},
                              {QStringLiteral("エラーが発生した時点で処理を中断する"), o.ScriptErrStop}};
    const int answer = ShowCheckMessageBox(QStringLiteral("スクリプトを実行しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1,
                                           items);
    // The ticks are stored before the answer is looked at, so they are remembered even when the
    // user declines the run.
    o.ScriptCompDel = items.at(0).Checked;
    o.ScriptErrStop = items.at(1).Checked;
    if (answer != IDYES)
        return;

    FRunning = true;
    UpdateActions();
    FLog->Clear();
    // Gives the first poll a starting point to measure its 100 ms from.
    FLastFlush.start();
    txtLog->setFocus();
    // The engine works on this copy, and r.Completed follows its order. The removal after the run
    // takes result i to be row i, so rows must not move meanwhile; it goes from the end so that
    // earlier indexes stay valid.
    const QStringList files = RunList();
    TScriptRunOptions options;
    options.Encoding = GetFileEncoding();
    options.StopOnError = o.ScriptErrStop;
    TScriptEngine engine;
    engine.OnLog = [this](const QString &text, bool marked) { AppendLog(text, marked); };
    TScriptRunResult r;
    {
        // The loop scope owns the progress text: its end gives the status bar back, also when
        // the run ends with an error.
        TkdLoopScope loop;
        // The callback refers to loop, which ends with this block, so engine.Run must not be
        // called outside it.
        engine.OnPoll = [this, &loop](int file, int count) {
            // The status and the log catch up at most every 100 ms (the log itself spaces its
            // appends further as it grows); the windows paint and only Esc gets through.
            if (FLastFlush.elapsed() >= 100) {
                loop.Show(file, count);
                FlushLog(false);
            }
            // A true result tells the engine to end the run.
            return RunEventsWhileWaiting();
        };
        TkdWaitCursor wait;
        // Cleans up on every way out of the block: normal end, the early return below, or an
        // exception. Declared before session, it is destroyed after it, so the window becomes
        // runnable again only when the session object is gone.
        struct Done {
            TfrmExecScript *w;
            ~Done()
            {
                w->FRunning = false;
                w->FlushLog(true);
                w->UpdateActions();
            }
        } done{this};
        // The run's own session, as psql has one: what the script sets, opens or leaves behind
        // ends with it, and the connection window's session is left as it was.
        std::unique_ptr<db::Connection> session;
        try {
            session = OpenScriptSession(*conn->dbsMain(), FRunSchema);
        } catch (const std::exception &e) {
            // The data layer's errors carry their text as a QString; other exceptions only have
            // what(), read as UTF-8.
            auto *d = dynamic_cast<const db::Error *>(&e);
            const QString message = QStringLiteral("スクリプトを実行するセッションを開けませんでした。\r\n")
                                    + (d ? d->message : QString::fromUtf8(e.what()));
            AppendLog(TScriptEngine::FailureLine(), true);
            // Split so that each line of the message becomes a log entry of its own; only the
            // failure line above them is marked.
            for (const QString &l : message.split(QStringLiteral("\r\n")))
                AppendLog(l, false);
            // Written out before the message box opens, so that the user sees the log behind it.
            FlushLog(true);
            ShowMessageBox(message, MB_OK | MB_ICONERROR);
            return;
        }
        if (SessionHook())
            SessionHook()(*session, false);
        // Taken after the hook and compared after the run. A difference means the catalog changed,
        // and the main session, if still there, is told so because its own counter knows nothing
        // of this session's work.
        const quint64 catalog = session->catalogGeneration();
        r = engine.Run(*session, files, options);
        if (SessionHook())
            SessionHook()(*session, true);
        // What the script made or dropped shows in the connection window's lists.
        if (session->catalogGeneration() != catalog && conn->dbsMain())
            conn->dbsMain()->markCatalogChanged();
        // Closed only after the hook and the catalog check, which both still need the session.
        session->close();
    }

    // Files that ran to their end without an error leave the list when asked.
    if (o.ScriptCompDel)
        for (int i = int(r.Completed.size()) - 1; i >= 0; --i)
            if (r.Completed.at(i) && i < lstScript->count())
                delete lstScript->takeItem(i);
    UpdateActions();

    // A read error shows its own message first, and the closing message follows it.
    if (r.End == TScriptEnd::ReadError)
        ShowMessageBox(r.ReadError, MB_OK | MB_ICONERROR);
    // Esc and a lost connection count as interrupted. A run stopped at its first error or by a
    // read error gets the ordinary closing text, with the number of errors added when there were
    // some.
    QString text = (r.End == TScriptEnd::Escaped || r.End == TScriptEnd::ConnectionLost) ? TScriptEngine::InterruptedText()
                                                                                         : QStringLiteral("スクリプトの実行を終了しました。");
    if (r.Errors > 0)
        text += QStringLiteral("\r\n( %1個のエラーが発生しました )").arg(r.Errors);
    ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
    // Remembered only when a run got as far as the engine: declining the question or failing to
    // open the session returns earlier. The next runner window starts in this folder.
    o.ScrExecDir = CurrentFolder();
}
