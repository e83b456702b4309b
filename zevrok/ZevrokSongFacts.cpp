/*
 * Builds the rows of the song card from two sources in the session: the pack names the module
 * files and the order lists, and the check gives the measured figures. Whatever is not known yet
 * shows as a dash. The rows come in a fixed order, modules first and the key placement last.
 */
#include "zevrok/ZevrokSongFacts.h"

#include "core/launch/PathText.h"
#include "zevrok/ZevrokViewFigures.h"

#include <fmt/format.h>

#include <filesystem>

namespace vsl::ui::zev {

std::vector<SongFact> SongFacts(const core::ZevrokSession& session)
{
    std::vector<SongFact> facts;
    const auto& pack = session.Pack();
    const core::ZevrokCheck& check = session.Check();
    // No pack counts as no songs, so the loops over songs never reach a null pack.
    const int songs = pack ? pack->SongCount() : 0;
    if (songs == 0) {
        facts.push_back({"Module", "-", "", std::nullopt});
    } else {
        for (int s = 0; s < songs; ++s) {
            const std::string path = pack->ModulePath(s);
            const std::string name =
                path.empty() ? std::string("-") : core::pathtext::Utf8(std::filesystem::path(path).filename());
            // A single song is labelled "Module"; two become "Song 0" and "Song 1". The value is
            // the file name alone, and the tip carries the whole path.
            facts.push_back({songs == 1 ? std::string("Module") : fmt::format("Song {}", s), name, path, std::nullopt});
        }
    }
    if (check.ok) {
        const uint32_t length = check.frames;
        facts.push_back(
            {"Length", core::ZevrokSongTime(length, session.Fps()), fmt::format("{} frames", length), std::nullopt});
        facts.push_back({"Rows", fmt::format("{} played", check.rows.size()),
                         "Every row the song plays, in order, a repeated pattern as often as it plays", std::nullopt});
        facts.push_back(
            {"Positions", fmt::format("{}, {} channels", check.order.size(), check.channels), "", std::nullopt});
        // Entries of zero bytes are left out of the count.
        size_t samples = 0;
        for (const core::ZevrokSampleInfo& sample : check.samples) samples += sample.bytes != 0 ? 1 : 0;
        facts.push_back({"Samples", std::to_string(samples), "", std::nullopt});
    } else {
        // The same four labels appear as after a good check, so the card keeps its rows; the tip
        // is given only when there is a pack to wait for.
        const std::string tip = pack ? "The kit's check has not given the song yet" : "";
        for (const char* label : {"Length", "Rows", "Positions", "Samples"})
            facts.push_back({label, "-", tip, std::nullopt});
    }
    if (!pack || !check.ok) {
        facts.push_back({"Keys placed", "-", "", std::nullopt});
        return facts;
    }
    // The loop stops at the shorter of the two song counts, which keeps the index into
    // check.orders in range. One differing list is enough to turn the result.
    bool same = true;
    for (int s = 0; s < songs && size_t(s) < check.orders.size(); ++s)
        same = same && pack->SongOrder(s) == check.orders[size_t(s)];
    if (same)
        facts.push_back({"Keys placed", "on these songs", "", std::array<float, 4>{0.45f, 0.85f, 0.45f, 1.0f}});
    else
        facts.push_back({"Keys placed", "on another order list",
                         "The module's order list is not the one the keys were placed against; the kit has moved them, "
                         "but the file still holds the old places",
                         std::array<float, 4>{1.0f, 0.4f, 0.35f, 1.0f}});
    return facts;
}

}  // namespace vsl::ui::zev
