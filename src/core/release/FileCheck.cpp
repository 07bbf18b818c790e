// May this file be used? Its size and SHA-256 against its entry in the release manifest, hashed while it arrives
#include "core/release/FileCheck.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/release/Hex.h"

#include <algorithm>

namespace kestrun::release {

namespace {

Verdict judgeEntry(const ManifestEntry& listed, std::uint64_t size, const Sha256Digest& digest)
{
    if (size != listed.size)
        return Verdict::SizeDiffers;
    return digest == listed.sha256 ? Verdict::Accepted : Verdict::DigestDiffers;
}

} // namespace

Verdict judge(const ReleaseManifest& manifest, std::string_view name, std::uint64_t size, const Sha256Digest& digest)
{
    const ManifestEntry* listed = manifest.find(name);
    return listed ? judgeEntry(*listed, size, digest) : Verdict::NotListed;
}

std::string refusalText(Verdict verdict, const std::string& name)
{
    switch (verdict) {
    case Verdict::Accepted:
        break;
    case Verdict::NotListed:
        return formatString(Translate("Het bestand %s staat niet in de ondertekende lijst van de uitgave."), name);
    case Verdict::SizeDiffers:
        return formatString(
            Translate("Het bestand %s heeft niet de grootte die de ondertekende lijst van de uitgave vermeldt."), name);
    case Verdict::DigestDiffers:
        return formatString(
            Translate("De inhoud van het bestand %s komt niet overeen met de ondertekende lijst van de uitgave."),
            name);
    }
    return {};
}

FileCheck::FileCheck(std::string name, const ManifestEntry& listed) : m_name(std::move(name)), m_listed(listed)
{
}

void FileCheck::restart()
{
    m_hash.reset();
    m_seen = 0;
}

void FileCheck::append(const char* data, std::size_t size)
{
    if (size > m_listed.size - std::min(m_seen, m_listed.size)) {
        log::write("release check: " + m_name + " refused: more than the listed " + std::to_string(m_listed.size) +
                   " bytes arrive");
        throw Exception(refusalText(Verdict::SizeDiffers, m_name));
    }
    m_hash.append(data, size);
    m_seen += size;
}

void FileCheck::finished(std::uint64_t size)
{
    // bytes that the hash did not see leave the digest without meaning: such a file is refused as another size
    const Sha256Digest digest = m_hash.digest();
    const Verdict verdict = size == m_seen ? judgeEntry(m_listed, size, digest) : Verdict::SizeDiffers;
    if (verdict == Verdict::Accepted) {
        log::write("release check: " + m_name + " accepted (" + std::to_string(size) + " bytes, SHA-256 " +
                   toHex(digest) + ")");
        return;
    }
    log::write("release check: " + m_name + " refused: " + std::to_string(size) + " bytes (" + std::to_string(m_seen) +
               " hashed), SHA-256 " + toHex(digest) + "; listed " + std::to_string(m_listed.size) + " bytes, SHA-256 " +
               toHex(m_listed.sha256));
    throw Exception(refusalText(verdict, m_name));
}

} // namespace kestrun::release
