#pragma once
// The program's help window: the help pages shown inside the program (no web browser
// needed), with their links, 戻る / 進む, the contents page, a search over every page, and the
// external browser as a choice for the page shown.
#include <QWidget>

class QAction;
class QLineEdit;
class QTextBrowser;
class QUrl;

class TfrmHelp : public QWidget
{
    Q_OBJECT
public:
    // Shows a page in the one help window (created at the first call), raised and active. The
    // window belongs to the modal window in front, when there is one, so that it stands above
    // it and takes input while it is open; otherwise, and once that window closes, to the
    // main window.
    static TfrmHelp *ShowPage(const QUrl &page);
    // The help window when it exists.
    static TfrmHelp *Instance();

    QTextBrowser *txtPage = nullptr;
    QAction *actBack = nullptr;
    QAction *actForward = nullptr;
    QAction *actContents = nullptr;
    QAction *actBrowser = nullptr;
    QLineEdit *edtSearch = nullptr;

    // Shows the page of a search for AWords: the pages holding every word, each linked.
    void Search(const QString &AWords);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    explicit TfrmHelp(QWidget *parent);
    // Makes the window a window of owner, keeping its place and whether it is shown.
    void SetOwner(QWidget *owner);
};
