// The wizard's two work steps: installing the components, then the data set and the desktop shortcut
#include "wizard/TfrmMain.h"

#include "core/archive/UnzipFile.h"
#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/net/DownloadFile.h"
#include "core/platform/DesktopFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"
#include "wizard/IntegerText.h"

namespace kestrun::wizard {

std::string TfrmMain::InstallFolder(char drive)
{
    return std::string(1, drive ? drive : '?') + ":\\VELOR07\\";
}

void TfrmMain::applyProxyChoice(const FormFields& fields)
{
    // applied only when asked for, and never cleared: it stays in force for every later fetch of the run
    if (!fields.proxyUse) {
        log::write(IdHTTP.ProxyParams.ProxyServer.empty() ? "Proxy: none, a direct connection"
                                                          : "Proxy: the one chosen before stays in force");
        return;
    }
    IdHTTP.ProxyParams.ProxyServer = fields.proxyServer;
    IdHTTP.ProxyParams.ProxyPort = integerValueOf(fields.proxyPortText);
    const std::string proxy = fields.proxyServer + ":" + std::to_string(IdHTTP.ProxyParams.ProxyPort);
    if (fields.proxyServer.empty())
        log::write("Proxy: none, its server field is empty (a direct connection)");
    else if (fields.proxyServer == m_systemProxy.server && IdHTTP.ProxyParams.ProxyPort == m_systemProxy.port)
        log::write("Proxy: " + proxy + ", the system's (from " + m_systemProxy.source + ")");
    else
        log::write("Proxy: " + proxy + ", as entered");
}

void TfrmMain::fetch(const std::string& fileName, const std::string& localPath, FileUse use)
{
    stopIfRequested(); // once stopped, no further file is fetched (nor its local file emptied)
    fetchManifest(platform::extractFilePath(localPath));
    const auto check = m_release.checkFor(fileName); // a file that is not listed is not fetched at all
    m_workKind = WorkKind::Fetch;
    m_workFile = fileName;
    m_lastMessages = {}; // the first piece of every fetch lets the window answer at once
    DownloadFile(IdHTTP, fileName, localPath, check.get(), use);
}

void TfrmMain::unzip(const std::string& path)
{
    stopIfRequested();
    m_workKind = WorkKind::Unpack;
    m_workFile = path.substr(platform::extractFilePath(path).size());
    m_workPercent = -1;
    archive::UnzipFile(ZipMaster, path);
}

bool TfrmMain::ComponentInstallation()
{
    const FormFields fields = readFields();
    applyProxyChoice(fields);
    const std::string installFolder = InstallFolder(fields.drive);
    log::write("Install folder: " + installFolder + " (" + platform::toNative(installFolder) + ")");
    m_view.setDataFolder(installFolder);
    // the outcome is not looked at: a folder that cannot be made fails the first download with its path
    if (!platform::directoryExists(installFolder))
        platform::forceDirectories(installFolder);
    try {
        // the engine library, main.zip, then upgrade.zip, whose files replace their namesakes: only what differs from
        // the installed files
        installArchives(installFolder, {"main.zip", "upgrade.zip"});
    } catch (const EAbort&) {
        throw; // stopped by the user: the step ends here, and a stop needs no box
    } catch (const Exception& error) {
        AbortRouting(error.message());
    }
    if (m_page != Abort)
        keepSetupAndRegister(installFolder);
    return true;
}

bool TfrmMain::DataInstallation()
{
    const FormFields fields = readFields();
    applyProxyChoice(fields);
    const std::string dataFolder = platform::includeTrailingPathDelimiter(fields.dataFolder);
    const std::string installFolder = InstallFolder(fields.drive);
    log::write("Data folder: " + dataFolder + " (" + platform::toNative(dataFolder) + "), " +
               (fields.installData ? "an empty data set is installed" : "holds the data already"));
    if (fields.installData) {
        try {
            const std::string archive = dataFolder + "DATA\\data.zip";
            // the user's data is never replaced unasked, and No changes nothing: until the answer allows the step, the
            // archive waits beside its place and no other folder is made
            const std::string fetched = fetchBeside("data.zip", archive);
            if (!mayReplaceData(dataFolder, fetched)) {
                setActivePage(Data);
                return false;
            }
            for (const char* folder : {"", "DATA", "ARTIKELS", "ARTIKELS\\FOTO"})
                if (!platform::directoryExists(dataFolder + folder))
                    platform::forceDirectories(dataFolder + folder);
            putInPlace(fetched, archive);
            unzip(archive);
        } catch (const EAbort&) {
            throw; // stopped by the user: no shortcut
        } catch (const Exception& error) {
            AbortRouting(error.message()); // the shortcut is still written below
        }
    } else if (!platform::fileExists(dataFolder + "GLOBAL\\WINKEL.DAT")) {
        ShowErrorMessage(Translate("De opgegeven locatie bevat geen geldige gegevens."));
        setActivePage(Data);
        return false;
    }
    stopIfRequested(); // stopped while the error box was open: no shortcut
    bringFinishToFront();
    writeShortcut(installFolder);
    return true;
}

void TfrmMain::writeShortcut(const std::string& installFolder)
{
    ShellLink.Description = "VELOR... Zu Darurodi";
    ShellLink.ProgramFile = installFolder + "KORVINAX.EXE";
    // registry errors are not the step's to catch: they reach the application's error box
    const platform::DesktopLookup desktop = platform::desktopFolder();
    if (!desktop.keyOpened) {
        log::write("Shortcut: none, the desktop folder is not known");
        return;
    }
    ShellLink.LinkFile = platform::includeTrailingPathDelimiter(desktop.folder) + "VELOR...Zu Darurodi.lnk";
    ShellLink.Write();
    log::write("Shortcut: " + ShellLink.LinkFile + (ShellLink.WriteError().empty() ? " written" : " not written"));
    // the program is installed all the same; the user learns why the desktop has no shortcut
    if (!ShellLink.WriteError().empty())
        ShowErrorMessage(Translate("De snelkoppeling op het bureaublad kon niet worden aangemaakt.") + "\r\n" +
                         ShellLink.LinkFile + ": " + ShellLink.WriteError());
}

} // namespace kestrun::wizard
