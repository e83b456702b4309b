#pragma once
// A block map as one of the program's registered windows: the map's body inside the shared window
// frame (open flag, quiet restore, panel tab).
//
// Owned by the window registry; the map it shows outlives it. UI thread only.

#include "ui/shell/View.h"

namespace vsl::ui {

class BlockGridViewBase;

class BlockMapWindowView : public View {
public:
    // name: the window table's row; identity: after "###" in the title.
    BlockMapWindowView(const char* name, const char* identity, const char* icon, BlockGridViewBase& map);
    void DrawContents() override;

private:
    BlockGridViewBase& m_map;
};

}  // namespace vsl::ui
