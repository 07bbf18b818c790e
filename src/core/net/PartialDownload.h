// A download's file while it arrives: written beside its target, kept between tries and runs with a side file that
// says what it is part of, and put in the target's place only when whole
#pragma once

#include "core/net/DownloadObserver.h"
#include "core/net/FileStream.h"
#include "core/net/OutputStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::net {

// What the side file keeps of a partial file: the address it comes from, the version of the file it is part of (an
// entity tag or a modification date, sent back in "If-Range") and the file's whole length.
struct ResumeInfo
{
    std::string address;
    std::string validator;
    std::uint64_t length = 0;
};

// The side file's text for info, and back; nothing for a text that is not one.
std::string formatResumeInfo(const ResumeInfo& info);
std::optional<ResumeInfo> parseResumeInfo(std::string_view text);

// Removes what a download to localPath left to be continued: its partial file and side file.
void discardPartialDownload(const std::string& localPath);

// The partial file "<localPath>.part" and its side file "<localPath>.part.resume". Writing to it feeds the observer
// with the same bytes, so that the observer always has seen exactly the file from its start.
class PartialDownload : public OutputStream
{
public:
    // Opens the partial file, keeping what an earlier try or run left in it, and reads its side file (one that
    // cannot be opened or read counts as none: the file is not continued). Raises EFCreateError "Cannot create file
    // %s" with localPath as given when the file there could not be replaced or the partial file cannot be made.
    PartialDownload(const std::string& localPath, DownloadObserver* observer);
    // Closes the partial file; it stays with its side file unless commit() put it in place.
    ~PartialDownload() override;
    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;

    // The bytes the partial file holds.
    std::uint64_t size() const;
    // What the side file says, when the partial file may be continued with it: it is part of the file at address
    // and holds some of its bytes but not all.
    std::optional<ResumeInfo> resumable(const std::string& address) const;

    // The file starts anew from byte 0; info (when there is one) replaces the side file, else it goes. A side file
    // that cannot be written is left out: the file is then continued by this run only.
    void startOver(const std::optional<ResumeInfo>& info);
    // The file goes on at its end; the observer first gets, read back from the disk, whatever of it it has not seen.
    // Raises Exception "Stream read error" when the partial file cannot be read.
    void continueAtEnd();
    // True when the file holds bytes from before its last continuation (of this run or an earlier one): its bytes
    // are not all of one answer.
    bool continued() const;

    void write(const char* data, std::size_t size) override;
    std::uint64_t position() const override;
    // Asks the disk for the room the file will take and gives it back at once: the partial file's length stays the
    // count of bytes that arrived, which a run after a crash continues from.
    bool setSize(std::uint64_t size) override;

    // The file is whole: the observer judges it. When the observer refuses it, the partial file and side file are
    // removed and its exception passes unchanged.
    void judge();
    // After a refusal: a new, empty partial file without side file, as for a file never fetched. Raises EFCreateError
    // as the constructor does.
    void renew();
    // The judged file takes the target's place and the side file goes. durable: the file's bytes, then its move, are
    // written through to the disk first, so that a power cut leaves the old file or the new one, whole. Raises
    // EFCreateError "Cannot create file %s" with localPath when the target cannot be replaced, Exception "Stream write
    // error" when the bytes cannot be written through.
    void commit(bool durable);

private:
    void openPartFile();
    std::optional<ResumeInfo> readSideFile() const;
    void writeSideFile(const std::optional<ResumeInfo>& info);
    void removeFiles();
    [[noreturn]] void raiseCreateError() const;

    std::string m_localPath;
    std::string m_partPath;
    std::string m_sidePath;
    DownloadObserver* m_observer;
    std::unique_ptr<TFileStream> m_file;
    std::optional<ResumeInfo> m_info;
    bool m_observerStarted = false;
    std::uint64_t m_observed = 0;
    bool m_continued = false;
};

} // namespace kestrun::net
