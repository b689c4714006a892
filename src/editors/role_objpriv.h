#pragma once
// The object privileges of a role as the role and user editors list them: one line per
// privilege the role holds on a table, view, function, procedure, sequence or type
// ("SELECT ON TABLE s.t"), marked when it carries the grant option, one line per grantor. The
// lines are read from the catalogs in one statement (a role holding privileges on ten
// thousand objects opens at once) and are revoked, each as its grantor (editors/grant_apply).
#include "core/kdcatalogfollow.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class TkdConnForm;

// One line of the list: the privilege keyword, " ON " and the object text; one grant, so a
// privilege given by two grantors is two lines, each showing its grantor.
struct TObjectPrivilege {
    QString Text;
    bool GrantOption = false;
    QString Grantor;    // who gave it (the owner for an owner's implicit privileges)
    QString Privilege;  // SELECT, EXECUTE, ...
    QString Object;     // the object as statements write it: "TABLE s.t"
    QString Kind;       // TABLE, FUNCTION, PROCEDURE, SEQUENCE or TYPE
    quint32 Oid = 0;    // the object the line was read from
    QString Schema;     // its schema and name as the line was read
    QString Name;
    QString ArgOids;    // a routine's argument types as type OIDs ("23 25"; its proargtypes)
    bool operator==(const TObjectPrivilege &) const = default;
};
// The text a line shows: its text and its grantor.
QString ObjectPrivilegeShown(const TObjectPrivilege &Item);

// One object row of the catalog statement.
struct TObjectPrivilegeRow {
    QString Kind;        // TABLE, FUNCTION, PROCEDURE, SEQUENCE or TYPE
    QString Schema;
    QString Name;
    QString ArgTypes;    // routines: JSON array of [schema, type name] in argument order
    bool Owned = false;  // the role owns the object
    bool AclNull = false; // the object has no access list (its owner holds every privilege)
    QStringList Held;      // privilege keywords the role holds through the access list from Grantor
    QStringList Grantable; // those of them it holds with the grant option
    QString Grantor;       // who gave them; the owner for an object without access list
    quint32 Oid = 0;
};

// The catalog statement (parameter :UNAME, the role's name). MatViews: materialised views
// are listed among the tables; types are listed from servers 9.2 on, procedures apart from
// functions from servers 11 on.
QString ObjectPrivilegeSQL(int DBVer, bool MatViews);
// The lines of the rows, in row order; within an object the privileges in alphabetical order.
// Argument types as TypeReferenceText writes them (core/kdsub_catalog.h).
QList<TObjectPrivilege> ObjectPrivilegeItems(const QList<TObjectPrivilegeRow> &Rows);
// Reads the lines of a role through the connection window (errors are thrown).
QList<TObjectPrivilege> LoadObjectPrivileges(TkdConnForm *Conn, const QString &Role, bool MatViews);
// The objects of the lines, one each, in list order, as the gate follows them
// (core/kdobjectgate.h): code, OID and the names the statements write.
QList<TkdCatalogObject> ObjectPrivilegeObjects(const QList<TObjectPrivilege> &Items);
// Revokes the lines from the role, each as its grantor (nothing when the session may not act as
// one of them: the message names who granted what), inside one transaction that InTransaction
// opens around the statements it is handed (the editor's gate, which checks the role and the
// objects in it), and checks the access lists afterwards: anything else than the lines gone
// takes it all back (thrown with the message). Returns the message to show when it did nothing,
// empty when the lines are revoked.
QString RevokeObjectPrivileges(TkdConnForm *Conn, const QList<TObjectPrivilege> &Items, const QString &Role, bool Cascade,
                               const std::function<void(const std::function<void()> &)> &InTransaction);

// The lines as a list model: the text, red while the line carries the grant option, the flag
// under Qt::UserRole.
class TObjectPrivilegeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void SetItems(const QList<TObjectPrivilege> &Items);
    const QList<TObjectPrivilege> &Items() const { return FItems; }
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;

private:
    QList<TObjectPrivilege> FItems;
};

// The object privilege list of the role and user editors: several lines selectable, the
// pop-up menu popObj with popRevoke "取消(&R)"; the Delete key and popRevoke ask for the
// revoke (RevokeRequested).
class TObjectPrivilegeList : public QListView
{
    Q_OBJECT
public:
    explicit TObjectPrivilegeList(QWidget *Parent = nullptr);
    void SetItems(const QList<TObjectPrivilege> &Items) { FModel->SetItems(Items); }
    const QList<TObjectPrivilege> &Items() const { return FModel->Items(); }
    int count() const { return FModel->rowCount(); }
    // The selected lines in list order.
    QList<TObjectPrivilege> SelectedItems() const;
    // Selects the lines (by row) and nothing else.
    void SelectRows(const QList<int> &Rows);

    QMenu *popObj = nullptr;
    QAction *popRevoke = nullptr;

signals:
    void RevokeRequested();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    TObjectPrivilegeModel *FModel;
};
