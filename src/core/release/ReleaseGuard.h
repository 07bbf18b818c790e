// The release check of one run: the built-in key, the signed manifest fetched first, and a check for each file
#pragma once

#include "core/common/Exceptions.h"
#include "core/net/DownloadObserver.h"
#include "core/release/Ed25519.h"
#include "core/release/FileCheck.h"
#include "core/release/ReleaseManifest.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::release {

// The manifest was fetched but is refused: unreadable, or its signature does not verify.
class EManifestRefused : public Exception
{
public:
    using Exception::Exception;
};

class ReleaseGuard
{
public:
    // keyHex: the maker's public key as 64 hex digits, empty for none. A key that is malformed or no usable
    // Ed25519 key refuses every manifest: it never turns the check off.
    explicit ReleaseGuard(std::string_view keyHex);

    bool keyBuiltIn() const;
    // True until a manifest has been taken; always false without a key.
    bool manifestNeeded() const;
    // The observer to fetch release.manifest through: it keeps the file's bytes and, when the file is whole,
    // takes the manifest when its signature verifies, else refuses it with EManifestRefused. Lives as long as the
    // guard.
    std::unique_ptr<net::DownloadObserver> manifestReceiver();
    // The manifest taken; nullptr before one is, and always without a key.
    const ReleaseManifest* manifest() const;
    // The text that replaces the message of a failed fetch of the manifest: the manifest's name and the cause.
    static std::string notFetchedText(const std::string& cause);
    // The check of a file about to be fetched; nullptr without a key. Raises Exception (refusalText NotListed)
    // when the manifest does not list fileName, before anything is fetched.
    std::unique_ptr<FileCheck> checkFor(const std::string& fileName) const;

private:
    class Receiver;
    // Logs once whether a key is built in.
    void logKey() const;

    std::optional<PublicKey> m_key;
    bool m_keyBuiltIn = false;
    std::optional<ReleaseManifest> m_manifest;
    mutable bool m_keyLogged = false;
};

} // namespace kestrun::release
