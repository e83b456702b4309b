#pragma once
// A copy of what get_status and read_memory read, taken by the UI thread while the machine stands
// between two frames, so that the server's workers answer those calls themselves: a call never
// waits for the machine's frame, the drawing of the windows or the picture's presentation, and
// calls from several clients are answered side by side.
//
// Every answer comes from one copy, and a copy is one moment of the machine (taken whole, between
// two frames, nothing running). The copy is published only while it is what the UI thread would
// answer from:
// - published after the frame's machine work and anything that may change the machine, before the
//   picture is presented (Publish);
// - withdrawn before the UI thread answers a call or a GDB packet, or takes a request of another
//   server, and before GDB's network thread steps the paused machine itself, since those may change
//   the machine (Withdraw); a call arriving then queues as before;
// - kept while the machine runs its next frame: what that frame does shows at its end, when the
//   next copy replaces this one, so an answer from it is the one a call answered just before the
//   frame would have had.
// A worker that took the copy before a withdrawal answers from it: its call came before the change.
//
// Of read_memory only the 4 KiB pages of the address space's memory regions that recent calls
// read are copied (at most kMaxPages); a call that reads another page, or a custom-chip or CIA
// register, or anything not mapped, queues for the UI thread, and its pages are copied from the
// next copy on. Nothing is copied while no such call came for kIdlePublishes copies.
//
// Threading: Publish and Wanted on the UI thread; Withdraw also on GDB's network thread, which holds
// the machine while it steps it; Answer on any thread. The mutex guards
// the published copy and the pages asked for; a published copy is never changed.

#include "emulator/AmigaEmulator.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class McpMachineReadCopy {
public:
    using Json = nlohmann::json;

    static constexpr uint32_t kPageBytes = 4096;
    static constexpr size_t kMaxPages = 256;
    // Copies after which a page (or the whole copy) no call asked for is no longer taken.
    static constexpr uint64_t kIdlePublishes = 250;

    // The tools Answer may answer.
    static bool Serves(const std::string& name);

    // A call Answer serves came within the last kIdlePublishes copies (or withdrawals).
    bool Wanted() const;
    // Publishes a copy of the machine as it stands: get_status's answer `status` and the pages calls
    // asked for, from `regions` (the machine's memory regions, read now).
    void Publish(Json status, const std::vector<AmigaEmulator::MemoryRegion>& regions);
    // The machine may change: calls queue again until the next copy.
    void Withdraw();
    // When nothing is wanted: withdraws, and counts the publish the copy missed.
    void Skip();

    // get_status or read_memory answered from the published copy; nullopt when there is none, the
    // tool is another, its arguments are not the plain ones the copy answers (the UI thread then
    // gives its refusal), or a byte it reads was not copied.
    std::optional<Json> Answer(const std::string& name, const Json& args);

    // Copies published or skipped so far, and the published copy's page count (for tests).
    uint64_t Publishes() const;
    size_t CopiedPages() const;

private:
    struct Page {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };
    struct Copy {
        Json status;
        std::vector<Page> pages;  // by address
    };

    std::optional<Json> ReadMemory(const Copy& copy, const Json& args);
    void NotePages(uint32_t address, uint32_t count);

    mutable std::mutex m_mutex;
    std::shared_ptr<const Copy> m_copy;
    // Under the mutex: page address -> the publish count when a call last read it; the publishes and
    // skips so far; the count when a served tool was last called.
    std::map<uint32_t, uint64_t> m_asked;
    uint64_t m_publishes = 0;
    uint64_t m_lastAsked = 0;
    bool m_everAsked = false;
};

}  // namespace vsl::core
