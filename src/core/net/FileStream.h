// A local file opened for a download: created (or emptied, or kept to be continued) on opening, closed on destruction
#pragma once

#include "core/net/OutputStream.h"

#include <cstdint>
#include <string>

namespace kestrun::net {

class TFileStream : public OutputStream
{
public:
    enum class OpenMode {
        Create, // an existing file is emptied
        Keep,   // an existing file keeps its bytes; writing starts at 0 unless truncate() says otherwise
    };

    // Creates the file at path (Windows form or native), or opens an existing one as mode says, open for reading and
    // writing and not shared while open. Raises EFCreateError "Cannot create file %s" with path as given when it
    // cannot.
    explicit TFileStream(const std::string& path, OpenMode mode = OpenMode::Create);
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

    // The file's length on disk now.
    std::uint64_t length() const;
    // Reads exactly size bytes at offset; false when the file holds fewer or the system fails.
    bool readAt(std::uint64_t offset, char* data, std::size_t size) const;
    // True when the file could grow to size bytes; its length stays as it is. On Windows the disk is asked for the
    // room and gives it back at once (a full disk raises Exception with the system's text, as setSize does).
    bool hasRoomFor(std::uint64_t size);
    // Cuts the file to size bytes and writes on from there. Raises Exception "Stream write error" when it cannot.
    void truncate(std::uint64_t size);
    // Waits until the file's bytes are on the disk, not only in the system's cache (fdatasync, FlushFileBuffers).
    // Raises Exception "Stream write error" when the system cannot write them.
    void flush();

    // True when nothing is at path, or a regular file that could be opened for writing without sharing (what the
    // constructor needs of a file it empties): a file that may be replaced.
    static bool canReplace(const std::string& path);
    // Puts the closed file at from in the place of to in one step, replacing what is there (both on one volume, in
    // the wizard's form or native); false when it cannot. durable: the move itself is on the disk when the call
    // returns (POSIX: the folder is flushed after the rename; Windows writes every move through).
    static bool replace(const std::string& from, const std::string& to, bool durable);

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
