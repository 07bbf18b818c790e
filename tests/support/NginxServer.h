// A real nginx on a free port of 127.0.0.1 serving one folder, plain or through TLS, with a log of what it sent
#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrun::test {

class NginxServer
{
public:
    // One line of the access log per answer.
    struct Answer
    {
        int status = 0;
        std::uint64_t bodyBytes = 0; // of the body nginx sent
        std::string path;            // as requested, e.g. "/velor07/main.zip"
        std::string range;           // the request's "Range" value; "-" when it had none
    };

    // Serves the files under folder (native path) as nginx in the foreground, one process, its pid, logs and
    // temporary files in a folder of its own. With certificate and key files: over TLS. Waits at most a few seconds
    // for it to listen; throws std::runtime_error when it does not.
    explicit NginxServer(const std::string& folder, const std::string& certificateFile = {},
                         const std::string& keyFile = {});

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/" (https for TLS).
    std::string baseUrl() const;
    // The answers logged so far, once there are at least count of them or a few seconds passed (nginx logs an answer
    // just after its last byte went out).
    std::vector<Answer> answers(std::size_t count = 0) const;

private:
    TempDir m_dir;
    std::string m_scheme = "http";
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kestrun::test
