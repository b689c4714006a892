/*
 * Searches the HTML pages of a folder for words and renders the hits as one more HTML page.
 * SearchHelpPages splits the query with HelpSearchWords, reads each page, takes its title and
 * plain text and keeps it when each word occurs in one or the other. Both sides are matched in
 * folded form, while excerpts are cut from the unfolded text through a table of places.
 * HelpSearchPage builds its markup from the hits alone and opens no page. Nothing is kept between
 * searches, so each one reads the folder again.
 */
#include "controls/help_search.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
constexpr int kMaxPages = 1000;
constexpr int kExcerptBefore = 30;
constexpr int kExcerptAfter = 70;

// AText folded one character at a time (its compatibility form, case folded), so that a place
// in the folded text leads back to the place in AText (APlaces, when given, one a folded
// character). Words and pages are folded alike.
QString Folded(const QString &AText, QList<qsizetype> *APlaces = nullptr)
{
    QString folded;
    folded.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size();) {
        // A surrogate pair is folded as one character, because its halves mean nothing alone; a
        // high surrogate at the very end is taken by itself.
        const qsizetype length = AText.at(i).isHighSurrogate() && i + 1 < AText.size() ? 2 : 1;
        const QString one = AText.mid(i, length).normalized(QString::NormalizationForm_KC).toCaseFolded();
        folded += one;
        // One character can fold to several: the ligature in "ﬁx" becomes two letters, so the
        // folded text is "fix" and the places are 0, 0, 1. Repeating i keeps APlaces as long as
        // the folded text, which ExcerptOf needs to index it.
        if (APlaces)
            APlaces->insert(APlaces->size(), one.size(), i);
        i += length;
    }
    return folded;
}

QString TitleOf(const QString &AHtml)
{
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Reading the match as HTML turns entities into characters. A page without a title yields an
    // empty string, and HelpSearchPage then shows the file name.
    return QTextDocumentFragment::fromHtml(title.match(AHtml).captured(1)).toPlainText().simplified();
}

// The text of a page as the help window shows it, without its path of menus and its heading
// (the title stands for them): the body without its tags, blanks joined.
QString TextOf(QString AHtml)
{
    // A word that stands only in the removed menu path or heading is found only when the title
    // holds it too.
    static const QRegularExpression head(QStringLiteral("<p class=\"nav\">.*?</p>|<h1>.*?</h1>|<title>.*?</title>"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return QTextDocumentFragment::fromHtml(AHtml.remove(head)).toPlainText().simplified();
}

// The text around the first occurrence of AWord in AText (AFolded with APlaces, its folded
// form), or its beginning when only the title holds the word.
QString ExcerptOf(const QString &AText, const QString &AFolded, const QList<qsizetype> &APlaces, const QString &AWord)
{
    const qsizetype found = AFolded.indexOf(AWord);
    const qsizetype at = found < 0 ? 0 : APlaces.at(found);
    // With a hit at 50 and a word of 3 characters the excerpt runs from 20 to 123; a hit at 10
    // starts at 0 and gets no leading ellipsis.
    const qsizetype from = std::max<qsizetype>(0, at - kExcerptBefore);
    const qsizetype to = std::min<qsizetype>(AText.size(), at + AWord.size() + kExcerptAfter);
    return (from > 0 ? QStringLiteral("…") : QString()) + AText.mid(from, to - from)
           + (to < AText.size() ? QStringLiteral("…") : QString());
}

} // namespace

QStringList HelpSearchWords(const QString &AText)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QStringList words;
    // Duplicates are compared after folding, so "SQL sql" gives one word and does not score twice.
    for (const QString &w : Folded(AText).split(blanks, Qt::SkipEmptyParts))
        if (!words.contains(w))
            words << w;
    return words;
}

QList<THelpHit> SearchHelpPages(const QString &AFolder, const QString &AText)
{
    QList<THelpHit> hits;
    const QStringList words = HelpSearchWords(AText);
    // A blank search must end here: with no word to fail, each page would count as a hit, and
    // words.first() below needs a non-empty list.
    if (words.isEmpty() || AFolder.isEmpty())
        return hits;
    // Sorting by name comes before the cut, so the same first names are searched each time; it is
    // also the order that equal scores keep.
    const QFileInfoList pages =
        QDir(AFolder).entryInfoList({QStringLiteral("*.html")}, QDir::Files | QDir::Readable, QDir::Name).mid(0, kMaxPages);
    for (const QFileInfo &page : pages) {
        if (page.size() > kMaxPageBytes)
            continue;
        QFile file(page.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(file.read(kMaxPageBytes));
        THelpHit hit;
        hit.File = page.absoluteFilePath();
        hit.Title = TitleOf(html);
        const QString text = TextOf(html);
        QList<qsizetype> places;
        const QString folded = Folded(text, &places);
        const QString title = Folded(hit.Title);
        bool all = true;
        for (const QString &w : words) {
            // Matches are substrings, so "sql" is also found inside "psql".
            const qsizetype count = folded.count(w);
            if (count == 0 && !title.contains(w)) {
                all = false;
                break;
            }
            // A word found 70 times in the text and also in the title adds 50 + 100 = 150; one
            // found 3 times in the text alone adds 3. The cap keeps a long page from outweighing a
            // title match of the same word.
            hit.Score += int(std::min<qsizetype>(count, 50)) + (title.contains(w) ? 100 : 0);
        }
        if (!all)
            continue;
        hit.Excerpt = ExcerptOf(text, folded, places, words.first());
        hits << hit;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const THelpHit &a, const THelpHit &b) { return a.Score > b.Score; });
    return hits;
}

QString HelpSearchPage(const QString &AFolder, const QString &AText, const QList<THelpHit> &AHits)
{
    const QString words = AText.simplified().toHtmlEscaped();
    const QString style = QUrl::fromLocalFile(AFolder + QStringLiteral("/help.css")).toString(QUrl::FullyEncoded).toHtmlEscaped();
    // The three values go into a single arg call, which replaces all markers in one pass. Chained
    // calls would take a "%2" typed by the user, or the "%20" of an encoded path, for a marker.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>検索: %1</title>\n"
                                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"%2\">\n</head>\n<body>\n"
                                  "<p class=\"nav\"><a href=\"%3\">目次</a></p>\n<h1>「%1」の検索結果</h1>\n")
                       .arg(words, style,
                            QUrl::fromLocalFile(AFolder + QStringLiteral("/index.html")).toString(QUrl::FullyEncoded).toHtmlEscaped());
    if (AHits.isEmpty()) {
        html += QStringLiteral("<p>「%1」を含むページは見つかりませんでした。語を減らすか、別の語で検索してください。"
                               "目次からもページを探せます。</p>\n")
                    .arg(words);
    } else {
        html += QStringLiteral("<p>%1 ページが見つかりました。よく合うページから順に並んでいます。</p>\n<ul>\n").arg(AHits.size());
        // Titles and excerpts are plain text by now, so they are escaped again before they go into
        // the markup.
        for (const THelpHit &h : AHits)
            html += QStringLiteral("<li><a href=\"%1\">%2</a><br>%3</li>\n")
                        .arg(QUrl::fromLocalFile(h.File).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                             (h.Title.isEmpty() ? QFileInfo(h.File).fileName() : h.Title).toHtmlEscaped(), h.Excerpt.toHtmlEscaped());
        html += QStringLiteral("</ul>\n");
    }
    return html + QStringLiteral("</body>\n</html>\n");
}
