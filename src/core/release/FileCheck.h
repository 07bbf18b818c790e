// May this file be used? Its size and SHA-256 against its entry in the release manifest, hashed while it arrives
#pragma once

#include "core/net/DownloadObserver.h"
#include "core/release/BackgroundSha256.h"
#include "core/release/ReleaseManifest.h"

#include <string>

namespace kestrun::release {

enum class Verdict {
    Accepted,
    NotListed,     // the manifest has no entry of that name
    SizeDiffers,   // the file has another size than its entry
    DigestDiffers, // same size, another SHA-256
};

// The verdict on a file of this name, size and digest. Never "mostly": all three must match the entry.
Verdict judge(const ReleaseManifest& manifest, std::string_view name, std::uint64_t size, const Sha256Digest& digest);

// The user's text for a refused file (Dutch, through Translate), naming it.
std::string refusalText(Verdict verdict, const std::string& name);

// Watches one download: hashes every byte from the file's start as DownloadFile hands it over (on a thread of its
// own, while the next bytes arrive), and when the file is whole refuses it unless its size and digest are those of
// its entry (Exception with refusalText); a file that grows past its listed size is refused as it does. Each verdict
// is logged.
class FileCheck : public net::DownloadObserver
{
public:
    // listed: the file's entry, which must outlive the check.
    FileCheck(std::string name, const ManifestEntry& listed);

    void restart() override;
    void append(const char* data, std::size_t size) override;
    void finished(std::uint64_t size) override;

private:
    std::string m_name;
    const ManifestEntry& m_listed;
    BackgroundSha256 m_hash;
    std::uint64_t m_seen = 0;
};

} // namespace kestrun::release
