// A helper program run beside a test
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a helper program for as long as a ChildProcess object lives. The constructor spawns it and,
// without a log file, keeps the read end of a pipe to its standard output. readLine moves bytes
// from that pipe into m_pending and hands them out line by line, and the destructor ends the
// program and collects its exit status. waitForListener stands apart: it tries a local port until
// a connection succeeds. Timeouts are measured on a steady clock, so changes of the system time do
// not affect them.
extern char** environ;

namespace kestrun::test {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll() takes a negative timeout as "wait forever".
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logFile)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp finds the end of the list by this null pointer. The other pointers refer to the
    // strings in argv, which outlive the call.
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copy that dup2 makes
    // at 1 does not inherit the flag and stays open.
    if (logFile.empty() && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (logFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Copying 1 after it was opened gives both streams one file position, so they do not
        // overwrite each other's text.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const int status = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or reading would never report the end of the output.
    if (logFile.empty()) {
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
    }
    if (status != 0) {
        // The destructor does not run when a constructor throws, so the pipe is closed here.
        if (m_output >= 0)
            ::close(m_output);
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess()
{
    ::kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the program still runs; any other result ends the loop, and a
    // program that has ended is reaped by the same call.
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_output >= 0)
        ::close(m_output);
}

pid_t ChildProcess::pid() const
{
    return m_pid;
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs)
{
    // One deadline covers the whole call, so output arriving in small pieces does not extend the
    // wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looked at before polling, since one read can bring several lines. Text without a newline
        // stays in m_pending for a later call.
        const auto newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        pollfd entry{m_output, POLLIN, 0};
        if (m_output < 0 || ::poll(&entry, 1, remainingMs(deadline)) <= 0)
            return std::nullopt;
        char buffer[512];
        const ssize_t received = ::read(m_output, buffer, sizeof buffer);
        // 0 means the output has ended, a negative value that reading failed.
        if (received <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(received));
    }
}

bool waitForListener(std::uint16_t port, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // Each attempt takes a new socket, as the state of one whose connect failed is not
        // specified. The loop tests the time last, so even a timeout of 0 gets one attempt.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (remainingMs(deadline) > 0);
    return false;
}

} // namespace kestrun::test
