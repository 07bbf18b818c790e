// A real static HTTPS server on a free port of 127.0.0.1 serving one folder: Python's http.server behind TLS. The
// Linux shell starts it in the background, beside the Windows tests too, and it tells its port through a file.
#include "support/TlsStaticServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kestrun::test {

namespace {

constexpr int startMs = 10000;

// The handshake runs in each request's thread, so a client that stalls or refuses it never blocks the others.
// The port is written once the server listens; a server left behind by a test that died ends after half an hour.
const char* const serverScript = R"(import functools, http.server, os, ssl, sys, threading
certificate, key, folder, port_file = sys.argv[1:5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
threading.Timer(1800, os._exit, [0]).start()
server.serve_forever()
)";

} // namespace

TlsStaticServer::TlsStaticServer(const std::string& folder)
    : TlsStaticServer(folder, std::make_shared<TestCertificates>(), TestCertificates::Kind::Good)
{
}

TlsStaticServer::TlsStaticServer(const std::string& folder, std::shared_ptr<const TestCertificates> certificates,
                                 TestCertificates::Kind kind)
    : m_certificates(std::move(certificates))
{
    const std::string portFile = m_dir / "port";
    const std::string output = commandOutput(
        "python3 -c " + shellQuote(serverScript) + " " + shellQuote(m_certificates->certificateFile(kind)) + " " +
        shellQuote(m_certificates->keyFile()) + " " + shellQuote(folder) + " " + shellQuote(portFile) +
        " </dev/null >" + shellQuote(m_dir / "server.log") + " 2>&1 & echo $!");
    m_pid = std::atol(output.c_str());
    if (m_pid <= 0) // never "kill 0", which would stop the whole process group
        throw std::runtime_error("the static HTTPS server could not be started: " + output);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMs);
    while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_port = static_cast<std::uint16_t>(std::atoi(readFile(portFile).c_str()));
    if (m_port == 0) {
        const std::string log = readFile(m_dir / "server.log");
        runCommand("kill " + std::to_string(m_pid));
        throw std::runtime_error("the static HTTPS server did not start for " + folder + ": " + log);
    }
}

TlsStaticServer::~TlsStaticServer()
{
    runCommand("kill " + std::to_string(m_pid));
}

std::uint16_t TlsStaticServer::port() const
{
    return m_port;
}

std::string TlsStaticServer::baseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + "/";
}

const TestCertificates& TlsStaticServer::certificates() const
{
    return *m_certificates;
}

} // namespace kestrun::test
