// The proxy login dialog of the Win32 window, driven by window messages as a user's typing and clicks would be
#include "BoxAnswerer.h"
#include "core/platform/WideText.h"
#include "win32/EditControls.h"
#include "win32/ProxyLoginDialog.h"

#include <gtest/gtest.h>

using namespace kestrun;

namespace {

struct SeenLogin
{
    std::string caption;
    std::string user;
    bool refusedShown = false;
    bool masked = false;
};

// Answers the next login dialog: records it, types user and password into its fields and presses the key, or
// clicks the button with the id.
std::optional<wizard::ProxyCredentials> answered(const wizard::ProxyLoginQuestion& question, SeenLogin& seen,
                                                 const std::string& password, int button, WPARAM key = 0)
{
    test::SeenWinBox box;
    test::BoxAnswerer answerer(box, [&](HWND dialog) {
        seen.caption = win32::windowText(dialog);
        seen.user = win32::windowText(GetDlgItem(dialog, win32::kProxyUserId));
        seen.refusedShown = GetDlgItem(dialog, win32::kProxyRefusedId) != nullptr;
        seen.masked = GetWindowLongPtrW(GetDlgItem(dialog, win32::kProxyPasswordId), GWL_STYLE) & ES_PASSWORD;
        SendMessageW(GetDlgItem(dialog, win32::kProxyUserId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ann"));
        SendMessageW(GetDlgItem(dialog, win32::kProxyPasswordId), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(platform::widen(password).c_str()));
        if (key)
            test::pressKey(dialog, key);
        else
            test::clickBoxButton(dialog, button);
    });
    return win32::AskProxyLogin(nullptr, question);
}

} // namespace

TEST(ProxyLoginDialog, AsksForTheLoginMaskedAndCancelGivesNone)
{
    const struct
    {
        const char* what;
        wizard::ProxyLoginQuestion question;
        int button;
        WPARAM key;
        bool given;
    } cases[] = {
        {"OK", {"127.0.0.1:3128", "", false}, IDOK, 0, true},
        {"Enter after a refusal", {"127.0.0.1:3128", "ann", true}, 0, VK_RETURN, true},
        {"Annuleer", {"127.0.0.1:3128", "", false}, IDCANCEL, 0, false},
        {"Escape", {"127.0.0.1:3128", "ann", true}, 0, VK_ESCAPE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SeenLogin seen;
        const auto login = answered(c.question, seen, "s3cret", c.button, c.key);
        EXPECT_EQ(seen.caption, "Aanmelden bij de proxyserver");
        EXPECT_EQ(seen.user, c.question.user);
        EXPECT_EQ(seen.refusedShown, c.question.refused);
        EXPECT_TRUE(seen.masked);
        ASSERT_EQ(login.has_value(), c.given);
        if (login) {
            EXPECT_EQ(login->user, "ann");
            EXPECT_EQ(login->password.view(), "s3cret");
        }
    }
}
