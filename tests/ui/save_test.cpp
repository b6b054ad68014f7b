/*
 * Drives the program's save button through a simulated desktop and checks the files it writes byte
 * for byte. Saver owns a Program and a temporary folder. Save queues a step on the desktop's clock
 * before clicking, so the step finds the save dialog by its focus, types a name or Esc, and hands
 * on to AnswerBoxes, which answers each box that follows in turn and records its label text.
 * KeepCutOut puts a known bitmap where the capture leaves its picture, and Header3x2 builds the
 * expected BMP header. The tests cover the pixel layout at each depth, palettes, names, cancel,
 * empty pictures, replacement, write failures and the keys while the dialog is open.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ProgramFixture.h"
#include "support/TestFiles.h"
#include "toolkit/TFileSaveForm.h"

using namespace plat;
using testing_support::Program;
using testing_support::TempFolder;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, since the
// first read already reports end of file.
Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the text unchanged, in binary so there is no newline translation, replacing any file
// there; the temporary stream is closed at the end of the statement.
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

Bytes AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

// A desktop configuration with only the colour depth set, the rest left at its defaults.
VirtualDesktop::Config AtDepth(int bpp) {
    VirtualDesktop::Config c;
    c.bitsPerPixel = bpp;
    return c;
}

// The program with a save folder. Save() clicks the save button and plays the user's part:
// in the dialog it types a name and Enter (or Esc when told to cancel), then answers each box
// that comes up, and records the texts of those boxes.
struct Saver {
    Program p;
    TempFolder folder;
    // Label texts of every box answered during Save, in the order they came; kept across calls
    // until a test clears it.
    std::vector<std::string> boxes;
    // Set only once the queued step has found the save dialog, so a test can tell the dialog
    // opened even when nothing was written.
    bool dialogShown = false;

    // 32 bits per pixel unless a test asks for a palette or a 16-bit desktop.
    explicit Saver(int bpp = 32) : p(AtDepth(bpp)) {}

    // Keeps a 3x2 cut-out as the capture does: top row red, green, blue; bottom row
    // 0x123456, white, black.
    void KeepCutOut(int w = 3, int h = 2) {
        vcl::TBitmap cut;
        cut.SetSize(w, h);
        // Only the default 3x2 gets the known colours, row by row from the top; other sizes keep
        // whatever SetSize leaves, and the tests use them only for their size.
        if (w == 3 && h == 2) cut.MutablePixels().pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
        ui::FrmMain->Image2->Picture.Assign(cut);
    }

    // The Escape character: Save presses Esc instead of typing when given it.
    static constexpr const char* kCancel = "\x1b";
    static constexpr const char* kLeaveOpen = "\x01";  // the test's own step closes the dialog

    // answers: for each box in turn, true for Enter (OK, Yes), false for Esc (No).
    void Save(const std::string& typed, std::vector<bool> answers = {},
              std::function<void(vcl::TFileSaveForm&)> inDialog = {}) {
        // Cleared so that each call reports on its own dialog.
        dialogShown = false;
        // Queued before the click, 50 ahead on the desktop's clock, so it runs once the dialog
        // that the click opens has the focus.
        p.desk.At(p.desk.Now() + 50, [this, typed, answers, inDialog] {
            auto* dialog = dynamic_cast<vcl::TFileSaveForm*>(p.app.FindForm(p.desk.GetFocus()));
            ASSERT_NE(dialog, nullptr) << "the dialog has the focus";
            dialogShown = true;
            if (inDialog) inDialog(*dialog);
            // With kLeaveOpen nothing is typed and no boxes are answered; inDialog must close the
            // dialog itself.
            if (typed == kLeaveOpen) return;
            if (typed == kCancel) {
                p.desk.Press(VK_ESCAPE);
            } else {
                p.desk.TypeText(typed);
                p.desk.Press(VK_RETURN);
            }
            // Box answering starts from the first answer, 50 after Enter or Esc, once that key has
            // had its effect.
            AnswerBoxes(answers, 0);
        });
        p.ClickOn(ui::FrmMain->SpeedButton3);
        p.Pump(0);
    }

    // Each step reads the focused form and queues itself again with the next index, so boxes that
    // follow one another, such as a replace question and then an error, are answered in order. The
    // chain stops when the focus is on no form, on the main window or on the save dialog again,
    // that is once no box is up.
    void AnswerBoxes(std::vector<bool> answers, std::size_t i) {
        p.desk.At(p.desk.Now() + 50, [this, answers, i] {
            vcl::TForm* box = p.app.FindForm(p.desk.GetFocus());
            if (!box || box == ui::FrmMain || dynamic_cast<vcl::TFileSaveForm*>(box)) return;
            std::string text;
            // Label captions are joined with newlines in control order, giving for example the two
            // lines of the replace question.
            for (vcl::TControl* c : box->Controls())
                if (dynamic_cast<vcl::TLabel*>(c)) text += (text.empty() ? "" : "\n") + c->Caption();
            boxes.push_back(text);
            // A box nobody expected is closed all the same, so the test goes on and fails.
            p.desk.Press(i < answers.size() && !answers[i] ? VK_ESCAPE : VK_RETURN);
            AnswerBoxes(answers, i + 1);
        });
    }

    // The picture the main window holds; the graphic is dereferenced, so a picture must have been
    // assigned first.
    const vcl::TBitmap& Kept() { return *ui::FrmMain->Image2->Picture.Graphic(); }
};

// The 54 header bytes of a 3x2 file at a true-colour depth.
Bytes Header3x2(std::uint8_t fileSize, std::uint8_t bpp, std::uint8_t imageSize) {
    // The fields follow the BMP file and info headers: 'BM' at 0, file size at 2, pixel offset 54
    // at 10, info size 40 at 14, width 3 at 18, height 2 at 22, one plane at 26, depth at 28 and
    // image size at 34. Only the low byte of each is set, which is enough for values up to 255.
    Bytes h(54, 0);
    const std::pair<std::size_t, std::uint8_t> set[] = {{0, 'B'}, {1, 'M'}, {2, fileSize}, {10, 54},  {14, 40},
                                                        {18, 3},  {22, 2},  {26, 1},       {28, bpp}, {34, imageSize}};
    for (auto [at, v] : set) h[at] = v;
    return h;
}

// Rows are padded to four bytes. At 32 bpp a row is 3x4=12 bytes; at 24 bpp its 9 bytes are padded
// to 12; so two rows take 24 bytes and the file 78. At 16 bpp a row's 6 bytes are padded to 8,
// giving 16 and 70. 16-bit pixels are 5-5-5: 0x123456 keeps the top five bits of each channel, 2,
// 6 and 10, so (2<<10)|(6<<5)|10 = 0x08CA, stored low byte first.
TEST(Save, A3x2CutOutAtEachTrueColourDepthGivesTheFileOfTheTable) {
    const struct {
        int bpp;
        Bytes header, rows;  // rows: the bottom row first, padding included
    } cases[] = {
        {32, Header3x2(78, 32, 24), {0x56, 0x34, 0x12, 0, 0xFF, 0xFF, 0xFF, 0, 0,    0, 0, 0,
                                     0,    0,    0xFF, 0, 0,    0xFF, 0,    0, 0xFF, 0, 0, 0}},
        {24, Header3x2(78, 24, 24), {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0,    0, 0, 0, 0, 0,
                                     0,    0,    0xFF, 0,    0xFF, 0,    0xFF, 0, 0, 0, 0, 0}},
        {16, Header3x2(70, 16, 16), {0xCA, 0x08, 0xFF, 0x7F, 0, 0, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpp);
        Saver s(c.bpp);
        s.KeepCutOut();
        s.Save(s.folder / "cut.bmp");
        EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
        Bytes expected = c.header;
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(ReadFile(s.folder / "cut.bmp"), expected);
        // Only the named file remains, so no temporary file is left beside it.
        EXPECT_EQ(s.folder.Entries(), std::vector<std::string>{"cut.bmp"});
    }
}

TEST(Save, APaletteDisplayWritesTheColourTableAndIndices) {
    // An 8-bit desktop makes the saved file use the screen's palette.
    Saver s(8);
    const std::vector<std::uint32_t> palette = s.p.desk.ScreenPalette();
    ASSERT_GE(palette.size(), 6u);
    vcl::TBitmap cut;
    cut.SetSize(3, 2);
    // Pixels taken from the palette, so each one's index is known.
    cut.MutablePixels().pixels = {palette[1], palette[2], palette[3], palette[4], palette[5], palette[0]};
    ui::FrmMain->Image2->Picture.Assign(cut);
    s.Save(s.folder / "cut");

    const Bytes bmp = ReadFile(s.folder / "cut.bmp");
    // 54 header bytes, 256 four-byte table entries (1024), and two rows of 3 index bytes each
    // padded to 4 (8), giving 1086; the pixels start at 54+1024 = 1078.
    ASSERT_EQ(bmp.size(), 54u + 1024 + 8);
    auto u32 = [&](std::size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24; };
    EXPECT_EQ(u32(2), 1086u);
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(u32(34), 8u);
    // Offset 46 is the count of colours used: all 256, even when the screen palette is shorter.
    EXPECT_EQ(u32(46), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // Entries past the screen palette are written as zero; each entry holds blue, green, red,
        // then a zero byte.
        const std::uint32_t px = i < palette.size() ? palette[i] : 0;
        EXPECT_EQ((Bytes{bmp.begin() + 54 + 4 * i, bmp.begin() + 58 + 4 * i}),
                  (Bytes{static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 8),
                         static_cast<std::uint8_t>(px >> 16), 0}))
            << "entry " << i;
    }
    // First index of each colour in the table, as the nearest-colour search finds it.
    auto index = [&](std::size_t i) {
        // A colour that appears twice in the palette maps to its first index, so the expected
        // bytes use that index rather than i.
        return static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), palette[i]) - palette.begin());
    };
    // Bottom row first: palette entries 4, 5, 0 and a pad byte, then 1, 2, 3 and a pad byte.
    EXPECT_EQ((Bytes{bmp.begin() + 1078, bmp.end()}),
              (Bytes{index(4), index(5), index(0), 0, index(1), index(2), index(3), 0}));
}

TEST(Save, ANameWithoutExtensionGetsBmpAnotherExtensionIsKeptAndTheContentIsBmpAllTheSame) {
    Saver s;
    s.KeepCutOut();
    // The expected bytes are taken before saving and serve both files.
    const Bytes bmp = s.Kept().ToBmp();
    s.Save(s.folder / "plain");
    s.Save(s.folder / "other.png");
    // Two calls on one Saver: the dialog opens again from the same button.
    EXPECT_EQ(s.folder.Entries(), (std::vector<std::string>{"other.png", "plain.bmp"}));
    EXPECT_EQ(ReadFile(s.folder / "plain.bmp"), bmp);
    EXPECT_EQ(ReadFile(s.folder / "other.png"), bmp);
    // The dialog keeps the last name as typed, with its extension.
    EXPECT_EQ(ui::FrmMain->SaveDialog1->FileName, s.folder / "other.png");
}

TEST(Save, CancelAndSavingBeforeAnyCaptureWriteNothingAndShowNothing) {
    Saver s;
    // No cut-out yet: Image2 is empty, yet the dialog opens, and accepting it writes nothing.
    s.Save(s.folder / "early.bmp");
    EXPECT_TRUE(s.dialogShown) << "the dialog opens all the same";
    EXPECT_TRUE(s.boxes.empty());
    EXPECT_TRUE(s.folder.Entries().empty());

    s.KeepCutOut();
    // Esc in the dialog leaves no file, even with a picture kept.
    s.Save(Saver::kCancel);
    EXPECT_TRUE(s.dialogShown);
    EXPECT_TRUE(s.boxes.empty());
    EXPECT_TRUE(s.folder.Entries().empty());
}

// A file of a cut-out without pixels would open in no program: none is made, and a box says why.
TEST(Save, ACutOutWithoutPixelsMakesNoFileAndABoxSaysSo) {
    const struct {
        int w, h;
        const char* box;
    } cases[] = {
        {0, 2, "Nothing was saved: the picture is 0x2 pixels, with nothing to write."},
        {5, 0, "Nothing was saved: the picture is 5x0 pixels, with nothing to write."},
        {0, 0, "Nothing was saved: the picture is 0x0 pixels, with nothing to write."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Saver s;
        // A picture with a zero side; KeepCutOut sets no pixel values for these sizes.
        s.KeepCutOut(c.w, c.h);
        // Enter answers the one box expected.
        s.Save(s.folder / "flat.bmp", {true});
        EXPECT_EQ(s.boxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(s.folder.Entries().empty());
        // The main window is still up after the box.
        EXPECT_TRUE(ui::FrmMain->Showing());
    }
}

TEST(Save, AnExistingFileNoLeavesItYesReplacesItWhole) {
    Saver s;
    s.KeepCutOut();
    const std::string target = s.folder / "old.bmp";
    const std::string old(5000, 'o');
    WriteFile(target, old);
    // Mode 0640 is set on the old file and checked again after the replacement.
    fs::permissions(target, fs::perms(0640));

    // No returns to the dialog, where Esc ends it.
    s.Save(target, {false},
           [&](vcl::TFileSaveForm&) { s.p.desk.At(s.p.desk.Now() + 200, [&] { s.p.desk.Press(VK_ESCAPE); }); });
    // The Esc was queued 200 after the dialog step: the name is typed at once, the box gets No 50
    // later, and 50 after that the chain finds the dialog and stops, so the Esc lands while the
    // dialog has the focus again.
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0], "old.bmp already exists.\nDo you want to replace it?");
    // The old 5000 bytes are untouched after No.
    EXPECT_EQ(ReadFile(target), AsBytes(old));

    s.boxes.clear();
    s.Save(target, {true});
    // The replace question is the only box.
    EXPECT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(ReadFile(target), s.Kept().ToBmp());
    // The replacement keeps the old file's permissions.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    // No backup or temporary file is left beside it.
    EXPECT_EQ(s.folder.Entries(), std::vector<std::string>{"old.bmp"});
}

TEST(Save, TheSecondDialogStartsWithTheFirstPathAndSavesTheSamePictureAgain) {
    Saver s;
    s.KeepCutOut();
    s.Save(s.folder / "first");
    std::string shown;
    // Removed so that the second save raises no replace question.
    fs::remove(s.folder / "first.bmp");
    // An empty name and Enter accept what the dialog shows; inDialog records it before the typing.
    s.Save("", {}, [&](vcl::TFileSaveForm& f) { shown = f.NameEdit->Text(); });
    EXPECT_EQ(shown, s.folder / "first.bmp");
    EXPECT_EQ(ReadFile(s.folder / "first.bmp"), s.Kept().ToBmp());
}

TEST(Save, ACapturedCutOutIsSavedWithItsPixels) {
    Saver s;
    // A dark desktop with a 10x10 patch at (100,100).
    s.p.desk.FillWallpaper({0, 0, 1024, 768}, 0x102030);
    s.p.desk.FillWallpaper({100, 100, 110, 110}, 0xC0FFEE);
    // SpeedButton2 starts the capture; the two press-release pairs that follow, at (100,100) and
    // (104,103), both lie inside the patch.
    s.p.ClickOn(ui::FrmMain->SpeedButton2);
    s.p.Pump(150);
    for (int i = 0; i < 2; ++i) {
        s.p.desk.MouseDown(100 + 4 * i, 100 + 3 * i);
        s.p.desk.MouseUp(100 + 4 * i, 100 + 3 * i);
        s.p.Pump(0);
    }
    ASSERT_TRUE(ui::FrmMain->Showing());
    ASSERT_FALSE(ui::FrmMain->Image2->Picture.Empty());
    s.Save(s.folder / "shot");
    const Bytes bmp = ReadFile(s.folder / "shot.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp, s.Kept().ToBmp());
    // Only the low bytes of width and height are compared, which is enough for a cut-out under 256
    // pixels.
    EXPECT_EQ(bmp[18], s.Kept().Width());
    EXPECT_EQ(bmp[22], s.Kept().Height());
    // The first pixel of the bottom row lies inside the patch, stored as blue, green, red, zero.
    EXPECT_EQ((Bytes{bmp.begin() + 54, bmp.begin() + 58}), (Bytes{0xEE, 0xFF, 0xC0, 0}));
}

TEST(SaveFailures, EachFailureShowsItsBoxKeepsTheOldFileAndThePictureAndTheProgramGoesOn) {
    const std::string previous = "the previous cut-out";
    const struct {
        std::string name;  // typed into the folder of the test; "old.bmp" exists
        FileFault fault;
        // Bytes written before the fault strikes; 4096 falls inside the 16 KB of pixels, so the
        // write fails partway.
        std::size_t after;
        std::string box;  // %s: the file's full path
    } cases[] = {
        {"missing/x", FileFault::None, 0, "Cannot create file \"%s.bmp\". No such file or directory."},
        {"new", FileFault::RefusedAtOpen, 0, "Cannot create file \"%s.bmp\". Permission denied."},
        {"old.bmp", FileFault::RefusedAtOpen, 0, "Cannot create file \"%s\". Permission denied."},
        {"old.bmp", FileFault::ShortWrite, 4096, "Stream write error."},
        {"old.bmp", FileFault::NoSpace, 4096, "Stream write error."},
        {"old.bmp", FileFault::RefusedAtWrite, 0, "Stream write error."},
        {"old.bmp", FileFault::RefusedAtCommit, 0, "Cannot create file \"%s\". Permission denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.box);
        Saver s;
        s.KeepCutOut(64, 64);  // 16 KB of pixels
        const Bytes picture = s.Kept().ToBmp();
        WriteFile(s.folder / "old.bmp", previous);
        // The fault applies to file operations from here on, until it is set back to None below.
        s.p.desk.Files().Fail(c.fault, c.after);
        const bool exists = c.name == "old.bmp";
        std::vector<bool> answers = {true};                 // OK to the error box
        // An existing target first raises the replace question; the error box comes after it.
        if (exists) answers.insert(answers.begin(), true);  // Yes to the replace question
        s.Save(s.folder / c.name, answers);

        std::string box = c.box;
        // Only the first %s is filled, with the full path as typed, for example the folder plus
        // missing/x, to which the template adds .bmp.
        if (const auto at = box.find("%s"); at != std::string::npos) box.replace(at, 2, s.folder / c.name);
        // Exactly the expected boxes, no more.
        ASSERT_EQ(s.boxes.size(), answers.size());
        EXPECT_EQ(s.boxes.back(), box);
        // Even a failure at commit leaves the previous bytes of old.bmp.
        EXPECT_EQ(ReadFile(s.folder / "old.bmp"), AsBytes(previous));
        // No partial or temporary file is left next to it.
        EXPECT_EQ(s.folder.Entries(), std::vector<std::string>{"old.bmp"});
        // The kept picture survives the failure.
        EXPECT_EQ(s.Kept().ToBmp(), picture);

        // The program goes on: once the fault is gone, saving works again.
        s.p.desk.Files().Fail(FileFault::None);
        s.boxes.clear();
        s.Save(s.folder / "again", {});
        EXPECT_TRUE(s.boxes.empty());
        EXPECT_EQ(ReadFile(s.folder / "again.bmp"), picture);
    }
}

TEST(Save, WhileTheDialogIsOpenTheCopyKeysCopyNothingAndTheProbeKeepsTicking) {
    Saver s;
    s.p.desk.FillWallpaper({0, 0, 1024, 768}, 0x123456);
    // The pointer starts at (5,6), and the pump lets the program show that point first.
    s.p.desk.MovePointer(5, 6);
    s.p.Pump(100);
    // Clipboard text from elsewhere, which a copy would overwrite.
    s.p.desk.SetClipboardTextFromOtherProgram("before");
    std::string pointDuring;
    // The dialog is left open. The step presses F1 and F5, moves the pointer, and 150 later reads
    // the point label and closes the dialog with Esc.
    s.Save(Saver::kLeaveOpen, {}, [&](vcl::TFileSaveForm&) {
        s.p.desk.Press(VK_F1);
        s.p.desk.Press(VK_F5);
        s.p.desk.MovePointer(7, 8);
        s.p.desk.At(s.p.desk.Now() + 150, [&] {
            pointDuring = ui::FrmMain->LblPoint->Caption();
            s.p.desk.Press(VK_ESCAPE);
        });
    });
    // The label followed the pointer while the dialog was up.
    EXPECT_EQ(pointDuring, "7,8");
    EXPECT_EQ(s.p.desk.ClipboardText(), "before");
}

}  // namespace
