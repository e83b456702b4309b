/*
 * Draws the memory of the running emulator as a bitmap, with a strip of the address space and a
 * table of likely bitplanes beside it. The address and row width are the shared state: the strip,
 * the table, the controls and dragging the picture change them, and the picture, its marks and the
 * loupe are worked out from them. DrawContents runs the parts in a fixed order, left column first,
 * so a jump made there already reaches this frame's picture request. The pixels come from a
 * worker, so the picture on screen can be older than the request. Positions noted while drawing
 * are what Describe reports as text.
 */
#include "ui/debugger/MemoryMapView.h"

#include "core/debug/RegisterDecoder.h"
#include "emulator/MachineConfigDecoding.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/MemRegionColor.h"
#include "ui/debugger/MemoryMapBlitMarks.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kMemoryMapGlyph = "\xef\x89\xb9";
constexpr const char* kMagnifierGlyph = "\xef\x80\x8e";  // U+F00E
constexpr const char* kScaleDownGlyph = "\xef\x81\xa8";  // U+F068
constexpr const char* kScaleUpGlyph = "\xef\x81\xa7";    // U+F067
constexpr float kSplitter = 6.0f;
constexpr ImU32 kSplitterLine = IM_COL32(110, 110, 110, 180);
constexpr int kLoupeWidth = 32, kLoupeHeight = 16;
// 32 cells of 10 give the 320 pixels that DrawMagnifier fixes its tooltip to. The offsets of 5 and
// 11 in its cross hairs and outline also assume a cell of 10.
constexpr float kLoupeCell = 10.0f;

// The address moved by delta bytes, kept inside the address space whose highest address is highest.
uint32_t MemoryMapMoved(uint32_t address, int64_t delta, uint32_t highest)
{
    // Signed 64 bits keep either end from wrapping: $10 moved by -40 gives 0, not $FFFFFFE8.
    return static_cast<uint32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(address) + delta, 0, static_cast<int64_t>(highest)));
}

}  // namespace

// emulatorView may be null; DrawContents then takes the same path as for a stopped emulator.
MemoryMapView::MemoryMapView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kMemoryMapGlyph) + " Memory Map", "", kMemoryMapGlyph, ImVec2(900, 600)}),
      m_emulatorView(emulatorView), m_picture(textures), m_stripPicture(textures), m_loupe(textures)
{}

// The width is rounded down to whole 16-bit words and is at least 16: 330 becomes 320, 8 becomes
// 16. The address is stored as given, and DrawContents masks it on the next frame. The text has to
// be rewritten too, since the address field shows that buffer and not m_address.
void MemoryMapView::JumpTo(uint32_t address, int rowWidth)
{
    m_address = address;
    m_rowWidth = std::max(16, rowWidth / 16 * 16);
    std::snprintf(m_addressText, sizeof m_addressText, "%s", AddressText(m_address).c_str());
}

// The number of digits follows m_highest, which DrawContents sets from the machine: six for 24
// address bits, eight for 32.
std::string MemoryMapView::AddressText(uint32_t address) const
{
    char text[16];
    std::snprintf(text, sizeof text, m_highest > 0xFFFFFFu ? "%08X" : "%06X", address);
    return text;
}

// Call it straight after the widget it names, before another item is submitted: ItemCentre gets no
// argument that tells which widget is meant.
void MemoryMapView::RememberControl(const char* name)
{
    m_controls.emplace_back(name, ItemCentre());
}

// Once per displayed frame: settle the address range, refresh what has fallen due, then draw the
// left column, the splitter and the right column. The later steps rely on the state set by the
// earlier ones.
void MemoryMapView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    // Emptied before the early returns, so that Describe lists no control that this frame did not
    // draw.
    m_controls.clear();
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (!running) {
        DrawCentredDisabled("No emulator running.");
        return;
    }
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const uint64_t frame = emulator.GetTotalFrames();
    // A 68030's or 68040's whole 32 bits (the A4000's fast RAM lies at $07800000), else 24 bits.
    m_highest = core::AddressBits(emulator.GetMachineConfig()) == 32 ? 0xFFFFFFFFu : 0xFFFFFFu;
    // Masked on each frame because the machine may have changed and JumpTo stores any address:
    // $07800000 becomes $800000 on a machine with 24 address bits.
    m_address &= m_highest;
    // What the window shows of a running machine is taken at most ten times a second, at the frames
    // the other windows take theirs, so that they change in the same displayed frame.
    const bool free = !m_emulatorView->IsPaused();
    const uint64_t shown = m_shownFrame.Follow(frame, ShownFrame::PaceClock(frame, free));
    // The picture comes from the render worker a displayed frame after it is asked for: asked for a
    // frame ahead of that pace, it arrives with the strip, the guesses and the other windows' frames.
    const uint64_t pictured = m_pictureFrame.Follow(frame, ShownFrame::PaceClock(frame + 1, free));
    // The guesses depend on the emulated frame, so they are worked out again just when the shown
    // frame moves on, not for each displayed one.
    if (shown != m_guessFrame) {
        m_guessFrame = shown;
        std::vector<AmigaEmulator::BplptEvent> events(MemoryMapGuesses::kMaxEvents);
        // The count is clamped before it sizes the list: a negative result gives an empty list,
        // and the list cannot grow beyond the entries there was room for.
        events.resize(static_cast<size_t>(std::clamp(
            emulator.GetBplptEvents(events.data(), MemoryMapGuesses::kMaxEvents), 0, MemoryMapGuesses::kMaxEvents)));
        core::Custom registers{};
        const bool haveRegisters = emulator.GetCustomRegisters(registers);
        // A null pointer tells Compute that the registers could not be read, instead of passing
        // zeros off as their contents.
        m_guesses = MemoryMapGuesses::Compute(events, haveRegisters ? &registers : nullptr);
    }
    // An address menu sent the window here: a bitplane pointer at the address gives its width.
    if (m_adoptGuessWidth) {
        // The request holds for one frame whether or not a guess matches. The first guess at
        // exactly this address wins, with its width rounded as in JumpTo; without a match the
        // width stays. It runs after the guesses are refreshed and before anything is drawn with
        // the width.
        m_adoptGuessWidth = false;
        for (const auto& guess : m_guesses) {
            if (guess.address != m_address) continue;
            m_rowWidth = std::max(16, guess.width / 16 * 16);
            break;
        }
    }
    const ImVec2 room = ImGui::GetContentRegionAvail();
    if (room.x <= 0.0f || room.y <= 0.0f) return;
    // The right column keeps 200 pixels beside the splitter: in a room of 900 the left one may
    // take 694. The minimum goes first when the window is too narrow for both.
    m_leftLimit = std::max(room.x - kSplitter - 200.0f, kMinLeftWidth);
    // One list serves the whole frame, so that an index means the same region in the strip, its
    // colours and the buttons.
    const std::vector<AmigaEmulator::MemoryRegion> regions = emulator.GetMemoryRegions();
    // True on the first displayed frame of a new shown frame; the strip then reads memory again.
    const bool reread = shown != m_stripFrame;
    m_stripFrame = shown;

    DrawLeftColumn(regions, reread);
    // The splitter between the columns: dragging it sets the left column's width.
    ImGui::SameLine(0.0f, 0.0f);
    // ImGui does not accept an invisible button of zero size, hence at least one pixel.
    const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    ImGui::InvisibleButton("##mmSplitter", ImVec2(kSplitter, height));
    RememberControl("splitter");
    // The left column is already drawn, so the new width shows on the next frame. 206 is the
    // splitter plus the 200 pixels kept on the right, the same limit as DrawLeftColumn sets. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
    if (ImGui::IsItemActive())
        m_leftWidth = std::clamp(m_leftWidth + ImGui::GetIO().MouseDelta.x, kMinLeftWidth,
                                 std::max(room.x - 206.0f, kMinLeftWidth));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const ImVec2 split = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(split.x + 3.0f, split.y), ImVec2(split.x + 3.0f, split.y + height),
                                        kSplitterLine, 1.0f);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginChild("##mmRight");
    // The controls come first, so that a new address, width or scale already goes into the request
    // DrawPicture makes in this frame.
    DrawControls(regions);
    DrawPicture(regions, pictured);
    ImGui::EndChild();
}

void MemoryMapView::DrawLeftColumn(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread)
{
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The stored width is limited again on each frame, because the window may have shrunk since it
    // was dragged. Both operands are at least kMinLeftWidth, so the result is too.
    m_leftWidth = std::min(std::max(room.x - kSplitter - 200.0f, kMinLeftWidth), std::max(m_leftWidth, kMinLeftWidth));
    // ImGui wants EndChild whatever BeginChild returned, so the result is not tested here or for
    // the children inside.
    ImGui::BeginChild("##mmLeft", ImVec2(m_leftWidth, 0.0f));
    // Room under the strip for the table's title, its header and a few rows.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float reserve =
        ImGui::GetFrameHeight() + 5.0f * ImGui::GetTextLineHeightWithSpacing() + 2.0f * style.ItemSpacing.y;
    // In a low window the strip keeps its minimum height and the table below gives way.
    const float limit = std::max(ImGui::GetContentRegionAvail().y - kSplitter - reserve, kPreviewMinHeight);
    m_previewHeight = std::min(limit, std::max(m_previewHeight, kPreviewMinHeight));
    ImGui::BeginChild("##mmPreview", ImVec2(0.0f, m_previewHeight));
    DrawStrip(regions, reread);
    ImGui::EndChild();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::InvisibleButton("##mmLeftSplitter", ImVec2(width, kSplitter));
    RememberControl("leftsplitter");
    if (ImGui::IsItemActive())
        m_previewHeight = std::clamp(m_previewHeight + ImGui::GetIO().MouseDelta.y, kPreviewMinHeight, limit);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const ImVec2 split = ImGui::GetItemRectMin();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(split.x, split.y + 3.0f), ImVec2(split.x + width, split.y + 3.0f),
                                        kSplitterLine, 1.0f);
    ImGui::BeginChild("##mmTable");
    DrawGuesses();
    ImGui::EndChild();
    ImGui::EndChild();
}

void MemoryMapView::DrawControls(const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Addr");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    // The field edits the text buffer; the address follows on Enter, cut to the machine's range.
    // Until then the picture stays where it is.
    if (ImGui::InputText("##addr", m_addressText, sizeof m_addressText,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_CharsUppercase |
                             ImGuiInputTextFlags_EnterReturnsTrue))
        m_address = core::RegisterDecoder::ParseHex(m_addressText) & m_highest;
    RememberControl("address");
    ImGui::SameLine();
    ImGui::TextUnformatted("Width");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(140.0f);
    // The buttons step by 16, or by 64 with Ctrl. A typed value is rounded down to a multiple of
    // 16, so 100 becomes 96, and zero or less becomes 16.
    if (ImGui::InputInt("##width", &m_rowWidth, 16, 64)) m_rowWidth = std::max(16, m_rowWidth / 16 * 16);
    RememberControl("width");
    ImGui::SameLine();
    // The button may flip m_magnifier between the push and the pop. The copy makes both see the
    // same value, otherwise ImGui's colour stack would be left unbalanced.
    const bool magnifier = m_magnifier;
    if (magnifier) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    if (ImGui::Button((std::string(kMagnifierGlyph) + "##mmMagnifier").c_str())) m_magnifier = !m_magnifier;
    if (magnifier) ImGui::PopStyleColor();
    RememberControl("magnifier");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", magnifier ? "Hide Magnifier" : "Magnifier (hover to zoom)");
    ImGui::SameLine();
    ImGui::BeginDisabled(m_scale <= -3);
    // The scale runs from -3 to 3 with 0 as one to one; the wheel in DrawPicture keeps to the same
    // range.
    if (ImGui::Button((std::string(kScaleDownGlyph) + "##mmScaleDown").c_str())) m_scale = std::max(m_scale - 1, -3);
    ImGui::EndDisabled();
    RememberControl("scaledown");
    // A disabled button does not count as hovered by default; the flag keeps the tooltip at the
    // end of the range.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Scale down (Ctrl+Wheel)");
    const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
    ImGui::SameLine(0.0f, inner);
    char scale[16];
    // Negative scales halve at each step, positive ones add one: -2 reads 1/4x, 0 reads 1x and 2
    // reads 3x.
    if (m_scale < 0)
        std::snprintf(scale, sizeof scale, "1/%dx", 1 << -m_scale);
    else
        std::snprintf(scale, sizeof scale, "%dx", m_scale + 1);
    // One width for every scale, so the buttons after it stay put.
    const float scaleWidth = ImGui::CalcTextSize("1/8x").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    if (ImGui::Button((std::string(scale) + "##mmScaleReset").c_str(), ImVec2(scaleWidth, 0.0f))) m_scale = 0;
    RememberControl("scalereset");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reset scale");
    ImGui::SameLine(0.0f, inner);
    ImGui::BeginDisabled(m_scale >= 3);
    if (ImGui::Button((std::string(kScaleUpGlyph) + "##mmScaleUp").c_str())) m_scale = std::min(m_scale + 1, 3);
    ImGui::EndDisabled();
    RememberControl("scaleup");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Scale up (Ctrl+Wheel)");

    // A button per memory region, marked with the region's colour as the strip paints it.
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // They run on to a new line where the panel is too narrow for the next, so that each can be reached.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (size_t i = 0; i < regions.size(); ++i) {
        // The four blanks leave room for the coloured square that is painted over the button
        // below.
        std::string label = "    " + MemoryMapStrip::ShortName(regions[i].name);
        if (label.size() > 63) label.resize(63);
        if (i > 0) {
            const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * padding.x;
            ImGui::SameLine();
            // The test needs the position the button would take, so SameLine goes first and
            // NewLine undoes it where the button would cross the right edge.
            if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
        }
        // Names cut by ShortName can be equal; the index keeps the ImGui IDs of their buttons
        // apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Button(label.c_str())) JumpTo(regions[i].base, m_rowWidth);
        ImGui::PopID();
        const ImVec2 min = ImGui::GetItemRectMin();
        const float side = 0.72f * line;
        // Centred on the text line: with a line of 20 pixels the side is 14.4, and the square
        // starts 2.8 below the padding.
        const ImVec2 square(min.x + padding.x, min.y + padding.y + (line - side) * 0.5f);
        ImGui::GetWindowDrawList()->AddRectFilled(square, ImVec2(square.x + side, square.y + side),
                                                  GetMemRegionColor(static_cast<int>(i)), 1.0f);
        m_controls.emplace_back("region " + std::to_string(i), ItemCentre());
    }
    ImGui::Separator();
}

// Three units meet here: screen pixels, picture pixels (the room divided by the zoom) and memory
// bits (picture pixels times the reduction). pixelScale is screen pixels per bit, so a zoom of 1
// with a reduction of 4 gives 0.25.
void MemoryMapView::DrawPicture(const std::vector<AmigaEmulator::MemoryRegion>& regions, uint64_t frame)
{
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const int zoom = Zoom(), reduction = Reduction();
    const int width = std::max(16, static_cast<int>(room.x) / zoom);
    const int height = std::max(1, static_cast<int>(room.y) / zoom);
    const float pixelScale = static_cast<float>(zoom) / static_cast<float>(reduction);
    // Asked on each frame without waiting; until a result is there, m_picture keeps the one
    // before.
    if (m_worker.TakeResult(m_pixels, width, height)) m_picture.Set(m_pixels, width, height);
    // The values a picture depends on. A request goes out when one of them differs from the last
    // request, so a paused machine with an untouched view asks for nothing new. The scale has to
    // be in it because a change of reduction alone leaves width and height as they are.
    const std::array<int64_t, 6> key{static_cast<int64_t>(frame), m_address, m_rowWidth, width, height, m_scale};
    if (key != m_requestKey) {
        m_requestKey = key;
        m_worker.Submit(MemoryMapPicture::BuildRenderRequest(width, height, width * reduction, height * reduction,
                                                             reduction, m_address, m_rowWidth, regions));
    }
    m_shownWidth = width;
    m_shownHeight = height;
    // Kept in bits for the marks and the loupe below, and for the frame that DrawStrip draws on
    // the next displayed frame.
    m_fullWidth = width * reduction;
    m_fullHeight = height * reduction;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    m_pictureOrigin = {origin.x, origin.y};
    const ImVec2 size(static_cast<float>(zoom * width), static_cast<float>(zoom * height));
    ImGui::InvisibleButton("##mainmap", size, ImGuiButtonFlags_MouseButtonLeft);
    const bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
    ImGuiIO& io = ImGui::GetIO();
    // With Ctrl held the wheel zooms here: the item claims it, so the window does not scroll too.
    if (hovered && io.KeyCtrl) ImGui::SetItemUsingMouseWheel();
    // Just the wheel's direction counts, so a fast turn moves one step per frame. The zoom has
    // been read already, so the new scale shows on the next frame.
    if (hovered && io.KeyCtrl && io.MouseWheel != 0.0f)
        m_scale = std::clamp(m_scale + (io.MouseWheel > 0.0f ? 1 : -1), -3, 3);
    // A picture of another size than the one wanted stays until the new one comes: drawn at its own
    // pixels, not stretched.
    if (m_picture.Width() > 0) {
        const ImVec2 drawn(static_cast<float>(zoom * m_picture.Width()), static_cast<float>(zoom * m_picture.Height()));
        ImGui::GetWindowDrawList()->AddImage(TextureManager::ToImTextureID(m_picture.Name()), origin,
                                             ImVec2(origin.x + drawn.x, origin.y + drawn.y));
    }
    DrawMarks(origin, pixelScale);
    // Cleared on each pass, so that Describe gives no address once the mouse has left the picture
    // or drags it.
    m_hover.clear();
    // An item stays active while the button is held, even with the mouse outside it. Dragging
    // therefore comes before the hover test, and the loupe stays away meanwhile.
    if (active) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        Drag(pixelScale);
        return;
    }
    if (!hovered) return;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    DrawMagnifier(origin, pixelScale, regions);
}

// Moves the address so that the picture follows the mouse: down and right lead to lower addresses.
// Movement is collected in bits, and what does not fill a whole step stays in m_dragRemainder for
// later frames, so slow drags are not lost.
void MemoryMapView::Drag(float pixelScale)
{
    if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) return;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    m_dragRemainder[0] -= delta.x / pixelScale;
    m_dragRemainder[1] -= delta.y / pixelScale;
    const int rowBytes = m_rowWidth >= 16 ? m_rowWidth / 8 : 1;
    // With a width of 320 and a pixelScale of 2, three screen pixels down leave -1.5: one row
    // back, which is 40 bytes, and -0.5 stays. The cast cuts towards zero, so the remainder keeps
    // its sign.
    if (std::fabs(m_dragRemainder[1]) >= 1.0f) {
        const int rows = static_cast<int>(m_dragRemainder[1]);
        m_address = MemoryMapMoved(m_address, static_cast<int64_t>(rows) * rowBytes, m_highest);
        m_dragRemainder[1] -= static_cast<float>(rows);
    }
    // Sideways the step is a 16-bit word, two bytes, so the drag leaves an even address even.
    if (std::fabs(m_dragRemainder[0]) >= 16.0f) {
        const int words = static_cast<int>(m_dragRemainder[0] / 16.0f);
        m_address = MemoryMapMoved(m_address, 2 * static_cast<int64_t>(words), m_highest);
        m_dragRemainder[0] -= 16.0f * static_cast<float>(words);
    }
    std::snprintf(m_addressText, sizeof m_addressText, "%s", AddressText(m_address).c_str());
}

void MemoryMapView::DrawMarks(ImVec2 origin, float pixelScale)
{
    // Reset before the early return, so that Describe reports 0 when nothing is marked.
    m_markCount = 0;
    if (!m_activeBlit || m_picture.Width() <= 0) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The marks are asked for in bits of the unreduced picture, which is why pixelScale and not
    // the zoom brings them to the screen.
    const auto marks = MemoryMapBlitMarks::Collect(*m_activeBlit, m_address, m_rowWidth, m_fullWidth, m_fullHeight);
    for (const auto& mark : marks) {
        const ImVec2 a(origin.x + static_cast<float>(mark.left) * pixelScale,
                       origin.y + static_cast<float>(mark.top) * pixelScale);
        // At least one screen pixel each way: at 1/8 a mark 4 bits wide would cover half a pixel
        // and could vanish.
        const ImVec2 b(std::max(origin.x + static_cast<float>(mark.right) * pixelScale, a.x + 1.0f),
                       std::max(origin.y + static_cast<float>(mark.bottom) * pixelScale, a.y + 1.0f));
        draw->AddRectFilled(a, b, MemoryMapBlitMarks::Colour(mark.channel));
    }
    m_markCount = marks.size();
}

void MemoryMapView::DrawMagnifier(ImVec2 origin, float pixelScale,
                                  const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    if (m_fullWidth <= 0 || m_fullHeight <= 0) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Clamped because the mouse may stand on the item's last edge, where rounding could give an
    // index one past the picture.
    const int x = std::clamp(static_cast<int>((mouse.x - origin.x) / pixelScale), 0, m_fullWidth - 1);
    const int y = std::clamp(static_cast<int>((mouse.y - origin.y) / pixelScale), 0, m_fullHeight - 1);
    // The picture is laid out in columns of m_rowWidth bits with one separator pixel after each.
    // At a width of 320, x = 700 lies in column 2 at bit 58, since two columns take 642 pixels.
    const int column = x / (m_rowWidth + 1), inColumn = x % (m_rowWidth + 1);
    const int rowBytes = m_rowWidth >= 16 ? m_rowWidth / 8 : 1;
    const bool separator = inColumn >= m_rowWidth;
    // A column continues where the one before it ended, m_fullHeight rows further on. With x =
    // 700, y = 10, a width of 320 and a height of 500, the row is 10 + 2 * 500 = 1010, so the byte
    // is 1010 * 40 + 7 = 40407 past m_address. The mask wraps the sum at the top of the address
    // space.
    const uint32_t address = (static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(y + m_fullHeight * column) +
                              static_cast<uint32_t>(std::min(inColumn, m_rowWidth - 1) / 8) + m_address) &
                             m_highest;
    // Set before the magnifier is tested, so that Describe has the address with the loupe switched
    // off too.
    if (!separator) m_hover = AddressText(address);
    if (!m_magnifier) return;
    // The loupe shows 32 x 16 bits around the mouse, each 10 screen pixels: the real bits even when
    // the picture is reduced, rendered here from the live memory for that case.
    const int reduction = Reduction();
    const int pictureWidth = reduction > 1 ? m_fullWidth : m_picture.Width();
    const int pictureHeight = reduction > 1 ? m_fullHeight : m_picture.Height();
    // The mouse sits in the middle until the loupe meets an edge; there the loupe stops and the
    // cross hairs move instead. In a picture 800 wide, x = 790 gives sx = 768 and puts the mouse
    // in cell 22.
    const int sx = x - 16 < 0 ? 0 : std::min(x - 16, std::max(pictureWidth - kLoupeWidth, 0));
    const int sy = y - 8 < 0 ? 0 : std::min(y - 8, std::max(pictureHeight - kLoupeHeight, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(320.0f, 0.0f), ImVec2(320.0f, FLT_MAX));
    ImGui::BeginTooltip();
    const ImVec2 c = ImGui::GetCursorScreenPos();
    const ImVec2 loupeSize(kLoupeWidth * kLoupeCell, kLoupeHeight * kLoupeCell);
    if (reduction > 1) {
        const int rows = std::min(m_fullHeight, kLoupeHeight);
        // Full rows are rendered, as many as the loupe is high, and the part around the mouse is
        // cut out afterwards.
        std::vector<uint8_t> rendered(static_cast<size_t>(m_fullWidth) * static_cast<size_t>(rows) * 4);
        MemoryMapPicture::DoRenderPixels(rendered.data(), m_fullWidth, m_fullHeight, sy, rows, m_address, m_rowWidth,
                                         regions);
        // Filled with zeros first, because a view of fewer than 32 x 16 bits leaves cells that the
        // copy does not reach.
        std::vector<uint8_t> loupe(static_cast<size_t>(kLoupeWidth * kLoupeHeight * 4), 0);
        const int columns = std::min(m_fullWidth, kLoupeWidth);
        // The rows have different lengths, m_fullWidth pixels in the source and 32 in the loupe,
        // so they are copied one by one. The count is limited to what lies right of sx, which
        // keeps the copy inside the rendered row.
        for (int row = 0; row < rows; ++row)
            std::memcpy(
                &loupe[static_cast<size_t>(row * kLoupeWidth * 4)],
                &rendered[(static_cast<size_t>(row) * static_cast<size_t>(m_fullWidth) + static_cast<size_t>(sx)) * 4],
                static_cast<size_t>(std::min(columns, m_fullWidth - sx)) * 4);
        m_loupe.Set(loupe, kLoupeWidth, kLoupeHeight);
        m_loupe.DrawSized(loupeSize);
    } else if (m_picture.Width() > 0 && m_picture.Height() > 0) {
        // Unreduced, the picture already holds one pixel per bit, so its texture is shown
        // enlarged. The corners are fractions of the texture: sx = 768 of 800 runs from 0.96 to 1.
        const float w = static_cast<float>(m_picture.Width()), h = static_cast<float>(m_picture.Height());
        ImGui::Image(TextureManager::ToImTextureID(m_picture.Name()), loupeSize,
                     ImVec2(static_cast<float>(sx) / w, static_cast<float>(sy) / h),
                     ImVec2(static_cast<float>(sx + kLoupeWidth) / w, static_cast<float>(sy + kLoupeHeight) / h));
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Counted from sx and sy, not from the middle, so the cross stays on the bit under the mouse
    // at the picture's edges as well.
    const ImVec2 cell(c.x + static_cast<float>(x - sx) * kLoupeCell, c.y + static_cast<float>(y - sy) * kLoupeCell);
    draw->AddLine(ImVec2(c.x, cell.y + 5.0f), ImVec2(c.x + loupeSize.x, cell.y + 5.0f), IM_COL32(255, 255, 100, 160));
    draw->AddLine(ImVec2(cell.x + 5.0f, c.y), ImVec2(cell.x + 5.0f, c.y + loupeSize.y), IM_COL32(255, 255, 100, 160));
    draw->AddRect(ImVec2(cell.x - 1.0f, cell.y - 1.0f), ImVec2(cell.x + 11.0f, cell.y + 11.0f), IM_COL32(0, 0, 0, 220),
                  0.0f, 0, 1.5f);
    // The white frame lies inside the dark one, so the cell stands out on light and dark pixels
    // alike.
    draw->AddRect(cell, ImVec2(cell.x + kLoupeCell, cell.y + kLoupeCell), IM_COL32(255, 255, 255, 255), 0.0f, 0, 2.0f);
    ImGui::Separator();
    if (separator)
        ImGui::TextUnformatted("(column separator)");
    else
        ImGui::Text("Addr: %s", AddressText(address).c_str());
    ImGui::EndTooltip();
}

// Runs before the controls and the picture, so a jump made here moves them in the same frame,
// while the white frame is sized by the picture of the frame before.
void MemoryMapView::DrawStrip(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread)
{
    if (regions.empty()) {
        ImGui::TextDisabled("No memory regions");
        return;
    }
    const ImVec2 size = ImGui::GetContentRegionAvail();
    const float w = std::max(size.x, 8.0f), h = std::max(size.y, 8.0f);
    const int rows = std::max(1, static_cast<int>(h));
    // Layout and Render go together and just when the height or the shown frame changes, since
    // Render reads the machine's memory. In between the texture and the segments are used again.
    if (rows != m_strip.Rows() || reread) {
        m_strip.Layout(regions, h, rows);
        m_stripPicture.Set(
            m_strip.Render(regions, [](int index) { return static_cast<uint32_t>(GetMemRegionColor(index)); }),
            MemoryMapStrip::kWidth, rows);
    }
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    m_stripPlace = {p0.x, p0.y, w, h};
    // The picture first, the button over it, so the button is the item asked about.
    m_stripPicture.DrawSized(ImVec2(w, h));
    ImGui::SetCursorScreenPos(p0);
    ImGui::InvisibleButton("##preview", ImVec2(w, h));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + w, p0.y + h);
    float y = 0.0f;
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered())
        ImGui::SetMouseCursor(active ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Hand);
    // A drag moves on from the height of the current address by the mouse's step, so the frame
    // does not jump to the pointer. If no band holds the address there is no height to start from,
    // and just a click moves it.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.0f) && m_strip.AddressToY(m_address, y)) {
        JumpTo(m_strip.YToAddress(y + ImGui::GetIO().MouseDelta.y), m_rowWidth);
    } else if (active && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // A click goes to the address under the mouse; taking off p0.y turns the screen position
        // into a height in the strip.
        JumpTo(m_strip.YToAddress(ImGui::GetIO().MousePos.y - p0.y), m_rowWidth);
    }
    const float lineHeight = ImGui::GetTextLineHeight();
    for (const auto& segment : m_strip.Segments()) {
        // Bands lower than a line of text go without a label, which would run into the next band.
        if (segment.bottom - segment.top < lineHeight) continue;
        const std::string label = m_strip.Label(segment, regions);
        const ImVec2 at(p0.x + 3.0f, p0.y + segment.top + 1.0f);
        // The dark copy, one pixel off, goes first so that the text stays readable on bright rows.
        draw->AddText(ImVec2(at.x + 1.0f, at.y + 1.0f), IM_COL32(0, 0, 0, 200), label.c_str());
        draw->AddText(at, IM_COL32(255, 255, 255, 230), label.c_str());
    }
    // The pair of -1 tells readers of Describe that no frame was drawn.
    m_frame = {-1.0f, -1.0f};
    if (m_picture.Width() > 0 && m_fullWidth > 0 && m_fullHeight > 0) {
        float y0 = 0.0f, y1 = h;
        // A start that no band holds puts the frame's upper edge at the strip's top; an end that
        // no band holds puts the lower edge at its bottom.
        if (!m_strip.AddressToY(m_address, y0) || y0 < 0.0f) y0 = 0.0f;
        // The frame spans the picture's first column: 500 rows of 320 bits are 20000 bytes.
        if (!m_strip.AddressToY(m_address + static_cast<uint32_t>(m_fullHeight * (m_rowWidth / 8)), y1)) y1 = h;
        if (y1 < 0.0f) y1 = 0.0f;
        y0 = std::min(h, y0);
        y1 = std::min(h, y1);
        draw->AddRect(ImVec2(p0.x, p0.y + y0), ImVec2(p1.x, p0.y + y1), IM_COL32(255, 255, 255, 200), 0.0f, 0, 1.5f);
        m_frame = {y0, y1};
    }
}

void MemoryMapView::DrawGuesses()
{
    // Filled again with one place per table row, in the order of m_guesses, because Describe pairs
    // the two by index.
    m_guessPlaces.clear();
    ImGui::Spacing();
    ImGui::TextUnformatted("Bitplane Pointers");
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                       ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg |
                                       ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV |
                                       ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX;
    // Unlike EndChild, EndTable may be called just when BeginTable returned true. The font is
    // popped outside the test, as it was pushed either way.
    if (ImGui::BeginTable("##guesses", 6, kFlags)) {
        static constexpr std::pair<const char*, float> kColumns[] = {
            {"Plane", 60.0f}, {"Address", 80.0f}, {"W", 45.0f}, {"H", 45.0f}, {"Scan", 65.0f}};
        ImGui::TableSetupColumn("##led", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, 16.0f);
        for (const auto& [name, width] : kColumns)
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, width);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < m_guesses.size(); ++i) {
            const auto& g = m_guesses[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // A lamp: BPLCON0 switched this plane on.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 centre(at.x + 6.0f, at.y + ImGui::GetTextLineHeight() * 0.5f);
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddCircleFilled(centre, 5.0f, g.enabled ? IM_COL32(0, 220, 0, 255) : IM_COL32(0, 55, 0, 255));
            draw->AddCircle(centre, 5.0f, IM_COL32(80, 80, 80, 255), 0, 1.0f);
            // The lamp is only painted and is no ImGui item; the dummy takes up its space and
            // gives the tooltip something to hover.
            ImGui::Dummy(ImVec2(12.0f, ImGui::GetTextLineHeight()));
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", g.enabled ? "Enabled (BPLCON0.BPU >= plane)"
                                                  : "Pointer set but not enabled in BPLCON0");
            ImGui::TableNextColumn();
            char label[32];
            // The same plane can appear in several rows, so the hidden part after ## carries the
            // row index: plane 1 in row 0 is BPL1##g1_0 and shows as BPL1.
            std::snprintf(label, sizeof label, "BPL%d##g%d_%zu", g.plane, g.plane, i);
            const float labelX = ImGui::GetCursorScreenPos().x + ImGui::CalcTextSize("BPL0").x * 0.5f;
            // A row is selected when both address and width match the view. It spans the whole
            // table, and the overlap flag lets the address link in it still take the mouse.
            if (ImGui::Selectable(label, g.address == m_address && g.width == m_rowWidth,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                JumpTo(g.address, g.width);
            // Where the plane's name is drawn (the row's other cells hold a link of their own).
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            m_guessPlaces.push_back({labelX, (min.y + max.y) * 0.5f});
            ImGui::TableNextColumn();
            // Without an address context or its breakpoints the address is plain text, as the link
            // is handed that context.
            if (addressContext != nullptr && addressContext->breakpoints != nullptr) {
                char id[32];
                std::snprintf(id, sizeof id, "gmap%zu", i);
                DrawAddressLink(id, g.address, "%06X", *addressContext, AddressLinkHost::DebuggerWindow,
                                AddressDefault::ShowInMemory);
            } else {
                ImGui::Text("%06X", g.address);
            }
            ImGui::TableNextColumn();
            ImGui::Text("%d", g.width);
            ImGui::TableNextColumn();
            ImGui::Text("%d", g.height);
            ImGui::TableNextColumn();
            ImGui::Text("%d-%d", g.firstLine, g.endLine);
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

// One tab-separated line per fact, with its kind first. The values are those of the last drawing,
// so they can be a frame old; a closed window gives an empty string.
std::string MemoryMapView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "maptitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    // The picture's own size, which differs from the room's while a new rendering is still on its
    // way.
    out << "map\t" << AddressText(m_address) << "\t" << m_rowWidth << "\t" << m_picture.Width() << "x"
        << m_picture.Height() << "\n";
    out << "strip\t" << m_stripPlace[0] << "\t" << m_stripPlace[1] << "\t" << m_stripPlace[2] << "\t" << m_stripPlace[3]
        << "\n";
    for (const auto& segment : m_strip.Segments()) {
        char band[96];
        std::snprintf(band, sizeof band, "band\t%s\t%s\t%s\t%.1f\t%.1f\n", segment.gap ? "gap" : "region",
                      AddressText(segment.start).c_str(), AddressText(segment.end).c_str(), segment.top,
                      segment.bottom);
        out << band;
    }
    out << "frame\t" << m_frame[0] << "\t" << m_frame[1] << "\n";
    out << "picture\t" << m_pictureOrigin[0] << "\t" << m_pictureOrigin[1] << "\n";
    if (!m_hover.empty()) out << "hover\t" << m_hover << "\n";
    out << "marks\t" << m_markCount << "\n";
    char scale[16];
    if (m_scale < 0)
        std::snprintf(scale, sizeof scale, "1/%dx", 1 << -m_scale);
    else
        std::snprintf(scale, sizeof scale, "%dx", m_scale + 1);
    out << "mapscale\t" << m_scale << "\t" << scale << "\n";
    out << "mapmagnifier\t" << (m_magnifier ? 1 : 0) << "\n";
    // The last value is the greatest width the left column may take, as DrawContents last worked
    // it out.
    out << "mappanels\t" << m_leftWidth << "\t" << m_previewHeight << "\t" << m_leftLimit << "\n";
    for (const auto& [name, place] : m_controls)
        out << "mapcontrol " << name << "\t" << place[0] << "\t" << place[1] << "\n";
    // Bounded by both lists: the guesses are refreshed before the table is drawn, and a table that
    // was not drawn leaves no places.
    for (size_t i = 0; i < m_guesses.size() && i < m_guessPlaces.size(); ++i) {
        out << "guess\t" << m_guesses[i].plane << "\t" << AddressText(m_guesses[i].address) << "\t"
            << m_guesses[i].width << "\t" << m_guessPlaces[i][0] << "\t" << m_guessPlaces[i][1] << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
