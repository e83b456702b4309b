/*
 * Checks the rules behind the viewers by calling them directly, without drawing a frame. Most
 * tests are running scripts: each step works on the state the step before left, so their order
 * matters. Saving is tested against a recorder that takes the place of the document, notes what it
 * is given and answers with an entry number or a refusal. The players run on an audio engine that
 * either has no device, with the test pulling samples itself, or uses SDL's dummy driver. The
 * remaining checks feed small inputs to functions for formatting, classifying and choosing a
 * viewer.
 */
#include "core/audio/AudioEngine.h"
#include "core/audio/AudioModule.h"
#include "ui/viewers/AudioPlayer.h"
#include "ui/viewers/FileViewer.h"
#include "ui/viewers/HunkViewer.h"
#include "ui/viewers/TextEditBuffer.h"
#include "ui/viewers/TextEditorWidget.h"
#include "ui/viewers/TrackView.h"
#include "ui/viewers/ViewerLauncher.h"

#include "tests/audio/ModuleWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {
namespace {

// Text with zero bytes inside has to come in as a std::string built with its length, since a plain
// literal would end at the first zero.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(TextEditBuffer, EditingMovingAndUndo)
{
    TextEditBuffer b;
    b.SetText("first\nsecond\nthird");
    EXPECT_EQ(b.Lines().size(), 3u);
    EXPECT_FALSE(b.IsModified());
    b.SetCursor({1, 3});
    b.Insert("XY");
    EXPECT_EQ(b.GetText(), "first\nsecXYond\nthird");
    EXPECT_EQ(b.Cursor(), (TextPosition{1, 5}));
    EXPECT_TRUE(b.IsModified());
    b.NewLine();
    EXPECT_EQ(b.GetText(), "first\nsecXY\nond\nthird");
    // The first Backspace removes the line break just made, the second the "Y".
    b.Backspace();
    b.Backspace();
    EXPECT_EQ(b.GetText(), "first\nsecXond\nthird");
    b.MoveHome(false);
    b.Backspace();  // joins with the line above
    EXPECT_EQ(b.GetText(), "firstsecXond\nthird");
    // At the end of a line, Delete removes the line break and pulls the next line up.
    b.MoveEnd(false);
    b.Delete();
    EXPECT_EQ(b.GetText(), "firstsecXondthird");
    // Five undos take back the five edits since the insert: the Delete, three Backspaces and the
    // NewLine. Cursor moves take no step of their own.
    b.Undo();
    b.Undo();
    b.Undo();
    b.Undo();
    b.Undo();
    EXPECT_EQ(b.GetText(), "first\nsecXYond\nthird");
    // "XY" was typed by one Insert and so disappears in one step.
    b.Undo();
    EXPECT_EQ(b.GetText(), "first\nsecond\nthird");
    EXPECT_FALSE(b.IsModified());  // undone back to what was loaded
    b.Redo();
    EXPECT_TRUE(b.IsModified());
    // Moves the point of comparison: the present text now counts as unmodified instead of the
    // loaded one.
    b.MarkSaved();
    EXPECT_FALSE(b.IsModified());

    // Selections across lines, with characters of more than one byte.
    b.SetText("gr\xC3\xBC\xC3\x9F dich\nline two");
    b.SetCursor({0, 2});
    // Passing true keeps the old cursor as the anchor, so the selection runs from after "gr" to
    // after "line" and includes the line break.
    b.SetCursor({1, 4}, true);
    EXPECT_EQ(b.SelectedText(), "\xC3\xBC\xC3\x9F dich\nline");
    // An insert replaces the selection: "gr", "-" and " two" remain on a single line.
    b.Insert("-");
    EXPECT_EQ(b.GetText(), "gr- two");
    b.SelectAll();
    EXPECT_EQ(b.SelectedText(), "gr- two");
    // With a selection, moving left goes to the start of the selection and not one character back.
    b.MoveLeft(false);
    EXPECT_EQ(b.Cursor(), (TextPosition{0, 0}));

    b.SetReadOnly(true);
    b.Insert("no");
    b.Backspace();
    EXPECT_EQ(b.GetText(), "gr- two");
    // Undo would change the text too, so it is not offered in read-only mode although edits were
    // made before.
    EXPECT_FALSE(b.CanUndo());
}

TEST(TextEditorWidget, TabsAndColumns)
{
    // The "a" takes column 0 and the tab reaches to the next multiple of eight, so "b" begins at
    // column 8 and ends at 9.
    EXPECT_EQ(TextEditorWidget::VisualColumn("a\tb", 2), 8u);
    EXPECT_EQ(TextEditorWidget::VisualColumn("a\tb", 3), 9u);
    EXPECT_EQ(TextEditorWidget::ColumnAtVisual("a\tb", 8), 2u);
    // Columns 1 to 7 all lie inside the tab. Its first one gives the tab itself, index 1, while a
    // point further in such as 4 gives the place after it.
    EXPECT_EQ(TextEditorWidget::ColumnAtVisual("a\tb", 4), 2u);
    EXPECT_EQ(TextEditorWidget::ColumnAtVisual("a\tb", 1), 1u);
    // The first letter has two bytes but one column, and the expected answer is 1 and not 2:
    // positions count characters, not bytes.
    EXPECT_EQ(TextEditorWidget::ColumnAtVisual("\xC3\xBC"
                                               "x",
                                               1),
              1u);
    // A column past the end is held at the length of the line.
    EXPECT_EQ(TextEditorWidget::ColumnAtVisual("ab", 99), 2u);
}

// Plays the document behind a FileViewer. It keeps the entry and the bytes of each call and
// returns answer: 0 refuses the save, any other number becomes the viewer's new entry.
struct SaveRecorder {
    std::vector<std::vector<uint8_t>> saved;
    std::vector<uint32_t> entries;
    uint32_t answer = 77;
    FileViewer::SaveCallback Callback()
    {
        // The lambda holds a pointer to this recorder, so the recorder must not move or go away
        // while the viewer can still save. Answer is read at call time, which lets a test change
        // it between two saves.
        return [this](uint32_t entry, uint32_t, const std::string&, const std::vector<uint8_t>& data) {
            entries.push_back(entry);
            saved.push_back(data);
            return answer;
        };
    }
};

TEST(FileViewer, TextIsSavedWithoutLossAndTheNewEntryIsKept)
{
    FileViewer viewer;
    SaveRecorder recorder;
    // The bytes FC and DF are single-byte letters, not UTF-8. The literal is split after \xDF
    // because the following "e" would be read as another hex digit.
    viewer.SetContent(Bytes("Gr\xFC\xDF"
                            "e\r\nzweite Zeile\r\n\x1B[1mfett\x1B[0m\r\n"));
    viewer.SetFileMetadata(40, 880, "readme");
    viewer.SetOnSaveCallback(recorder.Callback());
    viewer.Open();
    // Neither bytes above 7F nor escape sequences make a file binary, so it opens on the text tab.
    EXPECT_FALSE(viewer.IsBinary());
    EXPECT_STREQ(viewer.PendingTab(), "Text");
    EXPECT_TRUE(viewer.IsEditable());
    EXPECT_FALSE(viewer.IsUnsaved());

    // Saving unchanged text gives back the very bytes of the file.
    ASSERT_TRUE(viewer.Save());
    EXPECT_EQ(recorder.saved.back(), Bytes("Gr\xFC\xDF"
                                           "e\r\nzweite Zeile\r\n\x1B[1mfett\x1B[0m\r\n"));
    EXPECT_EQ(recorder.entries.back(), 40u);
    // The save was made with entry 40, and the recorder's answer 77 has replaced it.
    EXPECT_EQ(viewer.Entry(), 77u);

    viewer.Text().SetCursor({1, 0});
    viewer.Text().Insert("neue ");
    EXPECT_TRUE(viewer.IsUnsaved());
    recorder.answer = 0;  // the document refuses
    // A refusal changes neither the unsaved mark nor the entry, so the next save can simply try
    // again.
    EXPECT_FALSE(viewer.Save());
    EXPECT_TRUE(viewer.IsUnsaved());
    EXPECT_EQ(viewer.Entry(), 77u);
    recorder.answer = 90;
    ASSERT_TRUE(viewer.Save());
    EXPECT_EQ(recorder.entries.back(), 77u);  // the entry the previous save returned
    EXPECT_EQ(recorder.saved.back(), Bytes("Gr\xFC\xDF"
                                           "e\r\nneue zweite Zeile\r\n\x1B[1mfett\x1B[0m\r\n"));
    EXPECT_FALSE(viewer.IsUnsaved());

    // A character an Amiga file cannot hold is refused before the document is asked.
    viewer.Text().Insert("\xE2\x82\xAC");
    // The number of calls is noted first, to show that the save stops at the conversion and does
    // not reach the callback.
    const size_t calls = recorder.saved.size();
    EXPECT_FALSE(viewer.Save());
    EXPECT_EQ(recorder.saved.size(), calls);
    EXPECT_NE(viewer.LastError().find("U+20AC"), std::string::npos);
}

TEST(FileViewer, BinaryFilesAreNeverSavedFromTheTextTab)
{
    FileViewer viewer;
    SaveRecorder recorder;
    // The explicit length 5 keeps the zero byte and what follows. That zero is what sets this
    // content apart from the text files above.
    viewer.SetContent(Bytes(std::string("AB\0CD", 5)));
    viewer.SetFileMetadata(40, 880, "prog");
    viewer.SetOnSaveCallback(recorder.Callback());
    viewer.Open();
    EXPECT_TRUE(viewer.IsBinary());
    EXPECT_STREQ(viewer.PendingTab(), "Hex");
    EXPECT_FALSE(viewer.IsEditable());
    EXPECT_FALSE(viewer.CanSave());
    // The insert has no effect, as the unchanged text at the end shows, and Save refuses by itself
    // without relying on the button being disabled.
    viewer.Text().Insert("x");
    EXPECT_FALSE(viewer.Save());
    EXPECT_TRUE(recorder.saved.empty());
    // The zero byte is kept in the text as a character (shown as a dot), not replaced.
    EXPECT_EQ(viewer.Text().GetText(), std::string("AB\0CD", 5));
}

TEST(FileViewer, WithoutMetadataReadOnlyAndTheCloseQuestion)
{
    FileViewer plain;
    plain.SetContent(std::string("text"));
    // Without an entry and a save callback there is nowhere to save to, so the text cannot be
    // edited.
    EXPECT_FALSE(plain.IsEditable());
    plain.Open();
    // Nothing is unsaved, so the window closes at once without a question.
    plain.RequestClose();
    EXPECT_FALSE(plain.IsOpen());

    FileViewer viewer;
    SaveRecorder recorder;
    viewer.SetContent(std::string("text"));
    viewer.SetFileMetadata(1, 2, "t");
    viewer.SetOnSaveCallback(recorder.Callback());
    viewer.Open();
    viewer.Text().Insert("more ");
    // With unsaved text the request just raises the question. Cancel keeps the window, and "don't
    // save" closes it without calling the recorder.
    viewer.RequestClose();
    EXPECT_TRUE(viewer.IsOpen());
    viewer.AnswerCancel();
    EXPECT_TRUE(viewer.IsOpen());
    viewer.AnswerDontSave();
    EXPECT_FALSE(viewer.IsOpen());
    EXPECT_TRUE(recorder.saved.empty());

    FileViewer saving;
    saving.SetContent(std::string("text"));
    saving.SetFileMetadata(1, 2, "t");
    saving.SetOnSaveCallback(recorder.Callback());
    saving.Open();
    saving.Text().Insert("x");
    recorder.answer = 0;
    saving.AnswerSave();
    EXPECT_TRUE(saving.IsOpen());  // a failed save keeps the window
    recorder.answer = 5;
    saving.AnswerSave();
    EXPECT_FALSE(saving.IsOpen());

    FileViewer fonts;
    fonts.AddFont("A", nullptr);
    fonts.AddFont("B", nullptr);
    fonts.SetCurrentFont("B");
    // An unknown name is ignored and the font chosen before stays.
    fonts.SetCurrentFont("missing");
    EXPECT_EQ(fonts.GetCurrentFontName(), "B");
    fonts.ClearFonts();
    EXPECT_EQ(fonts.GetCurrentFontName(), "Default");
    // The first font added to an empty list becomes the current one.
    fonts.AddFont("C", nullptr);
    EXPECT_EQ(fonts.GetCurrentFontName(), "C");
}

TEST(HunkViewer, FormatSize)
{
    // The unit changes exactly at 1024, and plain bytes are shown without a decimal place.
    EXPECT_EQ(HunkViewer::FormatSize(1023), "1023 B");
    EXPECT_EQ(HunkViewer::FormatSize(1024), "1.0 KB");
    EXPECT_EQ(HunkViewer::FormatSize(1048576), "1.0 MB");
}

// A load file of two hunks (code with a relocation, then data) lists more blocks than hunks; the
// summary counts the hunks.
TEST(HunkViewer, SummaryCountsTheHunksOfTheFile)
{
    // Writes each value as four bytes, highest first, so 0x3F3 becomes 00 00 03 F3. The shift must
    // be signed: it runs 24, 16, 8, 0 and ends the loop at -8.
    const auto longs = [](std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> bytes;
        for (uint32_t v : values) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
        return bytes;
    };
    // The header gives the hunk count 2, the first and last hunk 0 and 1, and a size of one long
    // each. The relocation block reads: one offset, for hunk 1, offset 0, then a zero that ends
    // the list.
    const std::vector<uint8_t> twoHunks =
        longs({0x3F3, 0,     2,          0,          1,    1, 1,     // header: two hunks
               0x3E9, 1,     0x4E754E75, 0x3EC,      1,    1, 0, 0,  // code, reloc to hunk 1
               0x3F2, 0x3EA, 1,          0x12345678, 0x3F2});        // data
    const vsl::core::HunkParseResult parsed = vsl::core::HunkParser::Parse(twoHunks);
    ASSERT_TRUE(parsed.valid) << parsed.error;
    // The parser lists the relocation block as an entry too, so the length of the list would be
    // the wrong number to show.
    EXPECT_GT(parsed.hunks.size(), 2u);
    EXPECT_EQ(HunkViewer::HunkCountText(parsed), "Hunks: 2");
    const std::vector<uint8_t> oneHunk = longs({0x3F3, 0, 1, 0, 0, 1, 0x3E9, 1, 0x4E754E75, 0x3F2});
    EXPECT_EQ(HunkViewer::HunkCountText(vsl::core::HunkParser::Parse(oneHunk)), "Hunks: 1");
}

TEST(AudioPlayer, TextsOrderListAndTransport)
{
    // Negative times are held at zero, fractions are cut and not rounded, so 59.99 stays 0:59, and
    // minutes run on past the hour.
    EXPECT_EQ(AudioPlayer::FormatTime(-5), "0:00");
    EXPECT_EQ(AudioPlayer::FormatTime(59.99), "0:59");
    EXPECT_EQ(AudioPlayer::FormatTime(125.7), "2:05");
    EXPECT_EQ(AudioPlayer::FormatTime(3600), "60:00");
    // Near the start the list does not scroll. Near the end it stops at 128 - 10 = 118, so the
    // last ten orders fill the view.
    EXPECT_EQ(AudioPlayer::FirstVisibleOrder(3, 128, 10), 0);
    EXPECT_EQ(AudioPlayer::FirstVisibleOrder(127, 128, 10), 118);
    // Long names are cut to eleven characters plus a dot, twelve in all.
    EXPECT_EQ(AudioPlayer::ColumnName("VeryLongChannelName"), "VeryLongCha.");
    EXPECT_EQ(AudioPlayer::ColumnName("Ch 1"), "Ch 1");

    core::AudioEngine engine;
    // No device takes samples here, so the song moves on just when the test calls Pull.
    engine.InitNull(48000);
    AudioPlayer player(&engine);
    auto module = std::make_unique<core::AudioModule>();
    ASSERT_TRUE(module->Load(test::WriteTestModule(), "t.mod"));
    player.SetModule(std::move(module));
    // Room for 4800 stereo frames, a tenth of a second at 48000 Hz.
    std::vector<float> buffer(4800 * 2);

    player.PlayPressed();
    EXPECT_TRUE(engine.IsPlaying());
    engine.Pull(buffer.data(), 4800);
    player.SeekBegin();  // grabbing the bar while playing pauses
    EXPECT_TRUE(engine.IsPaused());
    // The argument is a fraction of the song's length, so 0.5 must land near the middle.
    player.SeekTo(0.5f);
    EXPECT_NEAR(player.Module()->GetPositionSeconds(), test::kTestModuleSeconds / 2, 0.1);
    player.SeekEnd();
    // The song was playing when the bar was grabbed, so letting go resumes it.
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_TRUE(engine.IsPlaying());

    player.PausePressed();
    player.SeekBegin();  // grabbed while paused: stays paused after release
    player.SeekEnd();
    EXPECT_TRUE(engine.IsPaused());
    player.PlayPressed();
    EXPECT_FALSE(engine.IsPaused());

    player.RestartPressed();  // while playing: keeps playing from 0:00
    EXPECT_TRUE(engine.IsPlaying());
    // The song stood near its middle after the seek, so a value this small shows that it really
    // went back.
    EXPECT_LT(player.Module()->GetPositionSeconds(), 0.05);
    player.StopPressed();
    EXPECT_FALSE(engine.IsPlaying());
    player.RestartPressed();  // while stopped: starts
    EXPECT_TRUE(engine.IsPlaying());

    player.ToggleMute(2);
    EXPECT_TRUE(player.Module()->IsChannelMuted(2));
    player.ToggleMute(2);
    EXPECT_FALSE(player.Module()->IsChannelMuted(2));

    // Replacing the module stops the shared engine first.
    player.SetModule(nullptr);
    EXPECT_FALSE(engine.IsPlaying());
}

// The transport's word beside its buttons: with no sound device to take the song's samples its clock
// stands, and it says so instead of "Playing"; through a device (SDL's dummy driver plays in real
// time) it says what the song does.
TEST(AudioPlayer, TheTransportSaysWhenThereIsNoSoundDevice)
{
    // One run of the transport: said holds the expected status text before any button and after
    // Play, Pause and Stop, in that order.
    struct Case {
        const char* what;
        bool device;
        std::vector<std::string> said;  // stopped, playing, paused, stopped again
    };
    const Case cases[] = {
        {"no device",
         false,
         {"Stopped", "No sound device: nothing plays", "No sound device: nothing plays", "Stopped"}},
        {"a device", true, {"Stopped", "Playing", "Paused", "Stopped"}},
    };
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const Case& c : cases) {
        // Adds the name of the case to any failure message inside the loop.
        SCOPED_TRACE(c.what);
        core::AudioEngine engine;
        std::string error;
        if (c.device)
            ASSERT_TRUE(engine.Init(error)) << error;
        else
            engine.InitNull(48000);
        // Declared after the engine, so the player and its module are destroyed before it in each
        // round.
        AudioPlayer player(&engine);
        auto module = std::make_unique<core::AudioModule>();
        // The module is set to the engine's rate before loading, so both count time in the same
        // samples.
        module->SetSampleRate(engine.GetSampleRate());
        ASSERT_TRUE(module->Load(test::WriteTestModule(), "t.mod"));
        player.SetModule(std::move(module));
        std::vector<std::string> said{player.StatusText()};
        player.PlayPressed();
        said.push_back(player.StatusText());
        player.PausePressed();
        said.push_back(player.StatusText());
        player.StopPressed();
        said.push_back(player.StatusText());
        EXPECT_EQ(said, c.said);
        engine.Shutdown();
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

TEST(TrackView, CountsClassesAndBands)
{
    std::vector<core::IpfTrackInfo> tracks;
    // Makes 80 * 2 = 160 tracks, stored so that a track's index is cylinder * 2 + head. Cylinders
    // 3, 5 and 6 each get one oddity on both heads.
    for (uint32_t c = 0; c < 80; ++c) {
        for (uint32_t h = 0; h < 2; ++h) {
            core::IpfTrackInfo t;
            t.cylinder = c;
            t.head = h;
            t.standard = c != 3;
            t.sectorsDecoded = 11;
            t.weakAreas = c == 5 ? 2 : 0;
            t.protection = c == 6;
            tracks.push_back(t);
        }
    }
    tracks[6 * 2].weakAreas = 1;  // protected and weak: shown as protection
    TrackView view;
    view.SetData(tracks);
    EXPECT_EQ(view.MaxCylinder(), 79);
    EXPECT_EQ(view.MaxHead(), 1);
    // Just the two tracks of cylinder 3 are missing: 160 - 2 = 158.
    EXPECT_EQ(view.StandardCount(), 158u);
    // Counts tracks and not weak areas: two on cylinder 5 plus the one changed above make 3,
    // although the areas add up to 5.
    EXPECT_EQ(view.WeakCount(), 3u);
    EXPECT_EQ(view.ProtectionCount(), 2u);
    EXPECT_EQ(TrackView::Classify(&tracks[6 * 2]), TrackClass::Protection);
    EXPECT_EQ(TrackView::Classify(&tracks[5 * 2]), TrackClass::WeakBits);
    // Not standard, but with sectors decoded, so the track counts as partial and not as empty.
    EXPECT_EQ(TrackView::Classify(&tracks[3 * 2]), TrackClass::Partial);
    EXPECT_EQ(TrackView::Classify(&tracks[0]), TrackClass::Standard);
    EXPECT_EQ(TrackView::Classify(nullptr), TrackClass::NoData);
    // The count is rounded up: 80 cylinders fill four bands, while a highest cylinder of 83 starts
    // a fifth.
    EXPECT_EQ(TrackView::BandCount(4, 79), 4);
    EXPECT_EQ(TrackView::BandCount(4, 83), 5);
    EXPECT_EQ(TrackView::BandCount(16, 79), 1);
}

TEST(ViewerLauncher, ChoosesTheViewerThatSuitsTheFile)
{
    // The length 12 is given because the size field contains zero bytes: four bytes of "FORM",
    // four of size, four of "ILBM".
    const std::vector<uint8_t> ilbm = Bytes(std::string("FORM\0\0\0\x04ILBM", 12));
    const std::vector<uint8_t> hunk = {0, 0, 3, 0xF3, 0, 0, 0, 0};
    EXPECT_EQ(ViewerLauncher::ChooseViewer("pic", ilbm, ""), ViewerKind::Image);
    // With no content to look at, the type text alone decides.
    EXPECT_EQ(ViewerLauncher::ChooseViewer("x", {}, "Picture"), ViewerKind::Image);
    // The bytes mean nothing here, so the "mod." at the front of the name decides.
    EXPECT_EQ(ViewerLauncher::ChooseViewer("mod.song", {1, 2}, ""), ViewerKind::Module);
    EXPECT_EQ(ViewerLauncher::ChooseViewer("x", {}, "Music"), ViewerKind::Module);
    EXPECT_EQ(ViewerLauncher::ChooseViewer("c/dir", hunk, "Executable"), ViewerKind::Hunk);
    // The extension is matched without regard to case, and the content gives no hint.
    EXPECT_EQ(ViewerLauncher::ChooseViewer("photo.PNG", {1}, ""), ViewerKind::Image);
    // Text is the fallback when neither content, name nor type points to another viewer.
    EXPECT_EQ(ViewerLauncher::ChooseViewer("readme", Bytes("hello"), ""), ViewerKind::Text);
}

}  // namespace
}  // namespace vsl::ui
