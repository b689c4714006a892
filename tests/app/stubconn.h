/*
 * Answers the connection-window interface from plain fields and records what it is asked to do. A
 * test sets Objects, Selected, Items, ObjectList or a parameter, and callers read them back
 * through the TkdConnForm overrides. In the other direction, SQL texts and open requests are only
 * appended to Statements and Opened, for the test to compare. Open puts a window into the main
 * window and its selector, and closeEvent takes it out of the selector again.
 */
#pragma once
// A connection window without a server, for tests of the main window's bookkeeping (the
// selector, the enabling rule, activation and close order). Windows that run SQL are tested
// with the real connection window against the sandbox server.
#include "core/kdforms.h"
#include "core/kdsub_object.h"

#include <QCloseEvent>
#include <QMap>
#include <QStringList>
#include <QWidget>

class StubConnForm : public QWidget, public TkdConnForm
{
public:
    StubConnForm(const QString &user, const QString &database, const QString &server, const QString &port,
                 int dbVer = 150000, QStringList *closeLog = nullptr)
        : FDBVer(dbVer), FCloseLog(closeLog)
    {
        FParams = {{QStringLiteral("User_Name"), user}, {QStringLiteral("Database"), database},
                   {QStringLiteral("Server"), server}, {QStringLiteral("Port"), port}};
        // An accepted close deletes the object, so a pointer returned by Open must not be used
        // after that. The close log belongs to the caller and has to outlive the window.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("オブジェクトリスト - ") + Identity());
    }
    // Adds the window to the main window and joins the selector, as a connection window does.
    static StubConnForm *Open(TkdMainForm *host, const QString &user, const QString &database,
                              int dbVer = 150000, QStringList *closeLog = nullptr)
    {
        auto *f = new StubConnForm(user, database, QStringLiteral("localhost"), QStringLiteral("5432"), dbVer, closeLog);
        host->AddChildWindow(f);
        host->AddConnection(f);
        return f;
    }
    db::Connection *dbsMain() const override { return nullptr; }
    // A name that was not set gives an empty string.
    QString ConnectionParam(const QString &name) const override { return FParams.value(name); }
    int DBVer() const override { return FDBVer; }
    int DBAMODE() const override { return 0; }
    QWidget *Widget() override { return this; }
    int ObjectCount() const override { return Objects; }
    int SelectedObjectCount() const override { return Selected; }
    qint64 ExecuteSQL(const QString &sqlText) override
    {
        Statements << sqlText;
        // The result is -1 whatever the text, as nothing is run.
        return -1;
    }
    void FormActivate() override
    {
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SelectConnection(this);
    }
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, quint32 OID, const QString &TableName) override
    {
        Q_UNUSED(ShowRefObject);
        // ShowRefObject leaves no trace here. Type 1, schema "s", name "t", mode 0, DefTopRecord
        // 5, OID 42 and table "x" give "1|s|t|0|5|42|x".
        Opened << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                      .arg(ObjectType).arg(Schema, ObjectName).arg(int(OpenMode)).arg(DefTopRecord).arg(OID).arg(TableName);
        return nullptr;
    }
    QWidget *ObjectListWidget() const override { return ObjectList; }
    void SetObjectListStyle(bool Report) override { ReportStyle = Report; }
    bool ReportStyle = true;
    QList<TObjectItem> SelectedObjectItems() const override { return Items; }
    // Adds or replaces a value; the window title keeps what the constructor gave it.
    void SetParam(const QString &name, const QString &value) { FParams[name] = value; }

    int Objects = 0;
    int Selected = 0;
    QStringList Statements;
    // OpenObject calls as "type|schema|name|mode|count|oid|table".
    QStringList Opened;
    QWidget *ObjectList = nullptr;
    QList<TObjectItem> Items;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (FCloseLog)
            FCloseLog->append(Identity());
        // Leaves the selector while the object still exists, since deletion follows the accepted
        // close. Without a main window there is nothing to leave.
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->RemoveConnection(this);
        e->accept();
    }

private:
    QMap<QString, QString> FParams;
    int FDBVer;
    QStringList *FCloseLog;
};
