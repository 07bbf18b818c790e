// Stored and deflated content through zlib (raw inflate), in bounded pieces, with its size and CRC-32 checked
#include "core/archive/EntryDecoder.h"

#include "core/archive/Crc32.h"
#include "core/archive/EntryData.h"
#include "core/archive/ZipBytes.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace kestrun::archive {

namespace {

// Large enough that a write costs little per byte, small enough to stay in the cache.
constexpr std::size_t kOutputSize = 256 * 1024;

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

struct Inflater::State
{
    State() : output(kOutputSize)
    {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }

    ~State()
    {
        inflateEnd(&stream);
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    z_stream stream{};
    std::vector<unsigned char> output;
    bool ended = false;
};

Inflater::Inflater() : m_state(std::make_unique<State>())
{
}

Inflater::~Inflater() = default;

EntryDecoder::EntryDecoder(const ZipEntry& entry, Inflater& inflater)
    : m_inflater(compressionMethod(entry) == kMethodDeflated ? inflater.m_state.get() : nullptr), m_size(entry.size),
      m_expectedCrc(entry.crc), m_checkCrc(!(entry.method == kMethodAes && entry.aesVersion == 2))
{
    if (m_inflater) {
        inflateReset(&m_inflater->stream);
        m_inflater->ended = false;
    }
}

EntryDecoder::~EntryDecoder() = default;

EntryDecoder::Status EntryDecoder::fail(std::string reason)
{
    m_error = std::move(reason);
    return Status::Failed;
}

// Passes content on, refusing what goes beyond the declared size.
EntryDecoder::Status EntryDecoder::hand(const unsigned char* data, std::size_t size, ContentSink& sink)
{
    if (size > m_size - m_produced)
        return fail("Entry data larger than its declared size");
    m_produced += size;
    m_crc = continueCrc32(m_crc, data, size);
    return sink.write(reinterpret_cast<const char*>(data), size) ? Status::Ok : Status::SinkStopped;
}

EntryDecoder::Status EntryDecoder::decode(const unsigned char* data, std::size_t size, ContentSink& sink)
{
    if (!m_inflater)
        return hand(data, size, sink);
    Inflater::State& inflater = *m_inflater;
    z_stream& stream = inflater.stream;
    stream.next_in = const_cast<Bytef*>(data); // zlib's interface is not const, it does not write there
    stream.avail_in = static_cast<uInt>(size);
    bool outputFull = true;
    while (!inflater.ended && (stream.avail_in > 0 || outputFull)) {
        // one byte more than the declared size may come out: that byte shows a stream that is too long
        const uint64_t left = m_size - m_produced;
        const std::size_t room = left < kOutputSize ? static_cast<std::size_t>(left) + 1 : kOutputSize;
        stream.next_out = inflater.output.data();
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return fail("Damaged compressed data");
        const std::size_t produced = room - stream.avail_out;
        outputFull = stream.avail_out == 0;
        inflater.ended = result == Z_STREAM_END;
        if (produced > 0) {
            if (const Status status = hand(inflater.output.data(), produced, sink); status != Status::Ok)
                return status;
        }
        if (result == Z_BUF_ERROR)
            break; // no progress possible before more data arrives
    }
    return Status::Ok;
}

bool EntryDecoder::finish()
{
    if (m_inflater && !m_inflater->ended)
        m_error = "Truncated compressed data";
    else if (m_produced != m_size)
        m_error = "Entry data smaller than its declared size";
    else if (m_checkCrc && m_crc != m_expectedCrc)
        m_error = "ZIP bad CRC: " + hex(m_crc) + " should be " + hex(m_expectedCrc);
    return m_error.empty();
}

const std::string& EntryDecoder::error() const
{
    return m_error;
}

} // namespace kestrun::archive
