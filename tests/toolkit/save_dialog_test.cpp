/*
 * Tests TSaveDialog on a virtual desktop: first its pattern matching, filter parsing and default
 * extension in isolation, then the built-in TFileSaveForm it shows. The Dialog fixture builds an
 * application with a main form, a counting timer, an F1 key filter, a configured dialog and a
 * temporary home folder holding a few files and folders. Run schedules a step on the desktop clock
 * before calling Execute, and the step finds the focused dialog form from inside its modal loop.
 * Nested Then calls order later steps so each one sees the effect of the keys sent before it.
 * Further tests cover the overwrite question, resizing, timers and the filter during the modal
 * loop, the desktop's native dialog, the start folder taken from XDG settings, and the messages
 * locale.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/virtual/VirtualDesktop.h"
#include "support/TestFiles.h"
#include "toolkit/TApplication.h"
#include "toolkit/TButton.h"
#include "toolkit/TFileSaveForm.h"
#include "toolkit/TLabel.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TTimer.h"

using namespace vcl;
using plat::VirtualDesktop;
namespace fs = std::filesystem;
using testing_support::TempFolder;

namespace {

// Matching ignores case ('CUT.BMP' against '*.bmp'), lets '*' match nothing ('.bmp'), and needs
// exactly one character for '?' ('a.bmp' fails 'a?.bmp').
TEST(SaveDialogPieces, PatternsFiltersAndTheDefaultExtension) {
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } patterns[] = {
        {"cut.bmp", "*.bmp", true}, {"CUT.BMP", "*.bmp", true}, {"cut.bmp.txt", "*.bmp", false},
        {"cut.bm", "*.bmp", false}, {".bmp", "*.bmp", true},    {"a1.bmp", "a?.bmp", true},
        {"a.bmp", "a?.bmp", false}, {"anything", "*", true},    {"x.b.bmp", "*.*.bmp", true},
    };
    for (const auto& c : patterns)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;

    TSaveDialog d(nullptr);
    // Description and pattern list alternate with '|' between them and ';' between patterns, so
    // this string gives two filters.
    d.Filter = "Bitmaps|*.bmp;*.dib|All|*";
    const auto filters = d.Filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "Bitmaps");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.dib"}));
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*"});

    d.DefaultExt = "bmp";
    // The extension is added only when the last path component has none: the dot in 'dir.d' does
    // not count, and 'cut.BMP' keeps its own extension in whatever case it was typed.
    const struct {
        const char* typed;
        const char* saved;
    } names[] = {
        {"/tmp/cut", "/tmp/cut.bmp"},
        {"/tmp/cut.png", "/tmp/cut.png"},
        {"/tmp/dir.d/cut", "/tmp/dir.d/cut.bmp"},
        {"cut.BMP", "cut.BMP"},
    };
    for (const auto& c : names) EXPECT_EQ(d.WithDefaultExt(c.typed), c.saved);
    d.DefaultExt.clear();
    // With DefaultExt empty, nothing is appended.
    EXPECT_EQ(d.WithDefaultExt("/tmp/cut"), "/tmp/cut");
}

// Creates or truncates the file with the given text; the stream is a temporary, so it is flushed
// and closed at the end of the statement.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Sets an environment variable for the life of the object (unsets it for nullptr).
class EnvVar {
public:
    // The old value is copied into old_ before Set, because the pointer getenv returns may not
    // stay valid after setenv; name_ keeps the caller's pointer, so the name must outlive the
    // object.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    // Puts back the previous value, or removes the variable if it had none before.
    ~EnvVar() { Set(old_ ? old_->c_str() : nullptr); }
    void Set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An application with one main form and a timer, and the dialog settings the program uses.
class Dialog : public testing::Test {
protected:
    // app is built from desk, which is declared before it and so is already constructed.
    Dialog() : app(desk) {
        main = new TForm(&app);
        app.FormCreated(main);
        main->SetBounds(10, 10, 200, 100);
        main->Show();
        timer = new TTimer(main);
        timer->SetInterval(100);
        timer->OnTimer = [this](TObject&) { ++ticks; };
        // The application's filter counts the F1 key-downs it sees and marks them handled;
        // filtered shows whether a loop passed its messages through this filter.
        app.OnMessage = [this](plat::TMsg& msg, bool& handled) {
            if (msg.message == plat::WM_KEYDOWN && msg.wParam == plat::VK_F1) {
                ++filtered;
                handled = true;
            }
        };
        dialog = new TSaveDialog(main);
        dialog->Title = "Save the picture";
        dialog->Filter = "Bitmaps|*.bmp";
        dialog->DefaultExt = "bmp";
        dialog->Options = {.ofOverwritePrompt = true, .ofHideReadOnly = true, .ofEnableSizing = true};
        // Matching names in both cases, a non-matching file, a hidden file, two folders and a file
        // in one of them; the listing test expects only Pictures, sub, A.BMP and b.bmp from these.
        Touch(folder / "b.bmp");
        Touch(folder / "A.BMP");
        Touch(folder / "notes.txt");
        Touch(folder / ".hidden.bmp");
        fs::create_directory(folder / "sub");
        fs::create_directory(folder / "Pictures");
        Touch(folder / "sub/inner.bmp");
    }

    // Runs the dialog; step is called once it shows, with the dialog form.
    bool Run(std::function<void(TFileSaveForm&)> step) {
        bool shown = false;
        // Execute blocks, so the step is scheduled first and runs 50 ms later inside the dialog's
        // loop; shown records that it ran, since a failed ASSERT inside the lambda only leaves the
        // lambda.
        desk.At(desk.Now() + 50, [this, step, &shown] {
            auto* form = dynamic_cast<TFileSaveForm*>(app.FindForm(desk.GetFocus()));
            ASSERT_NE(form, nullptr) << "the dialog has the focus";
            shown = true;
            step(*form);
        });
        const bool ok = dialog->Execute();
        EXPECT_TRUE(shown);
        return ok;
    }

    // The form on top once the current messages are handled, as a later step sees it.
    TForm* FocusedForm() { return app.FindForm(desk.GetFocus()); }

    // Schedules fn a little later, when the messages queued so far have been handled.
    void Then(std::function<void()> fn) { desk.At(desk.Now() + 50, std::move(fn)); }

    // Types the text and confirms it with Enter, as in the name box.
    void Type(const std::string& text) {
        desk.TypeText(text);
        desk.Press(plat::VK_RETURN);
    }

    VirtualDesktop desk;
    TApplication app;
    TForm* main;
    TTimer* timer;
    TSaveDialog* dialog;
    // Declared before the EnvVar members, which take its path; being destroyed after them, it
    // outlives the environment they restore.
    TempFolder folder;
    // The temporary folder is the user's home, without a pictures folder of its own.
    EnvVar home{"HOME", folder.path().c_str()};
    // Both are unset, so the start folder depends only on what each test writes under the
    // temporary home.
    EnvVar configHome{"XDG_CONFIG_HOME", nullptr};
    EnvVar pictures{"XDG_PICTURES_DIR", nullptr};
    int ticks = 0, filtered = 0;
};

// The file list's rows as the form shows them.
std::vector<std::string> Items(const TFileSaveForm& f) { return f.Files->Items(); }

TEST_F(Dialog, OpensWithTheTitleTheFolderListAndTheFocusInTheNameBox) {
    Run([&](TFileSaveForm& f) {
        EXPECT_EQ(desk.WindowTitle(f.Handle()), "Save the picture");
        EXPECT_EQ(desk.Frame(f.Handle()), plat::FrameKind::Sizeable);
        EXPECT_EQ(f.Folder(), folder.path().string());
        EXPECT_EQ(f.FolderText->Caption(), folder.path().string());
        // Folders first, then the files that match, each in name order whatever the case.
        EXPECT_EQ(Items(f), (std::vector<std::string>{"Pictures", "sub", "A.BMP", "b.bmp"}));
        EXPECT_EQ(f.TypeText->Caption(), "Bitmaps");
        EXPECT_EQ(f.ActiveControl(), f.NameEdit);
        EXPECT_EQ(f.NameEdit->Text(), "");
        // While the dialog is up the main form is disabled; after Esc it is enabled again and has
        // the focus back.
        EXPECT_FALSE(desk.IsWindowEnabled(main->Handle()));
        desk.Press(plat::VK_ESCAPE);
    });
    EXPECT_TRUE(desk.IsWindowEnabled(main->Handle()));
    EXPECT_EQ(desk.GetFocus(), main->Handle());
}

TEST_F(Dialog, ANameTypedAndEnterChoosesItInTheFolderWithTheDefaultExtension) {
    // Outer blanks are trimmed, relative names resolve against the shown folder with '..'
    // collapsed, an absolute path is kept, and the extension is added wherever the last component
    // has none.
    const struct {
        std::string typed, chosen;
    } cases[] = {
        {"cut", folder / "cut.bmp"},
        {"cut.png", folder / "cut.png"},
        {"  spaced  ", folder / "spaced.bmp"},
        {"sub/../sub/deeper", folder / "sub/deeper.bmp"},
        {folder / "sub/full", folder / "sub/full.bmp"},
        {"/no/such/folder/x", "/no/such/folder/x.bmp"},  // saving reports the missing folder
    };
    for (const auto& c : cases) {
        // FileName is cleared so each run starts in the start folder rather than in the folder of
        // the previous choice.
        dialog->FileName.clear();
        EXPECT_TRUE(Run([&](TFileSaveForm&) { Type(c.typed); })) << c.typed;
        EXPECT_EQ(dialog->FileName, c.chosen);
    }
}

TEST_F(Dialog, TheNextDialogStartsInThePreviousFolderWithThePreviousPathSelected) {
    dialog->FileName = folder / "sub/old.bmp";
    EXPECT_TRUE(Run([&](TFileSaveForm& f) {
        EXPECT_EQ(f.Folder(), folder / "sub");
        EXPECT_EQ(Items(f), std::vector<std::string>{"inner.bmp"});
        // The name box holds the previous full path, all selected, so typing replaces it.
        EXPECT_EQ(f.NameEdit->Text(), folder / "sub/old.bmp");
        EXPECT_TRUE(f.NameEdit->AllSelected());
        desk.Press(plat::VK_RETURN);  // the previous path as it is
    }));
    EXPECT_EQ(dialog->FileName, folder / "sub/old.bmp");

    // Typing replaces the selected text; Backspace and the caret keys edit it.
    EXPECT_TRUE(Run([&](TFileSaveForm& f) {
        // Traced: 'nexu' replaces the selection, Backspace leaves 'nex', Home then Delete leaves
        // 'ex', 'N' at the start gives 'Nex', and End then 't' gives 'Next'.
        desk.TypeText("nexu");
        desk.Press(plat::VK_BACK, {}, "\b");
        desk.Press(plat::VK_HOME);
        desk.Press(plat::VK_DELETE);
        desk.TypeText("N");
        desk.Press(plat::VK_END);
        desk.TypeText("t");
        // The check waits until the queued keys have been handled.
        Then([&] {
            EXPECT_EQ(f.NameEdit->Text(), "Next");
            desk.Press(plat::VK_RETURN);
        });
    }));
    EXPECT_EQ(dialog->FileName, folder / "sub/Next.bmp");
}

TEST_F(Dialog, EscOrCancelChoosesNothingAndKeepsTheFileName) {
    dialog->FileName = folder / "kept.bmp";
    EXPECT_FALSE(Run([&](TFileSaveForm&) {
        desk.TypeText("other");
        desk.Press(plat::VK_ESCAPE);
    }));
    EXPECT_FALSE(Run([&](TFileSaveForm& f) {
        desk.TypeText("other");
        // A click 5 pixels inside the Cancel button's top-left corner, converted from form client
        // coordinates to screen coordinates.
        plat::TPoint p = desk.ClientToScreen(f.Handle(), {f.CancelButton->Left() + 5, f.CancelButton->Top() + 5});
        desk.Click(p.x, p.y);
    }));
    EXPECT_FALSE(Run([&](TFileSaveForm& f) {
        f.SaveButton->SetFocus();  // Esc still cancels
        desk.Press(plat::VK_ESCAPE);
    }));
    EXPECT_EQ(dialog->FileName, folder / "kept.bmp");
}

TEST_F(Dialog, FoldersOpenByDoubleClickEnterOrTypedNameAndBackspaceGoesUp) {
    EXPECT_FALSE(Run([&](TFileSaveForm& f) {
        // A double click on "sub" (the second row).
        const int rowY = f.Files->Top() + 2 + f.Files->ItemHeight() + f.Files->ItemHeight() / 2;
        plat::TPoint p = desk.ClientToScreen(f.Handle(), {f.Files->Left() + 30, rowY});
        // Two clicks on the same spot, one right after the other, make the double click.
        desk.Click(p.x, p.y);
        desk.Click(p.x, p.y);
        Then([&] {
            EXPECT_EQ(f.Folder(), folder / "sub");
            EXPECT_EQ(Items(f), std::vector<std::string>{"inner.bmp"});
            // Backspace in the list goes up; in the name box it edits.
            f.NameEdit->SetFocus();
            desk.Press(plat::VK_BACK, {}, "\b");
            Then([&] {
                // Backspace in the name box has left the folder unchanged.
                EXPECT_EQ(f.Folder(), folder / "sub");
                f.Files->SetFocus();
                desk.Press(plat::VK_BACK, {}, "\b");
                Then([&] {
                    // Backspace in the list has gone up to the home folder.
                    EXPECT_EQ(f.Folder(), folder.path().string());
                    // Down to "Pictures", Enter opens it.
                    desk.Press(plat::VK_DOWN);
                    desk.Press(plat::VK_RETURN);
                    Then([&] {
                        EXPECT_EQ(f.Folder(), folder / "Pictures");
                        f.NameEdit->SetFocus();
                        // A typed folder path opens that folder instead of choosing a file, and
                        // empties the name box.
                        Type("../sub");
                        Then([&] {
                            EXPECT_EQ(f.Folder(), folder / "sub");
                            EXPECT_EQ(f.NameEdit->Text(), "");
                            desk.Press(plat::VK_ESCAPE);
                        });
                    });
                });
            });
        });
    }));
}

TEST_F(Dialog, AFileChosenInTheListFillsTheNameBoxAndEnterThereSavesIt) {
    EXPECT_TRUE(Run([&](TFileSaveForm& f) {
        f.Files->SetFocus();
        desk.Press(plat::VK_END);  // b.bmp, the last row
        Then([&] {
            // Moving in the list copies the selected file's name into the name box.
            EXPECT_EQ(f.NameEdit->Text(), "b.bmp");
            desk.Press(plat::VK_RETURN);
            Then([&] {
                // An existing file: the question, answered Yes with Enter.
                TForm* box = FocusedForm();
                // A form other than the dialog now has the focus: the overwrite question.
                ASSERT_NE(box, &f);
                desk.Press(plat::VK_RETURN);
            });
        });
    }));
    EXPECT_EQ(dialog->FileName, folder / "b.bmp");
}

TEST_F(Dialog, AClickIntoTheNameBoxFocusesItWithTheCaretAtTheClick) {
    EXPECT_TRUE(Run([&](TFileSaveForm& f) {
        f.NameEdit->SetText("abcdef");
        f.Files->SetFocus();
        // Just right of "abc": the caret goes between "c" and "d".
        const int x = f.NameEdit->Left() + 3 + desk.Fonts().TextWidth(f.NameEdit->Font.Spec(), "abc") + 1;
        plat::TPoint p = desk.ClientToScreen(f.Handle(), {x, f.NameEdit->Top() + f.NameEdit->Height() / 2});
        desk.Click(p.x, p.y);
        Then([&] {
            EXPECT_EQ(f.ActiveControl(), f.NameEdit);
            // Caret position 3 is between 'c' and 'd'.
            EXPECT_EQ(f.NameEdit->CaretPos(), 3u);
            desk.TypeText("X");
            desk.Press(plat::VK_DOWN);  // in the name box Down leaves the name alone
            Then([&] {
                EXPECT_EQ(f.NameEdit->Text(), "abcXdef");
                // A click past the end puts the caret at the end.
                plat::TPoint end = desk.ClientToScreen(
                    f.Handle(), {f.NameEdit->Left() + f.NameEdit->Width() - 5, f.NameEdit->Top() + 5});
                // 5 pixels inside the right edge is past the last character, so the caret goes to
                // the end.
                desk.Click(end.x, end.y);
                desk.TypeText("g");
                Then([&] {
                    EXPECT_EQ(f.NameEdit->Text(), "abcXdefg");
                    desk.Press(plat::VK_RETURN);
                });
            });
        });
    }));
    // The name gets the default extension when saved.
    EXPECT_EQ(dialog->FileName, folder / "abcXdefg.bmp");
}

TEST_F(Dialog, AnExistingFileIsAskedAboutNoReturnsToTheDialogYesChoosesIt) {
    std::vector<std::string> questions;
    auto answer = [&](bool yes) {
        TForm* box = FocusedForm();
        // A failed ASSERT here ends only this lambda, not the test.
        ASSERT_TRUE(box && !dynamic_cast<TFileSaveForm*>(box)) << "the question is on top";
        // The question box carries the dialog's title.
        EXPECT_EQ(desk.WindowTitle(box->Handle()), "Save the picture");
        std::string text;
        for (TControl* c : box->Controls())
            if (dynamic_cast<TLabel*>(c)) text += c->Caption() + "\n";
        questions.push_back(text);
        EXPECT_FALSE(desk.IsWindowEnabled(main->Handle()));
        // Enter answers Yes and Esc answers No.
        desk.Press(yes ? plat::VK_RETURN : plat::VK_ESCAPE);
    };
    EXPECT_TRUE(Run([&](TFileSaveForm& f) {
        Type("b");  // b.bmp exists once the extension is added
        Then([&] {
            answer(false);
            Then([&] {
                EXPECT_EQ(FocusedForm(), &f) << "back in the dialog";
                EXPECT_EQ(f.ActiveControl(), f.NameEdit);
                // After No, the dialog is back in the name box with its text selected, ready to be
                // typed over.
                EXPECT_TRUE(f.NameEdit->AllSelected());
                Type("A.BMP");
                Then([&] { answer(true); });
            });
        });
    }));
    EXPECT_EQ(dialog->FileName, folder / "A.BMP");
    EXPECT_EQ(questions, (std::vector<std::string>{"b.bmp already exists.\nDo you want to replace it?\n",
                                                   "A.BMP already exists.\nDo you want to replace it?\n"}));

    // Without the option nothing is asked.
    dialog->Options.ofOverwritePrompt = false;
    EXPECT_TRUE(Run([&](TFileSaveForm&) { Type("b.bmp"); }));
    EXPECT_EQ(dialog->FileName, folder / "b.bmp");
    // Still two: the run without the option asked nothing.
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(Dialog, ResizingMovesTheButtonsWithTheEdgesAndNotBelowTheFirstSize) {
    EXPECT_FALSE(Run([&](TFileSaveForm& f) {
        const int w = f.Width(), h = f.Height();
        const plat::TRect outer = desk.GetWindowRect(f.Handle());
        // The outer window grows by 100 by 60 pixels; the client size should grow by the same
        // amounts.
        desk.SetWindowPos(f.Handle(), 0, 0, 0, outer.Width() + 100, outer.Height() + 60,
                          plat::SWP_NOMOVE | plat::SWP_NOZORDER);
        Then([&, w, h] {
            EXPECT_EQ(f.Width(), w + 100);
            // The Cancel button keeps 8 pixels from the right edge and 12 from the bottom edge of
            // the client area.
            EXPECT_EQ(f.CancelButton->Left() + f.CancelButton->Width(), f.Width() - 8);
            EXPECT_EQ(f.CancelButton->Top() + f.CancelButton->Height(), f.Height() - 12);
            // The list takes all of the extra height; for example h = 300 gives 300 + 60 - 36 - 74
            // = 250.
            EXPECT_EQ(f.Files->Height(), h + 60 - 36 - 74);
            // 50 by 50 is below the size the dialog opened with, so the form stays at w by h.
            desk.SetWindowPos(f.Handle(), 0, 0, 0, 50, 50, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
            Then([&, w, h] {
                EXPECT_EQ(f.Width(), w);
                EXPECT_EQ(f.Height(), h);
                desk.Press(plat::VK_ESCAPE);
            });
        });
    }));

    // Without the option the frame is a fixed single border.
    dialog->Options.ofEnableSizing = false;
    EXPECT_FALSE(Run([&](TFileSaveForm& f) {
        EXPECT_EQ(desk.Frame(f.Handle()), plat::FrameKind::Single);
        desk.Press(plat::VK_ESCAPE);
    }));
}

TEST_F(Dialog, WhileItIsOpenTimersTickAndTheApplicationFilterSeesNothing) {
    EXPECT_FALSE(Run([&](TFileSaveForm&) {
        const int before = ticks;
        // F1 inside the dialog's loop must not reach the application's filter.
        desk.Press(plat::VK_F1);
        desk.At(desk.Now() + 1000, [&, before] {
            // With a 100 ms timer, the 1000 ms wait must yield at least nine ticks.
            EXPECT_GE(ticks - before, 9);
            EXPECT_EQ(filtered, 0);
            desk.Press(plat::VK_ESCAPE);
        });
    }));
    // After Execute has returned, F1 goes through the application's own loop and reaches the
    // filter once.
    desk.Press(plat::VK_F1);
    app.ProcessMessages();
    EXPECT_EQ(filtered, 1) << "the filter is back once the dialog is closed";
}

TEST_F(Dialog, TheDesktopsOwnDialogIsUsedWhenThereIsOne) {
    std::vector<plat::SaveDialogRequest> requests;
    // Answers by call: a name without extension, then 'b', which becomes an existing b.bmp and
    // gets answered No, then empty, which cancels.
    std::vector<std::string> answers = {folder / "native", folder / "b", ""};
    desk.SetNativeSaveDialog([&](const plat::SaveDialogRequest& r, std::string& path) {
        requests.push_back(r);
        EXPECT_FALSE(desk.IsWindowEnabled(main->Handle()));
        // The program's loop goes on while the user is in the dialog: timers tick, and a key
        // message taken from the queue is not shown to the filter.
        const int before = ticks;
        desk.PostMessage(main->Handle(), plat::WM_KEYDOWN, plat::VK_F1, 0);
        // The callback pumps the desktop's messages itself until 1000 ms past its call count times
        // 1000, so the first call runs until 2000 ms and the second until 3000 ms; dispatch must
        // accept each message.
        for (plat::TMsg msg; desk.Now() < 1000 + requests.size() * 1000;)
            if (desk.GetMessage(msg)) {
                EXPECT_TRUE(r.dispatch(msg));
            }
        EXPECT_GE(ticks - before, 9);
        EXPECT_EQ(filtered, 0);
        // requests.size() is the number of this call, so it indexes the answer; an empty answer
        // reports Cancelled.
        path = answers[requests.size() - 1];
        return path.empty() ? plat::NativeDialogResult::Cancelled : plat::NativeDialogResult::Ok;
    });
    dialog->FileName = folder / "before.bmp";
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->FileName, folder / "native.bmp");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save the picture");
    EXPECT_EQ(requests[0].owner, main->Handle());
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].description, "Bitmaps");
    EXPECT_EQ(requests[0].filters[0].patterns, "*.bmp");
    // The request starts from the current FileName.
    EXPECT_EQ(requests[0].fileName, folder / "before.bmp");
    EXPECT_TRUE(desk.IsWindowEnabled(main->Handle()));

    // "b" becomes b.bmp, which exists: asked here, No opens the desktop's dialog again on that
    // name, and its Cancel ends it all.
    desk.At(desk.Now() + 1050, [&] { desk.Press(plat::VK_ESCAPE); });
    EXPECT_FALSE(dialog->Execute());
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].fileName, folder / "b.bmp");
    // The cancel leaves FileName at the previous choice.
    EXPECT_EQ(dialog->FileName, folder / "native.bmp");
}

TEST_F(Dialog, TheFirstDialogOpensInTheUsersPicturesFolder) {
    // A line with an absolute path and no $HOME in it.
    const std::string inSub = "XDG_PICTURES_DIR=\"" + folder / "sub" + "\"\n";
    const struct {
        const char* name;
        const char* environment;  // XDG_PICTURES_DIR, relative to the home folder
        std::string userDirs;     // the content of user-dirs.dirs; empty: no such file
        std::string opens;
    } cases[] = {
        {"no pictures folder named", nullptr, "", folder.path().string()},
        {"user-dirs.dirs under the home folder", nullptr,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
         folder / "Pictures"},
        {"an absolute path in user-dirs.dirs", nullptr, inSub, folder / "sub"},
        {"the environment before user-dirs.dirs", "Pictures", inSub, folder / "Pictures"},
        {"a folder that is not there", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", folder.path().string()},
    };
    fs::create_directory(folder / ".config");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case so that a case without file content really has no file.
        fs::remove(folder / ".config/user-dirs.dirs");
        if (!c.userDirs.empty()) Touch(folder / ".config/user-dirs.dirs", c.userDirs);
        // environment keeps the string alive while the pointer given to Set is in use.
        const std::string environment = c.environment ? folder / c.environment : "";
        pictures.Set(c.environment ? environment.c_str() : nullptr);
        // StartFolder and the folder the shown dialog opens in must agree.
        EXPECT_EQ(dialog->StartFolder(), c.opens);
        Run([&](TFileSaveForm& f) {
            EXPECT_EQ(f.Folder(), c.opens);
            desk.Press(plat::VK_ESCAPE);
        });
    }
    // XDG_CONFIG_HOME moves user-dirs.dirs.
    fs::create_directory(folder / "config");
    Touch(folder / "config/user-dirs.dirs", inSub);
    // moved is restored at the end of the test, before the fixture's configHome.
    EnvVar moved{"XDG_CONFIG_HOME", (folder / "config").c_str()};
    pictures.Set(nullptr);
    EXPECT_EQ(dialog->StartFolder(), folder / "sub");
}

// user-dirs.dirs is read only when it is a regular file, and only its start: a FIFO nobody
// writes to, a link to an endless device or a huge file neither blocks nor floods the dialog.
TEST_F(Dialog, AUserDirsFileThatIsNoPlainSmallFileIsPassedOver) {
    const std::string line = "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    // 256 KiB of comment characters, long enough that a line after them lies beyond the part of
    // the file that is read.
    const std::string padding(256 * 1024, '#');
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string opens;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, folder.path().string()},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         folder.path().string()},
        {"a link to a regular file",
         [&](const std::string& p) {
             Touch(folder / "dirs", line);
             fs::create_symlink(folder / "dirs", p);
         },
         folder / "Pictures"},
        {"the line first, then a long tail", [&](const std::string& p) { Touch(p, line + padding + "\n"); },
         folder / "Pictures"},
        {"the line far past the start", [&](const std::string& p) { Touch(p, padding + "\n" + line); },
         folder.path().string()},
    };
    // The folder user-dirs.dirs is looked up in under the temporary home.
    fs::create_directory(folder / ".config");
    const std::string dirs = folder / ".config/user-dirs.dirs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dirs);
        c.make(dirs);
        EXPECT_EQ(dialog->StartFolder(), c.opens);
    }
    fs::remove(dirs);
}

TEST_F(Dialog, TheDesktopsDialogIsToldTheFolderToOpen) {
    fs::create_directory(folder / ".config");
    Touch(folder / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    std::vector<std::string> folders;
    desk.SetNativeSaveDialog([&](const plat::SaveDialogRequest& r, std::string& path) {
        // The request's folder is recorded for each call.
        folders.push_back(r.folder);
        path = folder / "sub/cut.bmp";
        return plat::NativeDialogResult::Ok;
    });
    ASSERT_TRUE(dialog->Execute());
    ASSERT_TRUE(dialog->Execute());
    // The first call starts in the folder named in user-dirs.dirs, the second in the folder of the
    // previous answer.
    EXPECT_EQ(folders, (std::vector<std::string>{folder / "Pictures", folder / "sub"}));
}

// The dialog and its question speak the user's language, as the system's own dialog would.
TEST(SaveDialogLanguage, LabelsButtonsAndTheQuestionFollowTheMessagesLocale) {
    const std::vector<std::string> chinese = {
        "保存在:", "文件名:", "保存类型:", "保存(&S)", "取消", "b.bmp 已存在。\n要替换它吗?", "是(&Y)", "否(&N)"};
    const std::vector<std::string> english = {"Save in:",      "File name:",
                                              "Save as type:", "&Save",
                                              "Cancel",        "b.bmp already exists.\nDo you want to replace it?",
                                              "&Yes",          "&No"};
    // Both Chinese locales, including the Big5 one, expect the Chinese texts; any other locale, C
    // and the empty locale fall back to English.
    const struct {
        const char* locale;
        const std::vector<std::string>& words;
    } cases[] = {
        {"zh_CN.UTF-8", chinese}, {"zh_TW.Big5", chinese}, {"en_US.UTF-8", english},
        {"de_DE.UTF-8", english}, {"C", english},          {"", english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        VirtualDesktop::Config config;
        config.messagesLocale = c.locale;
        VirtualDesktop desk(config);
        TApplication app(desk);
        auto* main = new TForm(&app);
        app.FormCreated(main);
        main->Show();
        TempFolder folder;
        Touch(folder / "b.bmp");
        TSaveDialog dialog(main);
        dialog.Filter = "*.bmp|*.bmp";
        dialog.DefaultExt = "bmp";
        dialog.Options.ofOverwritePrompt = true;
        // The start name sits in the temporary folder, so typing 'b' there names the existing
        // b.bmp.
        dialog.FileName = folder / "first.bmp";
        std::vector<std::string> words;
        desk.At(desk.Now() + 50, [&] {
            auto* f = dynamic_cast<TFileSaveForm*>(app.FindForm(desk.GetFocus()));
            ASSERT_NE(f, nullptr);
            // The five captions come first, in the order of the expected lists, then the question
            // and its buttons.
            for (TControl* w : {static_cast<TControl*>(f->FolderLabel), static_cast<TControl*>(f->NameLabel),
                                static_cast<TControl*>(f->TypeLabel), static_cast<TControl*>(f->SaveButton),
                                static_cast<TControl*>(f->CancelButton)})
                words.push_back(w->Caption());
            // With the overwrite prompt on, this Enter brings up the question about b.bmp.
            f->NameEdit->SetText("b");
            desk.Press(plat::VK_RETURN);
            // Runs after this handler has returned: f by value.
            desk.At(desk.Now() + 50, [&, f] {
                TForm* box = app.FindForm(desk.GetFocus());
                ASSERT_TRUE(box && box != f);
                std::string text, buttons;
                for (TControl* w : box->Controls())
                    if (dynamic_cast<TLabel*>(w)) text += (text.empty() ? "" : "\n") + w->Caption();
                words.push_back(text);
                for (TControl* w : box->Controls())
                    if (dynamic_cast<TButton*>(w)) words.push_back(w->Caption());
                desk.Press(plat::VK_ESCAPE);  // No: back in the dialog
                // The second Esc closes the dialog itself, so Execute returns false.
                desk.At(desk.Now() + 50, [&] { desk.Press(plat::VK_ESCAPE); });
            });
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(words, c.words);
    }
}

}  // namespace
