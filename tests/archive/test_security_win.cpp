// The archive engine on Windows: a file that replaces another keeps that file's access rules (its DACL), where a new
// file takes the folder's
#include "ArchiveTest.h"
#include "core/common/Settings.h"
#include "core/platform/WideText.h"

#include <vector>
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

using namespace kestrun;
using test::ArchiveTest;

namespace {

// The file's DACL in the security descriptor language; empty when it cannot be read.
std::wstring daclOf(const std::string& path)
{
    const std::wstring wide = platform::widen(path);
    DWORD needed = 0;
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    if (needed == 0 || !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
        return {};
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

void setDacl(const std::string& path, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(SetFileSecurityW(platform::widen(path).c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
}

// rules with everyone's access taken away where they grant some, else with read access for everyone added: other
// rules than a new file gets, on Windows as under Wine (which keeps no more than the Unix permission bits tell).
std::wstring otherRules(std::wstring rules)
{
    const std::size_t everyone = rules.find(L";;;WD)");
    if (everyone == std::wstring::npos)
        return rules + L"(A;;FR;;;WD)";
    const std::size_t start = rules.rfind(L'(', everyone);
    return rules.erase(start, everyone + 6 - start);
}

} // namespace

TEST_F(ArchiveTest, AReplacedFileKeepsItsAccessRules)
{
    test::writeFile(base + "/KORVINAX.EXE", "MZ old");
    const std::wstring fresh = daclOf(base + "/KORVINAX.EXE");
    ASSERT_NE(fresh, L"");
    setDacl(base + "/KORVINAX.EXE", otherRules(fresh));
    const std::wstring rules = daclOf(base + "/KORVINAX.EXE");
    ASSERT_NE(rules, fresh) << platform::narrow(rules);
    test::makeZip(archive, {{"KORVINAX.EXE", "MZ new"}, {"NEW.TXT", "new"}}, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ new");
    EXPECT_EQ(platform::narrow(daclOf(base + "/KORVINAX.EXE")), platform::narrow(rules));
    EXPECT_EQ(platform::narrow(daclOf(base + "/NEW.TXT")), platform::narrow(fresh));
}
