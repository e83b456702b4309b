#pragma once
// What a DMS disk archive says about itself, as four tabs inside a document's tab bar: "General"
// (header fields), "Track Information" (one row per archived track), "Banner" and "FILEID.DIZ".
// Nothing is unpacked; the texts of every row come from the Format functions, which the tests
// compare with what xdms prints for the same archive.
//
// UI thread only.

#include "core/disk/import/DmsParser.h"

#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

class DmsView {
public:
    void SetData(const std::string& archivePath);
    void SetInfo(const core::DmsInfo& parsed) { info = parsed; }
    bool HasData() const { return info.valid; }
    const core::DmsInfo& Info() const { return info; }

    // The four tab items; nothing while no archive was parsed.
    void DrawTabItems();

    static std::string ModeName(unsigned mode);
    static std::string DiskTypeName(unsigned type);
    static std::string GeneralInfoText(uint16_t flags);
    // The General tab's rows, property and value.
    static std::vector<std::pair<std::string, std::string>> GeneralRows(const core::DmsInfo& info);
    // One Track Information row: Track, Plength, Ulength, Cmode, USUM, HCRC, DCRC, Cflag.
    static std::vector<std::string> TrackRow(const core::DmsTrackInfo& track);

private:
    void DrawGeneralTab();
    void DrawTrackInfoTab();
    static void DrawText(const char* id, const std::string& text, const std::string& empty);

    core::DmsInfo info;
    std::string path;
};

}  // namespace vsl::ui
