// Files in use on Windows: another program holding a file without sharing is found before anything is replaced
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/platform/FilesInUse.h"
#include "support/ArchiveFixtures.h"
#include "support/FileHolder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::test;

// Only the file another program holds is in use: not a free file, a missing one or a folder; once let go, none is.
TEST(FilesInUse, TheFileAnotherProgramHoldsAndNoOther)
{
    TempDir dir;
    writeFile(dir / "KORVINAX.EXE", "MZ program");
    writeFile(dir / "free.txt", "free");
    std::filesystem::create_directories(dir / "folder");
    const std::vector<std::string> paths{dir / "free.txt", dir / "KORVINAX.EXE", dir / "missing.txt", dir / "folder"};
    EXPECT_TRUE(platform::filesCanBeInUse());
    FileHolder holder(dir / "KORVINAX.EXE");
    const platform::FilesInUse held = platform::filesInUse(paths);
    EXPECT_EQ(held.files, std::vector<std::string>{dir / "KORVINAX.EXE"});
    // Wine's Restart Manager names no program; Windows' names the holder
    for (const std::string& program : held.programs)
        EXPECT_EQ(program, "hold_file.exe");
    holder.release();
    EXPECT_TRUE(platform::filesInUse(paths).files.empty());
}

namespace {

const std::string kOld = "MZ old program";

class ArchiveFilesInUse : public ::testing::Test
{
protected:
    ArchiveFilesInUse()
    {
        writeFile(dir / "VELOR07/KORVINAX.EXE", kOld);
        makeRawZip(dir / "VELOR07/main.zip", {{"HELP/index.txt", "help"}, {"KORVINAX.EXE", "MZ new"}});
    }

    // Nothing of the archive is written yet (the held file is seen by its size: it cannot be read while held), and the
    // archive is there.
    void expectNothingWritten()
    {
        EXPECT_EQ(std::filesystem::file_size(dir / "VELOR07/KORVINAX.EXE"), kOld.size());
        EXPECT_FALSE(std::filesystem::exists(dir / "VELOR07/HELP"));
        EXPECT_TRUE(std::filesystem::exists(dir / "VELOR07/main.zip"));
    }

    TempDir dir;
    archive::TZipMaster zip;
};

} // namespace

// Extract raises OnFilesInUse before its first entry, naming the file in the wizard's form, and checks again when
// the handler returns: once the program has let go, the archive unpacks.
TEST_F(ArchiveFilesInUse, RaisedBeforeAnythingIsWrittenAndCheckedAgain)
{
    FileHolder holder(dir / "VELOR07/KORVINAX.EXE");
    std::vector<archive::TFilesInUse> raised;
    zip.OnFilesInUse = [&](archive::TZipMaster& sender, const archive::TFilesInUse& held) {
        EXPECT_EQ(&sender, &zip);
        raised.push_back(held);
        expectNothingWritten();
        if (raised.size() == 2)
            holder.release();
    };
    archive::UnzipFile(zip, dir / "VELOR07\\main.zip");
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].files, std::vector<std::string>{dir / "VELOR07\\KORVINAX.EXE"});
    EXPECT_EQ(raised[0].check, 1);
    EXPECT_EQ(raised[1].check, 2);
    EXPECT_EQ(readFile(dir / "VELOR07/KORVINAX.EXE"), "MZ new");
    EXPECT_EQ(readFile(dir / "VELOR07/HELP/index.txt"), "help");
}

// A handler that gives up ends the extraction with its exception: nothing of the archive written, the archive kept.
TEST_F(ArchiveFilesInUse, AHandlerThatGivesUpEndsItWithNothingWritten)
{
    FileHolder holder(dir / "VELOR07/KORVINAX.EXE");
    zip.OnFilesInUse = [](archive::TZipMaster&, const archive::TFilesInUse&) { throw EAbort(); };
    EXPECT_THROW(archive::UnzipFile(zip, dir / "VELOR07\\main.zip"), EAbort);
    holder.release();
    expectNothingWritten();
    EXPECT_EQ(readFile(dir / "VELOR07/KORVINAX.EXE"), kOld);
}
