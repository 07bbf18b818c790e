// End to end: the real wizard form with the real core against a real static server (and a real proxy)
#include "ModalAnswerer.h"
#include "core/common/Settings.h"
#include "core/shelllink/ShellLink.h"
#include "support/ArchiveFixtures.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"
#include "ui/FolderEdit.h"
#include "ui/IntegerEdit.h"
#include "ui/Notebook.h"
#include "ui/SpeedBar.h"
#include "ui/TfrmMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::ui;

namespace {

const std::string linkName = "VELOR...Zu Darurodi.lnk";

class Install : public ::testing::Test
{
protected:
    Install()
    {
        fs::create_directories(dir / "prefix/dosdevices");
        fs::create_directories(dir / "drive_c");
        fs::create_directory_symlink(dir / "drive_c", dir / "prefix/dosdevices/c:");
        fs::create_directories(dir / "home/Desktop");
        const std::string www = dir / "www/velor07/";
        const std::string password = archivePassword();
        test::writeFile(www + "DelZip179.dll", "MZ sample engine");
        test::makeZip(www + "main.zip",
                      {{"KORVINAX.EXE", "MZ program"}, {"HELP/index.txt", "help"}, {"common.txt", "old"}}, password);
        test::makeZip(www + "upgrade.zip", {{"common.txt", "new"}}, password);
        test::makeZip(www + "data.zip", {{"GLOBAL/WINKEL.DAT", "shop"}, {"ORDERS/1.dat", "order"}}, password);
        server = std::make_unique<test::StaticHttpServer>(dir / "www");
        base = std::make_unique<test::ScopedEnv>("KESTRUN_DOWNLOAD_BASE", (server->baseUrl() + "velor07/").c_str());
        form = std::make_unique<TfrmMain>();
        form->show();
    }

    std::string installed(const std::string& relative)
    {
        return dir / ("drive_c/VELOR07/" + relative);
    }
    QWidget* buttonInFront()
    {
        return form->JvSpeedBar1->childAt(456 + 37, 8 + 12);
    }
    // Next on the current page; a box that opens on the way is answered with OK and recorded in seen.
    void next()
    {
        test::BoxAnswerer answerer(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Ok); });
        form->btNEXT->click();
    }
    void toProxySettings()
    {
        form->btNEXT->click();
        form->btNEXT->click();
        ASSERT_EQ(form->Notebook1->activePage(), ProxySettings);
    }
    std::string desktopLink()
    {
        return dir / ("home/Desktop/" + linkName);
    }

    test::TempDir dir;
    test::ScopedEnv prefix{"WINEPREFIX", (dir / "prefix").c_str()};
    test::ScopedEnv home{"HOME", (dir / "home").c_str()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", nullptr};
    std::unique_ptr<test::StaticHttpServer> server;
    std::unique_ptr<test::ScopedEnv> base;
    test::SeenBox seen;
    std::unique_ptr<TfrmMain> form;
};

} // namespace

TEST_F(Install, TheWholeRoadEndsOnEindeWithTheShortcut)
{
    toProxySettings();
    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    ASSERT_EQ(form->Notebook1->activePage(), Data);
    EXPECT_EQ(form->GegevensLocatie->text(), QStringLiteral("C:\\VELOR07\\"));
    EXPECT_EQ(test::readFile(installed("DelZip179.dll")), "MZ sample engine");
    EXPECT_EQ(test::readFile(installed("KORVINAX.EXE")), "MZ program");
    EXPECT_EQ(test::readFile(installed("HELP/index.txt")), "help");
    EXPECT_EQ(test::readFile(installed("common.txt")), "new"); // upgrade.zip wins
    EXPECT_FALSE(fs::exists(installed("main.zip")));
    EXPECT_FALSE(fs::exists(installed("upgrade.zip")));
    EXPECT_EQ(form->ZipMaster.DLLDirectory(), "C:\\VELOR07\\");

    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    EXPECT_EQ(form->Notebook1->activePage(), Einde);
    EXPECT_EQ(buttonInFront(), form->btFINISH);
    EXPECT_FALSE(form->btCANCEL->isHidden());
    EXPECT_EQ(test::readFile(installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    EXPECT_EQ(test::readFile(installed("DATA/ORDERS/1.dat")), "order");
    EXPECT_TRUE(fs::is_directory(installed("ARTIKELS/FOTO")));
    EXPECT_FALSE(fs::exists(installed("DATA/data.zip")));

    TShellLink link;
    link.LinkFile = desktopLink();
    link.Read();
    EXPECT_EQ(link.Description, "VELOR... Zu Darurodi");
    EXPECT_EQ(link.ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");
    EXPECT_EQ(link.WindowState, TWindowState::wsNormal);
}

TEST_F(Install, ThroughARealProxy)
{
    test::TinyProxy proxy;
    toProxySettings();
    form->PROXY_USE->setChecked(true);
    form->PROXY_SERVER->setText(QStringLiteral("127.0.0.1"));
    form->PROXY_POORT->setText(QString::number(proxy.port()));
    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    EXPECT_EQ(form->Notebook1->activePage(), Data);
    EXPECT_EQ(form->IdHTTP.ProxyParams.ProxyServer, "127.0.0.1");
    EXPECT_EQ(test::readFile(installed("common.txt")), "new");
    EXPECT_NE(proxy.log().find("velor07/main.zip"), std::string::npos) << proxy.log();
}

TEST_F(Install, AMissingArchiveEndsOnAbortWithTheStatusLine)
{
    fs::remove(dir / "www/velor07/main.zip");
    toProxySettings();
    next();
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("HTTP/1.0 404"))) << seen.text.toStdString();
    EXPECT_EQ(form->Notebook1->activePage(), Abort);
    EXPECT_EQ(buttonInFront(), form->btFINISH);
    EXPECT_TRUE(form->btCANCEL->isHidden());
    EXPECT_EQ(test::readFile(installed("DelZip179.dll")), "MZ sample engine");
    EXPECT_EQ(fs::file_size(installed("main.zip")), 0u);
    EXPECT_FALSE(fs::exists(installed("upgrade.zip")));
}

TEST_F(Install, AnUnreachableServerEndsOnAbortWithTheSocketError)
{
    test::ScopedEnv unreachable("KESTRUN_DOWNLOAD_BASE", "http://127.0.0.1:1/velor07/");
    toProxySettings();
    next();
    EXPECT_EQ(seen.text, QStringLiteral("Socket Error # 10061\nConnection refused."));
    EXPECT_EQ(form->Notebook1->activePage(), Abort);
    EXPECT_EQ(form->ZipMaster.DLLDirectory(), "");
}

TEST_F(Install, AFailedDataDownloadIsShownThenTheShortcutIsStillWritten)
{
    fs::remove(dir / "www/velor07/data.zip");
    toProxySettings();
    next();
    ASSERT_EQ(form->Notebook1->activePage(), Data);
    next();
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("HTTP/1.0 404"))) << seen.text.toStdString();
    EXPECT_EQ(form->Notebook1->activePage(), Abort);
    EXPECT_TRUE(fs::exists(desktopLink()));
    EXPECT_TRUE(fs::is_directory(installed("ARTIKELS/FOTO")));
}

TEST_F(Install, ExistingDataIsCheckedForItsMarkerFile)
{
    toProxySettings();
    next();
    ASSERT_EQ(form->Notebook1->activePage(), Data);
    form->rbWORKSTATION->setChecked(true);
    fs::create_directories(dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT"); // a folder of that name does not count

    for (const char* folder : {"C:\\NOWHERE", "C:\\SHOP\\"}) {
        form->GegevensLocatie->setText(QString::fromLatin1(folder));
        next();
        EXPECT_EQ(seen.text, QStringLiteral("De opgegeven locatie bevat geen geldige gegevens.")) << folder;
        EXPECT_EQ(form->Notebook1->activePage(), Data);
        EXPECT_TRUE(form->btNEXT->isEnabled());
        EXPECT_EQ(buttonInFront(), form->btNEXT);
        EXPECT_FALSE(fs::exists(desktopLink()));
    }
    EXPECT_FALSE(fs::exists(dir / "drive_c/NOWHERE"));

    fs::remove(dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT");
    test::writeFile(dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT", "shop");
    form->GegevensLocatie->setText(QStringLiteral("C:\\SHOP"));
    seen = {};
    next();
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(form->Notebook1->activePage(), Einde);
    EXPECT_TRUE(fs::exists(desktopLink()));
    EXPECT_FALSE(fs::exists(dir / "drive_c/SHOP/DATA"));
}

TEST_F(Install, CancelConfirmedWhileAnArchiveUnpacksShowsAbortAndTheStepRunsOn)
{
    int pageAfterCancel = -1;
    test::BoxAnswerer yes(seen, [](QMessageBox* box) { test::clickButton(box, QMessageBox::Yes); });
    const auto processMessages = form->ZipMaster.OnProcessMessages;
    form->ZipMaster.OnProcessMessages = [&] {
        if (pageAfterCancel < 0) { // the user presses Cancel while main.zip is being unpacked
            form->btCANCEL->click();
            pageAfterCancel = form->Notebook1->activePage();
        }
        processMessages();
    };
    toProxySettings();
    form->btNEXT->click();
    EXPECT_EQ(pageAfterCancel, Abort);
    EXPECT_EQ(form->Notebook1->activePage(), Abort);
    EXPECT_EQ(buttonInFront(), form->btFINISH);
    EXPECT_EQ(test::readFile(installed("common.txt")), "new"); // upgrade.zip was still fetched and unpacked
}

TEST_F(Install, ANativeDataFolderAndAnEmptyOneOnTheCurrentDrive)
{
    toProxySettings();
    next();
    ASSERT_EQ(form->Notebook1->activePage(), Data);
    form->GegevensLocatie->setText(QString::fromStdString(dir / "native data")); // no trailing delimiter
    next();
    EXPECT_FALSE(seen.shown) << seen.text.toStdString();
    EXPECT_EQ(form->Notebook1->activePage(), Einde);
    EXPECT_EQ(test::readFile(dir / "native data/DATA/GLOBAL/WINKEL.DAT"), "shop");
    EXPECT_TRUE(fs::is_directory(dir / "native data/ARTIKELS/FOTO"));

    // an empty text names the root of the current drive: here drive C, where the marker is looked for
    TfrmMain second;
    second.rbWORKSTATION->setChecked(true);
    second.GegevensLocatie->setText(QString());
    test::writeFile(dir / "drive_c/GLOBAL/WINKEL.DAT", "shop");
    const auto old = fs::current_path();
    fs::create_directories(dir / "drive_c/work");
    fs::current_path(dir / "drive_c/work");
    EXPECT_TRUE(second.DataInstallation());
    fs::current_path(old);
}
