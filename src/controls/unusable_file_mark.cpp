/*
 * Supplies the warning icon and a red message label that starts hidden and is then shown exactly
 * when its text is non-empty.
 */
#include "controls/unusable_file_mark.h"

#include <QLabel>
#include <QStyle>
#include <QWidget>

QIcon UnusableFileIcon(const QWidget *Widget)
{
    return Widget->style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

QLabel *NewUnusableFileLabel(QWidget *Parent)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QStringLiteral("lblError"));
    label->setWordWrap(true);
    // Under the default automatic format, Qt could render a message that contains tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 6px; }"));
    label->hide();
    return label;
}

void ShowUnusableFile(QLabel *Label, const QString &Message)
{
    Label->setText(Message);
    Label->setVisible(!Message.isEmpty());
}
