// Fuzzing the reader of an installation's record: any bytes, its promises checked on what it takes
#include "core/sync/InstallRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrun::sync;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecordReading reading = parseInstallRecord(text);
    if (!reading.ok()) {
        if (reading.record.release != 0 || !reading.record.archives.empty())
            __builtin_trap(); // a refused record holds nothing
        return 0;
    }
    // what was taken is written back byte for byte
    if (writeInstallRecord(reading.record) != text)
        __builtin_trap();
    return 0;
}
