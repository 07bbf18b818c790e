// Fuzzing the reader of an archive's entry list: the line parser on any bytes, its promises checked on what it takes
#include "core/release/EntryList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrun::release;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const EntryListReading parsed = parseEntryList(text);
    if (!parsed.ok()) {
        if (!parsed.list.entries.empty() || !parsed.list.archive.name.empty())
            __builtin_trap(); // a refused list lists nothing
        return 0;
    }
    const EntryList& list = parsed.list;
    for (const ArchiveEntry& entry : list.entries)
        if (entry.name.empty() || entry.name.size() > kMaxEntryNameSize || list.find(entry.name) != &entry ||
            entry.length < kMinEntrySpan || entry.offset > list.archive.size ||
            entry.length > list.archive.size - entry.offset)
            __builtin_trap();
    // what was taken is written back byte for byte
    if (writeEntryList(list) != text)
        __builtin_trap();
    return 0;
}
