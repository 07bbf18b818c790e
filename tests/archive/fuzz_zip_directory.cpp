// libFuzzer target: the central directory reader on arbitrary bytes in memory, and each entry's local header,
// decryption and decoding with the archive password, the content dropped
#include "MemorySource.h"
#include "core/archive/EntryData.h"
#include "core/archive/EntryDecoder.h"
#include "core/archive/ZipDirectory.h"
#include "core/common/Settings.h"

#include <cstdint>
#include <string>

namespace {

class Discard : public kestrun::archive::ContentSink
{
public:
    bool write(const char*, std::size_t) override
    {
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kestrun::archive;
    static const std::string password = kestrun::archivePassword();
    const kestrun::test::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
    const ZipDirectory directory = readZipDirectory(source);
    static Inflater inflater; // reset for every entry
    Discard discard;
    unsigned char piece[4096];
    for (const ZipEntry& entry : directory.entries) {
        EntryData entryData(source, entry, password);
        if (entryData.failure() || entry.folder)
            continue;
        EntryDecoder decoder(entry, inflater);
        while (const std::size_t got = entryData.read(piece, sizeof piece))
            if (decoder.decode(piece, got, discard) != EntryDecoder::Status::Ok)
                break;
        decoder.finish();
        entryData.authentic();
    }
    return 0;
}
