// DownloadFile against a scripted loopback server, into a temporary folder: the fixture of the download tests
#pragma once

#include "core/net/DownloadFile.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace kestrun::test {

struct Download
{
    // The server plays replies; the download base points at it; tries again without waiting.
    explicit Download(std::vector<ScriptedReply> replies)
        : server(std::move(replies)), base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str())
    {
        http.ReadTimeout = 2000;
        http.ConnectTimeout = 2000;
        http.Retry.waitScale = 0;
    }
    void fetch(const std::string& name = "main.zip", net::DownloadObserver* observer = nullptr)
    {
        DownloadFile(http, name, dir / name, observer);
    }
    std::string file(const std::string& name = "main.zip") const
    {
        return readFile(dir / name);
    }
    // What a failed download left in the partial file beside the local one.
    std::string part(const std::string& name = "main.zip") const
    {
        return readFile(dir / (name + ".part"));
    }
    // The Host header of a request to the server.
    std::string host() const
    {
        return "127.0.0.1:" + std::to_string(server.port());
    }

    ScriptedHttpServer server;
    ScopedEnv base;
    TempDir dir;
    net::TIdHTTP http;
};

} // namespace kestrun::test
