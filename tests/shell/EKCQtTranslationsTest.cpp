/*
 * Checks that a TEKCQtTranslations object, while it exists, switches the toolkit's own button
 * texts and the default QLocale to the client language it was given, and that destroying it brings
 * back the English texts and the earlier locale. YesText and CancelText build throwaway Qt widgets
 * and read a standard button's text, so each call shows which translation is installed at that
 * moment. SetUp makes sure a QApplication exists before any widget is built. The German test also
 * saves two screenshots into WEK_BIN_DIR.
 */
#include "EKCQtTranslations.h"

#include "../forms/FormsTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A new box on every call, so the text read comes from whatever translation is installed now; the
// leading ampersand in "&Yes" is the mnemonic marker.
QString YesText()
{
    QMessageBox box(QMessageBox::Question, "Frage", "Weiter?", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

QString CancelText()
{
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

class QtTranslationsTest : public ::testing::Test
{
protected:
    // Only the side effect matters: the shared QApplication must exist before any widget is built,
    // and the returned reference is ignored.
    void SetUp() override { TestApp(); }
};

// The German client gets the toolkit's German buttons and the German
// locale; Debian's qt6-translations-l10n must be installed for that (wek.sh
// installs it with the test packages).
TEST_F(QtTranslationsTest, GermanButtonsAndLocaleWhileInstalled)
{
    // The default locale is captured before the object exists, so the check after the object is
    // gone can compare against it.
    const QLocale before;
    // Precondition: English buttons to start with, so a later "&Ja" can only come from Install.
    ASSERT_EQ(YesText().toStdString(), "&Yes");
    {
        TEKCQtTranslations translations;
        std::string missing;
        // Install returns false and names what it could not find in missing; ASSERT stops the test
        // here so the German checks below don't fail one by one over an absent package.
        ASSERT_TRUE(translations.Install("DEU", missing))
            << "Qt's German translation is missing: " << missing
            << " (install the Debian package qt6-translations-l10n)";
        EXPECT_TRUE(missing.empty());
        EXPECT_EQ(YesText().toStdString(), "&Ja");
        EXPECT_EQ(CancelText().toStdString(), "Abbrechen");
        // The decimal comma shows the default locale was switched too, not only the translator.
        EXPECT_EQ(QLocale().decimalPoint(), ",");
        EXPECT_EQ(QLocale().language(), QLocale::German);

        // Looked at: a German question and a German save dialog of the
        // toolkit's own.
        QMessageBox box(QMessageBox::Question, "Frage", "Die Anwendung jetzt beenden?",
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        // Lets the shown box lay out and paint before grab() takes the picture.
        QApplication::processEvents();
        EXPECT_TRUE(box.grab().save(QString(WEK_BIN_DIR) + "/qt-german-message-box.png"));
        QFileDialog dialog(nullptr, "Exportieren", QString(WEK_BIN_DIR),
                           "CSV (durch Semikolons getrennt, Dezimalkomma) (*.csv);;"
                           "CSV (durch Kommas getrennt, Dezimalpunkt) (*.csv)");
        // A Qt-drawn dialog, so its buttons are Qt widgets covered by the translation and
        // reachable through findChildren.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.resize(640, 420);
        dialog.show();
        QApplication::processEvents();
        const auto buttons = dialog.findChildren<QDialogButtonBox *>();
        ASSERT_FALSE(buttons.isEmpty());
        EXPECT_EQ(buttons.front()->button(QDialogButtonBox::Cancel)->text().toStdString(),
                  "Abbrechen");
        EXPECT_TRUE(dialog.grab().save(QString(WEK_BIN_DIR) + "/qt-german-file-dialog.png"));
    }
    // Gone with the object: English buttons and the earlier locale again.
    EXPECT_EQ(YesText().toStdString(), "&Yes");
    EXPECT_EQ(QLocale(), before);
}

TEST_F(QtTranslationsTest, EnglishAndUnknownLanguagesNeedNoTranslation)
{
    const QLocale before;
    {
        TEKCQtTranslations translations;
        // Starting from "stale" proves that Install clears missing even when it succeeds.
        std::string missing = "stale";
        EXPECT_TRUE(translations.Install("ENG", missing));
        EXPECT_TRUE(missing.empty());
        EXPECT_EQ(YesText().toStdString(), "&Yes");
        EXPECT_EQ(QLocale().language(), QLocale::English);
        EXPECT_EQ(QLocale().decimalPoint(), ".");
    }
    EXPECT_EQ(QLocale(), before);
    {
        TEKCQtTranslations translations;
        std::string missing;
        // An unknown code still succeeds, but it translates nothing and leaves the default locale
        // untouched.
        EXPECT_TRUE(translations.Install("XYZ", missing));
        EXPECT_EQ(YesText().toStdString(), "&Yes");
        EXPECT_EQ(QLocale(), before);
    }
}

// A second language replaces the first instead of stacking on it.
TEST_F(QtTranslationsTest, InstallingAgainReplacesTheLanguage)
{
    TEKCQtTranslations translations;
    std::string missing;
    ASSERT_TRUE(translations.Install("DEU", missing)) << missing;
    ASSERT_EQ(YesText().toStdString(), "&Ja");
    // The second Install on the same object must drop the German translation; if it stacked
    // instead, "&Ja" would still show.
    ASSERT_TRUE(translations.Install("ENG", missing));
    EXPECT_EQ(YesText().toStdString(), "&Yes");
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

} // namespace
