// kestrun-release: the maker's release keys, the signing of a release folder and its check
#include "tools/kestrun-release/ReleaseTool.h"

#include "core/common/Settings.h"
#include "core/release/FileCheck.h"
#include "core/release/Hex.h"
#include "core/release/ManifestText.h"
#include "core/release/SecretKeyFile.h"
#include "tools/kestrun-release/ReleaseEntries.h"
#include "tools/kestrun-release/ReleaseFolder.h"

#include <chrono>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kestrun::tools {

namespace {

constexpr const char* kUsage =
    "usage: kestrun-release keygen SECRET_FILE\n"
    "         makes a new Ed25519 key pair: the secret key goes to SECRET_FILE (new, readable by its owner only),\n"
    "         the public key (KESTRUN_RELEASE_KEY) is printed as 64 hex digits on the last line\n"
    "       kestrun-release sign SECRET_FILE DIR [--release N]\n"
    "         writes DIR/<archive>.entries for every .zip archive of DIR (each entry's name, size, SHA-256 and place)\n"
    "         and DIR/release.manifest: every regular file of DIR with its size and SHA-256, and the release number\n"
    "         N (a decimal from 1; by default the time in seconds since 1970), signed; SECRET_FILE must lie outside\n"
    "         DIR and be readable by its owner only\n"
    "       kestrun-release verify PUBLIC_HEX DIR\n"
    "         checks the signature of DIR/release.manifest, every file of DIR and every archive's entries against it\n";

int keygen(const fs::path& secretFile, std::ostream& out)
{
    const release::KeyPair keys = release::generateKeyPair();
    release::writeSecretKeyFile(secretFile, keys.secret);
    out << "secret key written to " << secretFile.string() << " (readable by its owner only; keep it off the "
        << "download server)\npublic key, to configure the wizard with -DKESTRUN_RELEASE_KEY=...:\n"
        << release::toHex(keys.publicKey) << "\n";
    return kToolOk;
}

std::uint64_t secondsSince1970()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

int sign(const fs::path& secretFile, const fs::path& folder, std::uint64_t releaseNumber, std::ostream& out)
{
    if (liesInside(secretFile, folder))
        throw std::runtime_error("the secret key file " + secretFile.string() + " lies inside the release folder " +
                                 folder.string() +
                                 ", so it would be listed and uploaded with the release: keep it "
                                 "outside that folder");
    const release::SecretKey secret = release::readSecretKeyFile(secretFile);
    release::ReleaseManifest manifest{2, releaseNumber, {}, {}};
    manifest.entryLists = writeEntryLists(folder, releaseFileNames(folder), archivePassword(), out);
    for (const std::string& name : releaseFileNames(folder))
        manifest.entries.push_back(hashFile(folder / name, name));
    const std::string text = release::writeManifest(manifest, secret);
    // read back as the wizard will: a manifest that does not verify is never written
    const release::PublicKey publicKey = release::publicKeyOf(secret);
    const release::ManifestReading check = release::readManifest(text, publicKey);
    if (!check.ok())
        throw std::runtime_error("the manifest made does not read back: " + check.problem);
    writeFolderFile(folder, std::string(release::kManifestName), text);
    for (const release::ManifestEntry& entry : manifest.entries)
        out << "listed " << entry.name << " (" << entry.size << " bytes)\n";
    out << "signed " << manifest.entries.size() << " files as release " << releaseNumber << " into "
        << (folder / release::kManifestName).string() << " for the public key " << release::toHex(publicKey) << "\n";
    return kToolOk;
}

const char* problemOf(release::Verdict verdict)
{
    switch (verdict) {
    case release::Verdict::Accepted:
        return "ok";
    case release::Verdict::NotListed:
        return "NOT LISTED";
    case release::Verdict::SizeDiffers:
        return "SIZE DIFFERS";
    case release::Verdict::DigestDiffers:
        return "SHA-256 DIFFERS";
    }
    return "?";
}

int verify(const std::string& publicHex, const fs::path& folder, std::ostream& out, std::ostream& err)
{
    const auto key = release::fromHex<32>(publicHex, false);
    if (!key || !release::isUsablePublicKey(*key)) {
        err << "kestrun-release: " << publicHex << " is not an Ed25519 public key of 64 hex digits\n";
        return kToolBadUsage;
    }
    const release::ManifestReading reading = release::readManifest(
        readFolderFile(folder, std::string(release::kManifestName), release::kMaxManifestSize), *key);
    if (!reading.ok()) {
        err << "kestrun-release: " << (folder / release::kManifestName).string() << " refused: " << reading.problem
            << "\n";
        return kToolFailed;
    }
    int problems = 0;
    std::set<std::string> present;
    for (const std::string& name : releaseFileNames(folder)) {
        present.insert(name);
        const release::ManifestEntry file = hashFile(folder / name, name);
        const release::Verdict verdict = release::judge(reading.manifest, name, file.size, file.sha256);
        problems += verdict != release::Verdict::Accepted;
        (verdict == release::Verdict::Accepted ? out : err) << problemOf(verdict) << " " << name << "\n";
    }
    for (const release::ManifestEntry& entry : reading.manifest.entries)
        if (!present.count(entry.name)) {
            ++problems;
            err << "MISSING " << entry.name << "\n";
        }
    problems += verifyEntryLists(folder, reading.manifest, archivePassword(), out, err);
    out << "signature verified; ";
    if (reading.manifest.version == 2)
        out << "release " << reading.manifest.release << ", ";
    out << reading.manifest.entries.size() << " files listed, " << problems
        << (problems == 1 ? " problem\n" : " problems\n");
    return problems == 0 ? kToolOk : kToolFailed;
}

} // namespace

int runReleaseTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const std::string command = arguments.empty() ? "" : arguments[0];
    const std::size_t count = arguments.size();
    try {
        if (command == "keygen" && count == 2)
            return keygen(arguments[1], out);
        if (command == "sign" && count == 3)
            return sign(arguments[1], arguments[2], secondsSince1970(), out);
        if (command == "sign" && count == 5 && arguments[3] == "--release") {
            const auto number = release::decimalOf(arguments[4]);
            if (!number || *number == 0) {
                err << "kestrun-release: --release takes a decimal number from 1, not " << arguments[4] << "\n";
                return kToolBadUsage;
            }
            return sign(arguments[1], arguments[2], *number, out);
        }
        if (command == "verify" && count == 3)
            return verify(arguments[1], arguments[2], out, err);
    } catch (const std::exception& error) {
        // the library's failures (files, folders, libgcrypt) carry their own text
        err << "kestrun-release: " << error.what() << "\n";
        return kToolFailed;
    }
    err << kUsage;
    return kToolBadUsage;
}

} // namespace kestrun::tools
