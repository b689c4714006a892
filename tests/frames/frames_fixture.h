/*
 * Lets a frame run in a test against a live database while the window around it only records what
 * the frame asks for. FakeConnForm opens its connection on construction and answers lookups
 * through one shared query, so a result from OpenSQL lasts only until the next OpenSQL or list
 * lookup. FrameHostForm creates the frame inside a real editor form and counts reload requests
 * without acting on them. A test calls ResetFrameOptions first, then builds the connection, then
 * the hosts. The host is handed the connection's widget, so the connection must outlive it.
 */
#pragma once
// The frames' surroundings in tests: a connection window over a data-access connection to a
// sandbox database (its lookups run the same catalog reads as the real window's, and it
// records every OpenObject call), and a small editor window that hosts a frame.
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include "support/testdb_layer.h"

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

struct TOpenObjectCall
{
    int ObjectType;
    QString Schema, ObjectName;
    TOpenMode OpenMode;
    bool ShowRefObject;
    int DefTopRecord;
    quint32 OID;
    QString TableName;
    // Whole-call equality lets a test compare a recorded call with an expected one in a single
    // check.
    bool operator==(const TOpenObjectCall &) const = default;
};

// GoogleTest finds this operator by argument lookup and prints the fields when a comparison fails,
// instead of raw bytes.
inline std::ostream &operator<<(std::ostream &os, const TOpenObjectCall &c)
{
    return os << "OpenObject(" << c.ObjectType << ", " << c.Schema.toStdString() << ", "
              << c.ObjectName.toStdString() << ", " << int(c.OpenMode) << ", " << c.ShowRefObject << ", "
              << c.DefTopRecord << ", " << c.OID << ", " << c.TableName.toStdString() << ")";
}

class FakeConnForm : public QWidget, public TkdConnForm
{
public:
    // Connects to `database` (the test database when empty) as the sandbox user, or as
    // `user`/`password` when given.
    explicit FakeConnForm(const QString &database = QString(), const QString &user = QString(),
                          const QString &password = QString())
    {
        // The user overrides must follow the defaults set here and come before open().
        testdb::setLayerParams(FDb, database);
        if (!user.isEmpty()) {
            FDb.setParam(QStringLiteral("User_Name"), user);
            FDb.setParam(QStringLiteral("Password"), password);
        }
        FDb.open();
        FQuery = std::make_unique<db::Query>(&FDb);
    }
    // The interface wants a mutable connection from a const method, hence the cast; FDb itself is
    // not const.
    db::Connection *dbsMain() const override { return const_cast<db::Connection *>(&FDb); }
    QString ConnectionParam(const QString &name) const override { return FDb.param(name); }
    int DBVer() const override { return FDb.dbVer(); }
    int DBAMODE() const override { return 0; }
    QWidget *Widget() override { return this; }
    int ObjectCount() const override { return 0; }
    int SelectedObjectCount() const override { return 0; }
    qint64 ExecuteSQL(const QString &sqlText) override { return FDb.execute(sqlText); }
    void FormActivate() override {}

    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, quint32 OID, const QString &TableName) override
    {
        // Nothing is opened: the call is only recorded, and the caller gets a null window.
        Opened << TOpenObjectCall{ObjectType, Schema, ObjectName, OpenMode, ShowRefObject, DefTopRecord, OID, TableName};
        return nullptr;
    }
    db::Query *OpenSQL(const QString &sqlText, const QStringList &values) override
    {
        // The one query is reused, so the previous result is closed before its SQL changes.
        // Parameters are filled by position, and one without a value gets a null string.
        FQuery->close();
        FQuery->setParamCreation(true);
        FQuery->setSql(sqlText);
        for (int i = 0; i < FQuery->paramCount(); ++i)
            FQuery->param(i).setAsString(values.value(i));
        FQuery->open();
        // The form keeps ownership; a caller may close the query but must not delete it.
        return FQuery.get();
    }
    void GetUser(QStringList &listData, bool addPublic) override
    {
        listData = Column(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1"));
        if (addPublic)
            listData << QStringLiteral("public");
    }
    void GetRole(QStringList &listData) override
    {
        listData = Column(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1"));
    }
    void GetTBS(QStringList &listData) override
    {
        listData = Column(QStringLiteral("SELECT spcname FROM pg_tablespace ORDER BY 1"));
    }

    QList<TOpenObjectCall> Opened;
    db::Connection FDb;

private:
    // Returns the first column of every row. It runs on the shared query, so it ends any result a
    // caller still holds from OpenSQL.
    QStringList Column(const QString &sql)
    {
        db::Query *q = OpenSQL(sql, {});
        QStringList list;
        while (!q->eof()) {
            list << q->field(0).asString();
            q->next();
        }
        q->close();
        return list;
    }
    // Declared after FDb so that it is destroyed first, while its connection still exists.
    std::unique_ptr<db::Query> FQuery;
};

// An editor window holding one frame of type F.
template <class F>
class FrameHostForm : public TkdForm
{
public:
    FrameHostForm(TkdConnForm *conn, int objType, bool isNew = false) : TkdForm(conn->Widget())
    {
        // Tests keep hosts on the stack, so closing one must not delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Type and new flag are set before the frame exists, so the frame's constructor can
        // already read them.
        SetObjType(objType);
        SetIsNew(isNew);
        auto *l = new QVBoxLayout(this);
        Frame = new F(this);
        l->addWidget(Frame);
        resize(900, 600);
        // Drops any reload requested while the frame was being built, so tests count only later
        // ones.
        Reloads = 0;
    }
    void Reload() override { ++Reloads; }
    F *Frame;
    int Reloads = 0;
};

// Fresh option records with their defaults.
inline void ResetFrameOptions()
{
    InitializeSharedUnit();
    LoadSettings();
}
