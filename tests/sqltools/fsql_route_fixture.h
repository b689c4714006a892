#pragma once
// The SQL window on the user's route through the real program: opened with Ctrl+S over the
// connection window, its text run with F9.
#include "controls/kdmemo.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

class SQLWindowRouteFixture : public testdb::ProgramTest
{
protected:
    TfrmSQL *OpenSQLWindow() { return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier); }
    // The text typed into the window and run with F9; the boxes it showed.
    QStringList RunF9(TfrmSQL *sql, const QString &text)
    {
        Boxes.clear();
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        return Boxes;
    }
};
