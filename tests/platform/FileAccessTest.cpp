/*
 * Checks the file helpers on a real temporary folder: atomic replacement, creation without
 * replacing, renaming without replacing, and reading with a size limit. The write and rename calls
 * return an optional error, so a false result means success, while reading returns either bytes or
 * an error. Failures are provoked through the system itself, with a lowered file-size limit,
 * links, a pipe and missing paths, and then compared by errno code. After a refused operation the
 * tests also look at the folder, because the old content must survive.
 */
#include "foundation/FileAccess.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using foundation::FileBytes;
using foundation::readWholeFile;
using foundation::writeFileAtomically;
using vorn::testing::TemporaryFolder;

namespace {

FileBytes bytesOf(const std::string& text) {
    return FileBytes(text.begin(), text.end());
}

// Reports a failed read as a test failure and returns no bytes, so the caller's comparison can go
// on without throwing.
FileBytes contents(const std::filesystem::path& file) {
    auto read = readWholeFile(file);
    EXPECT_TRUE(std::holds_alternative<FileBytes>(read)) << file;
    return std::holds_alternative<FileBytes>(read) ? std::get<FileBytes>(read) : FileBytes{};
}

std::size_t entryCount(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Lowers the file-size limit of this process for one scope, so that a write
// past it fails with EFBIG as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Passing the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write call returns EFBIG instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal handler does, so no write can meet the low limit with
    // the default action in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto file = folder / "Edits.json";
    ASSERT_FALSE(writeFileAtomically(file, bytesOf("first")));
    ASSERT_FALSE(writeFileAtomically(file, bytesOf("second, longer")));
    EXPECT_EQ(contents(file), bytesOf("second, longer"));
    // A single entry means that the temporary file became the target and was not left beside it.
    EXPECT_EQ(entryCount(folder.path()), 1u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

TEST(AtomicWrite, AFailedWriteReportsTheErrorAndKeepsTheOldFile) {
    TemporaryFolder folder;
    const auto file = folder / "Library.json";
    ASSERT_FALSE(writeFileAtomically(file, bytesOf("old")));
    {
        // 4096 bytes against a limit of 16, so the write fails partway. The limit ends with this
        // scope, before the checks that follow.
        FileSizeLimit limit(16);
        const auto error = writeFileAtomically(file, FileBytes(4096, 'x'));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, EFBIG);
        // The message must name the file the caller asked for and give the system's reason.
        EXPECT_NE(error->text.find("Library.json"), std::string::npos) << error->text;
        EXPECT_NE(error->text.find(std::strerror(EFBIG)), std::string::npos) << error->text;
    }
    EXPECT_EQ(contents(file), bytesOf("old"));
    EXPECT_EQ(entryCount(folder.path()), 1u) << "the temporary file was not removed";
}

TEST(AtomicWrite, AMissingFolderIsAnError) {
    TemporaryFolder folder;
    const auto error = writeFileAtomically(folder / "gone" / "Edits.json", bytesOf("x"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOENT);
}

TEST(NewFile, NeverReplacesNorFollowsALink) {
    TemporaryFolder folder;
    const auto file = folder / "BRASS.syx";
    ASSERT_FALSE(foundation::writeNewFile(file, bytesOf("one")));
    const auto again = foundation::writeNewFile(file, bytesOf("two"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, EEXIST);
    EXPECT_EQ(contents(file), bytesOf("one"));

    const auto target = folder / "target";
    // The link points at a file that does not exist. An open that followed links would create that
    // target, so its absence afterwards shows that the link itself counted as an existing file.
    std::filesystem::create_symlink(target, folder / "link.syx");
    EXPECT_TRUE(foundation::writeNewFile(folder / "link.syx", bytesOf("x")));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(RenameWithoutReplacing, RefusesAnExistingTarget) {
    TemporaryFolder folder;
    ASSERT_FALSE(writeFileAtomically(folder / "a", bytesOf("a")));
    ASSERT_FALSE(writeFileAtomically(folder / "b", bytesOf("b")));
    // A plain rename would silently replace "b". Here it fails with EEXIST, and "a" keeps its
    // name, as the later rename to "c" relies on.
    const auto error = foundation::renameWithoutReplacing(folder / "a", folder / "b");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EEXIST);
    EXPECT_EQ(contents(folder / "b"), bytesOf("b"));
    EXPECT_FALSE(foundation::renameWithoutReplacing(folder / "a", folder / "c"));
    EXPECT_EQ(contents(folder / "c"), bytesOf("a"));
}

TEST(ReadWholeFile, RefusesAFileOverTheLimitAndReportsMissingOnes) {
    TemporaryFolder folder;
    // One byte over the limit is refused and a file exactly at the limit is read: 1001 bytes fail
    // at 1000 and pass at 1001.
    ASSERT_FALSE(writeFileAtomically(folder / "big", FileBytes(1001, 1)));
    auto big = readWholeFile(folder / "big", 1000);
    ASSERT_TRUE(std::holds_alternative<foundation::FileError>(big));
    EXPECT_EQ(std::get<foundation::FileError>(big).code, EFBIG);
    EXPECT_EQ(std::get<FileBytes>(readWholeFile(folder / "big", 1001)).size(), 1001u);
    // Opening a pipe for reading normally blocks until a writer appears, and this one has none.
    // The read must notice that it is no regular file and answer EINVAL.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    auto pipe = readWholeFile(folder / "pipe");
    ASSERT_TRUE(std::holds_alternative<foundation::FileError>(pipe))
        << "refused at once, not waited on";
    EXPECT_EQ(std::get<foundation::FileError>(pipe).code, EINVAL);
    auto missing = readWholeFile(folder / "none");
    ASSERT_TRUE(std::holds_alternative<foundation::FileError>(missing));
    EXPECT_EQ(std::get<foundation::FileError>(missing).code, ENOENT);
}
