#pragma once
// The tracker's Disk Map window: how the demo disk beside a production document is laid out, read
// through the document's "disk" map - the disk's regions, the directory's header fields, the kinds
// of blocks with their packers and totals, the runs of blocks as they lie on the disk, and every
// directory entry. The map is read again whenever the document, the disk image's time or its size
// changes, or the user asks; nothing here changes the document or the disk.
//
// UI thread only; the load reads the whole image on this thread.

#include "ui/shell/View.h"
#include "zevrok/ZevrokDiskMap.h"
#include "zevrok/ZevrokSession.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vsl::ui {

class ZevrokDiskMapView : public View {
public:
    static constexpr const char* kName = "Zevrok Disk Map";
    static constexpr const char* kIdentity = "ZevrokDiskMap";

    explicit ZevrokDiskMapView(core::ZevrokSession* session);

    void DrawContents() override;
    // Loads the map again when forced or when the document or the disk file changed.
    void Refresh(bool force);
    void DrawRegions();
    void DrawHeader();
    void DrawKinds();
    void DrawRuns();
    void DrawEntries();
    // The cylinder and head of a sector ("{cylinder}.{head}").
    std::string SectorPlace(unsigned sector) const;

    uint64_t Loads() const { return m_loads; }
    // For checking from outside: the window ("window\tx\ty\tw\th"), the summary or error line
    // ("summary\t<text>", "error\t<text>"), the rows of the Regions and Kinds tables ("region\t<cells>...",
    // "kind\t<cells>..."), the Reload button's centre ("control\treload\tx\ty") and how many times the map
    // was loaded ("loads\tN").
    std::string Describe() const { return IsOpen() ? m_lastDrawn : std::string(); }

private:
    core::ZevrokSession* m_session;
    std::string m_packPath, m_diskPath;
    uint64_t m_revision = ~uint64_t(0);
    std::filesystem::file_time_type m_diskTime{};
    uint64_t m_diskSize = 0;
    core::ZevrokDiskMapLoad m_load;
    int m_selectedKind = -1;
    uint64_t m_loads = 0;
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
