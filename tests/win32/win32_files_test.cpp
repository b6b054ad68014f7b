// Replacing files on Windows: the new contents arrive whole or not at all, the old file stays
// on any failure, nothing is left beside it, names keep their characters, and a failure says
// why in the system's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Utf8Path.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/WinApi.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// Each test gets a fresh folder under the temp directory, and Save runs the shared Win32Files
// through Replace, then Write, then Commit, as the program does.
class Win32FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps runs in separate processes from sharing a
        // folder.
        folder_ = fs::temp_directory_path() / ("tintorel-files-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Attributes are reset first because Windows will not delete a read-only file, and the
        // read-only test leaves one behind.
        for (const auto& e : fs::directory_iterator(folder_))
            SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_);
    }

    std::string Path(const std::string& utf8Name) const { return Utf8FromPath(folder_ / PathFromUtf8(utf8Name)); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(PathFromUtf8(path), std::ios::binary) << text;
    }
    // Counts every entry in the folder, so a temporary file left beside a target raises the count.
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }
    // Returns the error of the first step that fails; on success it is the default FileError,
    // which the tests read as false.
    static FileError Save(const std::string& path, const std::string& text) {
        FileError error;
        auto file = files_.Replace(path, error);
        if (!file) return error;
        if (FileError e = file->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) return e;
        return file->Commit();
    }

    static inline Win32Files files_;
    fs::path folder_;
};

TEST_F(Win32FilesTest, NewAndExistingFilesGetTheWholeContentsAndNothingIsLeftBeside) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file yet
    };
    const Case cases[] = {
        {"new.bmp", nullptr}, {"old.bmp", "old contents"}, {"\xE6\xB5\x8B\xE8\xAF\x95-\xC3\xA9.bmp", nullptr}};
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        if (c.before) Put(path, c.before);
        // The name is appended to 100000 bytes so each case's contents differ from the others'.
        const FileError error = Save(path, std::string(100000, 'x') + c.name);
        EXPECT_FALSE(error) << c.name << ": " << error.text;
        EXPECT_EQ(Contents(path), std::string(100000, 'x') + c.name) << c.name;
        EXPECT_TRUE(fs::exists(folder_ / PathFromUtf8(c.name))) << c.name << ": the name keeps its characters";
    }
    // Three cases make three files; any fourth entry would be a leftover.
    EXPECT_EQ(Entries(), 3u) << "no temporary file is left";
}

TEST_F(Win32FilesTest, ReadOnlyTargetKeepsItsContentsAndTheErrorIsTheSystemsText) {
    const std::string path = Path("locked.bmp");
    Put(path, "old");
    // The read-only attribute makes the replacement fail with access denied, which the error kind
    // and text below expect.
    SetFileAttributesW(PathFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY);
    const FileError error = Save(path, "new");
    EXPECT_EQ(error.kind, FileError::Kind::CannotCreate);
    wchar_t text[512] = {};
    // Language 0 lets the system choose, as the code under test is expected to.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, text,
                   512, nullptr);
    EXPECT_EQ(PathFromUtf8(error.text).wstring(), std::wstring(text)) << "as FormatMessageW words it";
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(Win32FilesTest, MissingFolderFailsAndADroppedReplacementKeepsTheOldFile) {
    const FileError missing = Save(Path("no such folder/x.bmp"), "new");
    EXPECT_EQ(missing.kind, FileError::Kind::CannotCreate);
    EXPECT_FALSE(missing.text.empty());

    const std::string path = Path("kept.bmp");
    Put(path, "old");
    {
        FileError error;
        auto file = files_.Replace(path, error);
        ASSERT_TRUE(file) << error.text;
        const std::string text = "half";
        EXPECT_FALSE(file->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
