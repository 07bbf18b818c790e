// Where the HTTP client writes a response body: a file, or nothing for a dropped body
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrun::net {

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    // Writes size bytes at the current position and moves past them; raises Exception when it cannot.
    virtual void write(const char* data, std::size_t size) = 0;
    // The current position, in bytes from the start.
    virtual std::uint64_t position() const = 0;
    // Sets the stream's size, leaving the position where it is; false when the size cannot be set. A stream on a
    // disk may raise Exception instead when the disk cannot hold a larger size.
    virtual bool setSize(std::uint64_t size) = 0;
};

// Accepts every byte and keeps none: the body of a response that is read only to be dropped.
class DiscardStream : public OutputStream
{
public:
    void write(const char* data, std::size_t size) override;
    std::uint64_t position() const override;
    bool setSize(std::uint64_t size) override;

private:
    std::uint64_t m_position = 0;
};

} // namespace kestrun::net
