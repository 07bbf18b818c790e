// A machine for the work steps
#include "support/InstallFixture.h"

#include "core/common/Settings.h"
#include "support/ArchiveFixtures.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace kestrun::test {

// Sets up folders, archives and a download server in a temporary directory, so that the work steps
// can run against them. The header's members have already pointed the environment at that
// directory when this body runs. It fills www/velor07, starts a server on www and then publishes
// its address in KESTRUN_DOWNLOAD_BASE. installed, desktopLink and served turn names into paths in
// the same tree.
InstallFixture::InstallFixture(Transport transport)
{
    fs::create_directories(dir / "prefix/dosdevices");
    fs::create_directories(dir / "drive_c");
    fs::create_directory_symlink(dir / "drive_c", dir / "prefix/dosdevices/c:");
    fs::create_directories(dir / "home/Desktop");
    const std::string password = archivePassword();
    writeFile(served("DelZip179.dll"), "MZ sample engine");
    makeZip(served("main.zip"), {{"KORVINAX.EXE", "MZ program"}, {"HELP/index.txt", "help"}, {"common.txt", "old"}},
            password);
    // common.txt is "old" in main.zip and "new" here, so its content shows whether the upgrade was
    // unpacked last.
    makeZip(served("upgrade.zip"), {{"common.txt", "new"}}, password);
    makeZip(served("data.zip"), {{"GLOBAL/WINKEL.DAT", "shop"}, {"ORDERS/1.dat", "order"}}, password);
    std::string base;
    if (transport == Transport::Https) {
        m_tlsServer = std::make_unique<TlsStaticServer>(dir / "www");
        m_trusted = std::make_unique<ScopedEnv>("SSL_CERT_FILE", m_tlsServer->certificates().authorityFile().c_str());
        base = m_tlsServer->baseUrl();
    } else {
        m_server = std::make_unique<StaticHttpServer>(dir / "www");
        base = m_server->baseUrl();
    }
    // The suffix matches the folder that served() writes to.
    m_base = std::make_unique<ScopedEnv>("KESTRUN_DOWNLOAD_BASE", (base + "velor07/").c_str());
}

std::string InstallFixture::installed(const std::string& relative) const
{
    return dir / ("drive_c/VELOR07/" + relative);
}

std::string InstallFixture::desktopLink() const
{
    return dir / "home/Desktop/VELOR...Zu Darurodi.lnk";
}

std::string InstallFixture::served(const std::string& name) const
{
    return dir / ("www/velor07/" + name);
}

} // namespace kestrun::test
