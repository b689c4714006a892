// The record of COMMITs whose answer was lost, as a later logon reads it: bounded in size
// before it is held, and a record that does not read whole is said, kept aside under a name
// of its own (never dropped), and what of it reads whole is still asked after.
#include "platform/db_fixture.h"
#include "support/peak_memory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DbLostCommitFile : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        dbtest::DbTest::SetUp();
        ASSERT_TRUE(Folder.isValid());
        Record = Folder.filePath(QStringLiteral("lostcommits.json"));
        db::Connection::keepLostCommitsIn(Record);
    }
    void TearDown() override
    {
        db::Connection::keepLostCommitsIn(QString());
        dbtest::DbTest::TearDown();
    }
    // An entry of the record as the program writes it, for a transaction of this cluster.
    QByteArray Entry(const QString &xid)
    {
        const QString system = value(QStringLiteral("SELECT system_identifier::text FROM pg_catalog.pg_control_system()"));
        return QStringLiteral(R"({"database": "%1", "host": "%2", "port": "%3", "system": "%4", "user": "%5", "xid": "%6"})")
            .arg(testdb::params().database, FDb.sessionHost(), FDb.sessionPort(), system, testdb::params().user, xid)
            .toUtf8();
    }
    // The id of a transaction that committed.
    QString Committed()
    {
        db::Connection c;
        dbtest::openConnection(c, schema());
        c.startTransaction();
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (a int)"));
        db::Query q(&c);
        q.setSql(QStringLiteral("SELECT txid_current()::text"));
        q.open();
        const QString xid = q.field(0).asString();
        c.commit();
        return xid;
    }
    void Write(const QByteArray &bytes)
    {
        QFile f(Record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The files beside the record: (name, bytes).
    QMap<QString, QByteArray> Aside()
    {
        QMap<QString, QByteArray> found;
        for (const QString &name : QDir(Folder.path()).entryList({QStringLiteral("lostcommits.json.damaged-*")}, QDir::Files)) {
            QFile f(Folder.filePath(name));
            f.open(QIODevice::ReadOnly);
            found.insert(name, f.readAll());
        }
        return found;
    }
    QTemporaryDir Folder;
    QString Record;
};

// A record cut short (three bytes less than the program wrote), one with an entry that does
// not read and one past the size of a record, each at a logon: the box says the record is
// damaged and where it was kept, the file is there under that name byte for byte, and what
// reads whole of it is asked after (the intact entry's commit is told). Nothing of a record
// larger than the bound is held. Before, a record cut by three bytes gave no word at all, and
// the next lost commit's filing dropped it.
TEST_F(DbLostCommitFile, ADamagedRecordIsSaidAndKeptAsideWhatReadsIsStillAsked)
{
    const QString xid = Committed();
    const QByteArray whole = "{\n    \"commits\": [\n        " + Entry(xid) + "\n    ]\n}\n";
    const QByteArray big = "{\"commits\": [" + QByteArray(100 << 20, ' ') + "]}";
    const struct {
        const char *what;
        QByteArray bytes;
        const char *why;   // in the damage line ("" : no damage)
        bool committed;    // the intact commit is told
    } cases[] = {
        {"the record as the program writes it", whole, "", true},
        {"the record cut by three bytes", whole.chopped(3), "バイト目", false},
        {"an entry that does not read beside one that does",
         "{\"commits\": [" + Entry(xid) + ", {\"xid\": \"not a number\"}]}", "読めない項目があります", true},
        {"a file of 100 MB", big, "読み込める大きさ (1048576 バイト) を超える", false},
    };
    const QString told = QStringLiteral("サーバーでコミットされていました。変更は保存されています。");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : Aside().keys())
            QFile::remove(Folder.filePath(name));
        Write(c.bytes);
        db::Connection later;
        dbtest::openConnection(later, schema());
        const qint64 before = testsupport::currentMemory();
        testsupport::resetPeakMemory();
        const QStringList reports = later.resolveLostCommits();
        EXPECT_LT(testsupport::peakMemory() - before, testsupport::memoryGrowthBound(qint64(16) << 20)) << "the record read within its bound";
        const QString all = reports.join(u'\n');
        EXPECT_EQ(all.contains(told), c.committed) << all.toStdString();
        const QMap<QString, QByteArray> aside = Aside();
        if (*c.why == 0) {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_FALSE(all.contains(QStringLiteral("壊れている"))) << all.toStdString();
        } else {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(aside.first(), c.bytes) << "kept byte for byte";
            const QString kept = Folder.filePath(aside.firstKey());
            EXPECT_TRUE(all.contains(QStringLiteral("接続が切断されて結果が不明だったトランザクションの記録 %1 が壊れているため").arg(Record)))
                << all.toStdString();
            EXPECT_TRUE(all.contains(QString::fromUtf8(c.why))) << all.toStdString();
            EXPECT_TRUE(all.contains(QStringLiteral("記録は %1 として残しました。").arg(kept))) << all.toStdString();
        }
        // Asked and answered: nothing is left to ask.
        EXPECT_FALSE(QFile::exists(Record));
        EXPECT_TRUE(later.resolveLostCommits().isEmpty());
    }
}

} // namespace
