#pragma once
// The search of the help window: the pages of the help folder that hold every word the user
// typed, best first, and the page that lists them. No widget: the help window shows the page.
#include <QList>
#include <QString>

struct THelpHit {
    QString File;    // the page's file
    QString Title;   // its <title>
    QString Excerpt; // the text around the first word, as plain text
    int Score = 0;   // words in the title count most, then how often the words occur
};

// The words of a search: split at blanks (also the ideographic space), each folded as the
// pages are (compatibility forms and case), so that ＳＱＬ, sql and SQL find one another.
QStringList HelpSearchWords(const QString &AText);
// The pages (*.html) of AFolder that hold every word of AText, best first. A page larger than
// the bound is left out, as are files past the bound of pages, so that a folder of anything
// else stays cheap to read.
QList<THelpHit> SearchHelpPages(const QString &AFolder, const QString &AText);
// The page that lists the hits of a search for AText, each linked to its page, in the look of
// the pages (the style sheet of AFolder).
QString HelpSearchPage(const QString &AFolder, const QString &AText, const QList<THelpHit> &AHits);
