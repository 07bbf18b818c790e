// A download's file while it arrives, its side file, and its move into place
#include "core/net/PartialDownload.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/platform/FileSystem.h"

#include <array>
#include <charconv>
#include <vector>

namespace kestrun::net {

namespace {

constexpr std::string_view firstLine = "Kestrun 07 Setup partial download 1";
// A side file is a few lines; anything longer is not one of ours.
constexpr std::uint64_t maxSideFileSize = 64 * 1024;

// The value of the line "<key> <value>" among lines; nothing when there is none.
std::optional<std::string_view> valueOf(const std::vector<std::string_view>& lines, std::string_view key)
{
    for (const std::string_view line : lines) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

} // namespace

std::string formatResumeInfo(const ResumeInfo& info)
{
    return std::string(firstLine) + "\naddress " + info.address + "\nvalidator " + info.validator + "\nlength " +
           std::to_string(info.length) + "\n";
}

std::optional<ResumeInfo> parseResumeInfo(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut off while it was written
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.empty() || lines.front() != firstLine)
        return std::nullopt;
    const auto address = valueOf(lines, "address");
    const auto validator = valueOf(lines, "validator");
    const auto length = valueOf(lines, "length");
    ResumeInfo info;
    if (!address || !validator || !length ||
        std::from_chars(length->data(), length->data() + length->size(), info.length).ptr !=
            length->data() + length->size() ||
        info.length == 0)
        return std::nullopt;
    info.address = *address;
    info.validator = *validator;
    return info;
}

PartialDownload::PartialDownload(const std::string& localPath, DownloadObserver* observer)
    : m_localPath(localPath), m_partPath(localPath + ".part"), m_sidePath(localPath + ".part.resume"),
      m_observer(observer)
{
    // what could not be emptied in place is not replaced either; the failure comes before anything goes on the wire
    if (!TFileStream::canReplace(localPath))
        raiseCreateError();
    openPartFile();
    if (platform::fileExists(m_sidePath))
        m_info = readSideFile();
}

PartialDownload::~PartialDownload() = default;

std::uint64_t PartialDownload::size() const
{
    return m_file ? m_file->length() : 0;
}

std::optional<ResumeInfo> PartialDownload::resumable(const std::string& address) const
{
    const std::uint64_t bytes = size();
    if (!m_info || m_info->address != address || bytes == 0 || bytes >= m_info->length)
        return std::nullopt;
    return m_info;
}

void PartialDownload::startOver(const std::optional<ResumeInfo>& info)
{
    m_file->truncate(0);
    writeSideFile(info);
    if (m_observer)
        m_observer->restart();
    m_observerStarted = true;
    m_observed = 0;
    m_continued = false;
}

void PartialDownload::continueAtEnd()
{
    const std::uint64_t end = size();
    m_file->truncate(end);
    m_continued = m_continued || end > 0;
    // nobody to read the bytes back for, or the observer saw every byte as it arrived
    if (!m_observer || (m_observerStarted && m_observed == end)) {
        m_observerStarted = true;
        m_observed = end;
        return;
    }
    m_observer->restart();
    m_observerStarted = true;
    m_observed = 0;
    std::array<char, 32768> buffer{};
    while (m_observed < end) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - m_observed));
        if (!m_file->readAt(m_observed, buffer.data(), piece))
            throw Exception(Translate("Stream read error"));
        m_observer->append(buffer.data(), piece);
        m_observed += piece;
    }
}

bool PartialDownload::continued() const
{
    return m_continued;
}

void PartialDownload::write(const char* data, std::size_t size)
{
    // the observer sees the bytes first: what it refuses never reaches the disk
    if (m_observer)
        m_observer->append(data, size);
    m_file->write(data, size);
    m_observed += size;
}

std::uint64_t PartialDownload::position() const
{
    return m_file->position();
}

bool PartialDownload::setSize(std::uint64_t size)
{
    return size <= m_file->position() || m_file->hasRoomFor(size);
}

void PartialDownload::judge()
{
    if (!m_observer)
        return;
    try {
        m_observer->finished(m_file->position());
    } catch (...) {
        m_file.reset();
        removeFiles();
        throw;
    }
}

void PartialDownload::commit(bool durable)
{
    if (durable)
        m_file->flush();
    m_file.reset();
    if (!TFileStream::replace(m_partPath, m_localPath, durable))
        raiseCreateError();
    platform::deleteFile(m_sidePath);
}

void PartialDownload::renew()
{
    openPartFile();
    m_info.reset();
    m_observerStarted = false;
    m_observed = 0;
    m_continued = false;
}

void PartialDownload::openPartFile()
{
    try {
        m_file = std::make_unique<TFileStream>(m_partPath, TFileStream::OpenMode::Keep);
    } catch (const EFCreateError&) {
        raiseCreateError();
    }
}

std::optional<ResumeInfo> PartialDownload::readSideFile() const
{
    try {
        const TFileStream side(m_sidePath, TFileStream::OpenMode::Keep);
        std::string text(static_cast<std::size_t>(std::min(side.length(), maxSideFileSize)), '\0');
        if (side.readAt(0, text.data(), text.size()))
            return parseResumeInfo(text);
    } catch (const EFCreateError&) {
        // read-only, or held open by another program (a virus scanner): as if there were none
        log::write("The side file " + m_sidePath + " cannot be opened: the partial file is not continued");
    }
    return std::nullopt;
}

void PartialDownload::writeSideFile(const std::optional<ResumeInfo>& info)
{
    m_info = info;
    if (!info) {
        platform::deleteFile(m_sidePath);
        return;
    }
    const std::string text = formatResumeInfo(*info);
    // a side file that cannot be opened is replaced by a new one where it can be removed
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TFileStream side(m_sidePath);
            side.write(text.data(), text.size());
            return;
        } catch (const EFCreateError&) {
            if (!platform::deleteFile(m_sidePath))
                break;
        }
    }
    // what this run knows of the file still continues it within this run
    log::write("The side file " + m_sidePath + " cannot be written: only this run continues the partial file");
}

void discardPartialDownload(const std::string& localPath)
{
    platform::deleteFile(localPath + ".part");
    platform::deleteFile(localPath + ".part.resume");
}

void PartialDownload::removeFiles()
{
    discardPartialDownload(m_localPath);
}

void PartialDownload::raiseCreateError() const
{
    throw EFCreateError(formatString(Translate("Cannot create file %s"), m_localPath));
}

} // namespace kestrun::net
