#pragma once
// What the benchmarks that run the program's interface share: a private X server when none is
// given, thread CPU time, percentiles, and one iteration of the program's host loop.

#include "app/FrameDamage.h"
#include "app/HostFrame.h"

#include <sys/types.h>

#include <string>
#include <vector>

struct GLFWwindow;

namespace vsl::core {
class FrameCanvas;
}

namespace vsl::bench {

double ThreadCpuMs();
double ProcessCpuMs();
double Percentile(std::vector<double> values, double p);
// User plus system CPU seconds of a process (every thread) from /proc/<pid>/stat, or -1.
double ProcessCpuSeconds(pid_t pid);
// The share of one core, in per cent, a process uses over the next `seconds`; -1 when it is gone.
double CoreShare(pid_t pid, double seconds);

// Starts Xvfb on a display it chooses when DISPLAY is not set, and sets DISPLAY; its pid, or -1.
pid_t StartXvfbIfNeeded();
// Starts a private Xvfb of the given screen size and fills `display` (":N"); its pid, or -1.
pid_t StartXvfb(const char* screen, std::string& display);
void StopXvfb(pid_t pid);

// Main-thread CPU time of one frame, in three parts.
struct FrameCost {
    double interfaceMs = 0.0;  // fonts between frames, the ImGui frame up to Render
    double driverMs = 0.0;     // clearing and drawing the lists
    double presentMs = 0.0;    // swapping buffers (a software renderer copies the picture to X)
    bool drawn = true;         // false when nothing changed and nothing was drawn or presented
};

// One iteration of the program's host loop drawing the whole window every time.
FrameCost Frame(GLFWwindow* window, core::HostFrame& hostFrame, double& previousTime);
// The same as main runs it: only what changed is drawn into the kept picture, nothing when nothing
// changed; `picture` is the machine's picture as shown in this frame.
FrameCost Frame(GLFWwindow* window, core::HostFrame& hostFrame, double& previousTime, core::FrameCanvas& canvas,
                core::FrameDamage::Picture (*picture)(void*), void* context);

}  // namespace vsl::bench
