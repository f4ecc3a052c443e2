// The toolkit's translations and locale for the client's language.

#include "EKCQtTranslations.h"

#include "EKPLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

TEKCQtTranslations::TEKCQtTranslations() = default;

TEKCQtTranslations::~TEKCQtTranslations()
{
    // The translator takes itself out of the application as it goes.
    FTranslator.reset();
    if (FLocaleSet)
        QLocale::setDefault(FSavedLocale);
}

bool TEKCQtTranslations::Install(const std::string &language, std::string &missing)
{
    missing.clear();
    const TEKLanguageConventions conventions = LanguageConventions(language);
    if (conventions.QtName.empty())
        return true;
    const QString name = QString::fromStdString(conventions.QtName);
    if (!FLocaleSet) {
        FSavedLocale = QLocale();
        FLocaleSet = true;
    }
    QLocale::setDefault(QLocale(name));
    FTranslator.reset();
    // The toolkit's texts are English in the source.
    if (name == QLatin1String("en"))
        return true;
    // "qtbase" holds the texts of the core, GUI, widget and print modules;
    // the meta catalogue "qt" would add only modules the client does not use.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString file = QStringLiteral("qtbase_") + name;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) {
        missing = QDir(folder).filePath(file + QStringLiteral(".qm")).toStdString();
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    FTranslator = std::move(translator);
    return true;
}
