// End to end through the real window: the real core against a real static server, clicked as a user would
#include "ModalAnswerer.h"
#include "core/common/Settings.h"
#include "core/shelllink/ShellLink.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TinyProxy.h"
#include "support/UnattendedRun.h"
#include "ui/FolderEdit.h"
#include "ui/FormWindow.h"
#include "ui/IntegerEdit.h"
#include "ui/ProxyLoginDialog.h"
#include "ui/SpeedBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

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

// Over an installed release, the user clicks Cancel while the update's upgrade.zip is unpacked (main.zip's files
// written already) and answers Yes: the installation stops there, and the installed release stays as it was, whole.
TEST_F(Install, CancelConfirmedWhileAnUpdateUnpacksLeavesTheInstalledRelease)
{
    ASSERT_EQ(test::unattended().exitCode, wizard::kExitFinished);
    test::makeZip(machine.served("main.zip"), {{"KORVINAX.EXE", "MZ program 2"}, {"HELP/index.txt", "help 2"}},
                  archivePassword());
    test::makeZip(machine.served("upgrade.zip"), {{"common.txt", "newer"}}, archivePassword());
    int pageAfterCancel = -1;
    test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
    archive::TZipMaster& zip = window.form().ZipMaster;
    zip.OnProcessMessages = [&, processMessages = zip.OnProcessMessages] {
        if (pageAfterCancel < 0 && zip.ZipFileName().ends_with("upgrade.zip")) {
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
    EXPECT_EQ(test::readFile(machine.installed("KORVINAX.EXE")), "MZ program"); // unpacked, never put in place
    EXPECT_EQ(test::readFile(machine.installed("HELP/index.txt")), "help");
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    EXPECT_FALSE(fs::exists(machine.installed("main.zip")));
    EXPECT_FALSE(fs::exists(machine.installed("upgrade.zip")));
}

// A server that takes the connection and never answers: Cancel, clicked and confirmed while the fetch waits for the
// answer's head, ends the step there, without the read limit or a further try.
TEST_F(Install, CancelConfirmedWhileAFetchWaitsForItsAnswerStopsIt)
{
    test::ScriptedHttpServer silent({{"", test::ScriptedReply::End::Hold}});
    test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", silent.baseUrl().c_str());
    window.form().IdHTTP.ReadTimeout = 20000; // a Cancel that does not stop the wait ends in its error box
    window.form().IdHTTP.Retry.furtherTries = 0;
    int pageAfterCancel = -1;
    test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
    // a timer fires only where the window's messages run: here, inside the fetch's wait
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (pageAfterCancel < 0 && silent.connectionCount() > 0) {
            window.btCANCEL->click();
            pageAfterCancel = page();
        }
    });
    clicker.start(20);
    window.btNEXT->click();
    EXPECT_EQ(pageAfterCancel, wizard::Abort);
    EXPECT_EQ(seen.text, QStringLiteral("De installatie is niet voltooid.\nBent u zeker ?"));
    EXPECT_EQ(page(), wizard::Abort);
    EXPECT_EQ(silent.connectionCount(), 1u);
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

namespace {

// Answers every proxy login dialog that opens with the next of passwords (nullopt: Annuleer) for the user ann,
// recording what each showed.
class LoginAnswerer
{
public:
    struct Seen
    {
        QString title;
        QString user;
        bool refused;
        bool masked;
    };

    explicit LoginAnswerer(std::vector<std::optional<QString>> passwords) : m_passwords(std::move(passwords))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<ProxyLoginDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            seen.push_back({dialog->windowTitle(), dialog->user->text(),
                            dialog->findChild<QLabel*>(QStringLiteral("refused")) != nullptr,
                            dialog->password->echoMode() == QLineEdit::Password});
            const std::optional<QString> password = m_passwords.at(seen.size() - 1);
            dialog->user->setText(QStringLiteral("ann"));
            if (password)
                dialog->password->setText(*password);
            (password ? dialog->ok : dialog->cancel)->click();
        });
        m_timer.start();
    }

    std::vector<Seen> seen;

private:
    std::vector<std::optional<QString>> m_passwords;
    QTimer m_timer;
};

} // namespace

// A proxy that asks for a login: the window's dialog, answered rightly, wrongly then rightly, or cancelled.
TEST(InstallThroughALoginProxy, TheDialogAsksAndARefusalAsksAgain)
{
    const struct
    {
        const char* what;
        std::vector<std::optional<QString>> passwords;
        int endPage;
        QString error;
    } cases[] = {
        {"right", {QStringLiteral("s3cret")}, wizard::Data, QString()},
        {"wrong, then right", {QStringLiteral("wrong"), QStringLiteral("s3cret")}, wizard::Data, QString()},
        {"cancelled", {std::nullopt}, wizard::Abort, QStringLiteral("HTTP/1.0 407 Proxy Authentication Required")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::InstallFixture machine;
        test::TinyProxy proxy({}, "ann", "s3cret");
        FormWindow window;
        window.show();
        window.btNEXT->click();
        window.btNEXT->click();
        window.PROXY_USE->setChecked(true);
        window.PROXY_SERVER->setText(QStringLiteral("127.0.0.1"));
        window.PROXY_POORT->setText(QString::number(proxy.port()));
        test::SeenBox error;
        LoginAnswerer login(c.passwords);
        {
            test::BoxAnswerer answerer(error, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
            window.btNEXT->click();
        }
        EXPECT_EQ(window.Notebook1->currentIndex(), c.endPage);
        EXPECT_EQ(error.text, c.error);
        ASSERT_EQ(login.seen.size(), c.passwords.size());
        for (std::size_t i = 0; i < login.seen.size(); ++i) {
            EXPECT_EQ(login.seen[i].title, QStringLiteral("Aanmelden bij de proxyserver"));
            EXPECT_EQ(login.seen[i].user, i == 0 ? QString() : QStringLiteral("ann"));
            EXPECT_EQ(login.seen[i].refused, i > 0);
            EXPECT_TRUE(login.seen[i].masked);
        }
        if (c.endPage == wizard::Data) {
            EXPECT_NE(proxy.log().find("velor07/upgrade.zip"), std::string::npos) << proxy.log();
        }
    }
}
