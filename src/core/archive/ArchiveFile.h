// The archive engine's file access: the archive read at given offsets, entries written, folders made
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

    // Opens the regular file at nativePath, leaving others free to write, rename or remove it (on Windows too: the
    // download writes into an archive while it is unpacked). Returns 0, or an errno value (EISDIR for a folder).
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

// How OutputFile reaches the system: its file created, written, flushed and renamed, and its folder flushed. The
// base class makes the system's own calls; tests put one in front that fails as a full disk does
// (tests/archive/FailDevice.h) or that records the order of the calls. Each returns 0 or an errno value.
class FileWriter
{
public:
    virtual ~FileWriter() = default;
    // Creates path for writing, failing with EEXIST when anything is there (a symbolic link included), and sets
    // handle to it.
    virtual int create(const std::string& path, intptr_t& handle);
    // Writes all size bytes at the file's current position.
    virtual int write(intptr_t handle, const char* data, std::size_t size);
    // Has the system write the pending data of every file on handle's file system to the disk at once (Linux:
    // syncfs), so that the flush() of each file of a batch then finds its data there and waits for nothing; nothing to
    // do on Windows. Only speeds the flushes up: a failure is theirs to report.
    virtual void flushFileSystem(intptr_t handle);
    // Returns once the file's data is on the disk (fdatasync, FlushFileBuffers).
    virtual int flush(intptr_t handle);
    // Renames the closed file from over to: a file there is replaced (on Windows also when read-only, hidden or
    // system; its security descriptor and attributes go to the new file), a symbolic link there is replaced, never
    // followed; a reader of to sees the old file or the new one, never a part.
    virtual int replace(const std::string& from, const std::string& to);
    // As replace, with the replaced file kept under the new name kept (in to's folder), so that it can be put back.
    // POSIX: a second link to the old file (a copy of it where the file system has no links), then the rename;
    // Windows: ReplaceFileW with kept as its backup. On failure to is as it was and kept does not exist.
    virtual int replaceKeeping(const std::string& from, const std::string& to, const std::string& kept);
    // Removes the file path.
    virtual int remove(const std::string& path);
    // Returns once the names in folder (nativePath of a folder) are on the disk: after renames on POSIX systems,
    // where a rename is not durable until its folder is flushed; nothing to do on Windows, whose file system
    // journals its names.
    virtual int flushFolder(const std::string& folder);
};
FileWriter& systemFileWriter();
// Routes the calls of every OutputFile through writer from now on (nullptr: the system's); returns the one before.
FileWriter* setFileWriter(FileWriter* writer);

// The file for an entry, written beside its target and put in its place only when whole and on the disk, so that
// whatever stops the writing (a damaged entry, a full disk, the user, a power cut) leaves the target byte for byte as
// it was. Until commit() the temporary file is removed when the object goes.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates, exclusively, a new temporary file ".<name>.kestrun-XXXXXX" in the folder of nativePath (the target),
    // under a name that nothing there has, and notes whether anything is at the target. Returns 0 or an errno value.
    int create(const std::string& nativePath);
    // Takes the closed file at nativePath, whose data is on the disk already, as the file for the target
    // nativeTarget in the same folder: it moves to a temporary name as create() gives one (so that a stopped run's
    // leftover is swept as the engine's own) and is ready for commit(). Returns 0 or an errno value.
    int adopt(const std::string& nativePath, const std::string& nativeTarget);
    // Returns 0 or an errno value.
    int write(const char* data, std::size_t size);
    // Ends the writing: gives the file its modification time (seconds since 1970, UTC) and, on POSIX systems, the
    // permission bits of the file it will replace, and, for a file to be flushed, has the system start writing its
    // data to the disk without waiting for it, so that the flush() of many files waits about once. Returns 0 or an
    // errno value (a time that cannot be set is left as it is).
    int finish(int64_t modificationTime, bool toBeFlushed = true);
    // FileWriter::flushFileSystem for the file's file system.
    void flushFileSystem();
    // Returns once the file's data is on the disk, and closes it. Returns 0 or an errno value.
    int flush();
    // Closes the file without waiting for the disk: for a file that takes the place of nothing, which a power cut
    // can leave short or missing but never costs an older file. Returns 0 or an errno value.
    int closeUnflushed();
    // True when something was at the target when the file was created: the rename will replace it.
    bool replaces() const
    {
        return m_replaces;
    }
    // Renames the flushed file over the target (see FileWriter::replace). Returns 0, or an errno value with the
    // temporary file removed and the target untouched.
    int commit();
    // As commit, with the replaced target kept under kept (FileWriter::replaceKeeping).
    int commitKeeping(const std::string& kept);
    // The target's folder, as given to create (with its closing delimiter).
    std::string targetFolder() const;
    // The temporary file while it is not committed; empty afterwards.
    const std::string& temporary() const
    {
        return m_temporary;
    }
    // The target, as given to create.
    const std::string& target() const
    {
        return m_target;
    }

private:
    // The platform's parts. close: closes the file if it is open, returning 0 or an errno value. discard: closes the
    // file if it is open and removes it unless it was committed.
    int close();
    void discard();

    intptr_t m_handle = -1;
    std::string m_target;
    std::string m_temporary;
    bool m_replaces = false;
};

// A new name for a temporary file beside nativePath, as the engine names its own (".<name>.kestrun-XXXXXX"), so that
// removeStaleTemporaries clears it away after a stopped run.
std::string temporaryNameBeside(const std::string& nativePath);

// The writer every OutputFile goes through now (setFileWriter).
FileWriter& currentFileWriter();

// Returns once the names in nativeFolder are on the disk (FileWriter::flushFolder). Returns 0 or an errno value.
int flushFolder(const std::string& nativeFolder);

// Removes the files that a run of the engine stopped halfway left in nativeFolder (ending with a delimiter): those
// named as its temporary files are (".<name>.kestrun-XXXXXX"), archive and the files ownFile names as this run's own
// (those waiting to be put in place) excepted. A file that cannot be removed
// stays: it takes nothing's place.
void removeStaleTemporaries(const std::string& nativeFolder, const InputFile& archive,
                            const std::function<bool(const std::string& path)>& ownFile = nullptr);

// removeStaleTemporaries for nativeFolder (ending with a delimiter) and every folder below it, links and junctions not
// followed: before a run writes anything, what a stopped one left anywhere in the installation goes, also the old
// files an update's final phase kept aside when it was stopped (the next run puts the new ones in place again).
void removeStaleTemporariesBelow(const std::string& nativeFolder);

// Creates the file nativePath (replacing one there) with length bytes of which none is written: the system keeps
// them as a hole that reads as zeros and takes no room (POSIX: ftruncate; Windows: a sparse file), for an archive
// of which only some spans will be written with writeSpan. Returns 0 or an errno value.
int createSparseFile(const std::string& nativePath, uint64_t length);

// Writes size bytes of data at offset into the existing file nativePath. Returns 0 or an errno value.
int writeSpan(const std::string& nativePath, uint64_t offset, const void* data, std::size_t size);

// Creates the folder nativePath (its parent must exist). Returns 0 when it exists afterwards as a folder, else an
// errno value (EEXIST when something else than a folder is in the way); created (when given) tells whether this call
// made it.
int makeFolder(const std::string& nativePath, bool* created = nullptr);

// True when nativePath is an existing folder.
bool isFolder(const std::string& nativePath);

// True when anything is at nativePath (a symbolic link is not followed).
bool pathExists(const std::string& nativePath);

// True when nativePath is a symbolic link, or on Windows any reparse point (a junction, a mount point): a path through
// it may lead anywhere on the system.
bool isLink(const std::string& nativePath);

// The first folder below nativeFolder (ending with a delimiter) on the way to native, a path below it, that is a link
// or junction (isLink): what lies through it may be anywhere on the system. Empty when there is none.
std::string linkOnTheWay(const std::string& nativeFolder, const std::string& native);

// nativePath made absolute against the current folder; empty when that fails.
std::string absolutePath(const std::string& nativePath);

// Creates and removes a new file in the folder nativeFolder (ending with a delimiter). True when it could.
bool canCreateFileIn(const std::string& nativeFolder);

} // namespace kestrun::archive
