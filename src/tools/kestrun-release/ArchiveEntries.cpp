// The entries of a release archive as the maker's tool lists them: read, decrypted and inflated by the archive engine
#include "tools/kestrun-release/ArchiveEntries.h"

#include "core/archive/ArchiveFile.h"
#include "core/archive/EntryData.h"
#include "core/archive/EntryDecoder.h"
#include "core/archive/ZipDirectory.h"
#include "core/common/SystemError.h"
#include "core/release/ManifestText.h"
#include "core/release/Sha256.h"

#include <stdexcept>

namespace kestrun::tools {

namespace {

// Hashes decoded bytes as they arrive and keeps none of them, so memory use does not grow with the
// size of an entry.
class HashingSink : public archive::ContentSink
{
public:
    bool write(const char* data, std::size_t size) override
    {
        hash.append(data, size);
        return true;
    }
    release::Sha256 hash;
};

// The inflater and the buffer that every entry of an archive uses in turn.
struct Decoding
{
    archive::Inflater inflater;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 16);
};

// The SHA-256 of entry's content, read through data; the engine's reason when the content is not whole and sound.
std::string hashContent(const archive::ZipEntry& entry, archive::EntryData& data, Decoding& decoding,
                        release::Sha256Digest& digest)
{
    HashingSink sink;
    // A folder skips reading and decoding and gets the digest of empty content.
    if (!entry.folder) {
        archive::EntryDecoder decoder(entry, decoding.inflater);
        std::vector<unsigned char>& buffer = decoding.buffer;
        for (std::size_t size; (size = data.read(buffer.data(), buffer.size())) > 0;)
            if (decoder.decode(buffer.data(), size, sink) != archive::EntryDecoder::Status::Ok)
                return entry.name + ": " + decoder.error();
        // A read of 0 bytes ends the loop without telling why, so a failure is ruled out before
        // the data counts as complete. The digest is handed out only after this, the
        // authentication check and the decoder's finish have all passed.
        if (data.failure())
            return data.failure()->text;
        if (!data.authentic())
            return entry.name + ": ZIP bad Authentication code";
        if (!decoder.finish())
            return entry.name + ": " + decoder.error();
    }
    digest = sink.hash.digest();
    return {};
}

} // namespace

// Lists folders as well as files, in the directory's order. One bad entry throws and discards the
// whole list, so a caller never gets a partial one.
std::vector<release::ArchiveEntry> listArchiveEntries(const std::filesystem::path& path, const std::string& password)
{
    const auto fail = [&](const std::string& reason) {
        return std::runtime_error("cannot list the entries of " + path.string() + ": " + reason);
    };
    // The path is passed on as UTF-8 bytes; the iterator pair copies them because a u8string does
    // not convert to std::string.
    const std::u8string native = path.u8string();
    archive::InputFile file;
    if (const int error = file.open({native.begin(), native.end()}))
        throw fail(systemErrorText(error));
    const archive::ZipDirectory directory = archive::readZipDirectory(file);
    if (!directory.error.empty())
        throw fail(directory.error);
    std::vector<release::ArchiveEntry> entries;
    Decoding decoding;
    for (const archive::ZipEntry& entry : directory.entries) {
        archive::EntryData data(file, entry, password);
        if (data.failure())
            throw fail(data.failure()->text);
        release::ArchiveEntry listed{entry.name, entry.size, {}, entry.localOffset, 0};
        if (const std::string problem = hashContent(entry, data, decoding, listed.sha256); !problem.empty())
            throw fail(problem);
        // The length is known only now, so the entry was built with 0. It counts from the local
        // header, not from the data: a header at 1,000 and stored data ending at 1,500 give 500.
        listed.length = data.storedEnd() - entry.localOffset;
        entries.push_back(std::move(listed));
    }
    return entries;
}

bool isZipArchiveName(const std::string& name)
{
    // The size test comes first because the subtraction would wrap for a shorter name. It also
    // refuses a bare ".zip", while "a.ZIP" passes.
    return name.size() > 4 && release::asciiLowerCase(name.substr(name.size() - 4)) == ".zip";
}

} // namespace kestrun::tools
