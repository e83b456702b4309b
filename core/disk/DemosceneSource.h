#pragma once
// Where on the network a document came from: the TOSEC catalogue, or a release page of one of the
// three demoscene sites a web page sent its load request from. The file list names the site and,
// for the demoscene sites, links to the release's page there.

#include <cstdint>
#include <string>

namespace vsl::core {

struct DemosceneSource {
    int32_t id = 0;           // the production or release id at the site; 0 for the TOSEC catalogue
    std::string releaseName;  // for TOSEC: the file name
    std::string groupName;    // empty for TOSEC
    std::string kind;         // "tosec", "demozoo", "pouet" or "janeway"; empty: no online origin

    // What the file list calls the site: "TOSEC" or the site's host name; empty for any other kind.
    std::string Label() const;
    // The release's page at its demoscene site; empty for TOSEC and any other kind.
    std::string Link() const;
};

}  // namespace vsl::core
