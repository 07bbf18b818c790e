// The release manifest, fetched before the first file of a run when the build has a release key
#include "wizard/TfrmMain.h"

#include "core/net/DownloadFile.h"
#include "core/platform/FileSystem.h"

namespace kestrun::wizard {

void TfrmMain::fetchManifest(const std::string& folder)
{
    const std::string name(release::kManifestName);
    const std::string localPath = folder + name;
    m_workKind = WorkKind::Fetch;
    m_workFile = name;
    m_lastMessages = {};
    const auto receiver = m_release.manifestReceiver();
    try {
        DownloadFile(IdHTTP, name, localPath, receiver.get());
    } catch (const EAbort&) {
        platform::deleteFile(localPath);
        throw;
    } catch (const release::EManifestRefused&) {
        throw; // the refused file is already removed
    } catch (const Exception& error) {
        platform::deleteFile(localPath);
        throw Exception(release::ReleaseGuard::notFetchedText(error.message()));
    }
    // only its bytes were needed: nothing of the manifest stays in the install folder
    platform::deleteFile(localPath);
}

} // namespace kestrun::wizard
