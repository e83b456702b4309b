#include "ui/bootblock/BootBlockPreviewPane.h"

#include "core/bootblock/BrainFile.h"
#include "ui/emulator/EmulatorKeys.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>

namespace vsl::ui {
namespace {

std::string LowerPreviewText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The viewer's keys: the emulator window's table, and F12 too (the preview releases with Escape or
// the middle button, so F12 is the Amiga's here).
constexpr int kPreviewF12 = 293;

}  // namespace

bool BootBlockPreviewPane::CanStart(const BootBlockBrowser& browser) const
{
    return !browser.shownBlock0.empty() && !browser.shownBlock1.empty() && static_cast<bool>(startPreview);
}

bool BootBlockPreviewPane::StartIfDue(const BootBlockBrowser& browser)
{
    if (!CanStart(browser) || browser.restartCounter == startedAt) return false;
    Start(browser);
    return true;
}

void BootBlockPreviewPane::Start(const BootBlockBrowser& browser)
{
    if (!CanStart(browser)) return;
    if (setPreviewModel) setPreviewModel(selectedPreset);
    active = true;
    startedAt = browser.restartCounter;
    startPreview(browser.shownBlock0, browser.shownBlock1);
}

void BootBlockPreviewPane::Stop()
{
    ReleasePreviewMouse();
    if (stopPreview) stopPreview();
    active = false;
}

void BootBlockPreviewPane::ChoosePreset(int32_t index, BootBlockBrowser& browser)
{
    if (index < 0 || static_cast<size_t>(index) >= previewModelNames.size() || index == selectedPreset) return;
    selectedPreset = index;
    ++browser.restartCounter;
}

void BootBlockPreviewPane::ApplyPreviewModelForMachine(const std::string& kickstart)
{
    if (previewModelNames.empty()) return;
    const std::string machine = core::BrainFile::GetMachineType(kickstart);
    if (machine == "Any" || machine.empty()) return;
    const std::string wanted = LowerPreviewText(machine);
    for (size_t i = 0; i < previewModelNames.size(); ++i) {
        if (LowerPreviewText(previewModelNames[i]).find(wanted) != std::string::npos) {
            selectedPreset = static_cast<int32_t>(i);
            return;
        }
    }
}

void BootBlockPreviewPane::HandleInput(const Input& input)
{
    if (!mouseCaptured) {
        if (input.hovered && input.leftClicked) {
            mouseCaptured = true;
            swallowClick = true;
            if (setHostCursorCaptured) setHostCursorCaptured(true);
        }
    } else if (input.middleClicked || input.escapeReleased || !input.focused) {
        ReleasePreviewMouse();
    }
    if (sendPreviewKey) {
        std::vector<int32_t> held;
        auto visit = [&](int hostKey, int32_t retroKey) {
            const bool wasHeld = std::find(heldKeys.begin(), heldKeys.end(), retroKey) != heldKeys.end();
            if (mouseCaptured && input.keyDown && input.keyDown(hostKey)) {
                held.push_back(retroKey);
                if (!wasHeld) sendPreviewKey(true, retroKey);
            } else if (wasHeld) {
                sendPreviewKey(false, retroKey);
            }
        };
        for (const EmulatorKey& key : EmulatorKeyTable()) visit(key.hostKey, key.retroKey);
        visit(GLFW_KEY_F12, kPreviewF12);
        heldKeys = std::move(held);
    }
    if (mouseCaptured && setPreviewMouse) {
        bool left = input.left;
        if (swallowClick) {
            if (!left) swallowClick = false;
            left = false;
        }
        setPreviewMouse(static_cast<int16_t>(input.dx), static_cast<int16_t>(input.dy), left, input.right,
                        input.middle);
    }
}

void BootBlockPreviewPane::ReleasePreviewMouse()
{
    if (!mouseCaptured) return;
    mouseCaptured = false;
    if (setHostCursorCaptured) setHostCursorCaptured(false);
    if (sendPreviewKey) {
        for (const int32_t key : heldKeys) sendPreviewKey(false, key);
    }
    heldKeys.clear();
}

}  // namespace vsl::ui
