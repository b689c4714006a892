// Object tree of the connection window.
#include "browser/objtree.h"
#include "core/kdcallwait.h"

#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdconnservices.h"
#include "core/kdreg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Disp 1 keeps the login schema only; Disp 2 with stored names keeps those. The stored names
// were ticked in a list of the catalog's schemas: each stands for its own schema exactly
// ("SCH" is not "sch").
bool schemaShown(const TObjTreeInput &In, const QString &Schema)
{
    // Any Disp value other than 1 and 2 applies no filter, so every schema passes.
    if (In.Disp == 1 && Schema != In.LoginSchema)
        return false;
    // With nothing stored, the filter is skipped and all schemas show, so a database without a
    // saved choice doesn't end up with an empty tree.
    if (In.Disp == 2 && !In.Stored.isEmpty() && !In.Stored.contains(Schema, Qt::CaseSensitive))
        return false;
    return true;
}

int schemaImage(const TObjTreeInput &In, const QString &Schema)
{
    // The login schema gets the OtherSchema code and the rest get Schema. Code asking whether a
    // node is a schema has to accept both, as IsSchemaNode and SchemaOfTreeNode do.
    return Schema == In.LoginSchema ? ObjectTypeCode::OtherSchema : ObjectTypeCode::Schema;
}

} // namespace

const QList<int> &ObjectTreeTypeCodes()
{
    // The order here matters: EnabledObjectTreeTypes pairs these codes by position with its option
    // flags, and the tree lists the types in this order.
    static const QList<int> codes{45, 46, 47, 52, 55, 57, 58, 66, 127};
    return codes;
}

QList<int> EnabledObjectTreeTypes(const TkdOption &Option)
{
    // One flag per entry of ObjectTreeTypeCodes, in the same order: ShowView at index 2 switches
    // code 47. A new type needs an entry at the same position in both, because the loop runs to
    // the size of the code list and indexes this array with it.
    const bool on[] = {Option.ShowTable, Option.ShowIndex, Option.ShowView,
                       Option.ShowFunc,  Option.ShowType,  Option.ShowTrigger,
                       Option.ShowSeq,   Option.ShowConst, Option.ShowRule};
    QList<int> codes;
    for (qsizetype i = 0; i < ObjectTreeTypeCodes().size(); ++i)
        if (on[i])
            codes << ObjectTreeTypeCodes().at(i);
    return codes;
}

// Schema names are matched whole and case-sensitively. BuildObjectTree applies the answer in both
// orders: it drops the type under a schema, or the schema under a type.
bool ObjectTreeTypeAllowed(const QString &Schema, int Code)
{
    if (Schema == QLatin1String("pg_temp"))
        return Code == ObjectTypeCode::Table;
    if (Schema == QLatin1String("pg_toast") || Schema == QLatin1String("pg_toast_temp"))
        return Code == ObjectTypeCode::Table || Code == ObjectTypeCode::Index;
    return true;
}

int CompareObjectNames(const QString &a, const QString &b)
{
    // Case is ignored first, so "SCH" and "sch" sort next to each other. The case-sensitive
    // comparison then breaks the tie, which keeps their order fixed and gives 0 only for identical
    // names.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c : a.compare(b, Qt::CaseSensitive);
}

// Works from Input and touches no widget, so RefreshSchemas can compare the result with the shown
// tree before it changes anything.
TObjTreeLayout BuildObjectTree(const TObjTreeInput &Input)
{
    QStringList schemas = Input.Schemas;
    std::stable_sort(schemas.begin(), schemas.end(), [](const QString &a, const QString &b) {
        return CompareObjectNames(a, b) < 0;
    });
    if (Input.UserFirst) {
        // The login schema itself moves to the top, found by its exact name: with "SCH" and
        // "sch" each is listed once, in its own place.
        const qsizetype i = schemas.indexOf(Input.LoginSchema);
        // The index is -1 when the login schema isn't in the list and 0 when it is already first;
        // neither needs a move. With a, b, c and login schema c, the result is c, a, b.
        if (i > 0)
            schemas.move(i, 0);
    }

    TObjTreeLayout layout;
    layout.Root.Text = Input.Database;
    layout.Root.Image = 1;
    if (Input.Order == TTreeOrder::SchemaFirst) {
        bool selected = false;
        for (const QString &schema : schemas) {
            if (!schemaShown(Input, schema))
                continue;
            TObjTreeNode node{schema, schemaImage(Input, schema), {}};
            for (int code : Input.Types)
                if (ObjectTreeTypeAllowed(schema, code))
                    node.Children.append({NameOfObjectType(code), code, {}});
            layout.Root.Children.append(node);
            if (!selected && schema == Input.LoginSchema) {
                selected = true;
                // The index counts the nodes appended so far, not the place in schemas, because
                // filtered schemas get no node. If the first schema is hidden and the login schema
                // is second, the path is {0}.
                layout.SelectPath = {int(layout.Root.Children.size() - 1)};
                layout.SelectLoginSchema = true;
            }
        }
    } else {
        // With types first, SelectPath stays empty and SelectLoginSchema unset, so ShowTree
        // selects the root. A type keeps its node even when no schema qualifies under it.
        for (int code : Input.Types) {
            TObjTreeNode typeNode{NameOfObjectType(code), code, {}};
            for (const QString &schema : schemas)
                if (schemaShown(Input, schema) && ObjectTreeTypeAllowed(schema, code))
                    typeNode.Children.append({schema, schemaImage(Input, schema), {}});
            layout.Root.Children.append(typeNode);
        }
    }
    return layout;
}

QString ObjectTreeKey(const QString &Database)
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\OBJECTTREE\\") + Database;
}

QStringList ReadStoredSchemas(const QString &Database)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    const QString key = ObjectTreeKey(Database);
    // A missing or unreadable key gives an empty list, which schemaShown takes as no filter.
    if (!reg.KeyExists(key) || !reg.OpenKey(key, false))
        return {};
    const QString text = reg.GetString(QStringLiteral("Schema"), QString());
    reg.CloseKey();
    // The lines of a line list: CR LF, CR or LF end a line; a last line without an end counts.
    QString normal = text;
    // CR LF has to be replaced before the lone CR. The other way round, each CR LF would become
    // two line feeds and leave an empty name between two schemas.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    // "a", CR LF, "b", CR LF splits into "a", "b" and an empty string, which is dropped here. An
    // empty text splits into one empty string and so gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteStoredSchemas(const QString &Database, const QStringList &Schemas)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(ObjectTreeKey(Database), true))
        return;
    QString text;
    // The last name gets a line end too; ReadStoredSchemas removes the empty piece this leaves
    // after splitting.
    for (const QString &s : Schemas)
        text += s + QStringLiteral("\r\n");
    reg.WriteString(QStringLiteral("Schema"), text);
    reg.CloseKey();
}

// ---- the pane -------------------------------------------------------------------------------

TObjectTreePane::TObjectTreePane(TkdConnServices *Conn, QWidget *AParent)
    : QWidget(AParent), FConn(Conn), FChangeTimer(new QTimer(this))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    pnlTool = new QToolBar(this);
    pnlTool->setObjectName(QStringLiteral("pnlTool"));
    pnlTool->setIconSize(QSize(16, 16));
    auto makeButton = [this](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(pnlTool);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setToolTip(hint);
        // The button only remembers its image number here. SetImages reads the property later,
        // once the owner has supplied the icons.
        b->setProperty("ImageIndex", image);
        pnlTool->addWidget(b);
        return b;
    };
    btnTree1 = makeButton("btnTree1", QStringLiteral("スキーマ→オブジェクト順に表示"), 75);
    btnTree2 = makeButton("btnTree2", QStringLiteral("オブジェクト→スキーマ順に表示"), 76);
    // Auto-exclusive buttons with the same parent form one group, so checking either order button
    // unchecks the other. The two level buttons stay independent because they don't set this.
    btnTree1->setAutoExclusive(true);
    btnTree2->setAutoExclusive(true);
    btnTree1->setChecked(true);
    pnlTool->addSeparator();
    btnLevel0 = makeButton("btnLevel0", QStringLiteral("データベース選択時にオブジェクト一覧を表示する"), 94);
    btnLevel1 = makeButton("btnLevel1", QStringLiteral("スキーマ選択時に従属オブジェクトを表示する"), 95);
    btnLevel0->setChecked(true);
    btnLevel1->setChecked(true);
    // The display box sits beside the buttons, outside the tool bar, so that a narrow tree
    // never folds it into the tool bar's overflow menu.
    auto *toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 0, 2, 0);
    toolRow->setSpacing(2);
    pnlTool->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pnlTool->setMinimumWidth(pnlTool->sizeHint().width());
    toolRow->addWidget(pnlTool);
    auto *pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameBox = new QHBoxLayout(pnlName);
    nameBox->setContentsMargins(4, 0, 0, 0);
    nameBox->addWidget(new QLabel(QStringLiteral("表示"), pnlName));
    cmbTree = new TkdComboBox(pnlName);
    cmbTree->setObjectName(QStringLiteral("cmbTree"));
    cmbTree->addItems({QStringLiteral("すべてのスキーマ"), QStringLiteral("ログインスキーマ"),
                       QStringLiteral("設定")});
    cmbTree->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The box never becomes narrower than its longest entry, so the choice stays readable.
    cmbTree->setMinimumWidth(cmbTree->sizeHint().width());
    nameBox->addWidget(cmbTree, 1);
    toolRow->addWidget(pnlName, 1);
    box->addLayout(toolRow);

    lstTree = new TkdTreeView(this);
    lstTree->setObjectName(QStringLiteral("lstTree"));
    lstTree->setHeaderHidden(true);
    lstTree->setColumnCount(1);
    lstTree->setIndentation(19);
    lstTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTree->setSelectionMode(QAbstractItemView::SingleSelection);
    box->addWidget(lstTree, 1);

    // Each further change restarts the 50 ms, so moving quickly through several nodes queues one
    // follow-up for the last of them.
    FChangeTimer->setSingleShot(true);
    FChangeTimer->setInterval(50);
    connect(FChangeTimer, &QTimer::timeout, this, [this] { FFollow.Queue(); });
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FBuilding)
            FChangeTimer->start();
    });

    // The saved options are put on the buttons before the signals below are connected, so
    // restoring them doesn't write them back.
    const TkdOption &opt = TkdOption::Global();
    if (opt.TreeSort == 1)
        btnTree2->setChecked(true);
    btnLevel0->setChecked(opt.ShowLevel0);
    btnLevel1->setChecked(opt.ShowLevel1);
    if (opt.TreeSort == 1)
        btnLevel1->setToolTip(QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する"));
    connect(btnTree1, &QToolButton::clicked, this, &TObjectTreePane::btnTreeClick);
    connect(btnTree2, &QToolButton::clicked, this, &TObjectTreePane::btnTreeClick);
    connect(btnLevel0, &QToolButton::toggled, this, [](bool on) { TkdOption::Global().ShowLevel0 = on; });
    connect(btnLevel1, &QToolButton::toggled, this, [](bool on) { TkdOption::Global().ShowLevel1 = on; });
    // The activated signal comes only from a user's choice, not from SetDisp, and also when the
    // current entry is picked again. That lets the user reopen the schema filter while entry 2 is
    // already showing.
    connect(cmbTree, &QComboBox::activated, this, &TObjectTreePane::cmbTreeChange);
}

bool TObjectTreePane::TakePendingChange()
{
    // A change waits in one of two stages: the timer is still running, or the follow-up is already
    // queued. Both are read before they are cleared, since afterwards neither would show that
    // anything was pending.
    const bool pending = FChangeTimer->isActive() || FFollow.Queued();
    FChangeTimer->stop();
    FFollow.Cancel();
    return pending;
}

QIcon TObjectTreePane::Image(int Index) const
{
    // Until SetImages has been called, nodes and buttons get an empty icon.
    return FImageOf ? FImageOf(Index) : QIcon();
}

void TObjectTreePane::SetImages(std::function<QIcon(int)> ImageOf)
{
    FImageOf = std::move(ImageOf);
    // Only the buttons are updated here. Tree nodes take their icons in Fill, so nodes already
    // shown keep theirs until the next rebuild.
    for (QToolButton *b : {btnTree1, btnTree2, btnLevel0, btnLevel1})
        b->setIcon(Image(b->property("ImageIndex").toInt()));
}

// Sets the state and the box only. It neither emits DispChanged nor rebuilds the tree, so a caller
// that wants the new filter shown has to rebuild.
void TObjectTreePane::SetDisp(int Value)
{
    FDisp = Value;
    const QSignalBlocker block(cmbTree);
    cmbTree->setCurrentIndex(Value);
}

TTreeOrder TObjectTreePane::Order() const
{
    return btnTree2->isChecked() ? TTreeOrder::TypeFirst : TTreeOrder::SchemaFirst;
}

void TObjectTreePane::btnTreeClick()
{
    const bool typeFirst = btnTree2->isChecked();
    TkdOption::Global().TreeSort = typeFirst ? 1 : 0;
    btnLevel1->setToolTip(typeFirst ? QStringLiteral("オブジェクトタイプ選択時にオブジェクト一覧を表示する")
                                    : QStringLiteral("スキーマ選択時にオブジェクト一覧を表示する"));
    Rebuild();
}

void TObjectTreePane::cmbTreeChange(int Index)
{
    if (Index == 2) {
        bool confirmed = false;
        try {
            // Without a ShowSchemaFilter handler the choice counts as not confirmed. An exception
            // also leaves confirmed false, so both cases take the way back below.
            confirmed = ShowSchemaFilter && ShowSchemaFilter();
        } catch (const std::exception &e) {
            Q_EMIT Failed(QString::fromUtf8(e.what()));
        }
        if (!confirmed) {
            // FDisp still holds the previous choice, as it is assigned only after confirmation, so
            // this puts the box back to it.
            SetDisp(FDisp);
            lstTree->setFocus();
            return;
        }
    }
    // Has to be set before Rebuild, because CurrentInput takes the filter from FDisp and not from
    // the box.
    FDisp = Index;
    Q_EMIT DispChanged(Index);
    Rebuild();
    lstTree->setFocus();
}

void TObjectTreePane::Rebuild()
{
    try {
        // ShowTree stops the change timer itself, so the timer can be started only after it
        // returns. When it throws, the list isn't told to follow.
        ShowTree();
    } catch (const std::exception &e) {
        Q_EMIT Failed(QString::fromUtf8(e.what()));
        return;
    }
    // The order or the display filter changed the selected node: the list follows it as after
    // a click, so it never shows another node's objects.
    FChangeTimer->start();
}

TObjTreeInput TObjectTreePane::CurrentInput() const
{
    TObjTreeInput in;
    // Without a handler the schema list stays empty, and the tree then has no schema nodes.
    if (GetSchemaInfo)
        GetSchemaInfo(in.Schemas); // a failure leaves the tree as it was
    in.Database = FConn ? FConn->ConnectionParam(QStringLiteral("Database")) : QString();
    // The login schema is a catalog name (the logon takes it from the schema list): data,
    // never text that may be quoted already.
    in.LoginSchema = FConn ? FConn->CurrentSchema() : QString();
    in.Stored = ReadStoredSchemas(in.Database);
    in.Disp = FDisp;
    in.Order = Order();
    in.UserFirst = TkdOption::Global().UserFirst;
    in.Types = EnabledObjectTreeTypes(TkdOption::Global());
    return in;
}

namespace {

bool IsSchemaNode(const TObjTreeNode &Node)
{
    return Node.Image == ObjectTypeCode::Schema || Node.Image == ObjectTypeCode::OtherSchema;
}

} // namespace

QString ObjectTreeNodeName(const QTreeWidgetItem *Item)
{
    if (!Item)
        return QString();
    // Fill stores the plain name in Data2 because a schema's visible text may differ from it. The
    // root gets no Data2, so its name comes from the visible text.
    if (const auto *n = dynamic_cast<const TkdTreeNode *>(Item); n && n->Data2().isValid())
        return n->Data2().toString();
    return Item->text(0);
}

QTreeWidgetItem *TObjectTreePane::Fill(const TObjTreeLayout &Layout)
{
    // This deletes the existing items, so pointers to them must not be kept across a call.
    // RefreshSchemas remembers places as name paths for this reason.
    lstTree->clear();
    // A std::function and not a plain lambda, because it calls itself for the children of each
    // node.
    std::function<void(TkdTreeNode *, const TObjTreeNode &)> add =
        [&](TkdTreeNode *parent, const TObjTreeNode &spec) {
            for (const TObjTreeNode &c : spec.Children) {
                // A schema shows its name as captions show names; the name itself stays with
                // the node for everything that reads it (ObjectTreeNodeName).
                TkdTreeNode *n = lstTree->AddNode(parent, IsSchemaNode(c) ? CaptionName(c.Text) : c.Text);
                n->setIcon(0, Image(c.Image));
                n->SetData(c.Image);
                n->SetData2(c.Text);
                add(n, c);
            }
        };
    TkdTreeNode *root = lstTree->AddNode(nullptr, Layout.Root.Text);
    root->setIcon(0, Image(Layout.Root.Image));
    root->SetData(Layout.Root.Image);
    add(root, Layout.Root);
    root->setExpanded(true);
    return root;
}

void TObjectTreePane::WhileBuilding(const std::function<void()> &Work)
{
    // The selection changes of a rebuild announce nothing, and the tree paints once.
    FBuilding = true;
    lstTree->setUpdatesEnabled(false);
    // The destructor restores both settings even when Work throws; otherwise the tree would stay
    // frozen and ignore selection changes. Calls must not be nested, since the inner one would
    // clear FBuilding while the outer is still working.
    struct Resume {
        TObjectTreePane *p;
        ~Resume()
        {
            p->FBuilding = false;
            p->lstTree->setUpdatesEnabled(true);
        }
    } resume{this};
    Work();
}

void TObjectTreePane::ShowTree()
{
    // The input is gathered before the tree is touched, so an exception while reading the schemas
    // leaves the old nodes in place.
    const TObjTreeLayout layout = BuildObjectTree(CurrentInput());
    FChangeTimer->stop();
    FFollow.Cancel();
    WhileBuilding([&] {
        QTreeWidgetItem *select = Fill(layout);
        // Walks child indexes from the root; an empty path leaves the root selected.
        for (int i : layout.SelectPath)
            select = select->child(i);
        if (layout.SelectLoginSchema) {
            select->setExpanded(true);
            lstTree->setCurrentItem(select);
            lstTree->scrollToItem(select, QAbstractItemView::PositionAtTop);
        } else {
            lstTree->setCurrentItem(select);
        }
    });
}

namespace {

bool SameNodes(const QTreeWidgetItem *Item, const TObjTreeNode &Node)
{
    const auto *n = dynamic_cast<const TkdTreeNode *>(Item);
    // Compares the stored name and image code, not the caption or icon. The equal child count also
    // keeps the index in the loop below within Node.Children.
    if (!n || ObjectTreeNodeName(n) != Node.Text || n->Data().toInt() != Node.Image || n->childCount() != Node.Children.size())
        return false;
    for (int i = 0; i < n->childCount(); ++i)
        if (!SameNodes(n->child(i), Node.Children.at(i)))
            return false;
    return true;
}

// A node's place as the names from the root down.
QStringList PathOf(const QTreeWidgetItem *Item)
{
    // A null item gives an empty path, which RefreshSchemas reads as no selection.
    QStringList path;
    for (; Item; Item = Item->parent())
        path.prepend(ObjectTreeNodeName(Item));
    return path;
}

// The node at Path, or the deepest one of its beginning that exists.
QTreeWidgetItem *NodeAt(QTreeWidget *Tree, const QStringList &Path)
{
    // Stays null when not even the first name matches. For the path db, sch, Table with sch gone,
    // the result is the db node.
    QTreeWidgetItem *node = nullptr;
    for (const QString &text : Path) {
        QTreeWidgetItem *next = nullptr;
        const int count = node ? node->childCount() : Tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *c = node ? node->child(i) : Tree->topLevelItem(i);
            if (ObjectTreeNodeName(c) == text)
                next = c;
        }
        if (!next)
            break;
        node = next;
    }
    return node;
}

} // namespace

bool TObjectTreePane::RefreshSchemas()
{
    const TObjTreeLayout layout = BuildObjectTree(CurrentInput());
    // An unchanged tree is left alone and false is returned. A tree not filled yet has no
    // top-level item, so it always goes on to be built.
    if (lstTree->topLevelItemCount() == 1 && SameNodes(lstTree->topLevelItem(0), layout.Root))
        return false;
    // The user's place in the tree stays: the selected node (its parent's when its schema is
    // gone), the expanded nodes and the scroll position.
    const QStringList selected = PathOf(lstTree->currentItem());
    QList<QStringList> expanded;
    for (QTreeWidgetItemIterator it(lstTree); *it; ++it)
        if ((*it)->isExpanded())
            expanded << PathOf(*it);
    const int scroll = lstTree->verticalScrollBar()->value();
    bool moved = false;
    WhileBuilding([&] {
        QTreeWidgetItem *root = Fill(layout);
        for (const QStringList &path : std::as_const(expanded))
            if (QTreeWidgetItem *node = NodeAt(lstTree, path); node && PathOf(node) == path)
                node->setExpanded(true);
        QTreeWidgetItem *select = selected.isEmpty() ? root : NodeAt(lstTree, selected);
        if (!select)
            select = root;
        // Also true when nothing was selected before, since the root's path is not empty; the list
        // then follows the root.
        moved = PathOf(select) != selected;
        lstTree->setCurrentItem(select);
        // Comes after setCurrentItem, which may itself scroll the tree to the selected node.
        lstTree->verticalScrollBar()->setValue(scroll);
    });
    // A node that went away leaves its place to its parent: the list follows as after a click.
    if (moved)
        FChangeTimer->start();
    return true;
}

QString SchemaOfTreeNode(const TTreeSelection &Node)
{
    if (Node.Image == ObjectTypeCode::Schema || Node.Image == ObjectTypeCode::OtherSchema)
        return Node.Text;
    // Levels count from the root at 0, so with schemas first a schema is level 1 and a type level
    // 2, whose parent is the schema. The root, and a type node with types first, give an empty
    // string.
    if (Node.Order == TTreeOrder::SchemaFirst && Node.Level == 2)
        return Node.ParentText;
    return QString();
}

TTreeSelection TObjectTreePane::Selection() const
{
    TTreeSelection s;
    s.Order = Order();
    QTreeWidgetItem *item = lstTree->currentItem();
    // With no current item, only Order is filled in and the other fields keep their defaults.
    if (!item)
        return s;
    int level = 0;
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++level;
    s.Level = level;
    s.Text = ObjectTreeNodeName(item);
    if (auto *node = dynamic_cast<TkdTreeNode *>(item))
        s.Image = node->Data().isValid() ? node->Data().toInt() : -1;
    if (item->parent())
        s.ParentText = ObjectTreeNodeName(item->parent());
    return s;
}
