/*
 * Shows the access list of one database object as a grid of roles by privileges, lets the user
 * edit it with check boxes, and turns the cells into GRANT and REVOKE statements. ShowData must
 * run first: it fills FPrivileges, reads the roles and the access list, and puts the rows into
 * lstGrant. From then on the list items hold the state, and Rows() reads them back for the
 * statement builders. A cell is empty, "*" (held) or "G" (held with grant option), beside a
 * snapshot of the loaded value. Index i of FPrivileges ties together cell i, check box i and list
 * column i + 1.
 */
#include "frames/grant_frame.h"

#include "controls/kdchklst.h"
#include "controls/kdcatalognames.h"
#include "controls/kdcomctrls.h"
#include "core/kdforms.h"
#include "core/kdrolelist.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "frames/frame_support.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Numbering starts at + 1 because column 0 keeps its image index in Qt::UserRole itself, which
// RowOf reads back.
constexpr int SnapshotRole = Qt::UserRole + 1; // per cell: the cell as read from the server
constexpr int FromServerRole = Qt::UserRole + 2; // column 0: a cell was filled while loading
constexpr int OidRole = Qt::UserRole + 3;        // column 0: the role's OID (0 for public)

// The access list arrives as one entry per line.
const QString AclSeparator = QStringLiteral("\r\n");

// ShowData reads the result by position: owner, access list as text, its length, and for functions
// prokind as the fourth value. The list is joined with the same CR LF that AclSeparator splits on,
// so the two must change together. The placeholders appear in the order in which ShowData passes
// its values. An unknown kind gives an empty string, and ShowData then runs no query.
QString GrantQuery(int objType)
{
    switch (objType) {
    case 45:
    case 47:
        // Partitioned tables hold an access list of their own and are listed with tables.
        return QStringLiteral(
            "SELECT ro.rolname, array_to_string(cl.relacl, E'\\r\\n'), array_length(cl.relacl, 1) "
            "FROM pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
            "LEFT JOIN pg_roles ro ON cl.relowner = ro.oid "
            "WHERE cl.relkind IN ('r', 'v', 'p') AND na.nspname = :SCHEMA AND cl.relname = :TABLE");
    // Overloaded functions share schema and name, so this lookup goes by OID.
    case 52:
        return QStringLiteral(
            "SELECT ro.rolname, array_to_string(pr.proacl, E'\\r\\n'), array_length(pr.proacl, 1), pr.prokind "
            "FROM pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid "
            "LEFT JOIN pg_roles ro ON pr.proowner = ro.oid WHERE pr.oid = :FUNCTION");
    case 55:
        // The filter admits composite types, enums, ranges, and base types outside the listed
        // categories. Enums and ranges have no pg_class row of their own, so the LEFT JOIN on
        // typrelid must not become an inner join.
        return QStringLiteral(
            "SELECT ro.rolname, array_to_string(ty.typacl, E'\\r\\n'), array_length(ty.typacl, 1), ty.typtype "
            "FROM pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid "
            "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid LEFT JOIN pg_roles ro ON ty.typowner = ro.oid "
            "WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' OR ( ty.typtype = 'b' AND "
            "ty.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) ) "
            "AND na.nspname = :SCHEMA AND ty.typname = :TYPE");
    case 58:
        return QStringLiteral(
            "SELECT ro.rolname, array_to_string(cl.relacl, E'\\r\\n'), array_length(cl.relacl, 1) "
            "FROM pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
            "LEFT JOIN pg_roles ro ON cl.relowner = ro.oid "
            "WHERE cl.relkind = 'S' AND na.nspname = :SCHEMA AND cl.relname = :SEQUENCE");
    default:
        return QString();
    }
}

} // namespace

// The order of each list fixes the order of grid columns and check boxes. The letter is the one
// PostgreSQL writes in an access list entry, and the keyword goes into the statements as it
// stands. An unknown kind gives an empty list, which leaves only the name column.
QList<TGrantPrivilege> GrantPrivileges(int objType)
{
    // Only the display text holds Japanese, so it alone is decoded as UTF-8.
    auto p = [](char letter, const char *keyword, const char *text) {
        return TGrantPrivilege{QChar::fromLatin1(letter), QString::fromLatin1(keyword), QString::fromUtf8(text)};
    };
    switch (objType) {
    case 45:
    case 47:
        return {p('d', "DELETE", "DELETE(データ削除権)"),      p('a', "INSERT", "INSERT(データ追加権)"),
                p('x', "REFERENCES", "REFERENCES(制約作成権)"), p('r', "SELECT", "SELECT(データ問合せ権)"),
                p('t', "TRIGGER", "TRIGGER(トリガ作成権)"),     p('D', "TRUNCATE", "TRUNCATE(データ消去権)"),
                p('w', "UPDATE", "UPDATE(データ更新権)")};
    case 52:
        return {p('X', "EXECUTE", "EXECUTE(関数実行権)")};
    case 55:
        return {p('U', "USAGE", "USAGE(関数実行権)")};
    case 58:
        return {p('r', "SELECT", "SELECT(データ問合せ権)"), p('w', "UPDATE", "UPDATE(データ更新権)"),
                p('U', "USAGE", "USAGE(関数実行権)")};
    default:
        return {};
    }
}

// Each row must arrive with Cells and Snapshot already as long as privileges, since setCell
// assigns by index; ShowData creates them with empty strings.
void FillGrantCells(QList<TGrantRow> &rows, const QList<TGrantPrivilege> &privileges, int objType,
                    const QString &owner, bool aclNull, const QStringList &aclItems)
{
    // Writing both copies keeps a freshly loaded row free of differences, so it yields no change
    // statement. FromServer is what the granted-only view filters on.
    auto setCell = [](TGrantRow &row, int i, const QString &value) {
        row.Cells[i] = value;
        row.Snapshot[i] = value;
        row.FromServer = true;
    };
    // Without a stored list PostgreSQL applies its defaults: the owner holds every privilege, and
    // PUBLIC may execute functions and use types. Marking these as held lets the user take them
    // away: clearing PUBLIC's cell on a function then leads to a REVOKE EXECUTE.
    if (aclNull) {
        bool publicDone = false;
        for (TGrantRow &row : rows) {
            const bool isOwner = row.Name == owner;
            const bool isPublic = !publicDone && row.IsPublic() && (objType == 52 || objType == 55);
            if (isPublic)
                publicDone = true;
            if (isOwner || isPublic)
                for (int i = 0; i < privileges.size(); ++i)
                    setCell(row, i, QStringLiteral("*"));
        }
        return;
    }
    for (const QString &item : aclItems) {
        if (item.isEmpty())
            continue;
        QString grantee, letters;
        SplitAclItem(item, grantee, letters);
        // Grantees are compared by exact name, and an entry that matches no row changes nothing.
        for (TGrantRow &row : rows) {
            if (row.Name != grantee)
                continue;
            for (int i = 0; i < privileges.size(); ++i) {
                const int at = letters.indexOf(privileges[i].Letter); // case-sensitive: d and D differ
                if (at < 0)
                    continue;
                // A star applies to the letter just before it. With "ar*w", a gives "*", r at
                // index 1 is followed by a star and gives "G", and w at index 3 is the last
                // character, so the length test stops the lookup and it gives "*".
                const bool grantOption = at + 1 < letters.size() && letters.at(at + 1) == u'*';
                setCell(row, i, grantOption ? QStringLiteral("G") : QStringLiteral("*"));
            }
        }
    }
}

// Schema and name are quoted here, but argList is inserted as given and must already be valid SQL;
// "integer" ends the text with "(integer)". TABLE also serves views, which GRANT accepts under
// that keyword.
QString GrantObjectText(int objType, const QString &schema, const QString &name, const QString &argList,
                        bool isProcedure)
{
    const QString qualified = QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name);
    switch (objType) {
    case 45:
    case 47:
        return QStringLiteral("TABLE ") + qualified;
    case 52:
        return (isProcedure ? QStringLiteral("PROCEDURE ") : QStringLiteral("FUNCTION ")) + qualified +
               QLatin1Char('(') + argList + QLatin1Char(')');
    case 55:
        return QStringLiteral("TYPE ") + qualified;
    case 58:
        return QStringLiteral("SEQUENCE ") + qualified;
    default:
        return qualified;
    }
}

namespace {
// The terminator is a list entry of its own, so one statement takes two entries.
void AddStatement(QStringList &s, const QString &statement)
{
    s << statement << QStringLiteral(";");
}
} // namespace

// Compares each cell with its snapshot and writes only the differences, so an untouched grid gives
// an empty list. From empty to "*" is one GRANT, from "*" to "G" one GRANT with the option, from
// "G" to "*" a REVOKE and a GRANT, and from either mark to empty one REVOKE.
QStringList GrantChangeStatements(const QList<TGrantRow> &rows, const QList<TGrantPrivilege> &privileges,
                                  const QString &objectText)
{
    QStringList s;
    for (const TGrantRow &row : rows) {
        const QString user = QuoteIdentifier(row.Name);
        for (int i = 0; i < privileges.size(); ++i) {
            const QString was = row.Snapshot.value(i);
            const QString now = row.Cells.value(i);
            if (was == now)
                continue;
            const QString grant = QStringLiteral("GRANT ") + privileges[i].Keyword + QStringLiteral(" ON ") +
                                  objectText + QStringLiteral(" TO ") + user;
            const QString revoke = QStringLiteral("REVOKE ") + privileges[i].Keyword + QStringLiteral(" ON ") +
                                   objectText + QStringLiteral(" FROM ") + user;
            if (now.isEmpty()) {
                AddStatement(s, revoke);
            } else if (now == u"*") {
                // A plain GRANT does not take away an existing grant option, so the privilege is
                // revoked first and then given again without it. The order matters: reversed, the
                // role would end up with nothing.
                if (was == u"G")
                    AddStatement(s, revoke);
                AddStatement(s, grant);
            } else if (now == u"G") {
                // Going from "*" to "G" needs no REVOKE, because the GRANT adds the option to the
                // privilege already held. For PUBLIC that same step writes nothing.
                if (!row.IsPublic())
                    AddStatement(s, grant + QStringLiteral(" WITH GRANT OPTION"));
                else if (was.isEmpty())
                    AddStatement(s, grant); // PUBLIC takes no grant option
            }
        }
    }
    return s;
}

// Ignores the snapshots and states every cell of the listed rows, with a REVOKE for each empty
// one. That REVOKE matters where PostgreSQL grants by default: a newly created type gives USAGE to
// PUBLIC, which an empty PUBLIC cell has to remove.
QStringList GrantReregistStatements(const QList<TGrantRow> &rows, const QList<TGrantPrivilege> &privileges,
                                    const QString &objectText)
{
    QStringList s;
    for (const TGrantRow &row : rows) {
        const QString user = QuoteIdentifier(row.Name);
        for (int i = 0; i < privileges.size(); ++i) {
            const QString cell = row.Cells.value(i);
            const QString on = privileges[i].Keyword + QStringLiteral(" ON ") + objectText;
            if (cell == u"G")
                AddStatement(s, QStringLiteral("GRANT ") + on + QStringLiteral(" TO ") + user +
                                    QStringLiteral(" WITH GRANT OPTION"));
            else if (cell == u"*")
                AddStatement(s, QStringLiteral("GRANT ") + on + QStringLiteral(" TO ") + user);
            else
                AddStatement(s, QStringLiteral("REVOKE ") + on + QStringLiteral(" FROM ") + user);
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

TfraGrant::TfraGrant(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("fraGrant"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(209);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);

    rdoShowMode = new QGroupBox(QStringLiteral(" 表示対象 "), pnlTop);
    rdoShowMode->setObjectName(QStringLiteral("rdoShowMode"));
    auto *modeLayout = new QVBoxLayout(rdoShowMode);
    rdoShowGranted = new QRadioButton(QStringLiteral("権限付与済みのユーザーのみ表示"), rdoShowMode);
    rdoShowAll = new QRadioButton(QStringLiteral("全てのユーザーを表示"), rdoShowMode);
    rdoShowGranted->setChecked(true);
    modeLayout->addWidget(rdoShowGranted);
    modeLayout->addWidget(rdoShowAll);
    modeLayout->addStretch();
    top->addWidget(rdoShowMode);

    auto *right = new QVBoxLayout;
    grpGrantOption = new QGroupBox(QStringLiteral(" 選択したユーザーの権限 / GRANT OPTION "), pnlTop);
    grpGrantOption->setObjectName(QStringLiteral("grpGrantOption"));
    auto *optLayout = new QVBoxLayout(grpGrantOption);
    chkGrant = new TkdCheckListBox(grpGrantOption);
    chkGrant->setObjectName(QStringLiteral("chkGrant"));
    chkGrant->SetFlat(false);
    // A click grants or revokes: the boxes have two states. A box shows grey only for a
    // selection whose rows differ; a click on it grants to all of them.
    chkGrant->SetAllowGrayed(false);
    // Stays disabled until rows are selected, since chkGrantClick acts on the selection.
    chkGrant->setEnabled(false);
    chkGrant->setBackgroundRole(QPalette::Button);
    optLayout->addWidget(chkGrant);
    right->addWidget(grpGrantOption);
    lblComment = new QLabel(QStringLiteral("\u3000* : 権限付与済\u3000G : GRANT OPTION\u3000"), pnlTop);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    lblComment->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(lblComment);
    top->addLayout(right, 1);
    layout->addWidget(pnlTop);

    lstGrant = new TkdListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->SetMultiSelect(true);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->setRootIsDecorated(false);
    layout->addWidget(lstGrant, 1);

    // The signal is clicked, not toggled, so only the user's choice reloads the page; toggled
    // would fire for both buttons on one switch.
    connect(rdoShowGranted, &QRadioButton::clicked, this, [this] { GuardedCall([this] { rdoShowModeClick(); }); });
    connect(rdoShowAll, &QRadioButton::clicked, this, [this] { GuardedCall([this] { rdoShowModeClick(); }); });
    // The first call sets the box states from the selected cells, the second decides whether the
    // right boxes can be used.
    connect(lstGrant, &QTreeWidget::itemSelectionChanged, this, [this] {
        lstGrantSelectionChanged();
        lstGrantClick();
    });
    // Both sides share one handler, because a cell's new value depends on the left and the right
    // state together.
    connect(chkGrant, &TkdCheckListBox::OnClickCheckL, this, [this] { chkGrantClick(); });
    connect(chkGrant, &TkdCheckListBox::OnClickCheckR, this, [this] { chkGrantClick(); });
}

void TfraGrant::BuildColumns(bool forReading)
{
    QStringList heads{QStringLiteral("ユーザー名")};
    for (const TGrantPrivilege &p : FPrivileges)
        heads << (forReading ? QString(p.Letter) : p.Keyword);
    // setHeaderLabels only ever adds columns, so the count is set first; otherwise a grid that
    // went from seven privileges to one would keep its old columns.
    lstGrant->setColumnCount(int(heads.size()));
    lstGrant->setHeaderLabels(heads);
    lstGrant->setColumnWidth(0, 200);
    for (int i = 1; i < heads.size(); ++i) {
        lstGrant->setColumnWidth(i, 90);
        lstGrant->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
}

// Stores in the item everything RowOf needs to rebuild the row, because the TGrantRow itself is
// not kept.
void TfraGrant::AddRow(const TGrantRow &row, int image)
{
    auto *item = new TkdListItem(lstGrant);
    // The grantee as SQL writes it (`gl` and `gl ` read `gl` and `"gl "`); the row keeps the
    // role's name for the statements.
    SetCatalogName(item, 0, row.Name);
    item->setIcon(0, FrameImage(image));
    // An icon cannot be turned back into its index, so the number is kept beside it.
    item->setData(0, Qt::UserRole, image);
    item->setData(0, FromServerRole, row.FromServer);
    item->setData(0, OidRole, row.Oid);
    for (int i = 0; i < FPrivileges.size(); ++i) {
        item->setText(i + 1, row.Cells.value(i));
        item->setData(i + 1, SnapshotRole, row.Snapshot.value(i));
        item->setTextAlignment(i + 1, Qt::AlignCenter);
    }
}

// The inverse of AddRow. count must be the number of privileges the item was built with, as it
// decides how many columns are read.
TGrantRow TfraGrant::RowOf(const QTreeWidgetItem *item, int count)
{
    TGrantRow row;
    row.Name = CatalogNameOf(item, 0);
    row.FromServer = item->data(0, FromServerRole).toBool();
    row.Oid = item->data(0, OidRole).toUInt();
    const int image = item->data(0, Qt::UserRole).toInt();
    // The code is not stored but derived: OID 0 (public) gives 0, image 68 (a group role) gives
    // 68, and the login images 2 and 3 both give 2.
    row.Code = row.Oid == 0 ? 0 : image == 68 ? 68 : 2;
    for (int i = 0; i < count; ++i) {
        row.Cells << item->text(i + 1);
        row.Snapshot << item->data(i + 1, SnapshotRole).toString();
    }
    return row;
}

// Covers only the rows in the list. A role left out by the granted-only view does not appear here
// and so gets no statement.
QList<TGrantRow> TfraGrant::Rows() const
{
    QList<TGrantRow> rows;
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i)
        rows << RowOf(lstGrant->topLevelItem(i), int(FPrivileges.size()));
    return rows;
}

// Does nothing outside an editor window, because the object's kind and the connection both come
// from the host. A second call replaces the grid and all unsaved cells.
void TfraGrant::ShowData(const QString &Schema, const QString &ObjName, qint64 pintOid, const QString &pstrTypLst,
                         const QString &pstrDataType)
{
    TkdForm *host = FrameHost(this);
    if (!host)
        return;
    L_intOID = pintOid;
    L_strTypLst = pstrTypLst;
    FSchema = Schema;
    FObjName = ObjName;
    FOwnerForm = host->OwnerForm();
    FObjType = host->ObjType();
    FIsProcedure = false;
    L_strDataType = FObjType == 55 ? pstrDataType : QString();
    FPrivileges = GrantPrivileges(FObjType);

    TkdWaitCursor wait;
    FLoading = true;
    // Guard objects reset the flag and the list's painting on every way out, including the early
    // return below and an exception from a catalog read.
    struct Done { bool &flag; ~Done() { flag = false; } } done{FLoading};
    lstGrant->setUpdatesEnabled(false);
    struct Updates { QWidget *w; ~Updates() { w->setUpdatesEnabled(true); } } updates{lstGrant};

    lstGrant->clear();
    chkGrant->clear();
    chkGrant->setEnabled(false);
    BuildColumns(false);
    for (const TGrantPrivilege &p : FPrivileges)
        chkGrant->addItem(p.Text);
    // Columns and check boxes are already in place here, so without a connection window the frame
    // shows an empty grid.
    if (!FOwnerForm)
        return;

    // Login roles, then "public", then the group roles, each with its OID.
    const QList<TkdCatalogObject> users = ReadRoleObjects(FOwnerForm, TRoleKinds::Login);
    const QList<TkdCatalogObject> roles = ReadRoleObjects(FOwnerForm, TRoleKinds::Group);
    const QString me = FOwnerForm->ConnectionParam(QStringLiteral("User_Name"));
    const int n = int(FPrivileges.size());
    // rows and images run in parallel, and add appends to both, so index i means the same role in
    // each until AddRow takes them.
    QList<TGrantRow> rows;
    QList<int> images;
    auto add = [&](const QString &name, quint32 oid, int code, int image) {
        rows << TGrantRow{name, QStringList(n, QString()), QStringList(n, QString()), false, oid, code};
        images << image;
    };
    for (const TkdCatalogObject &u : users)
        add(u.Name, u.Oid, u.Code, u.Name == me ? 3 : 2);
    // PUBLIC is no catalog role, so it gets OID 0; RowOf and NamedGrantees recognise it by that.
    add(QStringLiteral("public"), 0, 0, 2);
    for (const TkdCatalogObject &r : roles)
        add(r.Name, r.Oid, r.Code, 68);

    const QString sql = GrantQuery(FObjType);
    if (!sql.isEmpty()) {
        // A function is found by OID alone; the other kinds bind schema, then name, in the order
        // of the placeholders.
        const QStringList values = FObjType == 52 ? QStringList{QString::number(L_intOID)}
                                                  : QStringList{FSchema, FObjName};
        const QList<TFrameRow> found = ReadFrameRows(FOwnerForm, sql, values);
        if (!found.isEmpty()) {
            const TFrameRow &r = found.first();
            const bool aclNull = !r.value(2).isValid();
            FillGrantCells(rows, FPrivileges, FObjType, r.value(0).toString(), aclNull,
                           r.value(1).toString().split(AclSeparator));
            // Decides between PROCEDURE and FUNCTION in ObjectText, as GRANT ON FUNCTION does not
            // accept a procedure.
            if (FObjType == 52)
                FIsProcedure = r.value(3).toString() == u"p";
        }
    }

    // The filter looks at FromServer, so with the granted-only view a role without any entry
    // cannot be given its first privilege until all users are shown.
    const bool onlyGranted = rdoShowGranted->isChecked();
    for (int i = 0; i < rows.size(); ++i)
        if (!onlyGranted || rows[i].FromServer)
            AddRow(rows[i], images[i]);
}

// Lists the roles that the statements will name. With Granted it matches GetSourceGranted, where
// any marked cell counts; without it, it matches GetSource, where only a changed row counts.
QList<TkdCatalogObject> TfraGrant::NamedGrantees(bool Granted) const
{
    QList<TkdCatalogObject> named;
    for (const TGrantRow &row : Rows()) {
        const bool writes = Granted ? row.Cells.join(QString()) != QString() : row.Cells != row.Snapshot;
        // PUBLIC is left out even when a statement names it, because it has no catalog row to
        // refer to.
        if (!writes || row.Oid == 0)
            continue;
        TkdCatalogObject o;
        o.Code = row.Code;
        o.Oid = row.Oid;
        o.Name = row.Name;
        named << o;
    }
    return named;
}

QString TfraGrant::ObjectText() const
{
    return GrantObjectText(FObjType, FSchema, FObjName, L_strTypLst, FIsProcedure);
}

// Appends to S and leaves its earlier entries alone. The object text comes from the last ShowData,
// not from the host's present state.
void TfraGrant::GetSource(QStringList &S) const
{
    S << GrantChangeStatements(Rows(), FPrivileges, ObjectText());
}

void TfraGrant::GetSourceReregist(QStringList &S) const
{
    // The text is fixed to TYPE, so the result has meaning only for a frame loaded with kind 55.
    const QString object = QStringLiteral("TYPE ") + QuoteIdentifier(FSchema) + QLatin1Char('.') +
                           QuoteIdentifier(FObjName);
    S << GrantReregistStatements(Rows(), FPrivileges, object);
}

void TfraGrant::GetSourceGranted(QStringList &S, const QString &Schema, const QString &ObjName) const
{
    // Against an object that holds nothing yet: every ticked cell is a grant.
    QList<TGrantRow> rows = Rows();
    // Rows() returned copies, so blanking these snapshots leaves the list and its change tracking
    // untouched. An empty cell now equals its snapshot and writes nothing, so no REVOKE can arise.
    for (TGrantRow &row : rows)
        row.Snapshot = QStringList(row.Cells.size());
    S << GrantChangeStatements(rows, FPrivileges, GrantObjectText(FObjType, Schema, ObjName, L_strTypLst, FIsProcedure));
}

void TfraGrant::rdoShowModeClick()
{
    // The frame's own editor window reloads the page (it may first ask about unsaved changes).
    if (TkdForm *host = FrameHost(this)) {
        TkdMessageEvent e(WM_RELOAD);
        QApplication::sendEvent(host, &e);
    }
}

// Derives the boxes from the selected cells and changes no cell itself. For a pseudo-type it
// returns early and the boxes stay disabled, as ShowData left them.
void TfraGrant::lstGrantSelectionChanged()
{
    if (L_strDataType == u"p")
        return; // a pseudo-type takes no privileges
    const QList<QTreeWidgetItem *> selected = lstGrant->selectedItems();
    chkGrant->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    const int s = int(selected.size());
    for (int i = 0; i < FPrivileges.size(); ++i) {
        // l counts rows that hold the privilege at all, r those that hold it with grant option.
        // With three rows reading "*", "G" and empty, l is 2 and r is 1, so both boxes turn grey;
        // three "G" cells would tick both.
        int l = 0, r = 0;
        for (const QTreeWidgetItem *item : selected) {
            const QString cell = item->text(i + 1);
            if (cell == u"*" || cell == u"G")
                ++l;
            if (cell == u"G")
                ++r;
        }
        auto state = [s](int count) {
            return count == 0 ? Qt::Unchecked : count >= s ? Qt::Checked : Qt::PartiallyChecked;
        };
        chkGrant->SetStateL(i, state(l));
        chkGrant->SetStateR(i, state(r));
    }
}

void TfraGrant::lstGrantClick()
{
    const QList<QTreeWidgetItem *> selected = lstGrant->selectedItems();
    if (selected.isEmpty())
        return;
    // PostgreSQL gives no grant option to PUBLIC.
    const bool onlyPublic = selected.size() == 1 && CatalogNameOf(selected.first(), 0) == u"public";
    for (int i = 0; i < chkGrant->count(); ++i)
        chkGrant->SetItemEnabledR(i, !onlyPublic);
}

// Applies all boxes to all selected rows, not just the box that was clicked. This is harmless for
// the others, because they were set from the same cells and a grey box leaves each row as it is.
void TfraGrant::chkGrantClick()
{
    for (QTreeWidgetItem *item : lstGrant->selectedItems()) {
        const bool isPublic = CatalogNameOf(item, 0) == u"public";
        for (int i = 0; i < FPrivileges.size(); ++i) {
            QString cell = item->text(i + 1);
            // The left box is applied first and the right one can override it. A ticked left box
            // fills an empty cell with "*" but keeps an existing "G"; clearing the right box then
            // lowers that "G" to "*".
            switch (chkGrant->StateL(i)) {
            case Qt::Unchecked: cell.clear(); break;
            case Qt::Checked:
                if (cell.isEmpty())
                    cell = QStringLiteral("*");
                break;
            default: break;
            }
            // A grayed right box keeps each row's grant option as it is; only a box that the
            // user cleared or set changes it.
            if (chkGrant->StateR(i) == Qt::Checked)
                cell = isPublic ? QStringLiteral("*") : QStringLiteral("G");
            else if (chkGrant->StateR(i) == Qt::Unchecked && cell == u"G")
                cell = QStringLiteral("*");
            item->setText(i + 1, cell);
        }
    }
    // The window holds a change while a cell differs from what the server gave: a box
    // clicked back to where it was leaves 作成 as it was before.
    if (TkdForm *host = FrameHost(this)) {
        // Recomputed over the whole list rather than set to true, since rows outside the selection
        // may hold earlier changes. A cell taken from "*" to "G" and back again ends with changed
        // false.
        bool changed = false;
        for (const TGrantRow &row : Rows())
            changed = changed || row.Cells != row.Snapshot;
        host->SetModified(changed);
    }
}
