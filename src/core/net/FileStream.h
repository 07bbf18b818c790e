// A local file opened for a download: created or emptied on opening, closed on destruction
#pragma once

#include "core/net/OutputStream.h"

#include <string>

namespace kestrun::net {

class TFileStream : public OutputStream
{
public:
    // Creates the file at path (Windows form or native), emptying an existing one, open for reading and
    // writing. Raises EFCreateError "Cannot create file %s" with path as given when it cannot.
    explicit TFileStream(const std::string& path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Raises Exception "Stream write error" when not every byte could be written.
    void write(const char* data, std::size_t size) override;
    std::uint64_t position() const override;
    bool setSize(std::uint64_t size) override;

private:
    // EFCreateError "Cannot create file %s" with path as given.
    [[noreturn]] static void raiseCreateError(const std::string& path);
    // Exception "Stream write error".
    [[noreturn]] static void raiseWriteError();

    int m_fd;
    std::uint64_t m_position = 0;
};

} // namespace kestrun::net
