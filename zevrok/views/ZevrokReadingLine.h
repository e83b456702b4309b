#pragma once
// The line the program shows while a production document is read on a worker: "Reading
// demo.zevrok… 3 s" and a Cancel that drops the read, in a small window of its own at the foot of
// the main window, drawn only while the read lasts. The window and the tools go on meanwhile.
//
// UI thread only; outside a Dear ImGui frame it draws nothing.

#include "zevrok/ZevrokDocumentReader.h"

#include <string>

namespace vsl::ui {

class ZevrokReadingLine {
public:
    static constexpr const char* kIdentity = "ZevrokReading";

    // The words of the line: the file's name and the whole seconds it has taken so far.
    static std::string Text(const std::string& file, double seconds);

    // Draws the line while reader reads, and cancels the read when Cancel is pressed. What it drew,
    // for tests and tools: "reading\t<file>\t<seconds>\n" and "control\tcancel\t<x>\t<y>\n" (the
    // button's centre in screen pixels), or empty while nothing is read.
    static std::string Draw(core::ZevrokDocumentReader& reader);
};

}  // namespace vsl::ui
