// The release manifest, fetched before the first file of a run when the build has a release key
#include "wizard/TfrmMain.h"

#include "core/net/DownloadFile.h"
#include "core/net/PartialDownload.h"
#include "core/platform/FileSystem.h"

namespace kestrun::wizard {

void TfrmMain::fetchManifest(const std::string& folder)
{
    if (!m_release.manifestNeeded())
        return;
    const std::string name(release::kManifestName);
    const std::string localPath = folder + name;
    m_workKind = WorkKind::Fetch;
    m_workFile = name;
    m_lastMessages = {};
    const auto receiver = m_release.manifestReceiver();
    // only its bytes are needed: nothing of the manifest stays in the install folder, not even a part to continue,
    // since a small signed file gains nothing from being continued by a later run
    try {
        DownloadFile(IdHTTP, name, localPath, receiver.get(), FileUse::ReadOnce);
    } catch (const EAbort&) {
        net::discardPartialDownload(localPath);
        throw;
    } catch (const release::EManifestRefused&) {
        throw; // the refused file is already removed
    } catch (const Exception& error) {
        net::discardPartialDownload(localPath);
        throw Exception(release::ReleaseGuard::notFetchedText(error.message()));
    }
    platform::deleteFile(localPath);
}

} // namespace kestrun::wizard
