#pragma once

// The toolkit's own texts (the buttons of message boxes and button boxes, the
// file and print dialogs) in the client's language, from the translations of
// Debian's qt6-translations-l10n, and the language's locale as the toolkit's
// default.

#include <QLocale>

#include <memory>
#include <string>

class QTranslator;

class TEKCQtTranslations
{
public:
    TEKCQtTranslations();
    // Takes the translation out again and puts the earlier default locale
    // back.
    ~TEKCQtTranslations();
    TEKCQtTranslations(const TEKCQtTranslations &) = delete;
    TEKCQtTranslations &operator=(const TEKCQtTranslations &) = delete;

    // For a language the client knows (EKPLanguage.h) its locale becomes the
    // default and, but for English, the toolkit's "qtbase" translation is
    // installed; an unknown language changes nothing. False, with the file
    // that was looked for in missing, when that translation is not installed.
    bool Install(const std::string &language, std::string &missing);

private:
    std::unique_ptr<QTranslator> FTranslator;
    QLocale FSavedLocale;
    bool FLocaleSet = false;
};
