// The confirmation question, the error box, the proxy login dialog and the uninstall's boxes
#include "ModalAnswerer.h"
#include "core/i18n/MessageLookup.h"
#include "core/sync/InstallRecord.h"
#include "support/MessageCatalogues.h"
#include "support/RecordedFile.h"
#include "support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/FormWindow.h"
#include "ui/ProxyLoginDialog.h"
#include "wizard/Uninstall.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrun;

TEST(AskConfirmation, YesNoEnterEscapeAndTheCloseBox)
{
    const struct
    {
        std::function<void(QMessageBox*)> answer;
        bool expected;
    } cases[] = {
        {[](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); }, true},
        {[](QMessageBox* box) { test::clickButton(box, QMessageBox::No); }, false},
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {[](QMessageBox* box) { box->close(); }, false},
    };
    for (const auto& c : cases) {
        test::SeenBox seen;
        test::BoxAnswerer answerer(seen, c.answer);
        EXPECT_EQ(ui::AskConfirmation("Vraag\rTweede regel"), c.expected);
        EXPECT_EQ(seen.title, QStringLiteral("WAARSCHUWING"));
        EXPECT_EQ(seen.text, QStringLiteral("Vraag\nTweede regel"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("&Yes"));
    }
}

TEST(ShowErrorMessage, CaptionedWithTheTitleErrorIconOneOkTextUnchanged)
{
    test::SeenBox seen;
    test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
    ui::ShowErrorMessage("Socket Error # 10061\r\nConnection refused. <b>not markup</b>");
    EXPECT_EQ(seen.title, QStringLiteral("Kestrun 07 Setup"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(seen.text, QStringLiteral("Socket Error # 10061\nConnection refused. <b>not markup</b>"));
}

TEST(Translation, QuestionPiecesAndQtButtonsAreLookedUpButPagesStayDutch)
{
    test::TempDir dir;
    test::compileCatalogue(dir / "locale/fr/LC_MESSAGES/default.mo", {{"Bent u zeker ?", "Êtes-vous sûr ?"},
                                                                      {"WAARSCHUWING", "AVERTISSEMENT"},
                                                                      {"&Yes", "&Oui"},
                                                                      {"Installeer GEEN gegevens.", "Pas de données"}});
    const auto previous =
        i18n::installMessageLookup(std::make_shared<i18n::MessageLookup>(dir.path(), "fr_BE", nullptr));

    ui::FormWindow form;
    test::SeenBox seen;
    {
        test::BoxAnswerer no(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::No); });
        form.btCANCEL->click();
    }
    EXPECT_EQ(seen.text, QString::fromUtf8("De installatie is niet voltooid.\nÊtes-vous sûr ?"));
    EXPECT_EQ(seen.title, QStringLiteral("AVERTISSEMENT"));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Oui"), QStringLiteral("&No")}));
    EXPECT_EQ(form.rbWORKSTATION->text(), QStringLiteral("Installeer GEEN gegevens."));
    i18n::installMessageLookup(previous);
}

// The data question defaults to No: Enter, Escape and the close box leave the user's files alone.
TEST(AskDataReplacement, NoIsTheDefaultYesOnlyWhenClicked)
{
    const struct
    {
        std::function<void(QMessageBox*)> answer;
        bool expected;
    } cases[] = {
        {[](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); }, true},
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {[](QMessageBox* box) { box->close(); }, false},
    };
    for (const auto& c : cases) {
        test::SeenBox seen;
        test::BoxAnswerer answerer(seen, c.answer);
        EXPECT_EQ(ui::AskDataReplacement("Vraag\rTweede regel"), c.expected);
        EXPECT_EQ(seen.title, QStringLiteral("WAARSCHUWING"));
        EXPECT_EQ(seen.text, QStringLiteral("Vraag\nTweede regel"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("&No"));
    }
}

// The files in use with the advice to close them: Opnieuw (the default) checks again, Annuleren gives up.
TEST(AskFilesInUse, OpnieuwOnEnterAnnulerenOnEscapeAndTheCloseBox)
{
    const struct
    {
        std::function<void(QMessageBox*)> answer;
        bool expected;
    } cases[] = {
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {[](QMessageBox* box) { box->buttons().at(1)->click(); }, false},
        {[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {[](QMessageBox* box) { box->close(); }, false},
    };
    for (const auto& c : cases) {
        test::SeenBox seen;
        test::BoxAnswerer answerer(seen, c.answer);
        EXPECT_EQ(ui::AskFilesInUse("In gebruik:\rC:\\VELOR07\\KORVINAX.EXE"), c.expected);
        EXPECT_EQ(seen.title, QStringLiteral("WAARSCHUWING"));
        EXPECT_EQ(seen.text, QStringLiteral("In gebruik:\nC:\\VELOR07\\KORVINAX.EXE\n\nSluit deze programma's en kies "
                                            "Opnieuw."));
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Opnieuw"), QStringLiteral("Annuleren")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("Opnieuw"));
    }
}

// The password leaves the dialog whole, and the field keeps nothing of it: not its text, not its undo steps.
TEST(ProxyLoginDialog, TakingTheLoginLeavesNothingOfThePasswordInTheField)
{
    ui::ProxyLoginDialog dialog({"127.0.0.1:3128", "ann", false});
    QTest::keyClicks(dialog.password, QStringLiteral("s3cret"));
    ASSERT_EQ(dialog.password->text(), QStringLiteral("s3cret"));
    const wizard::ProxyCredentials login = dialog.takeLogin();
    EXPECT_EQ(login.user, "ann");
    EXPECT_EQ(login.password.view(), "s3cret");
    EXPECT_TRUE(dialog.password->text().isEmpty());
    dialog.password->setEchoMode(QLineEdit::Normal); // a masked field offers no undo; a shown one would
    dialog.password->undo();
    EXPECT_TRUE(dialog.password->text().isEmpty()) << dialog.password->text().toStdString();
}

// The uninstall's question in the window that is never shown: No (Enter) changes nothing; Yes removes, and a plain
// box says what it kept.
TEST(Uninstall, TheQuestionWithNoAsItsDefaultThenThePlainOutcomeBox)
{
    test::TempDir dir;
    const std::string folder = dir / "VELOR07/";
    test::writeFile(folder + "KORVINAX.EXE", "program");
    test::writeFile(folder + "DATA/GLOBAL/WINKEL.DAT", "shop");
    ASSERT_TRUE(sync::saveInstallRecord(
        folder, {0, {{"main.zip", sync::ContentCheck::Sha256, {test::recordedFile("KORVINAX.EXE", "program")}}}}));
    ui::FormWindow boxes;

    test::SeenBox question;
    {
        test::BoxAnswerer enter(question, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(wizard::removeInstallation(boxes, folder, true), 1);
    }
    EXPECT_EQ(question.defaultButton, QStringLiteral("&No"));
    EXPECT_TRUE(question.text.startsWith(QString::fromStdString("Wilt u Kestrun 07 verwijderen uit " + folder + "?")));
    EXPECT_TRUE(std::filesystem::exists(folder + "KORVINAX.EXE"));

    test::SeenBox outcome;
    std::unique_ptr<test::BoxAnswerer> outcomeAnswerer;
    {
        test::BoxAnswerer yes(question, [&](QMessageBox* box) {
            outcomeAnswerer = std::make_unique<test::BoxAnswerer>(outcome, [](QMessageBox* shown) { shown->accept(); });
            test::clickButton(box, QMessageBox::Yes);
        });
        EXPECT_EQ(wizard::removeInstallation(boxes, folder, true), 0);
    }
    EXPECT_EQ(outcome.title, QStringLiteral("Kestrun 07 Setup"));
    EXPECT_EQ(outcome.icon, QMessageBox::NoIcon);
    EXPECT_EQ(outcome.text, QString::fromStdString("Kestrun 07 is verwijderd.\nBewaard in " + folder + ": DATA"));
    EXPECT_FALSE(std::filesystem::exists(folder + "KORVINAX.EXE"));
    EXPECT_EQ(test::readFile(folder + "DATA/GLOBAL/WINKEL.DAT"), "shop");
}
