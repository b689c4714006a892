#pragma once
// The table chooser "表の選択": tables and views of one schema of a connection, filtered by
// kind and by a name part; the chosen ones are appended to the caller's list as (schema,
// name) pairs, never joined into one text.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPoint>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QToolButton;
class TfrmObject;

using TTableChoice = QPair<QString, QString>; // schema, relation name

// A place outside the chooser that takes relations dragged out of its list: asked with Drop
// false while the pointer moves (true: the place would take them there), and with Drop true
// when the button is released there (true: it took them). Global is the pointer's screen
// position.
using TTableDropTarget = std::function<bool(const QPoint &Global, const QList<TTableChoice> &Tables, bool Drop)>;

class TfrmTableList : public QDialog {
    Q_OBJECT
public:
    // Appends the chosen relations on "選択(&O)"; TableList is never cleared. Relations
    // dragged out of the list go to DropTarget while the chooser stays open.
    static void ShowWindow(TfrmObject *AOwner, QList<TTableChoice> &TableList,
                           const TTableDropTarget &DropTarget = {});

    // The statement for the kinds shown (parameter OWNER).
    static QString TableSQL(bool Tables, bool Views);

    explicit TfrmTableList(TfrmObject *AOwner, QWidget *AParent = nullptr);
    // Refills the list for the schema, toggles and filter.
    void FillList();
    QList<TTableChoice> Chosen() const;
    TTableDropTarget DropTarget;

    TfrmObject *FOwner = nullptr;
    QToolButton *btnOk = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnTable = nullptr;
    QToolButton *btnView = nullptr;
    QComboBox *cmbSchema = nullptr;
    QLineEdit *txtFindTable = nullptr;
    QListWidget *lstTable = nullptr;

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void chkButtonClick(QToolButton *clicked);
    // The drag out of the list, followed by the chooser itself: the chooser is modal, and the
    // window system gives no drop to a window that a modal one blocks.
    bool ListMouseEvent(QMouseEvent *e);
    void EndDrag();
    QPoint FPressAt;
    bool FPressed = false;
    bool FDragging = false;
};
