// The extraction engine: streams every entry of a zip archive to disk below a base folder
#pragma once

#include <cstdint>
#include <string>

namespace kestrun::archive {

// What the engine reports while it works.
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

struct EngineJob
{
    std::string archivePath; // native
    std::string baseDir;     // native, absolute, ending with "/"
    std::string password;
};

// Extracts every entry, refusing names that leave the base folder and writing every entry that is not a
// folder as a plain file (a symbolic link becomes a file holding its target). Returns 0 when the engine ran
// (entry errors go to the sink), or -1 with failure set when the archive could not be opened at all.
int runEngine(const EngineJob& job, EngineSink& sink, std::string& failure);

} // namespace kestrun::archive
