#pragma once
// A kit's check report ("report.json" of its "check" command) as the program holds it: the played
// rows of the song in play order, the songs and order lists, the samples, every track's keys placed
// on played rows, and the kit's issues. A played row's index here is the "played row" number that
// keys, the demo's block, the frame record and the key editor all use.
//
// Threading: Parse runs on the worker thread on a check of its own; the UI thread only ever sees a
// finished check and calls the const lookups.

#include "zevrok/ZevrokIssue.h"
#include "zevrok/ZevrokKey.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokRow {
    uint16_t song = 0;
    int16_t pos = 0;  // negative: position -pos of the song's lead
    uint16_t pattern = 0;
    uint16_t row = 0;
    uint16_t pass = 0;
    uint32_t frame = 0;
    uint16_t frames = 0;
    std::vector<std::array<uint16_t, 4>> cells;  // sample, period, command, parameter per channel
};

struct ZevrokSampleInfo {
    int index = 0;
    std::string name;
    uint32_t bytes = 0;
    int volume = 0;
    bool loop = false;
    bool hasCodec = false;
    uint32_t packed = 0;
    uint32_t delta4 = 0;
    double db = 0;
    int worst = 0;
    std::string setting;
    std::string codec;
    std::string why;
    bool used = false;
};

struct ZevrokCheck {
    bool ok = false;
    std::vector<ZevrokRow> rows;
    std::vector<ZevrokSampleInfo> samples;
    std::map<std::string, std::vector<ZevrokKey>> keys;
    std::vector<int> order;
    int channels = 4;
    uint32_t digest = 0;
    std::vector<std::vector<int>> orders;
    std::vector<uint32_t> songDigests;
    int musicSong = -1;
    uint32_t frames = 0;
    nlohmann::json music;
    nlohmann::json zevrok;
    std::vector<ZevrokIssue> issues;
    std::map<uint64_t, int> placeIndex;

    // Replaces the whole check by the report; true when it had a "rows" array. Exceptions of the
    // JSON library or the containers pass through.
    bool Parse(const nlohmann::json& report);
    // Why Parse refuses the report, as a sentence (the runner holds a report that was absent or not
    // JSON as null).
    static std::string ReportFault(const nlohmann::json& report);

    static uint64_t Place(int song, int pos, int row, int pass);
    int FindRow(int song, int pos, int row, int pass) const;
    int RowAtFrame(uint32_t frame) const;
};

}  // namespace vsl::core
