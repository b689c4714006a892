/*
 * Shows the recorded SQL history in a dialog, lets the user preview, search, reorder and delete
 * entries, and returns the index of the chosen one or -1. Row numbers of the list serve directly
 * as history indexes, so list and history have to keep the same order. ShowWindow restores the
 * saved size, runs the dialog, saves the size and returns the result, which done() works out as
 * the dialog ends. Deleting and moving change the history first and then the list, while the
 * preview reads its text from the history by row.
 */
#include "controls/fsqllog.h"
#include "controls/kdmemo.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsqlhistory.h"
#include "core/kdwindowplace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\SQLLOG");
// The function-local static is built on first use, so a driver can be set during static
// initialisation too. An empty function means that ShowWindow runs the dialog modally.
std::function<void(TfrmSQLLog *)> &Driver()
{
    static std::function<void(TfrmSQLLog *)> d;
    return d;
}
} // namespace

void TfrmSQLLog::SetTestDriver(std::function<void(TfrmSQLLog *)> driver)
{
    Driver() = std::move(driver);
}

TfrmSQLLog::TfrmSQLLog(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSQLLog"));
    setWindowTitle(QStringLiteral("SQL 一覧"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    if (AOwner)
        setWindowIcon(AOwner->windowIcon());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adds one action whose slot is a member function pointer, run through GuardedCall. Without a
    // main form there is no image source, and the action shows its text only.
    auto add = [this](QToolBar *bar, const QString &text, const QString &hint, int image, auto slot) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        if (TkdMainForm *m = TkdMainForm::Instance())
            a->setIcon(m->Image(image));
        connect(a, &QAction::triggered, this, [this, slot] { GuardedCall([this, slot] { (this->*slot)(); }); });
        return a;
    };
    add(tolCmd, QStringLiteral("選択(&S)"), QStringLiteral("選択"), 15, &TfrmSQLLog::btnSelectClick);
    add(tolCmd, QStringLiteral("終了(&X)"), QStringLiteral("終了"), 42, &TfrmSQLLog::btnExitClick);
    tolCmd->addSeparator();
    add(tolCmd, QStringLiteral("上"), QStringLiteral("上に移動"), 35, &TfrmSQLLog::btnUpClick);
    add(tolCmd, QStringLiteral("下"), QStringLiteral("下に移動"), 36, &TfrmSQLLog::btnDownClick);
    add(tolCmd, QStringLiteral("削除"), QStringLiteral("削除"), 41, &TfrmSQLLog::btnDelClick);
    tolCmd->addSeparator();
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    tolCmd->addWidget(txtFind);
    add(tolCmd, QStringLiteral("検索"), QStringLiteral("検索"), 23, &TfrmSQLLog::btnFindClick);
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { btnFindClick(); }); });
    root->addWidget(tolCmd);

    auto *spl = new QSplitter(Qt::Vertical, this);
    lstSQL = new QListWidget(spl);
    lstSQL->setObjectName(QStringLiteral("lstSQL"));
    lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    txtSQL = new TkdMemo(spl);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->setReadOnly(true);
    root->addWidget(spl, 1);
    // Connected before Fill and the first setCurrentRow, because the preview of the opening row
    // comes through this signal.
    connect(lstSQL, &QListWidget::currentRowChanged, this, [this](int r) { ShowPreview(r); });
    connect(lstSQL, &QListWidget::itemDoubleClicked, this, [this] { btnSelectClick(); });
    lstSQL->installEventFilter(this);
    Fill();
    // The dialog opens in its list on the newest entry, shown in the preview: ↓ and ↑ step
    // through the entries and Enter chooses at once. The find box is a Tab away.
    if (lstSQL->count() > 0)
        lstSQL->setCurrentRow(0);
    resize(640, 480);
}

// Rebuilds the list from the history, one row per index. The marks and colours of an earlier
// search are lost with the old items.
void TfrmSQLLog::Fill()
{
    lstSQL->clear();
    TSQLHistory h = TSQLHistory::Global();
    for (int i = 0; i < h.Count(); ++i) {
        QString row;
        // An entry that can't be read still gets a row, though a blank one; skipping it would
        // shift the later rows away from their history indexes.
        if (std::optional<QString> t = h.Read(i)) {
            QString text = *t;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QStringList lines = text.split(u'\n');
            // "SELECT *\r\nFROM T\r\n" splits into "SELECT *", "FROM T" and an empty piece; the
            // last is dropped and the row ends in "SELECT * FROM T". At most five lines are
            // joined.
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast(); // the line end after the last line
            // The program's own format: no month or day names of the machine's locale.
            row = QFileInfo(h.FilePath(i)).lastModified().toString(QStringLiteral("yyyy/MM/dd H:mm"))
                  + QStringLiteral("    ") + lines.mid(0, 5).join(u' ');
        }
        auto *item = new QListWidgetItem(row, lstSQL);
        item->setData(Qt::UserRole, 0);
    }
}

// Gives 1 for a row the last search matched, otherwise 0, also for a row outside the list.
int TfrmSQLLog::Mark(int row) const
{
    QListWidgetItem *item = lstSQL->item(row);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrmSQLLog::ShowPreview(int row)
{
    // Cleared first, so that row -1 or an unreadable entry leaves the preview empty instead of
    // showing the previous text.
    txtSQL->clear();
    if (row >= 0)
        if (std::optional<QString> t = TSQLHistory::Global().Read(row))
            txtSQL->setText(*t);
    txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSQL->setCursorPosition(0, 0);
}

void TfrmSQLLog::btnSelectClick()
{
    // done() needs this flag together with the Accepted code before it reports a row. With no
    // current row the dialog stays open.
    FIsSelect = true;
    if (lstSQL->currentRow() >= 0)
        accept();
}

void TfrmSQLLog::btnExitClick()
{
    lstSQL->setCurrentRow(-1);
    reject();
}

void TfrmSQLLog::btnDelClick()
{
    QList<int> rows;
    for (QListWidgetItem *it : lstSQL->selectedItems())
        rows << lstSQL->row(it);
    // selectedItems promises no row order, so the indexes are sorted before they go to the
    // history.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    // The entries leave the disk at once, their files and their index lines.
    TSQLHistory history = TSQLHistory::Global();
    if (!history.Remove(rows)) {
        ShowMessageBox(history.FailureMessage(), MB_OK | MB_ICONERROR);
        // Reread after a failure as well, so that the rows again match what the history holds.
        Fill();
        return;
    }
    // The list as the index now stands (another copy of the program may have recorded).
    Fill();
}

// Exchanges two neighbouring rows and makes b the current one, so repeated presses carry the same
// entry along. Taking the lower row and inserting it at the upper place is an exchange only for
// neighbours: for 3 and 2, or 2 and 3, row 3 goes to place 2. The item moves whole, with its
// search mark and colour.
static void Swap(QListWidget *list, int a, int b)
{
    if (a < SQLHistoryList().size() && b < SQLHistoryList().size()) {
        TSQLHistory history = TSQLHistory::Global();
        // The history goes first: if it refuses, the list keeps its old order and the two still
        // agree.
        if (!history.Swap(a, b)) {
            ShowMessageBox(history.FailureMessage(), MB_OK | MB_ICONERROR);
            return;
        }
    }
    QListWidgetItem *lo = list->takeItem(qMax(a, b));
    list->insertItem(qMin(a, b), lo);
    list->clearSelection();
    list->setCurrentRow(b);
}

void TfrmSQLLog::btnUpClick()
{
    const QList<QListWidgetItem *> sel = lstSQL->selectedItems();
    if (sel.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (sel.size() == 1) {
        const int r = lstSQL->row(sel.first());
        if (r > 0)
            Swap(lstSQL, r, r - 1);
    }
}

void TfrmSQLLog::btnDownClick()
{
    const QList<QListWidgetItem *> sel = lstSQL->selectedItems();
    if (sel.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (sel.size() == 1) {
        const int r = lstSQL->row(sel.first());
        if (r < lstSQL->count() - 1)
            Swap(lstSQL, r, r + 1);
    }
}

// Marks the entries containing the trimmed text, ignoring case, and colours them blue; the others
// go back to the default colour. The full text is searched, not just the five lines shown in the
// row. Empty input leaves the earlier marks alone.
void TfrmSQLLog::btnFindClick()
{
    const QString find = txtFind->text().trimmed();
    if (find.isEmpty())
        return;
    TkdWaitCursor wait;
    TSQLHistory h = TSQLHistory::Global();
    for (int i = 0; i < lstSQL->count(); ++i) {
        std::optional<QString> t = h.Read(i);
        if (!t)
            continue;
        const bool found = t->contains(find, Qt::CaseInsensitive);
        lstSQL->item(i)->setData(Qt::UserRole, found ? 1 : 0);
        lstSQL->item(i)->setForeground(found ? QBrush(Qt::blue) : QBrush());
    }
}

// accept() and reject() both end here, so the result is fixed in one place, while the list still
// has its current row. Any ending other than a selection gives -1.
void TfrmSQLLog::done(int r)
{
    FResult = (r == QDialog::Accepted && FIsSelect) ? lstSQL->currentRow() : -1;
    FIsSelect = false;
    QDialog::done(r);
}

bool TfrmSQLLog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstSQL && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Enter on the numeric keypad arrives with KeypadModifier, so that is let through as well;
        // combinations such as Shift+Delete stay with the list.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                GuardedCall([this] { btnSelectClick(); });
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                GuardedCall([this] { btnDelClick(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmSQLLog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Focus is set on the first showing only; a later one leaves it where the user had it.
    if (FShown)
        return;
    FShown = true;
    lstSQL->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmSQLLog::closeEvent(QCloseEvent *e)
{
    QDialog::closeEvent(e);
}

int TfrmSQLLog::Result() const
{
    return FResult;
}

int TfrmSQLLog::ShowWindow(QWidget *AOwner)
{
    TfrmSQLLog dlg(AOwner);
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(kKey, true)) {
        // Both values are needed; with just one stored, the constructor's 640 x 480 stays. The
        // size is set before the dialog is placed.
        if (reg.ValueExists(QStringLiteral("Width")) && reg.ValueExists(QStringLiteral("Height")))
            dlg.resize(reg.ReadInteger(QStringLiteral("Width")), reg.ReadInteger(QStringLiteral("Height")));
        reg.CloseKey();
    }
    PlaceAtClientCorner(&dlg, AOwner);
    if (Driver())
        Driver()(&dlg);
    else
        dlg.exec();
    if (reg.OpenKey(kKey, true)) {
        reg.WriteInteger(QStringLiteral("Width"), dlg.width());
        reg.WriteInteger(QStringLiteral("Height"), dlg.height());
        reg.CloseKey();
    }
    return dlg.Result();
}
