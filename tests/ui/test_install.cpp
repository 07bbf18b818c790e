// End to end through the real window: the real core against a real static server, clicked as a user would
#include "ModalAnswerer.h"
#include "core/shelllink/ShellLink.h"
#include "support/InstallFixture.h"
#include "ui/FolderEdit.h"
#include "ui/FormWindow.h"
#include "ui/SpeedBar.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::ui;

namespace {

class Install : public ::testing::Test
{
protected:
    Install()
    {
        window.show();
        window.btNEXT->click();
        window.btNEXT->click();
    }

    int page()
    {
        return window.Notebook1->currentIndex();
    }
    // Next on the current page; a box that opens on the way is answered with OK and recorded in seen.
    void next()
    {
        test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
        window.btNEXT->click();
    }

    test::InstallFixture machine;
    test::SeenBox seen;
    FormWindow window;
};

} // namespace

TEST_F(Install, TheWholeRoadEndsOnEindeWithTheShortcut)
{
    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    ASSERT_EQ(page(), wizard::Data);
    EXPECT_EQ(window.GegevensLocatie->text(), QStringLiteral("C:\\VELOR07\\"));
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    EXPECT_EQ(page(), wizard::Einde);
    EXPECT_EQ(window.JvSpeedBar1->childAt(456 + 37, 8 + 12), window.btFINISH);
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    TShellLink link;
    link.LinkFile = machine.desktopLink();
    link.Read();
    EXPECT_EQ(link.ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
}

// The user clicks Cancel while main.zip is unpacked and answers Yes: the installation stops there.
TEST_F(Install, CancelConfirmedWhileAnArchiveUnpacksStopsTheInstallation)
{
    int pageAfterCancel = -1;
    test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
    window.form().ZipMaster.OnProcessMessages = [&, processMessages = window.form().ZipMaster.OnProcessMessages] {
        if (pageAfterCancel < 0) {
            window.btCANCEL->click();
            pageAfterCancel = page();
        }
        processMessages();
    };
    window.btNEXT->click();
    EXPECT_EQ(pageAfterCancel, wizard::Abort);
    EXPECT_EQ(seen.text, QStringLiteral("De installatie is niet voltooid.\nBent u zeker ?"));
    EXPECT_EQ(page(), wizard::Abort);
    EXPECT_EQ(window.JvSpeedBar1->childAt(456 + 37, 8 + 12), window.btFINISH);
    EXPECT_TRUE(fs::exists(machine.installed("main.zip")));     // the archive stays
    EXPECT_FALSE(fs::exists(machine.installed("upgrade.zip"))); // nothing further is fetched
    EXPECT_FALSE(fs::exists(machine.installed("common.txt")));
}

// The shop's data already in the data folder: the question comes first, No the default. No leaves every file as it
// was and the user on the Data page; Yes keeps the files replaced in a dated backup folder, then installs.
TEST_F(Install, TheDataQuestionNoChangesNothingYesKeepsABackup)
{
    next();
    ASSERT_EQ(page(), wizard::Data);
    test::writeFile(machine.installed("DATA/GLOBAL/WINKEL.DAT"), "my shop");
    {
        test::BoxAnswerer no(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        window.btNEXT->click();
    }
    EXPECT_EQ(seen.title, QStringLiteral("WAARSCHUWING"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("De map C:\\VELOR07\\DATA\\ bevat al gegevens.\n")))
        << seen.text.toStdString();
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&No"));
    EXPECT_EQ(page(), wizard::Data);
    EXPECT_TRUE(window.btNEXT->isEnabled());
    EXPECT_EQ(window.JvSpeedBar1->childAt(456 + 37, 8 + 12), window.btNEXT);
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "my shop");
    EXPECT_FALSE(fs::exists(machine.installed("DATA/data.zip")));
    EXPECT_FALSE(fs::exists(machine.desktopLink()));

    seen = {};
    {
        test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
        window.btNEXT->click();
    }
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(page(), wizard::Einde);
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    const auto backups = test::entriesNamed(machine.installed(""), "DATA-backup-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::readFile(backups[0] + "/GLOBAL/WINKEL.DAT"), "my shop");
}

// Next has the focus, the user switches to another window and back and clicks Next: once the step has ended, the
// focus is on Finish in front, so that Enter on Einde ends the program and never reaches the covered Next.
TEST_F(Install, AfterAStepTheFocusIsOnTheButtonInFront)
{
    next();
    ASSERT_EQ(page(), wizard::Data);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.btNEXT->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QPoint place = window.JvSpeedBar1->mapTo(&window, QPoint(456 + 37, 8 + 12));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, place);
    ASSERT_EQ(page(), wizard::Einde);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, window.btFINISH) << (focus ? focus->objectName().toStdString() : "no focus");
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()); // Finish closed the window
}
