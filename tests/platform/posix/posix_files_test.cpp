// The POSIX replacement on real files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/posix/PosixFiles.h"
#include "support/TestFiles.h"

using plat::FileError;
using plat::PosixFiles;
using testing_support::InChild;
using testing_support::TempFolder;
namespace fs = std::filesystem;

namespace {

// Used as both the user and the group id, for the ordinary user and for the owner of another
// user's file.
constexpr uid_t kNobody = 65534;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Gives the whole file byte for byte; a missing file reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Sorted so that comparisons against expected lists do not depend on directory order.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed stat leaves the zeroed struct, so a missing file shows mode 0 and inode 0.
struct stat Stat(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

// Replace, write, commit: the error of the first step that fails.
FileError Save(plat::FileSystem& files, const fs::path& path, const std::string& bytes) {
    // Replace reports through error and returns null on failure; Write's FileError tests true when
    // it holds an error, so the first failing step's error is returned.
    FileError error;
    auto file = files.Replace(path.string(), error);
    if (!file) return error;
    if ((error = file->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) return error;
    return file->Commit();
}

// Errors become text so that failed expectations print readably; CannotCreate carries the system's
// message, such as "Permission denied".
std::string Describe(const FileError& e) {
    switch (e.kind) {
        case FileError::Kind::None: return "saved";
        case FileError::Kind::CannotCreate: return "cannot create: " + e.text;
        case FileError::Kind::WriteFailed: return "write failed";
    }
    return "?";
}

// Runs fn in a child process, as an ordinary user when the tests run as the superuser, who
// may write into any folder. 97: the user could not be changed.
int AsOrdinaryUser(const std::function<int()>& fn) {
    // Supplementary groups and the group are dropped before the user, because once setuid succeeds
    // the process may no longer change them.
    return InChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return 97;
        return fn();
    });
}

// Every case runs with unnamed new files (O_TMPFILE) and with named ones, the way of systems
// without them.
class Replace : public testing::TestWithParam<bool> {
protected:
    // The parameter is the Options flag, so true runs the case with unnamed new files; each test
    // gets its own folder.
    PosixFiles files{PosixFiles::Options{GetParam()}};
    TempFolder folder;
    fs::path At(const std::string& name) const { return folder.path() / name; }
};

// The empty prefix leaves the names as "Unnamed" and "Named".
INSTANTIATE_TEST_SUITE_P(, Replace, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(Replace, ANewFileOrAnOldOneIsWrittenWholeWithNothingBeside) {
    // A fixed mask makes the expected mode certain: 0666 under mask 022 gives 0644.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(Describe(Save(files, At("new.bmp"), "new")), "saved");
    EXPECT_EQ(ReadFile(At("new.bmp")), "new");
    EXPECT_EQ(Stat(At("new.bmp")).st_mode & 07777, 0644u);
    ::umask(mask);

    WriteFile(At("old.bmp"), std::string(5000, 'o'));
    const ino_t before = Stat(At("old.bmp")).st_ino;
    EXPECT_EQ(Describe(Save(files, At("old.bmp"), "shorter")), "saved");
    EXPECT_EQ(ReadFile(At("old.bmp")), "shorter");
    // A new inode shows that a new file took the name, and the entry list shows that no temporary
    // name was left behind.
    EXPECT_NE(Stat(At("old.bmp")).st_ino, before) << "a new file took its place";
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"new.bmp", "old.bmp"}));
}

TEST_P(Replace, ASymbolicLinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    fs::create_directory(At("sub"));
    WriteFile(At("sub/target.bmp"), "old");
    fs::permissions(At("sub/target.bmp"), fs::perms(0604));
    // leadsTo is the link's stored text, which read_symlink must still return. "chain" leads
    // through the "relative" link, and "dangling" makes its missing target.
    const struct {
        std::string link, leadsTo, file;  // file: what the save writes, under the folder
    } cases[] = {
        {"relative", "sub/target.bmp", "sub/target.bmp"},
        {"absolute", At("sub/target.bmp").string(), "sub/target.bmp"},
        {"chain", "relative", "sub/target.bmp"},
        {"dangling", "sub/made.bmp", "sub/made.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.leadsTo, At(c.link));
        EXPECT_EQ(Describe(Save(files, At(c.link), "through " + c.link)), "saved");
        EXPECT_TRUE(fs::is_symlink(At(c.link)));
        EXPECT_EQ(fs::read_symlink(At(c.link)).string(), c.leadsTo);
        EXPECT_EQ(ReadFile(At(c.file)), "through " + c.link);
    }
    // After three saves through links, the target keeps its 0604 mode.
    EXPECT_EQ(Stat(At("sub/target.bmp")).st_mode & 07777, 0604u);
    EXPECT_EQ(Entries(At("sub")), (std::vector<std::string>{"made.bmp", "target.bmp"}));
}

TEST_P(Replace, AFileWithAnotherHardLinkIsWrittenInPlaceAndBothNamesShowIt) {
    WriteFile(At("a.bmp"), std::string(5000, 'o'));
    // A new file under a.bmp would leave b.bmp with the old content. The same inode and a link
    // count of 2 show the file was rewritten in place.
    fs::create_hard_link(At("a.bmp"), At("b.bmp"));
    const ino_t before = Stat(At("a.bmp")).st_ino;
    EXPECT_EQ(Describe(Save(files, At("a.bmp"), "new")), "saved");
    EXPECT_EQ(ReadFile(At("b.bmp")), "new");
    EXPECT_EQ(Stat(At("a.bmp")).st_ino, before);
    EXPECT_EQ(Stat(At("b.bmp")).st_nlink, 2u);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST_P(Replace, AFailedWriteOrNoCommitKeepsTheOldFileAndLeavesNothing) {
    const std::string old = "the previous cut-out";
    // Both cases are tried, since per the tests above a single link gets a new file and a second
    // hard link gets an in-place write.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a second hard link" : "one link");
        WriteFile(At("old.bmp"), old);
        if (linked) fs::create_hard_link(At("old.bmp"), At("link.bmp"));

        // A limit on the size of files the process may write, below the new file's 100 bytes.
        const int status = InChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            // A 40-byte limit. With SIGXFSZ ignored, a write past the limit fails instead of
            // killing the process. Running in a child keeps the limit out of the test process.
            rlimit limit{40, 40};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return Describe(Save(files, At("old.bmp"), std::string(100, 'n'))) == "write failed" ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "1: no write error";
        EXPECT_EQ(ReadFile(At("old.bmp")), old);

        {
            // This scope destroys the file without Commit, which must leave the old content and no
            // extra entry.
            FileError error;
            auto file = files.Replace(At("old.bmp").string(), error);
            ASSERT_TRUE(file) << Describe(error);
            EXPECT_EQ(Describe(file->Write(reinterpret_cast<const std::uint8_t*>("new"), 3)), "saved");
        }  // dropped without Commit
        EXPECT_EQ(ReadFile(At("old.bmp")), old);
        EXPECT_EQ(folder.Entries(),
                  linked ? (std::vector<std::string>{"link.bmp", "old.bmp"}) : std::vector<std::string>{"old.bmp"});
        // Removing the second link lets the next round start with one link; on the first round
        // there is nothing to remove.
        fs::remove(At("link.bmp"));
    }
}

TEST_P(Replace, ThePermissionBitsAreKept) {
    // The modes include group and other write bits and execute bits; each round starts from a new
    // file.
    for (const unsigned mode : {0600u, 0640u, 0604u, 0755u, 0666u}) {
        SCOPED_TRACE(mode);
        WriteFile(At("cut.bmp"), "old");
        fs::permissions(At("cut.bmp"), fs::perms(mode));
        EXPECT_EQ(Describe(Save(files, At("cut.bmp"), "new")), "saved");
        EXPECT_EQ(Stat(At("cut.bmp")).st_mode & 07777, mode);
        fs::remove(At("cut.bmp"));
    }
}

TEST_P(Replace, TheOwnerIsKeptAndWhereTheSystemWillNotGiveItToANewFileTheFileIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of another user, which only the superuser can make";
    // Opened to everyone so that the ordinary user in the child can create files in the folder.
    fs::permissions(folder.path(), fs::perms(0777));
    WriteFile(At("theirs.bmp"), "old");
    ::chown(At("theirs.bmp").c_str(), kNobody, kNobody);
    EXPECT_EQ(Describe(Save(files, At("theirs.bmp"), "new")), "saved");
    EXPECT_EQ(ReadFile(At("theirs.bmp")), "new");
    EXPECT_EQ(Stat(At("theirs.bmp")).st_uid, kNobody);
    EXPECT_EQ(Stat(At("theirs.bmp")).st_gid, kNobody);

    // An ordinary user may not give a new file to root, so root's writable file is rewritten.
    WriteFile(At("roots.bmp"), "old");
    fs::permissions(At("roots.bmp"), fs::perms(0666));
    const ino_t before = Stat(At("roots.bmp")).st_ino;
    // Run as kNobody; status 97 means the user could not be changed.
    const int status = AsOrdinaryUser([&] { return Describe(Save(files, At("roots.bmp"), "new")) == "saved" ? 0 : 1; });
    EXPECT_EQ(status, 0) << "1: not saved";
    EXPECT_EQ(ReadFile(At("roots.bmp")), "new");
    // The owner is still root and the inode is unchanged, so the file was rewritten in place.
    EXPECT_EQ(Stat(At("roots.bmp")).st_uid, 0u);
    EXPECT_EQ(Stat(At("roots.bmp")).st_ino, before);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"roots.bmp", "theirs.bmp"}));
}

TEST_P(Replace, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace) {
    // The folder is ours (or root's, when the user below is nobody) and read-only.
    WriteFile(At("writable.bmp"), std::string(500, 'o'));
    fs::permissions(At("writable.bmp"), fs::perms(0666));
    WriteFile(At("readonly.bmp"), "keep");
    fs::permissions(At("readonly.bmp"), fs::perms(0444));
    const ino_t before = Stat(At("writable.bmp")).st_ino;
    // Made read-only only after the files are prepared. AsOrdinaryUser is needed because the
    // superuser is not held back by folder permissions.
    fs::permissions(folder.path(), fs::perms(0555));
    const struct {
        std::string name, result;
    } cases[] = {
        {"writable.bmp", "saved"},
        {"new.bmp", "cannot create: Permission denied"},
        {"readonly.bmp", "cannot create: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = AsOrdinaryUser([&] { return Describe(Save(files, At(c.name), "new")) == c.result ? 0 : 1; });
        EXPECT_EQ(status, 0) << "1: not " << c.result << "; 97: no ordinary user";
    }
    // Restored so that the files can be read and the folder removed.
    fs::permissions(folder.path(), fs::perms(0755));
    EXPECT_EQ(ReadFile(At("writable.bmp")), "new");
    EXPECT_EQ(Stat(At("writable.bmp")).st_ino, before);
    // The 0444 file can be neither rewritten in place nor replaced by a new file in this folder,
    // so it keeps its content.
    EXPECT_EQ(ReadFile(At("readonly.bmp")), "keep");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"readonly.bmp", "writable.bmp"}));
}

TEST(ReplaceUnnamed, AProcessKilledWhileWritingLeavesNothingBesideTheTarget) {
    TempFolder folder;
    // Probes whether this file system supports O_TMPFILE, and skips the test otherwise.
    const int probe = ::open(folder.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files in " << folder.path() << ": " << std::strerror(errno);
    ::close(probe);
    const fs::path target = folder.path() / "cut.bmp";
    WriteFile(target, "old");

    // The pipe makes the parent wait until the child has written, so the kill comes mid-write and
    // before any Commit.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        PosixFiles files;
        FileError error;
        auto file = files.Replace(target.string(), error);
        // 1 MiB is written and never committed.
        const std::string half(1 << 20, 'n');
        if (file) file->Write(reinterpret_cast<const std::uint8_t*>(half.data()), half.size());
        const char mark = file ? 'w' : 'e';
        (void)!::write(ready[1], &mark, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char mark = 0;
    EXPECT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(mark, 'w') << "the replacement was made and half written";
    EXPECT_EQ(ReadFile(target), "old");
    // Only the target remains, still holding the old content.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"cut.bmp"});
}

}  // namespace
