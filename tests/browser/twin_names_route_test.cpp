// A catalog name is a value, never a pattern: a database of twins (schemas and tables whose
// names differ only by "_", "%", "\", ".", case, a blank, a double quote, or a cut at 63 bytes
// of the database's encoding), in UTF8 and in EUC_JP, driven through the real connection
// window. Every tree node lists exactly the tables of its own schema, and every command of the
// object list (open, script, user command, privileges, copy and paste, drop) on a node's
// whole selection reaches exactly the selected tables. The judge is the server: each table's
// one row holds "oid:<its OID>", so what a command read or changed is named by OID.
#include "objcommands_fixture.h"
#include "browser/fddlexec.h"
#include "browser/fsoption.h"
#include "core/kdsub_object.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "editors/grant_model.h"
#include "editors/grant_window.h"
#include "editors/table_editor.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QFile>
#include <QPushButton>
#include <QToolBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace objcmds;

// A name in double quotes for the fixture's own statements, whatever it holds.
QString Q(const QString &Name)
{
    return u'"' + QString(Name).replace(u'"', u("\"\"")) + u'"';
}

using Oids = QSet<QString>;

QString Listing(const Oids &Set)
{
    QStringList l(Set.begin(), Set.end());
    l.sort();
    return l.join(u',');
}

class TwinNamesTest : public ObjectCommandsTest, public ::testing::WithParamInterface<const char *>
{
protected:
    bool EucJp() const { return QString::fromLatin1(GetParam()) == u("EUC_JP"); }

    // 63 bytes of the database's encoding, and the names a cut one character early or a cut
    // in the other encoding's bytes would give.
    QStringList LongNames() const
    {
        const QString k = u("表");
        if (EucJp())
            return {k.repeated(31) + u("a"), k.repeated(31), k.repeated(21)};
        return {k.repeated(21), k.repeated(20)};
    }
    // The schemas: twins by "_", "%", "\", ".", case, a blank, a quote and the 63-byte cut, and
    // two whose names begin with "pg" and a letter (a user's names: only "pg_" is reserved).
    QStringList Schemas() const
    {
        return QStringList{u("p_k"), u("pak"), u("p%k"), u("p\\k"), u("pk"), u("p.k"), u("P_K"), u("p_k "),
                           u("\"p_k\""), u("pgx"), u("pgAtemp")}
               + LongNames();
    }
    // The tables of every schema, twins the same way.
    QStringList Tables() const
    {
        return QStringList{u("t"),   u("t_1"),  u("tx1"),  u("t%1"),     u("t\\1"), u("T_1"),
                           u("t_1 "), u("\"t_1\""), u("t.1")}
               + LongNames();
    }

    void SetUp() override
    {
        // The data folder inside the program's private home (user commands).
        InitializeSharedUnit();
        ObjectCommandsTest::SetUp();
        FDatabase = testdb::uniqueName(u("vantor_tw"));
        testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0 ENCODING '%2' LC_COLLATE 'C' LC_CTYPE 'C'")
                                                  .arg(FDatabase, QString::fromLatin1(GetParam())));
        FServer = testdb::connect(FDatabase);
        Server(u("SET client_encoding TO 'UTF8'"));
        for (const QString &s : Schemas() + QStringList{u("log"), u("tgt0"), u("tgt1"), u("tgt2"), u("tgt3")})
            Server(u("CREATE SCHEMA %1").arg(Q(s)));
        for (const QString &s : Schemas())
            for (const QString &t : Tables())
                Server(u("CREATE TABLE %1.%2 (who text)").arg(Q(s), Q(t)));
        // Each table's one row names it by its OID.
        Server(u("DO $$DECLARE r record; BEGIN FOR r IN SELECT c.oid, n.nspname, c.relname FROM pg_class c "
                 "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND n.nspname <> ALL "
                 "(ARRAY['pg_catalog', 'information_schema', 'pg_toast']) LOOP EXECUTE format('INSERT INTO %I.%I VALUES (%L)', "
                 "r.nspname, r.relname, 'oid:' || r.oid); END LOOP; END$$"));
        Server(u("CREATE TABLE log.hits (who text)"));
        FRole = testdb::uniqueName(u("tw_r"));
        Server(u("CREATE ROLE %1 NOLOGIN").arg(FRole));
        // Another session's temporary table: the tree's one pg_temp node lists it.
        FTempHolder = testdb::connect(FDatabase);
        testdb::exec(FTempHolder.get(), u("CREATE TEMP TABLE tmp_twin (who text)"));
        // Every schema shows in the tree.
        TkdRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + FDatabase, true)) {
            reg.WriteInteger(u("Disp"), 0);
            reg.CloseKey();
        }
        TkdOption::Global().CloseDDL = true;
        TkdOption::Global().OpenMode = omDefine;
    }
    void TearDown() override
    {
        TkdOption::Global().CloseDDL = false;
        ObjectCommandsTest::TearDown();
        FTempHolder.reset();
        FServer.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
        if (!FRole.isEmpty())
            testdb::exec(testdb::connect().get(), u("DROP ROLE IF EXISTS %1").arg(FRole));
    }

    void Server(const QString &Sql) { testdb::exec(FServer.get(), Sql); }
    QString Value(const QString &Sql) { return testdb::scalar(FServer.get(), Sql); }
    Oids Set(const QString &Sql)
    {
        const QString all = Value(u("SELECT string_agg(x::text, ',') FROM (%1) AS s(x)").arg(Sql));
        const QStringList l = all.split(u',', Qt::SkipEmptyParts);
        return Oids(l.begin(), l.end());
    }
    // The tables of a schema, and every table of the database, by OID.
    Oids TablesOf(const QString &Schema)
    {
        return Set(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE c.relkind = 'r' AND n.nspname = %1").arg(QuoteLiteral(Schema)));
    }
    Oids AllTables()
    {
        return Set(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE c.relkind = 'r' AND n.nspname <> ALL (ARRAY['pg_catalog', 'information_schema', 'pg_toast'])"));
    }
    // The OIDs named by the "oid:<n>" marks of a text.
    static Oids Marked(const QString &Text)
    {
        Oids out;
        static const QRegularExpression mark(u("oid:([0-9]+)"));
        for (auto it = mark.globalMatch(Text); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }

    TfrmObject *OpenTwins()
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, FDatabase, u("p_k"), p.user, p.password});
        Flush();
        return f;
    }
    // The tables the list shows, by the server's OID of each row's schema and name.
    Oids Shown(TfrmObject *f, bool SelectedOnly)
    {
        QStringList conditions;
        const QList<int> rows = SelectedOnly ? f->lstObject->SelectedRows() : [&] {
            QList<int> all;
            for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
                all << r;
            return all;
        }();
        for (int r : rows) {
            const TObjListRow &row = f->lstObject->Model()->Row(r);
            conditions << u("(n.nspname = %1 AND c.relname = %2)").arg(QuoteLiteral(row.SubItems.value(0)), QuoteLiteral(row.Caption));
        }
        if (conditions.isEmpty())
            return {};
        const Oids found = Set(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND (%1)")
                                   .arg(conditions.join(u(" OR "))));
        EXPECT_EQ(found.size(), rows.size()) << "every row is one table";
        return found;
    }
    // The tree's node of that name below Parent (the root when none).
    static QTreeWidgetItem *NodeNamed(TfrmObject *f, const QString &Name, QTreeWidgetItem *Parent = nullptr)
    {
        QTreeWidgetItem *p = Parent ? Parent : f->trvObject->topLevelItem(0);
        QTreeWidgetItem *found = nullptr;
        for (int i = 0; i < p->childCount(); ++i)
            if (ObjectTreeNodeName(p->child(i)) == Name) {
                EXPECT_EQ(found, nullptr) << "one node for " << Name.toStdString();
                found = p->child(i);
            }
        return found;
    }
    // A click on a node of the tree, and the wait for the list's fill that follows it.
    static bool Click(TfrmObject *f, QTreeWidgetItem *Node)
    {
        auto wait = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
        if (!wait([f] { return !f->FListPane->Filling(); }))
            return false;
        if (f->trvObject->currentItem() == Node)
            f->trvObject->setCurrentItem(f->trvObject->topLevelItem(0));
        if (!wait([f] { return !f->FListPane->Filling(); }))
            return false;
        int fills = 0;
        const QMetaObject::Connection counted = QObject::connect(f->FListPane, &TObjectListPane::FillEnded, [&fills] { ++fills; });
        f->trvObject->scrollToItem(Node);
        QTest::mouseClick(f->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier, f->trvObject->visualItemRect(Node).center());
        const bool done = wait([&] { return fills > 0 && !f->FListPane->Filling(); });
        QObject::disconnect(counted);
        Flush();
        return done && f->trvObject->currentItem() == Node;
    }
    // The TABLE node of a schema in the schemas-first tree, clicked; then Ctrl+A in the list and
    // the menu opened, as the user does before a command. The OIDs of the selection.
    Oids SelectAllOf(TfrmObject *f, const QString &Schema)
    {
        QTreeWidgetItem *schemaNode = NodeNamed(f, Schema);
        EXPECT_NE(schemaNode, nullptr) << Schema.toStdString();
        QTreeWidgetItem *tables = schemaNode ? NodeNamed(f, u("TABLE"), schemaNode) : nullptr;
        if (!tables || !Click(f, tables)) {
            ADD_FAILURE() << "no list of " << Schema.toStdString();
            return {};
        }
        f->lstObject->setFocus();
        QTest::keyClick(f->lstObject, Qt::Key_A, Qt::ControlModifier);
        f->mnuObjectClick();
        return Shown(f, true);
    }

    QString FDatabase, FRole;
    testdb::ConnPtr FServer, FTempHolder;
};

// Each schema has its own node, captioned as SQL writes its name so that twins are told apart
// ("pgx" and "pgAtemp" included, neither hidden nor folded into pg_temp), and each node's list,
// in both tree orders, shows exactly its schema's tables; the pg_temp node shows the sessions'
// temporary tables alone. Before, the node p_k listed the tables of pak, p.k and p\k too, p\k
// those of pk and none of its own, and pgx had no node.
TEST_P(TwinNamesTest, EveryNodeListsExactlyTheTablesOfItsSchema)
{
    TfrmObject *f = OpenTwins();
    QTreeWidgetItem *root = f->trvObject->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QStringList captions;
    for (int i = 0; i < root->childCount(); ++i)
        captions << root->child(i)->text(0);
    for (const QString &s : Schemas()) {
        SCOPED_TRACE(s.toStdString());
        QTreeWidgetItem *node = NodeNamed(f, s);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), CaptionName(s));
        EXPECT_EQ(captions.count(node->text(0)), 1) << "a caption of its own";
        QTreeWidgetItem *tables = NodeNamed(f, u("TABLE"), node);
        ASSERT_NE(tables, nullptr);
        ASSERT_TRUE(Click(f, tables));
        EXPECT_EQ(Listing(Shown(f, false)), Listing(TablesOf(s)));
    }
    QTreeWidgetItem *temp = NodeNamed(f, u("pg_temp"));
    ASSERT_NE(temp, nullptr);
    ASSERT_TRUE(Click(f, NodeNamed(f, u("TABLE"), temp)));
    EXPECT_EQ(Listing(Shown(f, false)),
              Listing(Set(u("SELECT oid FROM pg_class WHERE relkind = 'r' AND relpersistence = 't'"))));

    // The kinds first: TABLE, then the schemas below it.
    f->FTreePane->btnTree2->click();
    Flush();
    QTreeWidgetItem *kind = NodeNamed(f, u("TABLE"));
    ASSERT_NE(kind, nullptr);
    for (const QString &s : Schemas()) {
        SCOPED_TRACE(s.toStdString());
        QTreeWidgetItem *node = NodeNamed(f, s, kind);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), CaptionName(s));
        ASSERT_TRUE(Click(f, node));
        EXPECT_EQ(Listing(Shown(f, false)), Listing(TablesOf(s)));
    }
    f->FTreePane->btnTree1->click();
    Flush();
    f->close();
    Flush();
}

// Every command on the whole list of a node reaches exactly the tables it shows: 開く opens
// their editors, スクリプト出力 writes their rows, a user command reads them, 権限 grants on
// them, コピー and 貼り付け copy their rows, 削除 drops them; each checked by OID, every other
// table untouched.
TEST_P(TwinNamesTest, EveryCommandReachesExactlyTheSelectedTables)
{
    // A user command that records which tables it read.
    const QString dir = AppDataFolder() + u("USERCMD/");
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    {
        QFile cmd(dir + u("hit.cmd"));
        ASSERT_TRUE(cmd.open(QIODevice::WriteOnly));
        cmd.write(u("<?xml version=\"1.0\"?><KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"0\" NAME=\"x\" DIALOG=\"False\" "
                    "SQLWINDOW=\"False\" ERROR=\"False\" SQL=\"%1\"/></KDDOC>")
                      .arg(u("INSERT INTO log.hits SELECT who FROM \"&OWNER\".\"&NAME\"").toHtmlEscaped())
                      .toUtf8());
    }
    QTemporaryDir tmp;
    TScriptOption &so = TScriptOption::Global();
    so.OneScript = true;
    so.Insert = true;
    so.InsertMode = 0;
    so.Grant = false;
    so.NameTable.clear();
    // Run logs that stay open (a failed statement) are closed as a user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (TfrmDDLExec *w : TfrmDDLExec::Windows())
            if (!w->Running())
                w->close();
    });
    closer.start(50);

    TfrmObject *f = OpenTwins();
    Main->SetCommandList();
    const Oids everything = AllTables();
    Oids dropped;
    const QStringList nodes{u("p_k"), u("p\\k"), u("p%k"), LongNames().first()};
    for (int n = 0; n < nodes.size(); ++n) {
        const QString &s = nodes.at(n);
        SCOPED_TRACE(s.toStdString());
        const Oids own = TablesOf(s);
        ASSERT_EQ(own.size(), Tables().size());

        // 開く: one editor per selected table.
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        Boxes.clear();
        f->Action(u("actOpen"))->trigger();
        Flush();
        Oids opened;
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<TfrmTable *>(w)) {
                opened << t->LoadedDef().Oid;
                t->close();
            }
        Flush();
        EXPECT_EQ(Listing(opened), Listing(own)) << Boxes.join(u("|")).toStdString();

        // スクリプト出力 into one file, with the rows.
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        const QString file = tmp.path() + u("/script%1.sql").arg(n);
        OnModalDialog<TfrmScriptOption>([file](TfrmScriptOption *d) {
            d->txtDir->setText(file);
            d->btnOk->click();
        });
        Boxes.clear();
        f->Action(u("actScript"))->trigger();
        Flush();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(Listing(Marked(QString::fromUtf8(written.readAll()))), Listing(own));

        // A user command on each selected table.
        Server(u("TRUNCATE log.hits"));
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        QAction *hit = nullptr;
        for (QAction *a : f->mnuCommand->actions())
            if (a->property("commandName").toString() == u("hit"))
                hit = a;
        ASSERT_NE(hit, nullptr);
        Boxes.clear();
        hit->trigger();
        Flush();
        EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
        EXPECT_EQ(Listing(Marked(Value(u("SELECT string_agg(who, ' ') FROM log.hits")))), Listing(own));

        // 権限: SELECT granted to a role on the selection.
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        auto *g = OpenByCommand<TfrmGrant>(f, "actGrant");
        ASSERT_NE(g, nullptr);
        const QList<QTreeWidgetItem *> grantee = g->lstUser->findItems(FRole, Qt::MatchExactly, 0);
        ASSERT_EQ(grantee.size(), 1);
        g->lstUser->scrollToItem(grantee.first());
        QTest::mouseClick(g->lstUser->viewport(), Qt::LeftButton, {}, g->lstUser->visualItemRect(grantee.first()).center());
        Flush();
        int select = -1;
        for (int i = 0; i < kGrantLineCount; ++i)
            if (GrantLines().at(std::size_t(i)).Keyword == u("SELECT"))
                select = i;
        ASSERT_GE(select, 0);
        const QRect line = g->chkGrant->visualItemRect(g->chkGrant->item(select));
        QTest::mouseClick(g->chkGrant->viewport(), Qt::LeftButton, {}, QPoint(line.left() + g->chkGrant->CheckWidth() / 2, line.center().y()));
        Flush();
        Boxes.clear();
        Answer = [](MessageBoxRequest &r) {
            const int buttons = r.flags & 0xF;
            return r.kind == MessageBoxRequest::Kind::Message && buttons != MB_YESNO && buttons != MB_YESNOCANCEL ? IDOK : IDYES;
        };
        QTest::mouseClick(g->tolCmd->widgetForAction(g->actExec), Qt::LeftButton);
        Flush();
        Answer = nullptr;
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("権限を付与しました。")) << Boxes.join(u("|")).toStdString();
        g->close();
        Flush();
        EXPECT_EQ(Listing(Set(u("SELECT c.oid FROM pg_class c, aclexplode(c.relacl) x WHERE x.grantee = %1::regrole "
                               "AND x.privilege_type = 'SELECT'").arg(QuoteLiteral(FRole)))),
                  Listing(own));
        Server(u("REVOKE SELECT ON ALL TABLES IN SCHEMA %1 FROM %2").arg(Q(s), FRole));

        // コピー, then 貼り付け into a schema of its own: the copies' rows come from the selection.
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        f->Action(u("actCopy"))->trigger();
        Flush();
        const QString target = u("tgt%1").arg(n);
        ASSERT_TRUE(Click(f, NodeNamed(f, target)));
        f->mnuObjectClick();
        Answer = [](MessageBoxRequest &r) {
            // Each name dialog keeps the name offered; rows included.
            return r.kind == MessageBoxRequest::Kind::Input ? IDOK : (r.flags & MB_YESNO) ? IDYES : IDOK;
        };
        Boxes.clear();
        f->Action(u("actPaste"))->trigger();
        Flush();
        Answer = nullptr;
        QString copied;
        for (const QString &t : Tables())
            copied += Value(u("SELECT string_agg(who, ' ') FROM %1.%2").arg(Q(target), Q(t))) + u' ';
        EXPECT_EQ(Listing(Marked(copied)), Listing(own)) << Boxes.join(u("|")).toStdString();

        // 削除: exactly the selection goes.
        ASSERT_EQ(Listing(SelectAllOf(f, s)), Listing(own));
        Boxes.clear();
        f->Action(u("actDelete"))->trigger();
        Flush();
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("オブジェクトが削除されました。")) << Boxes.join(u("|")).toStdString();
        dropped += own;
        Oids left = everything;
        left.subtract(dropped);
        Oids now = AllTables();
        now.subtract(Set(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE c.relkind = 'r' AND n.nspname LIKE 'tgt%'")));
        EXPECT_EQ(Listing(now), Listing(left));
    }
    closer.stop();
    QDir(dir).removeRecursively();
    f->close();
    Flush();
}

// The list shows each table's name and its schema as the tree shows names (quoted where the
// name needs it), so the rows of twins that differ by a blank, a case or a quote look apart,
// in the list's name and schema columns alike; a rename in place edits the name itself. The
// 削除 question names what it would drop, so: answered No, nothing goes. Before, "t_1" and
// "t_1 " were two rows reading "t_1", the schema "p_k " read "p_k", and the question named
// nothing.
TEST_P(TwinNamesTest, TheListAndTheDropQuestionShowTwinsApart)
{
    TfrmObject *f = OpenTwins();
    TObjectListModel *m = f->lstObject->Model();
    for (const QString &s : {u("p_k"), u("p_k "), u("P_K")}) {
        SCOPED_TRACE(s.toStdString());
        QTreeWidgetItem *node = NodeNamed(f, s);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(Click(f, NodeNamed(f, u("TABLE"), node)));
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r) {
            const TObjListRow &row = m->Row(r);
            EXPECT_EQ(m->index(r, 0).data().toString(), CaptionName(row.Caption));
            EXPECT_EQ(m->index(r, 0).data(Qt::EditRole).toString(), row.Caption);
            EXPECT_EQ(m->index(r, 1).data().toString(), CaptionName(s));
            shown << m->index(r, 0).data().toString();
        }
        EXPECT_EQ(shown.removeDuplicates(), 0) << "every row looks apart: " << shown.join(u'|').toStdString();
        for (const QString &t : {u("t_1"), u("t_1 "), u("T_1"), u("\"t_1\"")})
            EXPECT_TRUE(shown.contains(CaptionName(t))) << t.toStdString();

        const Oids before = AllTables();
        SelectRows(f, {u("t_1 ")});
        QStringList questions;
        Answer = [&](MessageBoxRequest &r) {
            questions << r.text;
            return IDNO;
        };
        f->Action(u("actDelete"))->trigger();
        Flush();
        Answer = nullptr;
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions.first(), u("オブジェクトを削除しますか？\r\n\r\n") + CaptionName(s) + u(".\"t_1 \""));
        EXPECT_EQ(Listing(AllTables()), Listing(before)) << "answered No";
    }
    // The constraint list's table column shows the table's name so too: the checks of "t_1"
    // and "t_1 " name two tables that look apart.
    const QString s = u("p_k ");
    Server(u("ALTER TABLE %1.t_1 ADD CONSTRAINT ck_plain CHECK (who <> '')").arg(Q(s)));
    Server(u("ALTER TABLE %1.%2 ADD CONSTRAINT ck_blank CHECK (who <> '')").arg(Q(s), Q(u("t_1 "))));
    ASSERT_TRUE(Click(f, NodeNamed(f, u("CONSTRAINT"), NodeNamed(f, s))));
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    const int table = int(headers.indexOf(u("テーブル名")));
    ASSERT_GE(table, 0) << headers.join(u'|').toStdString();
    QStringList shown;
    for (int r = 0; r < m->rowCount(); ++r)
        shown << m->index(r, 0).data().toString() + u'=' + m->index(r, table).data().toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u("ck_blank=\"t_1 \""), u("ck_plain=t_1")}));
    f->close();
    Flush();
}

INSTANTIATE_TEST_SUITE_P(Encodings, TwinNamesTest, ::testing::Values("UTF8", "EUC_JP"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(i.param) == "EUC_JP" ? "EucJp" : "Utf8";
                         });

} // namespace
