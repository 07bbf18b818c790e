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

    // True when nativePath names this very file, so that a file renamed over it would take the file's place: under
    // another case of its name, through a folder link on the way, on Windows also through its short name or
    // another hard link. A symbolic link at nativePath itself is not the file: it would be replaced, never followed.
    bool isAt(const std::string& nativePath) const;

private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
    std::string m_name;    // the name part of the path it was opened with
    uint64_t m_volume = 0; // with m_index, what tells the file apart from every other on the system
    uint64_t m_index = 0;
};

// How OutputFile hands its bytes to the system. Tests put one in front that fails as a full disk does
// (tests/archive/FailDevice.h).
class FileWriter
{
public:
    virtual ~FileWriter() = default;
    // Writes all size bytes at the file's current position. Returns 0 or an errno value.
    virtual int write(intptr_t handle, const char* data, std::size_t size) = 0;
};

// The system's own writer: the file's handle written to until every byte is out.
class SystemFileWriter : public FileWriter
{
public:
    int write(intptr_t handle, const char* data, std::size_t size) override;
};
FileWriter& systemFileWriter();
// Routes the writes of every OutputFile through writer from now on (nullptr: the system's); returns the one before.
FileWriter* setFileWriter(FileWriter* writer);

// The file for an entry, written beside its target and put in its place only when whole, so that whatever stops
// the writing (a damaged entry, a full disk, the user) leaves the target byte for byte as it was. Until commit()
// the temporary file is removed when the object goes.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates, exclusively, a new temporary file ".<name>.kestrun-XXXXXX" in the folder of nativePath (the target),
    // under a name that nothing there has. Returns 0 or an errno value.
    int create(const std::string& nativePath);
    // Returns 0 or an errno value.
    int write(const char* data, std::size_t size);
    // Gives the file its modification time (seconds since 1970, UTC), closes it and renames it over nativePath: a
    // file there is replaced (on Windows also when read-only, hidden or system), a symbolic link there is replaced,
    // never followed. Returns 0, or an errno value with the temporary file removed and the target untouched (a time
    // that cannot be set is left as it is).
    int commit(int64_t modificationTime);

private:
    // The platform's parts. createNew: creates path, failing with EEXIST when anything is there, and keeps it open.
    // closeAndReplace: sets the time, closes the file and renames it over the target. discard: closes the file if
    // it is open and removes it. The first two return 0 or an errno value.
    int createNew(const std::string& path);
    int closeAndReplace(int64_t modificationTime);
    void discard();

    intptr_t m_handle = -1;
    std::string m_target;
    std::string m_temporary;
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
