// The archive engine on Windows: a refused stream name leaves no stream on the file it names, a device name no file
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/platform/WideText.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace kestrun;
using namespace kestrun::test;

namespace {

// True when the system opens something under path: a file, a stream of one, or a device.
bool opens(const std::string& path)
{
    const HANDLE file =
        CreateFileW(platform::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

TEST(ArchiveStreams, StreamAndDeviceNamesWriteNothing)
{
    TempDir dir;
    const std::string base = dir / "VELOR07";
    writeFile(base + "/KORVINAX.EXE", "MZ old");
    for (const std::string name : {"KORVINAX.EXE:evil", "KORVINAX.EXE:evil:$DATA", "NUL.txt", "CON", "COM1"}) {
        SCOPED_TRACE(name);
        makeRawZip(base + "/main.zip", {{name, "evil"}});
        archive::TZipMaster zip;
        try {
            archive::UnzipFile(zip, base + "/main.zip");
            ADD_FAILURE() << "unpacked";
        } catch (const Exception& error) {
            EXPECT_EQ(error.message(), "Unzip Error:13: Entry name not allowed on Windows: " + name);
        }
        EXPECT_FALSE(opens(base + "/KORVINAX.EXE:evil"));
        EXPECT_EQ(readFile(base + "/KORVINAX.EXE"), "MZ old");
        EXPECT_EQ(readFile(base + "/main.zip").size(), rawZipBytes({{name, "evil"}}).size());
    }
}
