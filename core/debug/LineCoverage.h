#pragma once
// Whether a source line of the debugged program ran, and how often: the line's address stretches
// from the line table, placed where the program runs through the section map, with the executed
// instructions inside each counted in the recorded CPU trace history. Each stretch names the
// inlined calls at its start. The assistant's line-coverage tool, the console's COV and GDB's
// "monitor line-coverage" all render the same result (ToJson).
//
// Stateless; UI thread (it reads the trace history the frame loop fills).

#include "core/debug/CpuTraceHistory.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/ElfHunkMap.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class LineCoverage {
public:
    struct Inputs {
        const DebugLines* lines = nullptr;
        const DebugInline* inlines = nullptr;
        const ElfHunkMap* hunkMap = nullptr;
        const CpuTraceHistory* history = nullptr;
    };
    struct Site {
        uint32_t lo = 0, hi = 0;
        uint32_t runtimeLo = 0, runtimeHi = 0;
        bool isStmt = false;
        uint64_t hits = 0;
        std::vector<std::string> inlineStack;
        bool hasFirstHit = false;
        uint64_t firstSeq = 0, lastSeq = 0, firstFrame = 0;
        uint32_t firstLRef = 0;
        std::array<uint32_t, 8> d{}, a{};
        uint16_t sr = 0;
    };
    struct Result {
        bool available = false;
        std::string hint;
        LineLookup::Status status = LineLookup::Status::None;
        uint32_t requestedLine = 0, resolvedLine = 0;
        bool relocated = false;
        uint64_t totalHits = 0;
        std::vector<Site> sites;
        uint64_t executedSites = 0;
    };

    // frame 0: every recorded frame.
    static Result Query(const Inputs& inputs, const std::string& path, uint32_t line, uint64_t frame);
    static nlohmann::json ToJson(const Result& result);
    // The console's and GDB's lines: "main.c:12 ran 37 times (2 of 2 sites)" and one line per site.
    static std::string Describe(const nlohmann::json& coverage, const std::string& path);
};

}  // namespace vsl::core
