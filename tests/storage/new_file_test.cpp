/*
 * Checks that saveAsNewFile puts a picture under a name nobody holds yet, over a real temporary
 * directory. The fixture makes a fresh directory for each test, and its helpers save one fixed
 * picture under one fixed stem, then list and read back what is on disk. Two tests run on the
 * plain POSIX layer with names already taken by files or symbolic links. The last swaps in the
 * fault-injecting layer and fails one step at a time.
 */
#include "storage/new_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "faulty_file_layer.hpp"

namespace gemwood::storage {
namespace {

namespace fs = std::filesystem;
using fakes::FaultyFileLayer;
using fakes::FileOp;

constexpr std::string_view kPicture = "a picture's bytes";

class NewFileTest : public ::testing::Test {
protected:
    NewFileTest() {
        // mkdtemp overwrites the X's in place, so the string must be writable and afterwards holds
        // the real path.
        std::string pattern = (fs::temp_directory_path() / "gemwood-new-file-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~NewFileTest() override {
        // The error_code overload keeps a failed clean-up from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    NewFile save(FileLayer& files) { return saveAsNewFile(files, dir_.string(), "card-7", ".png", kPicture); }

    // Sorted because directory order is unspecified. Dot files are listed too, so a leftover
    // temporary file shows up.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // A missing file reads as an empty string.
    std::string read(std::string_view name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
};

TEST_F(NewFileTest, TakesTheFirstFreeNameAndLeavesTheTakenOnesAsTheyAre) {
    PosixFileLayer files;
    std::ofstream(dir_ / "card-7.png") << "an earlier card";
    std::ofstream(dir_ / "card-7-3.png") << "a later one";
    const NewFile second = save(files);
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(second.path, (dir_ / "card-7-2.png").string());
    EXPECT_EQ(read("card-7-2.png"), kPicture);
    // With the plain name, -2 and -3 now taken, the second save lands on -4.
    EXPECT_EQ(save(files).path, (dir_ / "card-7-4.png").string());
    EXPECT_EQ(read("card-7.png"), "an earlier card");
    EXPECT_EQ(read("card-7-3.png"), "a later one");
    // '-' sorts before '.', which puts the plain name last.
    EXPECT_EQ(names(), (std::vector<std::string>{"card-7-2.png", "card-7-3.png", "card-7-4.png", "card-7.png"}));
}

TEST_F(NewFileTest, ALinkAtTheTemporaryOrTheFinalNameIsNeverFollowed) {
    const std::string temp = ".card-7.png." + std::to_string(::getpid()) + "-1.tmp";
    for (const std::string& planted : {temp, std::string("card-7.png")}) {
        SCOPED_TRACE(planted);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        const fs::path outside = dir_.string() + "-outside";
        // The link dangles: a save that followed it would create `outside`, which the exists check
        // below would see.
        fs::create_symlink(outside, dir_ / planted);
        PosixFileLayer files;
        const NewFile saved = save(files);
        EXPECT_EQ(saved.error, 0);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_TRUE(fs::is_symlink(dir_ / planted));
        EXPECT_EQ(read(fs::path(saved.path).filename().string()), kPicture);
        // The planted link and the saved picture, with no temporary file beside them.
        EXPECT_EQ(names().size(), 2u);
    }
}

TEST_F(NewFileTest, AFailureAtAnyStepLeavesNothingAndSaysWhere) {
    struct Case {
        FileOp op;
        Errno error;
        std::string_view step;
    };
    const Case cases[] = {{FileOp::OpenForWrite, EACCES, "open"}, {FileOp::Write, ENOSPC, "write"},
                          {FileOp::Write, EFBIG, "write"},        {FileOp::Sync, EIO, "fsync"},
                          {FileOp::Close, EDQUOT, "close"},      {FileOp::RenameNoReplace, EROFS, "rename"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + std::generic_category().message(c.error));
        // A new layer per case restarts the call counts, so the fault hits the first call of `op`.
        FaultyFileLayer files;
        files.failOn(c.op, c.error);
        const NewFile saved = save(files);
        EXPECT_EQ(saved.error, c.error);
        EXPECT_EQ(saved.failedStep, c.step);
        // Even on failure the path names the file that was being saved, here the first choice.
        EXPECT_EQ(saved.path, (dir_ / "card-7.png").string());
        // A failing write still puts down 8 of the 17 bytes, so an empty directory means the
        // partial temporary file was removed.
        EXPECT_TRUE(names().empty());
    }
}

}  // namespace
}  // namespace gemwood::storage
