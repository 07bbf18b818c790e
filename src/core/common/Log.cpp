// The run's log: one file, opened once, written a line at a time
#include "core/common/Log.h"

#include "core/common/LogFile.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kestrun::log {

namespace {

struct Sink
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
};

Sink& sink()
{
    static Sink instance;
    return instance;
}

// "YYYY-MM-DD HH:MM:SS.mmm " for now, in local time.
std::string timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localTime(seconds, local);
    char text[64]; // room for any int the compiler may assume
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

// text with every line break (CR, LF or CR LF) followed by the indent of a continuation line.
std::string indented(std::string_view text, std::size_t indent)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            result += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        result += '\n';
        result.append(indent, ' ');
    }
    return result;
}

} // namespace

namespace {

bool start(const std::string& nativePath, bool mustBeNew)
{
    Sink& s = sink();
    const std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.file = openLogFile(nativePath, mustBeNew);
    s.path = s.file ? nativePath : std::string();
    return s.file != nullptr;
}

} // namespace

bool open(const std::string& nativePath)
{
    return start(nativePath, false);
}

bool openNew(const std::string& nativePath)
{
    return start(nativePath, true);
}

void close()
{
    Sink& s = sink();
    const std::lock_guard lock(s.mutex);
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.path.clear();
}

std::string path()
{
    Sink& s = sink();
    const std::lock_guard lock(s.mutex);
    return s.path;
}

void write(std::string_view text)
{
    Sink& s = sink();
    const std::lock_guard lock(s.mutex);
    if (!s.file)
        return;
    try {
        const std::string stamp = timestamp();
        const std::string line = stamp + indented(text, stamp.size()) + "\n";
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fflush(s.file);
    } catch (...) {
        // out of memory for one line: the line is lost, the run goes on
    }
}

std::string seconds(std::chrono::duration<double> span)
{
    char text[64]; // room for any double the compiler may assume
    std::snprintf(text, sizeof text, "%.3f s", span.count());
    return text;
}

std::string fileStamp(const std::tm& local)
{
    char text[64]; // room for any int the compiler may assume
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace kestrun::log
