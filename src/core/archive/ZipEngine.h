// The extraction engine: streams every entry of a zip archive to disk below a base folder
#pragma once

#include "core/archive/ZipDirectory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace kestrun::archive {

// What the engine reports while it works. Every call comes from the thread that runs the engine; bytesDone may
// throw (the user stopped the work): the engine then closes every file, removes the entry it was writing (its
// target stays as it was) and lets the exception pass.
class EngineSink
{
public:
    virtual ~EngineSink() = default;
    // Bytes of entry data written so far: at the start, after each entry and every few MB inside one.
    virtual void bytesDone(int64_t done) = 0;
    // An error with one of the engine codes of ZipError; the extraction stops after it.
    virtual void error(int32_t code, const std::string& text) = 0;
    // The password did not open an entry; the request is answered with none.
    virtual void passwordRequest() = 0;
};

class ArrivingBytes;
class StagedFiles;

// Proves an entry's content beyond its CRC (a digest the release lists): fed every byte of the content as it is
// written, asked once it is whole.
class ContentProof
{
public:
    virtual ~ContentProof() = default;
    virtual void update(const char* data, std::size_t size) = 0;
    virtual bool matches() = 0;
};

// The proof for the entry of this name (as the directory gives it); nullptr when it needs none.
using ContentProofs = std::function<std::unique_ptr<ContentProof>(const std::string& entryName)>;

struct EngineJob
{
    std::string archivePath; // native
    std::string baseDir;     // native, absolute, ending with "/"
    std::string password;
    // The names (as the directory gives them) of the entries to unpack; unset: every entry. The other entries are
    // neither read nor checked, so their bytes may be absent from the archive file (never written, a hole).
    std::optional<std::unordered_set<std::string>> chosen;
    // Set: each file, once whole and on the disk, waits there instead of taking its target's place.
    StagedFiles* staging = nullptr;
    // Set: an entry whose proof does not match fails as damaged data ("<entry>: content differs from the release").
    ContentProofs proofs;
    // Set: the archive is still arriving; each read of entry data waits for its bytes (the directory must be there),
    // and fails as a read error when the download gives up.
    const ArrivingBytes* arriving = nullptr;
    // Set: the entries, instead of what the archive's own directory holds (which need not be there).
    const ZipDirectory* directory = nullptr;
    // Unset: a file that takes the place of nothing is renamed without waiting for the disk (FileBatch's flushNew).
    bool flushNewFiles = true;
};

// Extracts every entry in the directory's order, refusing names that leave the base folder, that Windows would
// read as a stream, a device or another file, or that would land on the archive itself, and writing every entry
// that is not a folder as a plain file (a symbolic link becomes a file holding its target). Each path below the
// base folder is matched against what exists as names match on a Windows drive (platform::NameResolver). Each file
// is written beside its target and takes its place only when whole, checked and on the disk (in batches: see
// FileBatch): an entry that fails leaves the target as it was and nothing of its own; those written before it stay.
// Before the first file of a run goes into a folder, the temporary files a stopped run left there are removed.
// Returns 0 when the engine ran (entry errors go to the sink), or -1 with failure set when the archive or its
// directory could not be read, or the directory holds no entry of a chosen name ("Damaged central directory").
int runEngine(const EngineJob& job, EngineSink& sink, std::string& failure);

} // namespace kestrun::archive
