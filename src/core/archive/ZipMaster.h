// The archive component: reads a zip archive's directory and extracts all its entries below a base folder
#pragma once

#include "core/archive/ZipEngine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kestrun::archive {

// Extraction options. The component always extracts with ExtrDirNames | ExtrOverWrite: every entry under its
// stored folders, existing files overwritten, every entry written, the base folder never created.
enum TZipExtrOpt : unsigned {
    ExtrDirNames = 1u << 0,
    ExtrOverWrite = 1u << 1,
    ExtrFreshen = 1u << 2,
    ExtrUpdate = 1u << 3,
    ExtrTest = 1u << 4,
    ExtrForceDirs = 1u << 5,
};

// Error codes. Component codes are recorded by the component itself; engine codes come from the extraction
// of the entries and also set the engine error code. The texts are fixed English, "<path>" being the path
// as it was given and "<entry>" the entry's name as stored in the archive (in UTF-8, control characters written
// as "\x01"). An entry that fails leaves the file it would replace as it was; the entries written before it stay.
namespace ZipError {
// Component codes
constexpr int32_t None = 0;
// "Cannot open archive <path>: <reason>": missing or unreadable ("No such file or directory"), no zip archive
// ("Unrecognized archive format"), a damaged directory ("Central directory points past the end of the archive",
// "Entry count larger than the directory", "Entry count smaller than the directory", "Entries overlap: <entry> and
// <entry>", ...)
constexpr int32_t OpenArchive = 1;
constexpr int32_t EmptyArchive = 2;       // "Archive holds no entries: <path>"
constexpr int32_t BaseDirMissing = 3;     // "Extraction folder does not exist: <path>" (missing, or not a folder)
constexpr int32_t BaseDirNotWritable = 4; // "Cannot create a file in the extraction folder: <path>"
constexpr int32_t NoPassword = 5;         // "No extract password given" (the stored password did not open an entry)
constexpr int32_t EngineFailed = 6;       // "Extraction failed: <reason>" (the archive could not be reopened)
// Engine codes
// "<entry>: <reason>" for a local header or data descriptor that does not agree with the directory
constexpr int32_t EntryHeader = 10;
// "<entry>: <reason>": "Incorrect passphrase" (traditional), "Incorrect passphrase: the AES password verifier does
// not match", "Passphrase required for this entry", "ZIP bad Authentication code",
// "ZIP bad CRC: 0x<found> should be 0x<stored>", "content differs from the release" (a proof set with
// setContentProofs), "Entry data larger than its declared size", "Damaged compressed
// data", "Unsupported compression method: bzip2 (12)", "Unsupported encryption: PKWARE strong encryption", ...
constexpr int32_t EntryData = 11;
constexpr int32_t WriteFile = 12;   // "Cannot write <entry>: <system reason>"
constexpr int32_t UnsafeEntry = 13; // "Entry outside the extraction folder: <entry>", "Entry name not allowed on
                                    // Windows: <entry>" (a stream, a device, a trailing dot or blank, a control
                                    // character or one of < > " | ? *), "Entry would replace the archive itself:
                                    // <entry>"
} // namespace ZipError

// An entry of the archive's directory.
struct TZipEntry
{
    std::string name;    // as stored, with its folders
    int64_t size = 0;    // uncompressed bytes
    bool folder = false; // an entry that makes only its folder
};

// Files an extraction would replace that other programs hold open, found before anything is written.
struct TFilesInUse
{
    std::vector<std::string> files;    // in the wizard's form: ExtrBaseDir followed by the entry's path
    std::vector<std::string> programs; // the programs holding them, where the system names them
    int check = 1;                     // 1 at an extraction's first check, then one more at each check again
};

class TZipMaster
{
public:
    // The component with its stored settings; the password is kestrun::archivePassword().
    TZipMaster();

    // Stored settings.
    unsigned ExtrOptions() const;
    bool Unattended() const;
    const std::string& Password() const; // never print, log or show it
    void setPassword(std::string password);
    int PasswordReqCount() const;
    void setPasswordReqCount(int count); // capped to 0..15
    // Kept as a plain setting: the engine is linked in, so no library is looked for in this folder.
    const std::string& DLLDirectory() const;
    void setDLLDirectory(std::string folder);

    // The extraction base folder, in the wizard's form; it must exist when Extract runs.
    const std::string& ExtrBaseDir() const;
    void setExtrBaseDir(std::string folder);

    // The archive, in the wizard's form. Setting it reads the directory at once; a failure is recorded as
    // the component error (nothing is raised) and the following Extract fails.
    const std::string& ZipFileName() const;
    void setZipFileName(std::string path);
    // The entries that Extract unpacks, by their names as the directory gives them; unset (at first): every entry.
    // The others are neither read nor checked nor written, nor counted in ReplacedFiles and the progress, so their
    // bytes may be absent from the archive file. Extract refuses a name the directory does not hold with OpenArchive
    // ("Damaged central directory") before anything is written.
    void setChosenEntries(std::optional<std::unordered_set<std::string>> names);
    // Set: the files Extract writes wait whole and on the disk beside their targets in staging (which must outlive the
    // extraction) instead of taking their places; staging puts them in place later, all together. nullptr (at first):
    // each file takes its place as soon as it is whole.
    void setStaging(StagedFiles* staging);
    // false: a file Extract writes where nothing was is put in place without waiting for the disk, so that a power
    // cut can leave it short (for a first installation, which the next run repairs: it compares every file); a file
    // that replaces one is on the disk before its rename all the same. true (at first): every file waits.
    void setFlushNewFiles(bool flush);
    // Set: the archive's entries are these (see directoryFromLocalHeaders), for an archive file that holds only
    // their bytes; unset (at first): its own central directory. Takes effect with the next ZipFileName.
    void setDirectory(std::optional<ZipDirectory> directory);
    // Set: each entry's content must also match its proof (see ContentProofs), or the entry fails with EntryData
    // "<entry>: content differs from the release". Unset (at first): the CRC alone.
    void setContentProofs(ContentProofs proofs);
    // Set: the archive is still being downloaded while Extract runs (on another thread than the download's); Extract
    // waits for the bytes of each entry as it comes to it. nullptr (at first): the archive is whole.
    void setArriving(const ArrivingBytes* arriving);
    // The entries of the directory last read; empty when none could be read.
    const std::vector<TZipEntry>& entries() const;
    // The files below ExtrBaseDir that extracting the directory last read would replace, each once, as paths
    // relative to ExtrBaseDir with "/" separators, resolved as the engine resolves them (on Linux a name that
    // matches an existing one without regard to case takes its spelling). Entries the engine refuses (unsafe names,
    // the archive itself) and folders are left out.
    std::vector<std::string> ReplacedFiles() const;
    // Raises OnFilesInUse while other programs hold files of ReplacedFiles(), as Extract does before its first entry:
    // for work that touches those files before the extraction (a backup of them).
    void WaitWhileFilesInUse();

    // Extracts every entry below ExtrBaseDir. Returns the component error code: 0 when none was recorded.
    // The component error is cleared first; the engine error code is not. Before the first entry is written, while
    // other programs hold files it would replace, OnFilesInUse is raised and the files are checked again when it
    // returns (where files cannot be held, nothing is checked). An exception thrown by OnTotalProgress,
    // OnProcessMessages or OnFilesInUse (the user stopped the work) passes unchanged, with every file closed, the
    // entry being written removed (the file it would replace stays as it was) and the archive kept.
    int32_t Extract();

    // The component error code and the text of the latest error recorded.
    int32_t ErrCode() const;
    const std::string& ErrMessage() const;
    // The code of the latest error the engine reported; 0 at first, never reset afterwards.
    int32_t EngineErrCode() const;
    // The bytes of entry content the last Extract wrote, as of its latest progress report (after every entry).
    int64_t bytesWritten() const;

    // Progress: totalSize the bytes of the job, perCent done * 100 / total rounded down (0 while either is
    // 0); perCent 101 with totalSize 0 when a directory read ends and when an extraction ends.
    std::function<void(TZipMaster& sender, int64_t totalSize, int32_t perCent)> OnTotalProgress;
    // Called after every progress report: lets pending window messages run.
    std::function<void()> OnProcessMessages;
    // Files the extraction would replace are held open: returns to check again, throws to give up (nothing of the
    // archive written). Unset: the engine runs without the check.
    std::function<void(TZipMaster& sender, const TFilesInUse& held)> OnFilesInUse;

private:
    friend class ExtractSink;
    bool readDirectory();
    bool isChosen(const std::string& name) const;
    bool directoryHoldsChosen() const;
    std::string nativeBaseDir() const;
    bool checkBaseDir(std::string& nativeBase);
    std::vector<std::string> replacedBelow(const std::string& nativeBase) const;
    void waitWhileFilesInUse(const std::string& nativeBase);
    void recordError(int32_t code, std::string text);
    void recordEngineError(int32_t code, std::string text);
    void reportProgress(int64_t totalSize, int32_t perCent);

    std::string m_password;
    int m_passwordReqCount = 1;
    std::string m_dllDirectory;
    std::string m_extrBaseDir;
    std::string m_zipFileName;
    std::vector<TZipEntry> m_entries;
    std::optional<std::unordered_set<std::string>> m_chosen;
    StagedFiles* m_staging = nullptr;
    bool m_flushNewFiles = true;
    std::optional<ZipDirectory> m_directory;
    ContentProofs m_proofs;
    const ArrivingBytes* m_arriving = nullptr;
    int32_t m_errCode = 0;
    std::string m_errMessage;
    int32_t m_engineErrCode = 0;
    int64_t m_bytesWritten = 0;
};

} // namespace kestrun::archive
