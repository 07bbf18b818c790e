// A real nginx on a free port of 127.0.0.1 serving one folder
#include "support/NginxServer.h"

#include "support/ScriptedHttpServer.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestrun::test {

namespace {

// Runs nginx as a child process over a folder and reads back what it answered. The constructor
// writes a configuration into the temporary directory, starts nginx with it and waits for the port
// to listen. The base URL is made from the scheme and port that this leaves behind. The answers
// come from the access log, whose line format is set in the configuration and split apart again in
// answers, so the two have to change together.
constexpr int startMs = 5000;

// Without a master process nginx serves in the process started, as the user who started it: the configuration needs
// no user switch and no path outside dir.
std::string configuration(const std::string& dir, const std::string& folder, std::uint16_t port, const std::string& tls)
{
    // An empty tls decides two things at once: the listen line gets no "ssl", and no certificate
    // directives follow the root.
    return "master_process off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
           "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
           "    log_format answers '$status $body_bytes_sent $request_uri \"$http_range\"';\n"
           "    access_log " +
           dir +
           "/access.log answers;\n"
           "    client_body_temp_path " +
           dir + "/tmp/body;\n    proxy_temp_path " + dir +
           "/tmp/proxy;\n"
           "    fastcgi_temp_path " +
           dir + "/tmp/fastcgi;\n    uwsgi_temp_path " + dir +
           "/tmp/uwsgi;\n"
           "    scgi_temp_path " +
           dir +
           "/tmp/scgi;\n    default_type application/octet-stream;\n"
           "    server {\n        listen 127.0.0.1:" +
           std::to_string(port) + (tls.empty() ? "" : " ssl") + ";\n        root " + folder + ";\n" + tls +
           "    }\n}\n";
}

} // namespace

NginxServer::NginxServer(const std::string& folder, const std::string& certificateFile, const std::string& keyFile)
{
    std::string tls;
    if (!certificateFile.empty()) {
        m_scheme = "https";
        tls = "        ssl_certificate " + certificateFile + ";\n        ssl_certificate_key " + keyFile + ";\n";
    }
    // nginx creates tmp/body and its siblings itself but not their parent, so tmp has to exist
    // before the start.
    writeFile(m_dir / "tmp/.keep", "");
    // a port found free may be taken again before nginx binds it: a few tries
    for (int attempt = 0; attempt < 3 && !m_process; ++attempt) {
        m_port = unusedLoopbackPort();
        // Written anew on each try, because the port is part of the configuration.
        writeFile(m_dir / "nginx.conf", configuration(m_dir.path(), folder, m_port, tls));
        // With "daemon off;" nginx stays in the process started here, so m_process holds the
        // server itself and not a launcher that exits at once.
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{"nginx", "-c", m_dir / "nginx.conf", "-p",
                                                                            m_dir.path() + "/", "-g", "daemon off;"},
                                                   m_dir / "nginx.out");
        // Only a try that listens leaves m_process set, which both ends the loop and passes the
        // check after it.
        if (!waitForListener(m_port, startMs))
            m_process.reset();
    }
    if (!m_process)
        throw std::runtime_error("nginx did not start: " + readFile(m_dir / "error.log") +
                                 readFile(m_dir / "nginx.out"));
}

std::uint16_t NginxServer::port() const
{
    return m_port;
}

std::string NginxServer::baseUrl() const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::vector<NginxServer::Answer> NginxServer::answers(std::size_t count) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMs);
    std::string text = readFile(m_dir / "access.log");
    // Line ends are counted, so a line still being written does not count. With count 0 the log is
    // taken as it stands; after the deadline fewer answers than count are returned, without an
    // error.
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < count &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = readFile(m_dir / "access.log");
    }
    std::vector<Answer> answers;
    std::istringstream log(text);
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        Answer answer;
        fields >> answer.status >> answer.bodyBytes >> answer.path;
        // The rest of the line is the quoted Range value, spaces included: from 206 10 /a.zip
        // "bytes=0-9" the three fields are taken first, then the quotes are cut off, leaving
        // bytes=0-9.
        std::getline(fields >> std::ws, answer.range);
        if (answer.range.size() >= 2)
            answer.range = answer.range.substr(1, answer.range.size() - 2);
        answers.push_back(answer);
    }
    return answers;
}

} // namespace kestrun::test
