// The archive engine's file access: the archive read at given offsets, entries written, folders made
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrun::archive {

// Random access to the bytes of an archive.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly size bytes at offset into out. Returns 0, or an errno value (EIO when the file ends early).
    // Safe to call from several threads at once.
    virtual int readAt(uint64_t offset, void* out, std::size_t size) const = 0;
};

// An archive file opened for reading.
class InputFile : public ByteSource
{
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the regular file at nativePath. Returns 0, or an errno value (EISDIR for a folder).
    int open(const std::string& nativePath);
    uint64_t size() const override
    {
        return m_size;
    }
    int readAt(uint64_t offset, void* out, std::size_t size) const override;

private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
};

// A file being written for an entry. Until commit() it is removed when the object goes, so that an entry cut off
// by an error or an exception never stays behind looking whole.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates nativePath, or empties the file there. A symbolic link at that place is replaced by the file, never
    // followed. Returns 0 or an errno value.
    int create(const std::string& nativePath);
    // Returns 0 or an errno value.
    int write(const char* data, std::size_t size);
    // Gives the file its modification time (seconds since 1970, UTC) and closes it; it stays. Returns 0 or an
    // errno value from closing (a time that cannot be set is left as it is).
    int commit(int64_t modificationTime);

private:
    intptr_t m_handle = -1;
    std::string m_path;
};

// Creates the folder nativePath (its parent must exist). Returns 0 when it exists afterwards as a folder, else an
// errno value (EEXIST when something else than a folder is in the way).
int makeFolder(const std::string& nativePath);

// True when nativePath is an existing folder.
bool isFolder(const std::string& nativePath);

// nativePath made absolute against the current folder; empty when that fails.
std::string absolutePath(const std::string& nativePath);

// Creates and removes a new file in the folder nativeFolder (ending with a delimiter). True when it could.
bool canCreateFileIn(const std::string& nativeFolder);

} // namespace kestrun::archive
