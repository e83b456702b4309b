#pragma once
// A production of the test demo in a private folder: the test demo's kit (demokit/) copied in as
// "kit", and a document beside it whose manifest, tracks and song are the demo's.

#include "tests/settings/TempFolder.h"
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
    "groups": [{"name": "g0"}, {"name": "g1"}, {"name": "g2"}],
    "tracks": [
      {"name": "level", "group": "g0", "type": "int", "min": -100000, "max": 100000, "default": 5},
      {"name": "drift", "group": "g1", "type": "fix", "min": -16, "max": 16, "default": 1},
      {"name": "sky", "group": "g0", "type": "color", "min": 0, "max": 4294967295},
      {"name": "flash", "group": "g2", "type": "event", "min": 0, "max": 9}
    ]
  },
  "keys": {},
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

}  // namespace vsl::testing
