/*
 * Drives ValueFiles against a real temporary folder and checks what it returns, leaves on disk,
 * prints to stderr and tells its observer. Most tests share a fixture whose file layer records the
 * calls it gets and can be told to fail a chosen step, so a disk error can be staged at an exact
 * point. A usual test puts raw bytes in place, plants a fault, captures stderr around one read or
 * write, then compares files, events and calls. The last test uses the real layer from two
 * processes at once.
 */
#include "storage/value_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "faulty_file_layer.hpp"

namespace gemwood::storage {
namespace {

namespace fs = std::filesystem;
using fakes::FaultyFileLayer;
using fakes::FileOp;

// A fresh directory under /tmp holding the value directory "data", removed afterwards. The
// extra level lets a test see whether anything escaped the value directory.
struct TempDir {
    // The value folder is made one level below the unique root, so a name like "../escape.data"
    // would land in root, where a test can list it and the destructor still removes it.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "gemwood-values-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        data = root / "data";
        fs::create_directory(data);
    }
    ~TempDir() {
        std::error_code ignored;
        // Removes the links themselves and not what they point to; errors are dropped because a
        // destructor must not throw.
        fs::remove_all(root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    fs::path root;
    fs::path data;
};

std::size_t lineCount(const std::string& text) {
    // Counts newlines, so one report is one line and a message without its line end would count as
    // zero.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ValueFilesTest : public ::testing::Test {
protected:
    ValueFilesTest() {
        // The callback captures this and fills events_, which is declared after values_. Setting
        // it in the constructor body is fine because every member has been built by then.
        values_.setObserver([this](const ValueFileEvent& event) { events_.push_back(event); });
    }

    // Raw file access, past the code under test.
    std::string contents(const std::string& name) const {
        // Binary mode and stream buffer iterators keep whitespace, line ends and zero bytes, which
        // formatted reading would skip or change.
        std::ifstream in(temp_.data / name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name << " cannot be opened";
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put(const std::string& name, const std::string& text) const {
        // Writes in place and never touches layer_ or values_, so a test's setup adds no calls and
        // no events.
        std::ofstream(temp_.data / name, std::ios::binary | std::ios::trunc) << text;
    }
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> names;
        // The iterator lists dot files as well, so a temporary file left by a write shows up in
        // each comparison with an expected set.
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }
    std::set<std::string> entries() const { return entries(temp_.data); }

    // Order matters here: values_ is initialised from temp_ and layer_, so both have to be
    // declared before it. They are also destroyed after it.
    TempDir temp_;
    FaultyFileLayer layer_;
    ValueFiles values_{temp_.data.string(), layer_};
    std::vector<ValueFileEvent> events_;
};

TEST_F(ValueFilesTest, FirstReadCreatesExactlyZeroAndLaterReadsFindIt) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("tilt.data"), "0");
    EXPECT_EQ(values_.read("tilt.data"), "0");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(contents("tilt.data"), "0");
    // The complete listing also shows that no temporary file outlived the creation.
    EXPECT_EQ(entries(), std::set<std::string>{"tilt.data"});
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].kind, ValueFileEventKind::Read);
    EXPECT_EQ(events_[0].file, "tilt.data");
    EXPECT_EQ(events_[0].text, "0");
    EXPECT_TRUE(events_[0].created);
    EXPECT_TRUE(events_[0].ok);
    // The second read found the file the first one made, so the flag marks only the read that
    // created it.
    EXPECT_FALSE(events_[1].created);
    // Created like any write: through the temporary file, never by writing in place.
    EXPECT_TRUE(layer_.called(FileOp::Rename));
}

TEST_F(ValueFilesTest, WriteReplacesThroughTemporaryFileSyncAndRename) {
    put("sound.data", "no");

    ::testing::internal::CaptureStderr();
    values_.write("sound.data", "yes");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(contents("sound.data"), "yes");
    EXPECT_EQ(entries(), std::set<std::string>{"sound.data"});
    // The data is synced before the rename so that the real name does not come to stand for bytes
    // not yet on disk, and the directory is synced last so that the rename itself lasts. Comparing
    // the whole list also rules out extra calls, such as a read of the old value.
    const std::vector<FileOp> expected{FileOp::CheckWritable, FileOp::OpenForWrite,
                                       FileOp::Write,         FileOp::Sync,
                                       FileOp::Close,         FileOp::Rename,
                                       FileOp::SyncDirectory};
    EXPECT_EQ(layer_.calls(), expected);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, ValueFileEventKind::Write);
    EXPECT_EQ(events_[0].file, "sound.data");
    EXPECT_EQ(events_[0].text, "yes");
    EXPECT_TRUE(events_[0].ok);
}

TEST_F(ValueFilesTest, ALinkPlantedAtTheTemporaryNameIsNeverFollowed) {
    put("rating.data", "2");
    put("victim.txt", "someone's document");
    // Every name this process's next writes would take, each a link to the victim.
    for (int n = 1; n <= 3; ++n)
        fs::create_symlink(temp_.data / "victim.txt",
                           temp_.data / (".rating.data." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp"));
    ::testing::internal::CaptureStderr();
    values_.write("rating.data", "3");
    // Capturing keeps the test output quiet; the text is dropped because this test makes no claim
    // about what is printed when a temporary name is taken.
    static_cast<void>(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(contents("victim.txt"), "someone's document");
    EXPECT_EQ(contents("rating.data"), "3");  // under a name nobody had taken
    // Five entries are the value, the victim and the three planted links.
    EXPECT_EQ(entries().size(), 5u) << "the links are not ours to remove";
}

TEST(StaleTemporaryFiles, OnlyTheGamesOwnLeftoversAreRemoved) {
    TempDir temp;
    // Exactly what a killed write of one of the game's values leaves: its name and the tag.
    const std::vector<std::string> stale{".sound.data.4242-7.tmp", ".TiMQGcpCZv.data.1-1.tmp",
                                         ".runqueue.data.31337-120.tmp"};
    // Other programs' files, names the game never writes, and a leftover's name on something
    // a write never makes.
    const std::set<std::string> kept{
        "sound.data",         "notes.tmp",          ".hidden",            ".x.tmp.bak",
        "..tmp",              ".tmp",               ".bashrc.tmp",        ".report.tmp",
        ".draft.123-4.tmp",   ".notes.data.12-3.tmp", ".sound.data.tmp",   ".sound.data.12.tmp",
        ".sound.data.-.tmp",  ".sound.data.1-2-3.tmp", ".sound.data.01-2.tmp", ".sound.data.1--2.tmp",
        ".sound.data.1-.tmp", ".sound.data.-1.tmp", ".tilt.data.5-5.tmp", ".char.data.6-6.tmp"};
    // The kept list includes two names of the right form, for tilt.data and char.data, which this
    // loop first creates as plain files. They are then swapped for a link and a folder, so only
    // their kind can save them.
    for (const std::string& name : stale) std::ofstream(temp.data / name) << "9";
    for (const std::string& name : kept) std::ofstream(temp.data / name) << "9";
    std::ofstream(temp.root / "victim.txt") << "someone's document";
    fs::remove(temp.data / ".tilt.data.5-5.tmp");
    // The link's target lies outside the value folder, so following it during the clean-up would
    // show as a missing victim.txt.
    fs::create_symlink(temp.root / "victim.txt", temp.data / ".tilt.data.5-5.tmp");
    fs::remove(temp.data / ".char.data.6-6.tmp");
    fs::create_directory(temp.data / ".char.data.6-6.tmp");

    // A free function that takes just the folder, so no ValueFiles object is needed to clean up.
    removeStaleTemporaryFiles(temp.data.string());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.data)) left.insert(entry.path().filename());
    // One comparison covers both directions: a leftover still there or a kept name gone makes the
    // sets differ.
    EXPECT_EQ(left, kept);
    // is_symlink looks at the link itself, whereas exists would follow it.
    EXPECT_TRUE(fs::is_symlink(temp.data / ".tilt.data.5-5.tmp"));
    EXPECT_TRUE(fs::exists(temp.root / "victim.txt"));
}

TEST_F(ValueFilesTest, TextsAreStoredAndReadByteForByte) {
    // The explicit length 3 keeps the bytes after the zero, which a plain literal would cut to
    // "a". The last text is exactly kMaxValueFileBytes long, so the limit itself is still allowed.
    const std::vector<std::string> texts{
        "", " 12 \n", "\r\n", std::string("a\0b", 3), "\xff\xfe", std::string(kMaxValueFileBytes, '7')};
    for (const std::string& text : texts) {
        // PrintToString escapes control bytes, so a failing case can be told apart in the log.
        SCOPED_TRACE(::testing::PrintToString(text));
        put("theme.data", text);
        EXPECT_EQ(values_.read("theme.data"), text);  // "" too: empty is a value, not missing
        EXPECT_EQ(contents("theme.data"), text);

        // Other bytes go in first; without them the file would already hold the text from the read
        // half, and a write that did nothing would pass.
        put("theme.data", "other");
        values_.write("theme.data", text);
        EXPECT_EQ(contents("theme.data"), text);
    }
}

TEST_F(ValueFilesTest, ValuesLargerThanTheLimitAreNeitherReadNorWritten) {
    // One byte past the largest size accepted in the test above.
    const std::string huge(kMaxValueFileBytes + 1, '9');
    put("rating.data", huge);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("rating.data"), "0");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    // An oversized file is not a missing one, so the "0" handed back must not be stored over it.
    EXPECT_EQ(contents("rating.data"), huge);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_FALSE(events_[0].ok);
    EXPECT_FALSE(events_[0].created);

    // A different name is used because a failed read blocks later writes to the same name, and the
    // write would then be refused for that reason instead of its size.
    put("music.data", "1");
    ::testing::internal::CaptureStderr();
    values_.write("music.data", huge);
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(contents("music.data"), "1");
    EXPECT_EQ(entries(), (std::set<std::string>{"music.data", "rating.data"}));
}

TEST_F(ValueFilesTest, DirectoryInPlaceOfTheFileReadsZeroAndStays) {
    fs::create_directory(temp_.data / "char.data");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("char.data"), "0");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_TRUE(fs::is_directory(temp_.data / "char.data"));
    // Only a missing file leads to creation. Here something has the name already, so no write is
    // even begun.
    EXPECT_FALSE(layer_.called(FileOp::OpenForWrite));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_FALSE(events_[0].created);
}

TEST_F(ValueFilesTest, ReadFailuresOtherThanMissingReturnZeroAndOverwriteNothing) {
    // Covers failure at opening and failure after a successful open, since either could be
    // mistaken for an absent value.
    const std::vector<std::pair<FileOp, Errno>> faults{
        {FileOp::OpenForRead, EACCES}, {FileOp::OpenForRead, EIO}, {FileOp::ReadAll, EIO}};
    put("difficulty.data", "hard");
    for (const auto& [op, error] : faults) {
        SCOPED_TRACE(std::generic_category().message(error));
        // The loop relies on a planted fault being spent by the read that meets it: the read after
        // the loop succeeds without any reset.
        layer_.failOn(op, error);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(values_.read("difficulty.data"), "0");
        const std::string console = ::testing::internal::GetCapturedStderr();
        // Every pass prints its own line, even the two EIO passes on the same file, so failing to
        // open and failing to read count as separate problems.
        EXPECT_EQ(lineCount(console), 1u);
        EXPECT_NE(console.find(std::generic_category().message(error)), std::string::npos)
            << console;
        EXPECT_EQ(contents("difficulty.data"), "hard");
        EXPECT_FALSE(events_.back().created);
        EXPECT_FALSE(events_.back().ok);
    }
    // The calls pile up over all the passes, so this one check after the loop covers each of them.
    EXPECT_FALSE(layer_.called(FileOp::OpenForWrite));
    EXPECT_EQ(values_.read("difficulty.data"), "hard");  // the record outlived the errors
}

TEST_F(ValueFilesTest, FailedCreationOnFirstReadLeavesNothing) {
    layer_.failOn(FileOp::OpenForWrite, ENOSPC);
    ::testing::internal::CaptureStderr();
    // The caller still gets a usable "0" when the disk is full; what is lost is only the file, and
    // the event says it was not created.
    EXPECT_EQ(values_.read("tilt.data"), "0");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_TRUE(entries().empty());
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_FALSE(events_[0].created);
}

std::string stepName(FileOp op) {
    // GoogleTest wants parameter names that are unique and made of letters, digits and
    // underscores. A new step added to the suite needs a case here, or two steps would both become
    // "Other" and clash.
    switch (op) {
        case FileOp::OpenForWrite: return "Open";
        case FileOp::Write: return "Write";
        case FileOp::Sync: return "Sync";
        case FileOp::Close: return "Close";
        case FileOp::Rename: return "Rename";
        default: return "Other";
    }
}

std::string errnoName(Errno error) {
    switch (error) {
        case ENOSPC: return "ENOSPC";
        case EIO: return "EIO";
        case EACCES: return "EACCES";
        // An errno without a case falls back to its number, which is still a valid part of a test
        // name.
        default: return std::to_string(error);
    }
}

// Each step of a write failing with each likely errno.
class FailedWriteTest : public ValueFilesTest,
                        public ::testing::WithParamInterface<std::tuple<FileOp, Errno>> {};

TEST_P(FailedWriteTest, KeepsOldContentRemovesTemporaryAndReportsOnce) {
    const auto [op, error] = GetParam();
    put("TiMQGcpCZv.data", "1200");
    // The fault is planted after the old score is in place, so there is content to lose if the
    // failing step is handled badly.
    layer_.failOn(op, error);

    ::testing::internal::CaptureStderr();
    const WriteFailure failure = values_.write("TiMQGcpCZv.data", "3400");
    const std::string console = ::testing::internal::GetCapturedStderr();
    // What the player is told: room, leave, or the disk's own error.
    EXPECT_EQ(failure, error == ENOSPC   ? WriteFailure::DiskFull
                       : error == EACCES ? WriteFailure::NotAllowed
                                         : WriteFailure::Other);

    EXPECT_EQ(contents("TiMQGcpCZv.data"), "1200");
    // For every step after the open, a temporary file already exists when the fault strikes, so
    // this shows that the failure path removes it.
    EXPECT_EQ(entries(), std::set<std::string>{"TiMQGcpCZv.data"});
    EXPECT_EQ(lineCount(console), 1u) << console;
    EXPECT_NE(console.find("TiMQGcpCZv.data"), std::string::npos) << console;
    EXPECT_NE(console.find(std::generic_category().message(error)), std::string::npos) << console;
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, ValueFileEventKind::Write);
    // The event carries the text that was asked for, not what the file still holds; ok is what
    // tells them apart.
    EXPECT_EQ(events_[0].text, "3400");
    EXPECT_FALSE(events_[0].ok);
}

// Five steps times three errors make 15 tests, each with its own fixture and folder.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailedWriteTest,
                         ::testing::Combine(::testing::Values(FileOp::OpenForWrite, FileOp::Write,
                                                              FileOp::Sync, FileOp::Close,
                                                              FileOp::Rename),
                                            ::testing::Values(ENOSPC, EIO, EACCES)),
                         [](const ::testing::TestParamInfo<FailedWriteTest::ParamType>& param) {
                             // Joins the two parts into names such as Rename_EIO or Sync_ENOSPC.
                             return stepName(std::get<0>(param.param)) + "_" +
                                    errnoName(std::get<1>(param.param));
                         });

TEST_F(ValueFilesTest, OnAReadOnlyFileSystemNoTemporaryFileIsSaidToBeLeft) {
    put("sound.data", "yes");
    // The open fails, so no temporary file is ever made. The failing remove that may follow must
    // not be taken as a sign that one remains, which is what the search for "left behind" checks.
    layer_.failOn(FileOp::OpenForWrite, EROFS);
    layer_.failOn(FileOp::Remove, EROFS);  // as unlink says there, whether the file exists or not
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.write("sound.data", "no"), WriteFailure::ReadOnly);
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(console), 1u) << console;
    EXPECT_EQ(console.find("left behind"), std::string::npos) << console;
    EXPECT_EQ(contents("sound.data"), "yes");
}

TEST_F(ValueFilesTest, ReadOnlyTargetIsSkipped) {
    put("neiEFXdaiLIa.data", "5");
    // The check comes before any temporary file is opened, so a refusal at this point leaves
    // nothing to clean up.
    layer_.failOn(FileOp::CheckWritable, EACCES);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.write("neiEFXdaiLIa.data", "6"), WriteFailure::NotAllowed);
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(contents("neiEFXdaiLIa.data"), "5");
    EXPECT_FALSE(layer_.called(FileOp::OpenForWrite));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_FALSE(events_[0].ok);
}

TEST_F(ValueFilesTest, ReadOnlyTargetIsSkippedOnTheRealFileSystem) {
    // Permission bits do not hold root back, so the write would succeed and the test would fail
    // for no good reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    put("neiEFXdaiLIa.data", "5");
    // Only the file is made read-only, while its folder stays writable. A rename needs leave on
    // the folder alone and would replace the file, so the earlier check is what keeps the value.
    fs::permissions(temp_.data / "neiEFXdaiLIa.data", fs::perms::owner_read);
    ::testing::internal::CaptureStderr();
    values_.write("neiEFXdaiLIa.data", "6");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(contents("neiEFXdaiLIa.data"), "5");
    EXPECT_EQ(entries(), std::set<std::string>{"neiEFXdaiLIa.data"});
}

TEST_F(ValueFilesTest, FailedDirectorySyncKeepsTheNewValueAndSaysSo) {
    put("wnpzK3g55u.data", "3");
    // This is the one step after the rename, so its failure is handled unlike the others: a line
    // is printed, but the write counts as done.
    layer_.failOn(FileOp::SyncDirectory, EIO);
    ::testing::internal::CaptureStderr();
    values_.write("wnpzK3g55u.data", "4");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    // After the rename there is no old content to go back to; it is the new value now.
    EXPECT_EQ(contents("wnpzK3g55u.data"), "4");
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].ok);
}

TEST_F(ValueFilesTest, NamesThatAreNotPlainFileNamesAreRefused) {
    // The list mixes separators, dot names, a leading dot and a zero byte, at which a system call
    // would cut the name short to "a". Even "x..y", which has no slash, is refused.
    const std::vector<std::string> names{"",   "a/b",  "/etc/passwd", "../escape.data", "..",
                                         ".",  "x..y", ".tilt.data.tmp", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        // One values_ object serves all the names, so the events of the previous name have to go
        // before two new ones are counted.
        events_.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(values_.read(name), "0");
        values_.write(name, "1");
        // One line for the read and one for the write: the refusals are reported separately for
        // each.
        EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 2u);
        ASSERT_EQ(events_.size(), 2u);
        EXPECT_FALSE(events_[0].ok);
        EXPECT_FALSE(events_[0].created);
        EXPECT_FALSE(events_[1].ok);
    }
    // The names are turned down before the file layer is asked anything, so not even a harmless
    // check reaches the disk.
    EXPECT_TRUE(layer_.calls().empty());
    EXPECT_TRUE(entries().empty());
    // Looks one level up, where "../escape.data" would have appeared.
    EXPECT_EQ(entries(temp_.root), std::set<std::string>{"data"});
}

TEST_F(ValueFilesTest, AFileThatCouldNotBeReadIsNotOverwrittenUntilItReadsAgain) {
    // A best score whose read failed stands as "0"; storing a score computed from that "0"
    // would lose the record.
    put("TiMQGcpCZv.data", "1200");
    layer_.failOn(FileOp::OpenForRead, EIO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("TiMQGcpCZv.data"), "0");
    // The failed read is remembered for this name, so the write is refused with its own reason,
    // before any file is opened for writing.
    EXPECT_EQ(values_.write("TiMQGcpCZv.data", "50"), WriteFailure::Unreadable);
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);  // the read's, no more
    EXPECT_EQ(contents("TiMQGcpCZv.data"), "1200");
    EXPECT_FALSE(layer_.called(FileOp::OpenForWrite));
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_FALSE(events_[1].ok);

    // A successful read lifts the block, and from then on the new score is based on the real 1200.
    EXPECT_EQ(values_.read("TiMQGcpCZv.data"), "1200");
    EXPECT_EQ(values_.write("TiMQGcpCZv.data", "1300"), WriteFailure::None);
    EXPECT_EQ(contents("TiMQGcpCZv.data"), "1300");
}

// A link at a value's name, to a private file outside the folder or to nothing: reading it
// would hand someone else's bytes to the trace and to shared recordings, and writing through
// it would change a file the game does not own. It is left as it is, and is no value.
TEST_F(ValueFilesTest, ALinkInPlaceOfAValueIsNeitherFollowedNorReplaced) {
    const fs::path secret = temp_.root / "private.key";
    // The content is "4" so that a followed link would give a result different from the "0"
    // expected below.
    std::ofstream(secret) << "4";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(secret, temp_.data / "tilt.data");
    // A dangling link is the awkward case: opened in the ordinary way it looks like a missing
    // file, which would lead to creating one.
    fs::create_symlink(temp_.root / "nothing-here", temp_.data / "sound.data");
    fs::create_symlink(secret, temp_.data / "calibration.data");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("tilt.data"), "0");
    EXPECT_EQ(values_.read("sound.data"), "0");
    // A link counts as something present but unusable, so this call also answers "0" here.
    EXPECT_EQ(values_.readIfPresent("calibration.data"), "0");
    values_.write("tilt.data", "3");
    values_.write("sound.data", "yes");
    values_.write("calibration.data", "0.25");
    const std::string console = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(lineCount(console), 3u) << console;  // a line for each link, none for the skips
    EXPECT_NE(console.find("'tilt.data': ignored: a symbolic link"), std::string::npos) << console;
    // Three reads and three writes each give an event, including the writes that print nothing.
    ASSERT_EQ(events_.size(), 6u);
    for (const ValueFileEvent& event : events_) {
        SCOPED_TRACE(event.file);
        EXPECT_FALSE(event.ok);
        EXPECT_FALSE(event.created);
        // Only reads are compared with "0", since a write's event holds the text it was asked to
        // store.
        if (event.kind == ValueFileEventKind::Read) {
            EXPECT_EQ(event.text, "0");
        }
    }
    // The check does not follow the links, so it also holds for the one that points nowhere.
    for (const char* name : {"tilt.data", "sound.data", "calibration.data"}) EXPECT_TRUE(fs::is_symlink(temp_.data / name)) << name;
    EXPECT_EQ(entries().size(), 3u);
    // Had the write to sound.data gone through its link, "nothing-here" would now stand in this
    // listing.
    EXPECT_EQ(entries(temp_.root), (std::set<std::string>{"data", "private.key"}));
    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "4");
}

TEST_F(ValueFilesTest, TheSameProblemIsReportedOnce) {
    // As when the data directory cannot be used: every access fails the same way.
    fs::create_directory(temp_.data / "tilt.data");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(values_.read("tilt.data"), "0");
    // These six calls give two lines: one for the folder in place of tilt.data and one for the
    // oversized sound.data. The name changes because tilt.data is already blocked by its failed
    // reads.
    for (int i = 0; i < 3; ++i) values_.write("sound.data", std::string(kMaxValueFileBytes + 1, 'y'));
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 2u);
}

TEST_F(ValueFilesTest, AFailingCloseAfterAReadKeepsTheTextAndSaysSo) {
    put("char.data", "purple moe");
    // By the time the close fails the bytes have all been read, so the error is printed but the
    // value is good and the event stays ok.
    layer_.failOn(FileOp::Close, EIO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(values_.read("char.data"), "purple moe");
    EXPECT_EQ(lineCount(::testing::internal::GetCapturedStderr()), 1u);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].ok);
}

}  // namespace
}  // namespace gemwood::storage

namespace gemwood::storage {
namespace {

// Two processes writing the same value at once: each write goes through a temporary file of
// its own, so neither rename can take the other's file or find it gone.
TEST(ValueFilesAcrossProcesses, ConcurrentWritersNeverShareATemporaryFile) {
    TempDir temp;
    constexpr int kWritesEach = 300;
    std::vector<pid_t> children;
    for (const char* text : {"1111", "2222"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child builds its own layer and ValueFiles after the fork. The process id is
            // part of a temporary file's name, so equal counters in the two children still give
            // different names.
            PosixFileLayer layer;
            ValueFiles values(temp.data.string(), layer);
            int failed = 0;
            // Any failed write is counted through the observer, as the return values are not
            // looked at in the loop.
            values.setObserver([&failed](const ValueFileEvent& e) { failed += e.ok ? 0 : 1; });
            for (int i = 0; i < kWritesEach; ++i) values.write("TiMQGcpCZv.data", text);
            // _Exit skips destructors, so the child does not delete the folder it shares with its
            // parent, nor return into the test runner. The count is capped because an exit status
            // keeps only eight bits: 256 failures would otherwise read as 0.
            std::_Exit(std::min(failed, 100));
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status to compare, so this has to hold first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes failed in child " << pid;
    }
    std::ifstream in(temp.data / "TiMQGcpCZv.data");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Either child may finish last, so both texts are right; an empty or mixed one would mean a
    // rename exposed an unfinished file.
    EXPECT_TRUE(text == "1111" || text == "2222") << text;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.data)) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"TiMQGcpCZv.data"});
}

}  // namespace
}  // namespace gemwood::storage
