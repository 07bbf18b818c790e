// The release check of one run: the built-in key, the signed manifest fetched first, and a check for each file
#include "core/release/ReleaseGuard.h"

#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/release/Hex.h"

namespace kestrun::release {

namespace {

const std::string kName(kManifestName);

std::string refusedText(const ManifestReading& reading)
{
    if (reading.signatureChecked)
        return formatString(Translate("De handtekening van de lijst van de uitgave (%s) is ongeldig."), kName);
    return formatString(Translate("De ondertekende lijst van de uitgave (%s) is onleesbaar."), kName);
}

} // namespace

class ReleaseGuard::Receiver : public net::DownloadObserver
{
public:
    explicit Receiver(ReleaseGuard& guard) : m_guard(guard)
    {
    }

    void restart() override
    {
        m_text.clear();
        m_tooLarge = false;
    }

    void append(const char* data, std::size_t size) override
    {
        // beyond the largest manifest the bytes are not kept: the reading below refuses the file by its size
        if (m_text.size() + size > kMaxManifestSize)
            m_tooLarge = true;
        else
            m_text.append(data, size);
    }

    void finished(std::uint64_t size) override
    {
        ManifestReading reading;
        if (m_tooLarge || size != m_text.size())
            reading.problem = "larger than " + std::to_string(kMaxManifestSize) + " bytes, or not every byte seen";
        else if (m_guard.m_key)
            reading = readManifest(m_text, *m_guard.m_key);
        else
            reading = {{}, true, "the built-in key is not a usable Ed25519 public key"};
        if (!reading.ok()) {
            log::write("release check: " + kName + " refused: " + reading.problem);
            throw EManifestRefused(refusedText(reading));
        }
        log::write("release check: " + kName + " taken: signature verified, " +
                   std::to_string(reading.manifest.entries.size()) + " files listed");
        m_guard.m_manifest = std::move(reading.manifest);
    }

private:
    ReleaseGuard& m_guard;
    std::string m_text;
    bool m_tooLarge = false;
};

ReleaseGuard::ReleaseGuard(std::string_view keyHex) : m_keyBuiltIn(!keyHex.empty())
{
    const auto key = fromHex<32>(keyHex, false);
    if (key && isUsablePublicKey(*key))
        m_key = key;
}

bool ReleaseGuard::keyBuiltIn() const
{
    return m_keyBuiltIn;
}

const ReleaseManifest* ReleaseGuard::manifest() const
{
    return m_manifest ? &*m_manifest : nullptr;
}

bool ReleaseGuard::manifestNeeded() const
{
    logKey();
    return m_keyBuiltIn && !m_manifest;
}

std::unique_ptr<net::DownloadObserver> ReleaseGuard::manifestReceiver()
{
    return std::make_unique<Receiver>(*this);
}

std::string ReleaseGuard::notFetchedText(const std::string& cause)
{
    return formatString(Translate("De ondertekende lijst van de uitgave (%s) kon niet worden opgehaald."), kName) +
           "\r\n" + cause;
}

std::unique_ptr<FileCheck> ReleaseGuard::checkFor(const std::string& fileName) const
{
    logKey();
    if (!m_keyBuiltIn)
        return nullptr;
    const ManifestEntry* listed = m_manifest ? m_manifest->find(fileName) : nullptr;
    if (!listed) {
        log::write("release check: " + fileName + " refused: not listed in " + kName);
        throw Exception(refusalText(Verdict::NotListed, fileName));
    }
    return std::make_unique<FileCheck>(fileName, *listed);
}

void ReleaseGuard::logKey() const
{
    if (m_keyLogged)
        return;
    m_keyLogged = true;
    if (!m_keyBuiltIn)
        log::write("release check: no release key built in; no manifest is fetched and files are not checked");
    else if (m_key)
        log::write("release check: a release key is built in");
    else
        log::write("release check: the built-in release key is not a usable Ed25519 public key; every manifest is "
                   "refused");
}

} // namespace kestrun::release
