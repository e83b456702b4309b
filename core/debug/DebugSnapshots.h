#pragma once
// Value snapshots of debugger state for display and JSON answers, and the raw inputs their builders
// take: CPU registers, DMA slot statistics, a frame timeline by L-Ref (line x 228 + colour clock),
// frame-rate and idle statistics, custom-chip and CIA register tables, and a copper trace listing.
// The builders (one class each) are pure functions; to_json encodes each snapshot for nlohmann/json.
//
// Threading: plain values; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core::debug {

struct CpuRawState {
    std::array<uint32_t, 8> d{}, a{};
    uint32_t pc = 0;
    uint16_t sr = 0;
    std::optional<uint32_t> usp, ssp;
};

struct DmaRawSlot {
    uint16_t line = 0;
    uint16_t slot = 0;  // position within the line
    uint8_t kind = 0;   // 0-9: who used the bus
};

enum class TimelineKind : uint8_t { Cpu = 0, Dma = 1, Idle = 2, Copper = 3, Blit = 4, Break = 5 };

struct TimelineRawEvent {
    uint8_t kind = 0;  // a TimelineKind
    uint32_t start = 0;
    uint32_t end = 0;  // exclusive
    uint32_t id = 0;
    std::string label;
};

struct RegisterDefinition {
    uint16_t offset = 0;
    std::string name, access, description;
    uint16_t mask = 0xFFFF;
};

struct CiaRawState {
    std::array<uint8_t, 16> a{}, b{};
};

struct CopperRawEvent {
    uint32_t lRef = 0;
    uint32_t address = 0;
    uint16_t word1 = 0, word2 = 0;
    uint8_t list = 0;
};

struct CpuRegisterSnapshot {
    std::array<uint32_t, 8> d{}, a{};
    uint32_t pc = 0;
    uint16_t sr = 0;
    bool trace = false, supervisor = false, x = false, n = false, z = false, v = false, c = false;
    std::optional<uint32_t> usp, ssp;
};

struct DmaStatsSnapshot {
    std::array<uint32_t, 10> counts{};
    std::vector<std::array<uint16_t, 10>> scanlines;
    uint32_t maxSlots = 0;
    uint32_t recordedSlots = 0;
    bool partial = false;
};

struct TimelineSpan {
    uint8_t kind = 0;
    uint32_t startLRef = 0, endLRef = 0;  // end exclusive
    uint32_t id = 0;
    std::string label;
    bool openStart = false;  // began before the frame
    bool openEnd = false;    // goes on past what is shown
};

struct FrameTimelineSnapshot {
    uint32_t frameStart = 0, frameCycles = 0;
    uint16_t lines = 0, cyclesPerLine = 0;
    bool partial = false;
    uint32_t visibleCycles = 0;
    std::vector<TimelineSpan> spans;
};

struct DemoTimingSnapshot {
    bool available = false;
    double fps = 0.0, idlePercent = 0.0;
    uint64_t totalCycles = 0, idleCycles = 0;
};

struct RegisterRow {
    uint32_t address = 0;
    uint16_t offset = 0, value = 0, mask = 0;
    uint8_t size = 0;
    std::string name, access, description;
};

struct CiaRegisterSnapshot {
    std::vector<RegisterRow> a, b;
};

struct CopperRow {
    uint32_t lRef = 0, address = 0;
    uint16_t word1 = 0, word2 = 0;
    uint8_t list = 0;
    std::string operation;  // "MOVE", "WAIT" or "SKIP"
    uint16_t registerOffset = 0;
};

void to_json(nlohmann::json& j, const CpuRegisterSnapshot& s);
void to_json(nlohmann::json& j, const RegisterRow& r);
void to_json(nlohmann::json& j, const CopperRow& r);
void to_json(nlohmann::json& j, const TimelineSpan& s);
void to_json(nlohmann::json& j, const DemoTimingSnapshot& s);
void to_json(nlohmann::json& j, const FrameTimelineSnapshot& s);
void to_json(nlohmann::json& j, const DmaStatsSnapshot& s);
void to_json(nlohmann::json& j, const CiaRegisterSnapshot& s);

}  // namespace vsl::core::debug
