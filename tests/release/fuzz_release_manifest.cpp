// Fuzzing the release manifest's reader (versions 1 and 2): the line parser on any bytes, and the signature check with
// a fixed key
#include "core/release/Hex.h"
#include "core/release/ReleaseManifest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrun::release;
    static const PublicKey key = *fromHex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ManifestReading parsed = parseManifest(text);
    if (parsed.ok()) {
        for (const ManifestEntry& entry : parsed.manifest.entries)
            if (!isValidFileName(entry.name) || parsed.manifest.find(entry.name) == nullptr)
                __builtin_trap();
        for (const std::string& archive : parsed.manifest.entryLists)
            if (parsed.manifest.version != 2 || !parsed.manifest.find(archive) || !parsed.manifest.entryListOf(archive))
                __builtin_trap(); // every archive with entries and its side file are listed files
        if ((parsed.manifest.version == 2) != (parsed.manifest.release != 0))
            __builtin_trap();
    } else if (!parsed.manifest.entries.empty()) {
        __builtin_trap(); // a refused manifest lists nothing
    }
    const ManifestReading checked = readManifest(text, key);
    if (checked.ok() && !parsed.ok())
        __builtin_trap(); // the signature check never lets through what the parser refuses
    return 0;
}
