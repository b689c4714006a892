#pragma once
// The SQL reference: a floating window over the main window with the tree of a template file
// (categories and entries, sqltools/template_file.h), a version box choosing the file, a
// search field filtering the entries by their text, and the chosen entry's text in a read-only
// SQL editor to select and copy from. Every call opens a new window.
#include "core/kdcallwait.h"
#include "sqltools/template_file.h"

#include <QTimer>
#include <QWidget>

class QComboBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TkdMemo;
class TkdStrEdit;

class TfrmTemplate : public QWidget
{
    Q_OBJECT
public:
    // Opens a new reference window with SelectWord (upper case, trimmed) as its search text.
    // Without a template file it says so, naming the folder, and opens nothing; a chosen file
    // that cannot be read is said over the open window.
    static TfrmTemplate *ShowWindow(const QString &SelectWord);
    ~TfrmTemplate() override;

    // Reads the chosen version's file and builds the tree. A file that cannot be read leaves
    // the tree and the text empty and says which file and why (another version can be chosen).
    void LoadTemplateFile();
    // Builds the tree with the current search text and chooses the first entry whose title
    // holds it.
    void BuildTemplateTree();
    const TTemplateFile &Template() const { return FTplData; }

    QComboBox *cmbVersion = nullptr;
    TkdStrEdit *txtFind = nullptr;
    QTreeWidget *lstTemplate = nullptr;
    QSplitter *spl1 = nullptr;
    TkdMemo *txtSQL = nullptr;
    QTimer FChangeTimer; // the change notification after 50 ms
    // The chosen template shown through the queue of work after work.
    TkdAfterWork FShowSelected{this, [this] { ShowSelected(); }};

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    explicit TfrmTemplate(QWidget *Parent);
    void ShowSelected();
    void LoadWindowLayout();
    void SaveWindowLayout();

    QString FFolder;
    TTemplateFile FTplData;
};
