#pragma once
// The layer choices of the tracker's 4K film in the capture window: eight checkboxes in two columns,
// each with a tooltip that is shown also while they are disabled (the film is not the chosen size).

#include "zevrok/views/ZevrokVideoLayers.h"

#include <string>

namespace vsl::ui {

class ZevrokVideoLayerChoices {
public:
    // Draws the checkboxes at the cursor; answers "capturelayer LABEL X Y 0|1" per box (its centre).
    static std::string Draw(ZevrokVideoLayers& layers, bool enabled);
    // The layers a film has until the user changes them: the palette strip, the sprite lines, the
    // bitplanes and the frame scrubber.
    static ZevrokVideoLayers Defaults();
};

}  // namespace vsl::ui
