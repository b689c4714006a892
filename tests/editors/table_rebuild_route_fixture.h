#pragma once
// The table editor's rebuild on the real program: a table opened from the connection window's
// list with Enter, a column moved up with the grid's ↑ button, 作成 with the questions answered
// はい and the preview OK; the run logs read as they stop. The fixture of the rebuild's route
// tests (table_rebuild_route_test.cpp, table_rebuild_concurrent_route_test.cpp).
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "support/testdb_program.h"

#include <QPointer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace editorroute {

class TableRebuildRouteTest : public editorroute::EditorRouteTest
{
protected:
    static QString u(const char *s) { return QString::fromUtf8(s); }
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.BackupData = true;
    }
    void BeforeLogon() override
    {
        Role = testdb::uniqueName(u("rb_role"));
        exec(u("CREATE ROLE %1").arg(Role));
        exec(u("CREATE FUNCTION trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'"));
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        if (!Role.isEmpty()) {
            auto c = testdb::connect();
            testdb::exec(c.get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema()));
            testdb::exec(c.get(), u("DROP OWNED BY %1").arg(Role));
            testdb::exec(c.get(), u("DROP ROLE IF EXISTS %1").arg(Role));
        }
    }
    QString T(const QString &Name = u("t")) const { return QuoteIdentifier(schema(), true) + u(".") + QuoteIdentifier(Name, true); }
    // The columns of a table in their order.
    QString ColumnOrder(const QString &Name = u("t"))
    {
        return scalar(u("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = %1::regclass "
                        "AND attnum > 0 AND NOT attisdropped").arg(QuoteLiteral(T(Name))));
    }
    // The rows of the table by column name.
    QString RowsOf(const QString &Columns)
    {
        return scalar(u("SELECT string_agg(concat_ws('|', %1), ',' ORDER BY concat_ws('|', %1)) FROM %2").arg(Columns, T()));
    }
    // The catalog of the test's schema as text, one line per fact, by name (never by OID or
    // attribute number): every relation with its kind, persistence, options, access list,
    // replica identity, row security, population, partition bound, parents, owner, tablespace
    // and comment; every column with its type, NOT NULL, identity, generation, default,
    // statistics target, storage, compression, options, access list, inheritance, collation and
    // comment; every constraint with its definition, validation, deferral, inheritance, parent
    // and comment; every index with its definition, CLUSTER, replica identity, statistics
    // targets, options and comment; triggers, rules, policies, extended statistics, sequences
    // (their parameters and position), views' definitions and the publications of its tables.
    QString CatalogFacts()
    {
        return scalar(u(R"(SELECT string_agg(f, E'\n' ORDER BY f) FROM (
SELECT 'rel ' || c.relname || ': ' || concat_ws(' | ', c.relkind, c.relpersistence, c.reloptions::text, c.relacl::text,
  c.relreplident, c.relrowsecurity, c.relforcerowsecurity, c.relispopulated, pg_get_expr(c.relpartbound, c.oid),
  (SELECT string_agg(p.relname, ',' ORDER BY i.inhseqno) FROM pg_inherits i JOIN pg_class p ON p.oid = i.inhparent WHERE i.inhrelid = c.oid),
  pg_get_userbyid(c.relowner), (SELECT spcname FROM pg_tablespace WHERE oid = c.reltablespace), obj_description(c.oid, 'pg_class'),
  (SELECT array_to_string(t.reloptions, ',') FROM pg_class t WHERE t.oid = c.reltoastrelid)) AS f
FROM pg_class c WHERE c.relnamespace = %1::regnamespace AND c.relkind <> 'i'
UNION ALL SELECT 'col ' || c.relname || '.' || a.attname || ': ' || concat_ws(' | ', format_type(a.atttypid, a.atttypmod), a.attnotnull,
  a.attidentity, a.attgenerated, pg_get_expr(d.adbin, d.adrelid), a.attstattarget, a.attstorage, a.attcompression, a.attoptions::text,
  a.attacl::text, a.attislocal, a.attinhcount, (SELECT collname FROM pg_collation WHERE oid = a.attcollation), col_description(c.oid, a.attnum))
FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE c.relnamespace = %1::regnamespace AND a.attnum > 0 AND NOT a.attisdropped
UNION ALL SELECT 'con ' || c.relname || '.' || k.conname || ': ' || concat_ws(' | ', k.contype, pg_get_constraintdef(k.oid), k.convalidated,
  k.condeferrable, k.condeferred, k.conislocal, k.coninhcount,
  (SELECT pc.relname || '.' || p.conname FROM pg_constraint p JOIN pg_class pc ON pc.oid = p.conrelid WHERE p.oid = k.conparentid),
  obj_description(k.oid, 'pg_constraint'))
FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid WHERE c.relnamespace = %1::regnamespace
UNION ALL SELECT 'idx ' || ic.relname || ': ' || concat_ws(' | ', pg_get_indexdef(i.indexrelid), i.indisclustered, i.indisreplident, i.indisvalid,
  (SELECT string_agg(attnum || ':' || attstattarget, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = ic.oid AND attstattarget >= 0),
  ic.reloptions::text, obj_description(ic.oid, 'pg_class'))
FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid WHERE ic.relnamespace = %1::regnamespace
UNION ALL SELECT 'trg ' || c.relname || '.' || t.tgname || ': ' || concat_ws(' | ', pg_get_triggerdef(t.oid), t.tgenabled, obj_description(t.oid, 'pg_trigger'))
FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE c.relnamespace = %1::regnamespace AND NOT t.tgisinternal
UNION ALL SELECT 'rule ' || c.relname || '.' || r.rulename || ': ' || concat_ws(' | ', pg_get_ruledef(r.oid), r.ev_enabled, obj_description(r.oid, 'pg_rewrite'))
FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class WHERE c.relnamespace = %1::regnamespace
UNION ALL SELECT 'pol ' || c.relname || '.' || p.polname || ': ' || concat_ws(' | ', p.polcmd, p.polpermissive, p.polroles::text,
  pg_get_expr(p.polqual, p.polrelid), pg_get_expr(p.polwithcheck, p.polrelid), obj_description(p.oid, 'pg_policy'))
FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid WHERE c.relnamespace = %1::regnamespace
UNION ALL SELECT 'stx ' || s.stxname || ': ' || concat_ws(' | ', pg_get_statisticsobjdef(s.oid), s.stxstattarget, pg_get_userbyid(s.stxowner),
  obj_description(s.oid, 'pg_statistic_ext'))
FROM pg_statistic_ext s WHERE s.stxnamespace = %1::regnamespace
UNION ALL SELECT 'seq ' || ps.sequencename || ': ' || concat_ws(' | ', ps.data_type, ps.start_value, ps.min_value, ps.max_value,
  ps.increment_by, ps.cycle, ps.cache_size, ps.last_value)
FROM pg_sequences ps WHERE ps.schemaname = %2
UNION ALL SELECT 'view ' || c.relname || ': ' || pg_get_viewdef(c.oid) FROM pg_class c WHERE c.relnamespace = %1::regnamespace AND c.relkind IN ('v', 'm')
UNION ALL SELECT 'pub ' || pt.pubname || ': ' || pt.tablename FROM pg_publication_tables pt WHERE pt.schemaname = %2
) x)")
                          .arg(QuoteLiteral(QuoteIdentifier(schema(), true)), QuoteLiteral(schema())));
    }
    // The table opened from the list with Enter.
    QPointer<TfrmTable> OpenTable(const QString &Name = u("t"))
    {
        return OpenListed<TfrmTable>(45, Name);
    }
    // The column of grid row Row moved one up with the ↑ button of the grid's tool bar.
    void MoveUp(TfrmTable *W, int Row)
    {
        ClickCell(W->grdColumn, tgcName, Row);
        QWidget *button = W->ToolBar1->widgetForAction(W->actColUp);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        Flush();
        ASSERT_TRUE(W->Modified());
    }
    // 作成, with every "処理を続行しますか" answered はい after AtQuestion ran, the preview
    // answered OK after AtPreview ran (when given); the texts of the run logs.
    QStringList Rebuild(TfrmTable *W, const std::function<void()> &AtQuestion = {},
                        const std::function<void()> &AtPreview = {})
    {
        ClearBoxes();
        OnBox = [this, AtQuestion](MessageBoxRequest &r) {
            if (!r.text.contains(u("処理を続行しますか")))
                return;
            if (AtQuestion)
                AtQuestion();
            Answers.push_front(IDYES);
        };
        RunLogCloser closer(this);
        WhileModalShows<TfrmDDLPreview>([&] { ClickTool(W, W->actCompile); },
                                        [&](TfrmDDLPreview *d) {
                                            if (AtPreview)
                                                AtPreview();
                                            d->btnOK->click();
                                        });
        EXPECT_TRUE(WaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 30000)) << "a run log stayed open";
        OnBox = nullptr;
        return closer.Logs;
    }
    // 作成 where the rebuild is refused before anything runs: no run log, one warning box; its
    // lines (empty when no box came).
    QStringList RefusedRebuild(TfrmTable *W)
    {
        const QStringList logs = Rebuild(W);
        EXPECT_TRUE(logs.isEmpty()) << Joined(logs).toStdString();
        EXPECT_EQ(Boxes.size(), 1) << Joined(Boxes).toStdString();
        EXPECT_EQ(IconOf(0), MB_ICONWARNING);
        return Boxes.value(0).split(u("\r\n"));
    }
    // The run logs of a rebuild that went through: none says エラー.
    static void ExpectRan(const QStringList &Logs)
    {
        for (const QString &l : Logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
    }
    QString Role;
};

} // namespace editorroute
