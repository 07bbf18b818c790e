// libFuzzer target: MO catalogue parsing and lookup on arbitrary bytes
#include "core/i18n/MoCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto catalogue = kestrun::i18n::MoCatalogue::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!catalogue)
        return 0;
    (void)catalogue->header();
    for (const char* id : {"", "Bent u zeker ?", "WAARSCHUWING", "zzz", "\xff"})
        (void)catalogue->find(id);
    return 0;
}
