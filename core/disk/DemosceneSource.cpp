#include "core/disk/DemosceneSource.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

struct DemosceneSite {
    const char* kind;
    const char* host;
    const char* page;  // the release's page under the host, {} the id
};

constexpr DemosceneSite kDemosceneSites[] = {
    {"demozoo", "demozoo.org", "/productions/{}/"},
    {"pouet", "www.pouet.net", "/prod.php?which={}"},
    {"janeway", "janeway.exotica.org.uk", "/release.php?id={}"},
};

const DemosceneSite* DemosceneSiteOf(const std::string& kind)
{
    for (const DemosceneSite& site : kDemosceneSites) {
        if (kind == site.kind) return &site;
    }
    return nullptr;
}

}  // namespace

std::string DemosceneSource::Label() const
{
    if (kind == "tosec") return "TOSEC";
    const DemosceneSite* site = DemosceneSiteOf(kind);
    return site != nullptr ? site->host : std::string();
}

std::string DemosceneSource::Link() const
{
    const DemosceneSite* site = DemosceneSiteOf(kind);
    if (site == nullptr) return {};
    return fmt::format("https://{}{}", site->host, fmt::format(fmt::runtime(site->page), id));
}

}  // namespace vsl::core
