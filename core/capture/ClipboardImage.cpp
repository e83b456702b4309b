/*
 * Encodes the picture as PNG in memory and pipes it to a clipboard program, reporting success when
 * the program took all bytes and exited with 0.
 */
#include "core/capture/ClipboardImage.h"

#include "app/services/PipeProcess.h"
#include "core/capture/PngImage.h"

#include <mutex>
#include <vector>

namespace vsl::core {
namespace {

constexpr int kWaitMs = 5000;

// Guards g_program, which one thread may set while another copies a picture.
std::mutex g_programMutex;
std::string g_program = "xclip";

}  // namespace

void SetClipboardProgram(const std::string& program)
{
    std::lock_guard<std::mutex> lock(g_programMutex);
    g_program = program.empty() ? "xclip" : program;
}

bool CopyImageToClipboard(const uint8_t* pixels, int width, int height, std::string& error)
{
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no image to copy";
        return false;
    }
    std::vector<uint8_t> png;
    if (!EncodePng(pixels, width, height, png)) {
        error = "could not encode the picture as PNG";
        return false;
    }
    std::string program;
    {
        // The name is copied so that the lock is not held while the child runs.
        std::lock_guard<std::mutex> lock(g_programMutex);
        program = g_program;
    }
    PipeProcess xclip;
    // The limit applies to the write and again to Finish, so a child that hangs cannot block the
    // caller for good.
    xclip.SetWriteTimeout(kWaitMs);
    std::string startError;
    if (!xclip.Start({program, "-selection", "clipboard", "-t", "image/png", "-i"}, "/dev/null", startError)) {
        error = "xclip is needed to put pictures on the clipboard, and it would not start (" + startError + ")";
        return false;
    }
    const bool written = xclip.Write(png.data(), png.size());
    // Finish is called even after a failed write, since its exit code goes into the error text.
    const int code = xclip.Finish(kWaitMs);
    if (!written || code != 0) {
        error = "xclip could not take the picture for the clipboard (exit code " + std::to_string(code) +
                "; is an X display there?)";
        return false;
    }
    return true;
}

}  // namespace vsl::core
