// Fuzz target: any multipart/byteranges body ends in parts handed on inside what was asked, each byte once, or in the
// reader's refusal, never in more pieces than were asked; any Content-Type value in a boundary or none
#include "core/net/MultipartReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

const std::vector<kestrun::net::ByteSpan> asked{{10, 20}, {100, 50}, {1000, 1000}};
constexpr std::uint64_t total = 5000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // the first byte chooses how the body is cut into pieces, the rest is the body
    const std::size_t pieceSize = 1 + data[0] % 64 * 37;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto boundary = kestrun::net::byterangesBoundary(body.substr(0, body.find('\n')));
    if (boundary && (boundary->empty() || boundary->size() > 70))
        __builtin_trap();

    std::uint64_t handedOn = 0;
    kestrun::net::ByteCoverage pieces;
    kestrun::net::MultipartReader reader("B", asked, total, [&](std::uint64_t offset, const char*, std::size_t count) {
        // parts may join asked spans across the bytes between them, never reach outside them
        if (count == 0 || offset < asked.front().offset || offset + count > asked.back().end())
            __builtin_trap();
        handedOn += count;
        // what is kept of the parts grows with the ranges asked, not with the parts sent
        pieces.add({offset, count});
        if (pieces.pieces() > asked.size() + 1)
            __builtin_trap();
    });
    try {
        for (std::size_t at = 0; at < body.size(); at += pieceSize)
            reader.feed(body.data() + at, std::min(pieceSize, body.size() - at));
        reader.complete();
    } catch (const kestrun::net::MultipartError&) {
        // every broken body ends here
    }
    // no byte twice: never more than from the first asked byte to the last
    if (handedOn > asked.back().end() - asked.front().offset)
        __builtin_trap();
    return 0;
}
