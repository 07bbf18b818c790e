// An entry's compressed data turned back into its content: stored or deflated, bounded by the declared size
#pragma once

#include "core/archive/ZipDirectory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrun::archive {

// Where decoded content goes.
class ContentSink
{
public:
    virtual ~ContentSink() = default;
    // Takes the next size bytes of content; false stops the decoding (the sink has recorded why).
    virtual bool write(const char* data, std::size_t size) = 0;
};

// zlib's inflater and its output buffer, made once and reset for each entry.
class Inflater
{
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

private:
    friend class EntryDecoder;
    struct State;
    std::unique_ptr<State> m_state;
};

class EntryDecoder
{
public:
    // A decoder for the entry's method (stored or deflated; others are refused before it is made); a deflated
    // entry uses inflater, which must outlive the decoder.
    EntryDecoder(const ZipEntry& entry, Inflater& inflater);
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    enum class Status { Ok, Failed, SinkStopped };

    // Decodes the next piece of compressed data into sink. Content beyond the declared size is never handed on:
    // the decoding fails there. After Failed, error() tells why.
    Status decode(const unsigned char* data, std::size_t size, ContentSink& sink);

    // After the last piece: false when the content is incomplete, not of its declared size or fails its CRC
    // (the CRC is not checked for AE-2 entries, whose authentication code stands in for it); error() tells why.
    bool finish();

    const std::string& error() const;

private:
    Status fail(std::string reason);
    Status hand(const unsigned char* data, std::size_t size, ContentSink& sink);

    Inflater::State* m_inflater; // null for stored data
    uint64_t m_size;
    uint64_t m_produced = 0;
    uint32_t m_expectedCrc;
    uint32_t m_crc = 0;
    bool m_checkCrc;
    std::string m_error;
};

} // namespace kestrun::archive
