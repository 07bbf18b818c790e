// libFuzzer target: the shortcut reader never reads past the end of its input, and whatever it accepts
// is written back and read again unchanged
#include "core/shelllink/LnkFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrun::shelllink;
    const auto record = decodeLnk(std::string_view(reinterpret_cast<const char*>(data), size));
    if (record && decodeLnk(encodeLnk(*record)) != record)
        std::abort();
    return 0;
}
