/*
 * Gives each test a fresh 30-row table and the objects stacked on it. SetUp connects and fills the
 * table, Open then builds the query and the model, and GridV or GridH builds a grid at its first
 * call. Open has to come before either grid, since Prepare hands the grid whatever FModel holds at
 * that moment. Both grids share one model and one query, so a test can compare them on the same
 * data.
 */
#pragma once
// A table of the test's schema, a query over it on a layer connection, the shared model, and
// the two data grids shown offscreen with the options of the data frame (plus multi-select).
#include "controls/dbgrid_clicks.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdsub_options.h"
#include "core/msghook.h"
#include "platform/db/dbquery.h"
#include "support/testdb.h"
#include "support/testdb_layer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest/QtTest>

#include <memory>

class GridFixture : public testdb::SchemaTest, public GridClicks {
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        // Saved first because the option is global to the process: a test may change it, and
        // TearDown puts this value back for the next one.
        FSavedUpdateToCommit = TkdOption::Global().UpdateToCommit;
        testdb::setLayerParams(FDb);
        FDb.setParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        FDb.open();
        FDb.execute(QStringLiteral("SET search_path TO %1, public").arg(schema()));
        exec(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text, note varchar(20), amount numeric(10,2))"));
        // Record indexes start at 0 but ids at 1: record 4 holds id 5, name "n5", note "v5" and
        // amount 7.50.
        exec(QStringLiteral("INSERT INTO t SELECT i, 'n' || i, 'v' || i, i * 1.5 FROM generate_series(1, 30) i"));
    }
    void TearDown() override
    {
        // Users go before what they use: the grids point at the model, the model at the query, and
        // the query at the connection.
        FGridV.reset();
        FGridH.reset();
        FModel.reset();
        FQuery.reset();
        FDb.close();
        TkdOption::Global().UpdateToCommit = FSavedUpdateToCommit;
        testdb::SchemaTest::TearDown();
    }

    void Open(const QString &ASql, int AFetchRows = 1000, bool AObjectView = false)
    {
        FQuery = std::make_unique<db::Query>(&FDb);
        FQuery->setParamCreation(false);
        FQuery->setObjectView(AObjectView);
        FQuery->setFetchRows(AFetchRows);
        FQuery->setSql(ASql);
        FQuery->open();
        FModel = std::make_unique<TkdDataSetModel>(FQuery.get());
    }

    template <class G>
    void Prepare(G &AGrid)
    {
        AGrid.SetOptions(dgDefaultOptions | dgBit(dgMultiSelect));
        AGrid.SetDataSource(FModel.get());
        AGrid.resize(640, 400);
        AGrid.show();
        QApplication::setActiveWindow(&AGrid);
        // A failed ASSERT returns from Prepare only, so the caller still gets its grid, but
        // unfocused.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&AGrid));
        AGrid.setFocus();
        QApplication::processEvents();
    }
    TkdDBGridV &GridV()
    {
        // Later calls return the same grid, so options and columns changed earlier in a test stay
        // changed.
        if (!FGridV) {
            FGridV = std::make_unique<TkdDBGridV>();
            Prepare(*FGridV);
        }
        return *FGridV;
    }
    // AOther on the same data, its columns read from a stream of AFrom's columns.
    void LoadColumnsOf(TkdDBGridV &AFrom, TkdDBGridV &AOther)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        AFrom.Columns().SaveToStream(buffer);
        // Saving leaves the position at the end of the buffer; without the rewind the load would
        // find nothing to read.
        buffer.seek(0);
        AOther.SetDataSource(FModel.get());
        AOther.Columns().LoadFromStream(buffer);
    }
    TkdDBGridH &GridH()
    {
        if (!FGridH) {
            FGridH = std::make_unique<TkdDBGridH>();
            Prepare(*FGridH);
        }
        return *FGridH;
    }

public:
    // Moves the focus to another window (the user leaves the grid).
    static void Leave(QWidget &AOther)
    {
        AOther.show();
        QApplication::setActiveWindow(&AOther);
        AOther.setFocus();
        QApplication::processEvents();
    }
    static void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        // The key goes to whatever has the focus, which may be an open cell editor instead of the
        // grid.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(AKey), AMods);
        QApplication::processEvents();
    }
    // The selected records as record indexes, in order.
    std::vector<int> Selected(TkdDBGridBase &AGrid)
    {
        std::vector<int> out;
        // The result follows the order of the mark list, and a mark that matches no fetched record
        // adds nothing.
        for (const auto &mark : AGrid.SelectedRecords().List()) {
            for (int r = 0; r < FQuery->fetchedCount(); ++r)
                if (FQuery->bookmarkAt(r).id == mark.id)
                    out.push_back(r);
        }
        return out;
    }
protected:
    // A value seen from a second connection (what is committed).
    QString Committed(const QString &ASql) { return scalar(ASql); }

    // Declared before its users, as members are destroyed in reverse order.
    db::Connection FDb;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<TkdDataSetModel> FModel;
    std::unique_ptr<TkdDBGridV> FGridV;
    std::unique_ptr<TkdDBGridH> FGridH;
    bool FSavedUpdateToCommit = false;
};
