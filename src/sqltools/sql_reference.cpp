#include "sqltools/sql_reference.h"
#include "core/kdcallwait.h"

#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdwindowplace.h"
#include "core/kdassist.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\TEMPLATE");
constexpr int kLineRole = Qt::UserRole;         // the entry line of a node
constexpr int kCategoryRole = Qt::UserRole + 1; // the node is a category

// The folder where the template files are looked for when none is found, for the message.
QString ExpectedTemplateFolder()
{
    const QByteArray env = qgetenv("VANTOR_TEMPLATE_DIR");
    return QDir::toNativeSeparators(env.isEmpty() ? ProgramFolder() + QStringLiteral("templates")
                                                  : QString::fromLocal8Bit(env));
}

} // namespace

TfrmTemplate *TfrmTemplate::ShowWindow(const QString &SelectWord)
{
    const QString folder = TemplateFolder();
    if (folder.isEmpty()) {
        ShowMessageBox(QStringLiteral("SQL リファレンスのテンプレートファイル (*.tpl) が見つかりません。\r\n")
                           + ExpectedTemplateFolder(),
                       MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    TkdMainForm *host = TkdMainForm::Instance();
    auto *w = new TfrmTemplate(host ? host->Widget() : nullptr);
    w->FFolder = folder;
    const QSignalBlocker quiet(w->cmbVersion);
    // The box shows the versions in capitals; each item keeps its file's own name.
    for (const QString &v : TemplateVersions(folder))
        w->cmbVersion->addItem(v.toUpper(), v);
    w->cmbVersion->setCurrentIndex(w->cmbVersion->count() - 1);
    w->txtFind->setText(kdassist::TrimControl(SelectWord).toUpper());
    w->LoadWindowLayout();
    w->show();
    // The window asked for takes the keys at once (its search box), also under a window
    // manager that does not give the focus to a new tool window of its own accord.
    w->raise();
    w->activateWindow();
    // Over the window: a version that cannot be read is said, and another can be chosen.
    w->LoadTemplateFile();
    // The entry the search chose is shown (ShowSelected gives the text the focus, as it does
    // for an entry the user chooses), and the keys go on to the search box: the window was
    // asked for by a key, and the next keys refine the search.
    w->txtFind->setFocus();
    return w;
}

TfrmTemplate::TfrmTemplate(QWidget *Parent) : QWidget(Parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SQL リファレンス"));
    if (TkdMainForm *host = TkdMainForm::Instance())
        setWindowIcon(host->Image(93));
    resize(760, 480);
    // Esc closes the window, as it closes a dialog.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    root->addWidget(spl1);

    auto *pnlLeft = new QWidget(spl1);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(30);
    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(2, 2, 0, 2);
    left->setSpacing(2);
    auto *grid = new QHBoxLayout;
    grid->addWidget(new QLabel(QStringLiteral("Ver."), pnlLeft));
    cmbVersion = new QComboBox(pnlLeft);
    cmbVersion->setObjectName(QStringLiteral("cmbVersion"));
    cmbVersion->setMaxVisibleItems(20);
    cmbVersion->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(cmbVersion, 1);
    grid->addWidget(new QLabel(QStringLiteral("検索"), pnlLeft));
    txtFind = new TkdStrEdit(pnlLeft);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetCharCase(ecUpperCase);
    txtFind->SetAutoSave(true);
    txtFind->installEventFilter(this);
    grid->addWidget(txtFind, 1);
    left->addLayout(grid);
    lstTemplate = new QTreeWidget(pnlLeft);
    lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
    lstTemplate->setHeaderHidden(true);
    lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTemplate->setSelectionBehavior(QAbstractItemView::SelectRows);
    left->addWidget(lstTemplate, 1);

    txtSQL = new TkdMemo(spl1);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplySharedSettings(txtSQL);
    txtSQL->setReadOnly(true);
    // Text between "{ " and " }" is drawn as a comment; "/*" … "*/" is not one here.
    txtSQL->SetFirstBracket(QStringLiteral("{ "), QStringLiteral(" }"));
    spl1->addWidget(pnlLeft);
    spl1->addWidget(txtSQL);
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({249, 511});

    FChangeTimer.setSingleShot(true);
    FChangeTimer.setInterval(50);
    connect(&FChangeTimer, &QTimer::timeout, this, [this] { FShowSelected.Queue(); });
    connect(lstTemplate, &QTreeWidget::currentItemChanged, this, [this] { FChangeTimer.start(); });
    connect(cmbVersion, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { LoadTemplateFile(); }); });
}

TfrmTemplate::~TfrmTemplate()
{
    GuardedCall([this] { SaveWindowLayout(); });
}

bool TfrmTemplate::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == txtFind) {
        // The filter applies when the search field is left with a changed text, or on Enter.
        const bool enter = e->type() == QEvent::KeyPress
                           && (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Return
                               || static_cast<QKeyEvent *>(e)->key() == Qt::Key_Enter);
        if ((e->type() == QEvent::FocusOut || enter) && txtFind->IsChanged()) {
            GuardedCall([this] { BuildTemplateTree(); });
            txtFind->Save();
        }
        if (enter)
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmTemplate::LoadTemplateFile()
{
    if (cmbVersion->currentIndex() < 0)
        return;
    QString failure;
    {
        TkdWaitCursor wait;
        try {
            FTplData = TTemplateFile::Load(FFolder + u'/' + cmbVersion->currentData().toString() + QStringLiteral(".tpl"));
        } catch (const TkdFileError &e) {
            // Nothing of the version before stays on show as if it were this one.
            FTplData = TTemplateFile();
            failure = e.Message();
        }
        BuildTemplateTree();
    }
    if (!failure.isEmpty()) {
        txtSQL->setReadOnly(false);
        txtSQL->clear();
        txtSQL->setReadOnly(true);
        ShowMessageBox(QStringLiteral("SQL リファレンスのテンプレートファイルを読み込めませんでした。\r\n") + failure,
                       MB_OK | MB_ICONWARNING);
    }
}

void TfrmTemplate::BuildTemplateTree()
{
    TkdWaitCursor wait;
    const QSignalBlocker quiet(lstTemplate);
    FChangeTimer.stop();
    FShowSelected.Cancel();
    lstTemplate->clear();
    TkdMainForm *host = TkdMainForm::Instance();
    const QIcon category = host ? host->Image(72) : QIcon();
    const QIcon entry = host ? host->Image(93) : QIcon();
    auto add = [&](QTreeWidgetItem *parent, const TTemplateFile::TNode &n) {
        auto *item = parent ? new QTreeWidgetItem(parent, {n.Title}) : new QTreeWidgetItem(lstTemplate, {n.Title});
        item->setData(0, kLineRole, n.Line);
        item->setData(0, kCategoryRole, n.Category);
        item->setIcon(0, n.Category ? category : entry);
        return item;
    };
    const QString search = kdassist::TrimControl(txtFind->text());
    QTreeWidgetItem *lastCategory = nullptr;
    for (const TTemplateFile::TNode &n : FTplData.Filtered(search)) {
        QTreeWidgetItem *item = add(nullptr, n);
        for (const TTemplateFile::TNode &e : n.Entries)
            add(item, e);
        if (n.Category) {
            if (lastCategory)
                lastCategory->setExpanded(true);
            lastCategory = item;
        }
    }
    if (lastCategory)
        lastCategory->setExpanded(true);
    if (lstTemplate->topLevelItemCount() == 0)
        return;
    // The first node whose title holds the search text as typed, in tree order.
    const QString typed = txtFind->text();
    QTreeWidgetItem *chosen = lstTemplate->topLevelItem(0);
    for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
        if ((*it)->text(0).contains(typed)) {
            chosen = *it;
            break;
        }
    lstTemplate->scrollToItem(lstTemplate->topLevelItem(0));
    lstTemplate->setCurrentItem(chosen);
    if (chosen->parent())
        chosen->parent()->setExpanded(true);
    ShowSelected();
}

void TfrmTemplate::ShowSelected()
{
    QTreeWidgetItem *item = lstTemplate->currentItem();
    if (!item)
        return;
    const bool categoryNode = item->data(0, kCategoryRole).toBool();
    const QStringList text = categoryNode ? QStringList() : FTplData.EntryText(item->data(0, kLineRole).toInt());
    // The editor refuses every change while read-only, setting the text included.
    txtSQL->setReadOnly(false);
    txtSQL->setText(text.join(u'\n'));
    txtSQL->setReadOnly(true);
    // The chosen text takes the focus, its caret on the first line: it is read or copied next.
    txtSQL->Jump(1);
}

void TfrmTemplate::LoadWindowLayout()
{
    // A stored minimised state opens as normal. Without a stored place the window stands
    // over the main window's work area: a window never shown yet stood at the screen's
    // corner, over the main window's menu bar. A stored place stays on the screen.
    LoadDialogSize(this, kLayoutKey, [this](TkdRegistry &reg) {
        if (!reg.ValueExists(QStringLiteral("Left")) || !reg.ValueExists(QStringLiteral("Top"))) {
            CenterOnWorkArea(this);
            return;
        }
        move(reg.GetInteger(QStringLiteral("Left"), x()), reg.GetInteger(QStringLiteral("Top"), y()));
        KeepOnScreen(this);
    });
}

void TfrmTemplate::SaveWindowLayout()
{
    SaveDialogSize(this, kLayoutKey, [this](TkdRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Left"), geometry().x());
        reg.WriteInteger(QStringLiteral("Top"), geometry().y());
    });
}
