// Cancel in the Win32 window while a fetch waits on the network: the window's messages run there too
#include "BoxAnswerer.h"
#include "OpenWindow.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <winsock2.h>
#include <ws2tcpip.h>

using namespace kestrun;

namespace {

// A loopback socket that listens and never accepts: a client's connection is made and its answer never comes.
class SilentListener
{
public:
    SilentListener()
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        const auto* name = reinterpret_cast<sockaddr*>(&address);
        if (::bind(m_socket, name, length) != 0 || ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket: " << WSAGetLastError();
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        ::closesocket(m_socket);
        WSACleanup();
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // True once a client's connection waits in the backlog.
    bool connectionWaiting() const
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        timeval now{0, 0};
        return ::select(0, &readable, nullptr, nullptr, &now) > 0;
    }
    std::string baseUrl() const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/velor07/";
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
};

// What the timer of the running test does; a timer procedure carries no context of its own.
std::function<void()>* timerAction = nullptr;

void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (timerAction)
        (*timerAction)();
}

} // namespace

// Cancel, clicked and confirmed while the first fetch waits for its answer, ends the step there: no read limit, no
// further try, no error box.
TEST(FetchCancel, CancelConfirmedWhileAFetchWaitsForItsAnswerStopsIt)
{
    const SilentListener silent;
    test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", silent.baseUrl().c_str());
    test::OpenWindow window;
    window->form().IdHTTP.ReadTimeout = 20000; // a Cancel that does not stop the wait ends in an error box
    window->form().IdHTTP.Retry.furtherTries = 0;
    test::SeenWinBox seen;
    test::BoxAnswerer yes(
        seen, [](HWND box) { test::clickBoxButton(box, IDYES); }, true);
    int pageAfterCancel = -1;
    std::function<void()> clickCancel = [&] {
        if (pageAfterCancel != -1 || !silent.connectionWaiting())
            return;
        pageAfterCancel = -2; // the question's own message loop runs this timer too
        SendMessageW(window->control("btCANCEL"), BM_CLICK, 0, 0);
        pageAfterCancel = window->form().activePage();
    };
    timerAction = &clickCancel;
    // a timer message is dispatched only where the window's messages run: after Next, that is inside the fetch
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, onTimer);
    for (int i = 0; i < 3; ++i)
        SendMessageW(window->control("btNEXT"), BM_CLICK, 0, 0);
    KillTimer(nullptr, timer);
    timerAction = nullptr;
    EXPECT_EQ(pageAfterCancel, wizard::Abort);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "De installatie is niet voltooid.\r\nBent u zeker ?");
    EXPECT_EQ(window->form().activePage(), wizard::Abort);
}
