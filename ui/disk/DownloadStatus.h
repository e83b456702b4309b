#pragma once
// The banner a file list shows instead of its document while the document's download runs or after
// it failed, and above the last listing of a host folder that went missing.

#include <cstdint>
#include <string>

namespace vsl::ui {

struct DownloadStatus {
    bool failed = false;
    // The failure is a folder that can be looked for: "Locate..." instead of "Retry".
    bool canLocate = false;
    float progress = -1.0f;  // 0 to 1; below 0 while the size is not known
    uint64_t bytesReceived = 0;
    int64_t bytesTotal = -1;  // below 1 while unknown
    double bytesPerSecond = 0.0;
    std::string statusText;
    std::string errorDetail;
    std::string failureTitle;  // empty: "Download failed"
    std::string sourceText;    // where the download comes from ("TOSEC", a site's host name)
    std::string sourceUrl;     // that site's page of the release; empty: no link

    bool operator==(const DownloadStatus&) const = default;
};

}  // namespace vsl::ui
