// The floor under bench/startup.sh: the least a Qt Widgets program needs to show what the
// program's first window shows, a logged-on window with Japanese text. It connects with libpq
// (the sandbox's PG* variables, the database named by its one argument), runs one query, and
// shows a main window of the program's size with a Japanese menu bar, a bold Japanese caption
// and a tree of the query's rows. With VANTOR_STARTUP_MARK naming a file it writes the
// wall-clock time and its resident memory into it after the first paint with the program's
// own header-only mark, so that the script measures both alike. Nothing of the program is
// linked: the difference between the two is what the program adds.
#include "main/startup_mark.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <libpq-fe.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The first paint of any of its widgets.
    const auto mark = StartupMark::InstallFromEnvironment([](QWidget *) { return true; });

    const QByteArray db = argc > 1 ? QByteArray(argv[1]) : QByteArray("postgres");
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {db.constData(), nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        fprintf(stderr, "%s", PQerrorMessage(conn));
        return 1;
    }
    PGresult *res = PQexec(conn, "SELECT nspname FROM pg_namespace ORDER BY 1");

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("接続 - %1").arg(QString::fromUtf8(db)));
    for (const char *menu : {"ファイル(&F)", "編集(&E)", "表示(&V)", "ツール(&T)", "ヘルプ(&H)"})
        w.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("開く"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *caption = new QLabel(QStringLiteral("オブジェクトリスト - %1").arg(QString::fromUtf8(db)));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    auto *tree = new QTreeWidget;
    tree->setHeaderLabel(QStringLiteral("スキーマ"));
    auto *top = new QTreeWidgetItem(tree, {QString::fromUtf8(db)});
    for (int row = 0; row < PQntuples(res); ++row)
        new QTreeWidgetItem(top, {QString::fromUtf8(PQgetvalue(res, row, 0))});
    top->setExpanded(true);
    layout->addWidget(tree);
    w.setCentralWidget(central);
    w.statusBar()->showMessage(QStringLiteral("%1個のスキーマがあります。").arg(PQntuples(res)));
    PQclear(res);
    w.resize(1024, 720);
    w.show();
    const int result = app.exec();
    PQfinish(conn);
    return result;
}
