// The wizard's two work steps: installing the components, then the data set and the desktop shortcut
#include "ui/TfrmMain.h"

#include "core/archive/UnzipFile.h"
#include "core/common/Exceptions.h"
#include "core/i18n/Translate.h"
#include "core/net/DownloadFile.h"
#include "core/platform/DesktopFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"
#include "ui/Dialogs.h"
#include "ui/DriveComboBox.h"
#include "ui/FolderEdit.h"
#include "ui/IntegerEdit.h"
#include "ui/Notebook.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace kestrun::ui {

std::string TfrmMain::InstallFolder() const
{
    const char letter = InstallDrive->Drive();
    return std::string(1, letter ? letter : '?') + ":\\VELOR07\\";
}

void TfrmMain::applyProxyChoice()
{
    if (!PROXY_USE->isChecked())
        return;
    IdHTTP.ProxyParams.ProxyServer = PROXY_SERVER->text().toStdString();
    IdHTTP.ProxyParams.ProxyPort = PROXY_POORT->value();
}

bool TfrmMain::ComponentInstallation()
{
    applyProxyChoice();
    const std::string installFolder = InstallFolder();
    GegevensLocatie->setText(QString::fromStdString(installFolder));
    // the outcome is not looked at: a folder that cannot be made fails the first download with its path
    if (!platform::directoryExists(installFolder))
        platform::forceDirectories(installFolder);
    try {
        DownloadFile(IdHTTP, "DelZip179.dll", installFolder + "DelZip179.dll");
        ZipMaster.setDLLDirectory(installFolder);
        DownloadFile(IdHTTP, "main.zip", installFolder + "main.zip");
        archive::UnzipFile(ZipMaster, installFolder + "main.zip");
        // main.zip is unpacked before upgrade.zip arrives, so the upgrade's files replace their namesakes
        DownloadFile(IdHTTP, "upgrade.zip", installFolder + "upgrade.zip");
        archive::UnzipFile(ZipMaster, installFolder + "upgrade.zip");
    } catch (const Exception& error) {
        AbortRouting(error.message());
    }
    return true;
}

bool TfrmMain::DataInstallation()
{
    applyProxyChoice();
    const std::string dataFolder = platform::includeTrailingPathDelimiter(GegevensLocatie->text().toStdString());
    const std::string installFolder = InstallFolder();
    if (rbSERVER->isChecked()) {
        try {
            for (const char* folder : {"", "DATA", "ARTIKELS", "ARTIKELS\\FOTO"})
                if (!platform::directoryExists(dataFolder + folder))
                    platform::forceDirectories(dataFolder + folder);
            DownloadFile(IdHTTP, "data.zip", dataFolder + "DATA\\data.zip");
            archive::UnzipFile(ZipMaster, dataFolder + "DATA\\data.zip");
        } catch (const Exception& error) {
            AbortRouting(error.message()); // the shortcut is still written below
        }
    } else if (!platform::fileExists(dataFolder + "GLOBAL\\WINKEL.DAT")) {
        ShowErrorMessage(Translate("De opgegeven locatie bevat geen geldige gegevens."));
        Notebook1->setActivePage(Data);
        return false;
    }

    btFINISH->raise();
    ShellLink.Description = "VELOR... Zu Darurodi";
    ShellLink.ProgramFile = installFolder + "KORVINAX.EXE";
    // registry errors are not the step's to catch: they reach the application's error box
    const platform::DesktopLookup desktop = platform::desktopFolder();
    if (!desktop.keyOpened)
        return true;
    ShellLink.LinkFile = platform::includeTrailingPathDelimiter(desktop.folder) + "VELOR...Zu Darurodi.lnk";
    ShellLink.Write();
    return true;
}

void TfrmMain::connectComponents()
{
    IdHTTP.OnWorkBegin = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t max) {
        IdHTTPWorkBegin(sender, mode, max);
    };
    IdHTTP.OnWork = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
        IdHTTPWork(sender, mode, count);
    };
    IdHTTP.OnWorkEnd = [this](net::TIdHTTP& sender, net::TWorkMode mode) { IdHTTPWorkEnd(sender, mode); };
    ZipMaster.OnTotalProgress = [this](archive::TZipMaster& sender, std::int64_t total, std::int32_t perCent) {
        ZipMasterTotalProgress(sender, total, perCent);
    };
    // the window repaints and Cancel answers while an archive is unpacked
    ZipMaster.OnProcessMessages = [] { QCoreApplication::processEvents(); };
}

void TfrmMain::setBarPosition(int position)
{
    // Qt ignores a value outside the range; the bar shows it clamped instead
    ProgressBar->setValue(qBound(ProgressBar->minimum(), position, ProgressBar->maximum()));
}

void TfrmMain::IdHTTPWorkBegin(net::TIdHTTP&, net::TWorkMode, std::int32_t workCountMax)
{
    if (workCountMax > 0)
        ProgressBar->setMaximum(workCountMax);
}

void TfrmMain::IdHTTPWork(net::TIdHTTP&, net::TWorkMode, std::int32_t workCount)
{
    setBarPosition(workCount);
}

void TfrmMain::IdHTTPWorkEnd(net::TIdHTTP&, net::TWorkMode)
{
    setBarPosition(0);
}

void TfrmMain::ZipMasterTotalProgress(archive::TZipMaster&, std::int64_t, std::int32_t perCent)
{
    // an unpacking shows its percentage on a 0-100 bar; against a byte-sized maximum it would stay empty
    ProgressBar->setMaximum(100);
    setBarPosition(perCent);
}

} // namespace kestrun::ui
