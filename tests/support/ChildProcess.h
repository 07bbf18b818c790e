// A helper program run beside a test (proxy, static server): started on construction, stopped on destruction
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrun::test {

class ChildProcess
{
public:
    // Starts argv[0], found on PATH, with standard input from /dev/null. With an empty logFile, standard
    // output comes to readLine() and standard error is dropped; otherwise both go to logFile.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& logFile = {});
    // Stops the program (SIGTERM, then SIGKILL when it has not ended within a few seconds).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;
    // The next line of standard output; nothing when none came within timeoutMs or the output ended.
    std::optional<std::string> readLine(int timeoutMs);

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
};

// Waits until something accepts connections on 127.0.0.1:port; false when nothing did within timeoutMs.
bool waitForListener(std::uint16_t port, int timeoutMs);

} // namespace kestrun::test
