// Reading and replacing the data dir's small files: regular files only, capped, and a failed
// replace leaves the old file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "NoRoom.h"
#include "platform/core/DataFile.h"

namespace pileup {
namespace {

namespace fs = std::filesystem;
using Status = DataFileRead::Status;

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pileup-datafile-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    void Write(const std::string& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string dir;
};

TEST_F(DataFileTest, ReadsOnlyRegularFilesUpToTheCap) {
    Write(Path("small.json"), "{\"a\": 1}");
    Write(Path("big.json"), std::string(5000, 'x'));
    fs::create_symlink(Path("small.json"), Path("link.json"));
    fs::create_symlink("/dev/zero", Path("zero.json"));
    fs::create_directory(Path("folder.json"));
#if !defined(__EMSCRIPTEN__)                                  // node's file system has no fifos: mkfifo makes a plain file there
    ASSERT_EQ(::mkfifo(Path("fifo.json").c_str(), 0644), 0);  // nobody writes it: a blocking open would hang
#endif

    struct Case {
        const char* name;
        Status status;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"small.json", Status::Ok, 8},
        {"link.json", Status::Ok, 8},
        {"big.json", Status::TooBig, 0},
        {"zero.json", Status::NotRegular, 0},
        {"folder.json", Status::NotRegular, 0},
#if !defined(__EMSCRIPTEN__)
        {"fifo.json", Status::NotRegular, 0},
#endif
        {"missing.json", Status::Missing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileRead r = ReadDataFile(Path(c.name), 4096);
        EXPECT_EQ(r.status, c.status) << r.Problem();
        EXPECT_EQ(r.text.size(), c.bytes);
    }
    EXPECT_EQ(ReadDataFile(Path("big.json"), 4096).Problem(), "is larger than 4 KB");
    EXPECT_EQ(ReadDataFile(Path("zero.json"), 4096).Problem(), "is not a regular file");

    const DataFileRead head = ReadDataFile(Path("big.json"), 4096, true);
    EXPECT_TRUE(head.ok());
    EXPECT_TRUE(head.truncated);
    EXPECT_EQ(head.text.size(), 4096u);
}

TEST_F(DataFileTest, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    const std::string path = Path("ads-network.json");
    std::string error;
    ASSERT_TRUE(ReplaceDataFile(path, "{\"lifetimeRevenue\":1.5}", error)) << error;
    EXPECT_EQ(Read(path), "{\"lifetimeRevenue\":1.5}");
    {
        test::NoRoom full;
        EXPECT_FALSE(ReplaceDataFile(path, "{\"lifetimeRevenue\":2.5}", error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "{\"lifetimeRevenue\":1.5}");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A link planted under the temporary name is removed, not written through.
    Write(Path("victim"), "keep");
    fs::create_symlink(Path("victim"), path + ".tmp");
    ASSERT_TRUE(ReplaceDataFile(path, "{\"lifetimeRevenue\":3}", error)) << error;
    EXPECT_EQ(Read(Path("victim")), "keep");
    EXPECT_EQ(Read(path), "{\"lifetimeRevenue\":3}");

    // A folder that is not there: nothing is created, the reason is given.
    EXPECT_FALSE(ReplaceDataFile(Path("no/such/file.json"), "x", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace pileup
