#pragma once
// The first-run arrangement of the main windows and the default column settings of two tables, as
// ImGui settings text. Loaded at start-up before any saved workspace applies; never written back
// (ImGui's own settings file is off).

namespace vsl::core {

class DefaultLayout {
public:
    DefaultLayout() = delete;

    static const char* Text();
};

}  // namespace vsl::core
