// Installs Qt's own Japanese texts (qtbase_ja.qm) for as long as the guard lives, as the
// program installs them at start, and removes them again. Ok() tells that they were found and
// installed; a test asserts it, so a machine without them fails instead of passing unseen.
#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace testsupport {

class TQtJapaneseTexts
{
public:
    TQtJapaneseTexts()
    {
        FOk = FTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
              && QCoreApplication::installTranslator(&FTranslator);
    }
    ~TQtJapaneseTexts() { QCoreApplication::removeTranslator(&FTranslator); }
    TQtJapaneseTexts(const TQtJapaneseTexts &) = delete;
    TQtJapaneseTexts &operator=(const TQtJapaneseTexts &) = delete;

    bool Ok() const { return FOk; }
    static constexpr const char *kMissing =
        "Qt's Japanese texts (qtbase_ja.qm of qt6-translations-l10n) are missing";

private:
    QTranslator FTranslator;
    bool FOk = false;
};

} // namespace testsupport
