// A local file opened for a download: created or emptied on opening, closed on destruction
#pragma once

#include "core/net/OutputStream.h"

#include <cstdint>
#include <string>

namespace kestrun::net {

class TFileStream : public OutputStream
{
public:
    // Creates the file at path (Windows form or native), emptying an existing one, open for reading and
    // writing and not shared while open. Raises EFCreateError "Cannot create file %s" with path as given when it
    // cannot.
    explicit TFileStream(const std::string& path);
    // Cuts the file back to the bytes written when it was sized beyond them, then closes it.
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Raises Exception "Stream write error" when not every byte could be written.
    void write(const char* data, std::size_t size) override;
    std::uint64_t position() const override;
    // Sizes the file through its handle; no byte is written. False when the system cannot set the size; on
    // Windows a larger size that the disk cannot hold raises Exception with the system's text.
    bool setSize(std::uint64_t size) override;

private:
    // The platform's part of setSize: true when the file now has size bytes.
    bool resize(std::uint64_t size);
    void close() noexcept;
    // EFCreateError "Cannot create file %s" with path as given.
    [[noreturn]] static void raiseCreateError(const std::string& path);
    // Exception "Stream write error".
    [[noreturn]] static void raiseWriteError();

    std::intptr_t m_file; // the descriptor on POSIX, the HANDLE on Windows
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
};

} // namespace kestrun::net
