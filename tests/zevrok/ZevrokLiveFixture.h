#pragma once
// A production of the test demo in a private folder: the test demo's kit (demokit/) copied in as
// "kit", and a document beside it whose manifest, tracks and song are the demo's, with keys of its
// own on the event and cut tracks and on "drift" (the demo plays its own keys of that track).

#include "tests/settings/TempFolder.h"
#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokPack.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::testing {

inline const char* const kDemoDocument = R"({
  "zevrok": 1,
  "production": "zevdemo",
  "manifest": {
    "hash": "0x1234abcd",
    "director": "cut",
    "groups": [{"name": "g0"}, {"name": "g1"}, {"name": "g2"}],
    "tracks": [
      {"name": "level", "group": "g0", "type": "int", "min": -100000, "max": 100000, "default": 5},
      {"name": "drift", "group": "g1", "type": "fix", "min": -16, "max": 16, "default": 1},
      {"name": "sky", "group": "g0", "type": "color", "min": 0, "max": 4294967295},
      {"name": "flash", "group": "g2", "type": "event", "min": 0, "max": 9},
      {"name": "cut", "group": "g0", "type": "event", "min": 0, "max": 31,
       "entries": [{"value": 0, "name": "opening"}]}
    ]
  },
  "keys": {
    "flash": [{"song": 0, "pos": 0, "row": 3, "pass": 0, "value": 1, "interp": "step"},
              {"song": 0, "pos": 0, "row": 7, "pass": 0, "value": 3, "interp": "step", "tick": 4},
              {"song": 0, "pos": 0, "row": 15, "pass": 0, "value": 4, "interp": "step"},
              {"song": 0, "pos": 0, "row": 33, "pass": 0, "value": 5, "interp": "step"}],
    "drift": [{"song": 0, "pos": 0, "row": 0, "pass": 0, "value": 2, "interp": "step"}],
    "cut": [{"song": 0, "pos": 0, "row": 2, "pass": 0, "value": 0, "interp": "step", "tick": 4}]
  },
  "songs": [{"module": "", "order": [0], "digest": "0x0badf00d"}],
  "kit": "kit/kit.json"
}
)";

// Copies the test demo's kit into folder/kit and writes folder/name; the loaded document, or null.
inline std::shared_ptr<core::ZevrokPack> MakeDemoProduction(const std::filesystem::path& folder,
                                                            const std::string& name = "zevdemo.zevrok")
{
    std::filesystem::copy(std::string(VSL_ZEVROK_TEST_DIR) + "/demokit", folder / "kit",
                          std::filesystem::copy_options::recursive);
    test::WriteText(folder / name, kDemoDocument);
    auto pack = std::make_shared<core::ZevrokPack>();
    std::string error;
    if (!pack->Load((folder / name).string(), &error)) return nullptr;
    return pack;
}

// A checked song of one position: rows played once each, every one 8 frames long.
inline core::ZevrokCheck DemoSongCheck(uint16_t rows)
{
    core::ZevrokCheck check;
    check.ok = true;
    for (uint16_t r = 0; r < rows; ++r) {
        core::ZevrokRow row;
        row.row = r, row.frame = 8u * r, row.frames = 8;
        check.rows.push_back(row);
        check.placeIndex[core::ZevrokCheck::Place(0, 0, r, 0)] = r;
    }
    check.frames = 8u * rows;
    return check;
}

}  // namespace vsl::testing
