// The tool catalogue as GET "/tools" hands it to an assistant: its length with and without the
// private tools, the form of every entry, and entries whose schemas hold the easily-missed details.

#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpConsoleToolTable.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

// Returns the manifest of a handler built while the private features flag has the given value. The
// flag is put back before Manifest() is called, so the caller's 211 and 187 entries hold only if
// the handler settles its tool list when it is constructed, not when the list is asked for.
Json CatalogueWithPrivateFeatures(bool on)
{
    // The flag is state shared with the other tests in the process, so the value found here is
    // restored rather than assuming it was off.
    const bool before = vsl::core::PrivateFeaturesFlag();
    vsl::core::PrivateFeaturesFlag() = on;
    // Must stand between the two assignments, because the constructor is what sees the temporary
    // value. An empty McpHost is enough, since listing tools runs none of them.
    McpToolHandler handler{McpHost{}};
    vsl::core::PrivateFeaturesFlag() = before;
    return handler.Manifest();
}

// Looks an entry up by name and returns a reference into the given catalogue, so the catalogue
// must outlive the result; the tests keep it in a local for that reason. An unknown name records a
// failure and yields a null value.
const Json& Entry(const Json& catalogue, const std::string& name)
{
    for (const Json& entry : catalogue)
        if (entry["name"] == name) return entry;
    // Static, so that the reference returned for a missing name stays valid after the function
    // ends. ADD_FAILURE is used because the ASSERT macros return without a value and need a void
    // function.
    static const Json none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

}  // namespace

// Builds the catalogue with the flag on and off, fixes both lengths and the positions where groups
// meet, then checks that the difference in length is exactly the tools IsPrivateTool names.
TEST(McpCatalogue, HoldsEveryCoreToolOnceAndDropsThePrivateOnesWhileThoseFeaturesAreOff)
{
    const Json all = CatalogueWithPrivateFeatures(true);
    const Json shown = CatalogueWithPrivateFeatures(false);
    // 211 is 96 core entries, 26 for reverse engineering, 17 for the interface and 72 for the
    // console. With the flag off the core group shrinks to 72, which gives 187. The lengths are
    // asserted first because fixed indexes up to 139 are read below.
    ASSERT_EQ(all.size(), 211u);
    ASSERT_EQ(shown.size(), 187u);
    std::set<std::string> names;
    // insert() reports false in its second member when the name is already in the set, so a
    // duplicate fails with its name in the message.
    for (const Json& entry : all) EXPECT_TRUE(names.insert(entry["name"]).second) << entry["name"];
    // The order of the catalogue: first, last, and the private tools' neighbours.
    EXPECT_EQ(all.front()["name"], "get_status");
    EXPECT_EQ(all[29]["name"], "set_joystick");
    EXPECT_EQ(all[53]["name"], "get_profile");
    EXPECT_EQ(all[81]["name"], "get_drosk_profile");
    EXPECT_EQ(all[95]["name"], "remove_disk_breakpoint");
    // Then the appended groups: reverse engineering, the program's own interface, console commands.
    EXPECT_EQ(all[96]["name"], "snapshot_memory");
    EXPECT_EQ(all[121]["name"], "list_dos_breakpoints");
    // The interface group fills indexes 122 to 138, 17 entries, so the console group begins at
    // 139.
    EXPECT_EQ(all[122]["name"], "list_windows");
    EXPECT_EQ(all[133]["name"], "set_screen_profile");
    EXPECT_EQ(all[138]["name"], "ui_type_text");
    EXPECT_EQ(all[139]["name"], "inspect_memory_hex");
    EXPECT_EQ(all.back()["name"], "get_kickstart_version");
    EXPECT_EQ(shown.back()["name"], "get_kickstart_version");
    // The private tools are the ones the catalogue marks; inject_music stays with private features off,
    // and the mark itself never reaches a client.
    const bool before = vsl::core::PrivateFeaturesFlag();
    vsl::core::PrivateFeaturesFlag() = true;
    const McpToolHandler handler{McpHost{}};
    vsl::core::PrivateFeaturesFlag() = before;
    size_t hidden = 0;
    for (const Json& entry : all) {
        EXPECT_FALSE(entry.contains("vislantoPrivate")) << entry["name"];
        hidden += handler.IsPrivateTool(entry["name"]) ? 1 : 0;
    }
    // Both sides are 24: 211 minus 187 on the right, and the entries counted one by one on the
    // left.
    EXPECT_EQ(hidden, all.size() - shown.size());
    EXPECT_FALSE(handler.IsPrivateTool("inject_music"));
    EXPECT_TRUE(handler.IsPrivateTool("get_drosk_profile"));
    // The loop stops one entry early so that shown[i + 1] stays inside the array; indexing a const
    // JSON array past its end is undefined.
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_FALSE(handler.IsPrivateTool(shown[i]["name"]));
        if (shown[i]["name"] == "get_blitter_log") {
            EXPECT_EQ(shown[i + 1]["name"], "inject_music");
            EXPECT_EQ(shown[i + 2]["name"], "get_frame_history");
        }
    }
}

TEST(McpCatalogue, EveryEntryHasTheFormAnAssistantReads)
{
    for (const Json& entry : CatalogueWithPrivateFeatures(true)) {
        // Read before the assertions so that each failure message can say which tool it concerns.
        const std::string name = entry["name"];
        ASSERT_EQ(entry.size(), 3u) << name;
        EXPECT_TRUE(entry["description"].is_string() && !entry["description"].get<std::string>().empty()) << name;
        // Keys come out sorted: the text of an entry begins with its description.
        EXPECT_EQ(entry.dump().rfind("{\"description\":", 0), 0u) << name;
        const Json& schema = entry["inputSchema"];
        EXPECT_EQ(schema["type"], "object") << name;
        ASSERT_TRUE(schema["properties"].is_object()) << name;
        // "required" may be absent, but an empty list is refused: a tool with no mandatory
        // argument leaves the key out. Each name listed must also be a declared property, or a
        // client would be told to send an argument that the schema doesn't describe.
        if (schema.contains("required")) {
            ASSERT_FALSE(schema["required"].empty()) << name;
            for (const Json& required : schema["required"])
                EXPECT_TRUE(schema["properties"].contains(required.get<std::string>())) << name << " " << required;
        }
        for (const auto& [argument, argumentSchema] : schema["properties"].items()) {
            EXPECT_TRUE(argumentSchema.contains("type")) << name << "." << argument;
            // A closed list of schema keywords. An argument that uses another one, such as
            // "pattern", fails here until the set is extended.
            for (const auto& [key, unused] : argumentSchema.items())
                EXPECT_TRUE(
                    std::set<std::string>({"type", "description", "enum", "items", "minimum", "maximum", "default"})
                        .count(key))
                    << name << "." << argument << " " << key;
        }
    }
}

TEST(McpCatalogue, SchemasKeepTheirEasilyMissedDetails)
{
    const Json all = CatalogueWithPrivateFeatures(true);
    // Returns a copy, as the deduced return type is a plain Json. Results can therefore be indexed
    // further or stored without tying them to the catalogue.
    const auto properties = [&](const std::string& name) { return Entry(all, name)["inputSchema"]["properties"]; };
    const auto required = [&](const std::string& name) {
        // value() gives null when the key is absent, where operator[] on a const object has no
        // defined result. This is what lets goto_frame be tested with is_null() below.
        return Entry(all, name)["inputSchema"].value("required", Json());
    };

    // A tool without arguments still carries an empty object here, not null.
    EXPECT_EQ(properties("get_status"), Json::object());
    EXPECT_FALSE(Entry(all, "get_status")["inputSchema"].contains("required"));
    EXPECT_EQ(required("read_memory"), Json::array({"addr"}));
    // The inner braces hold two plain strings, so they become an array of types, while the outer
    // list of key and value pairs becomes an object. The parentheses keep the macro from splitting
    // the value at its commas.
    EXPECT_EQ(properties("read_memory")["addr"],
              (Json{{"type", {"integer", "string"}},
                    {"description", R"(address: integer or hex string like "0x1234" / "$1234")"}}));
    EXPECT_EQ(properties("read_memory")["len"],
              (Json{{"type", "integer"}, {"description", "byte count (default 256)"}}));
    EXPECT_EQ(properties("write_custom_register")["value"], properties("write_custom_register")["addr"]);
    EXPECT_EQ(required("set_label"), Json::array({"addr", "text"}));
    EXPECT_EQ(required("load_document_bytes"), Json::array({"name", "data"}));
    EXPECT_EQ(required("start_audio_record"), Json::array({"path"}));
    EXPECT_EQ(required("add_disk_breakpoint"), Json::array({"access"}));
    EXPECT_EQ(required("set_zevrok_key"), Json::array({"track", "value"}));
    EXPECT_TRUE(required("goto_frame").is_null());

    const Json port = properties("set_joystick")["port"];
    EXPECT_EQ(port["enum"], Json::array({0, 1}));
    EXPECT_EQ(port["default"], 1);
    const Json timeout = properties("run_until_frame")["timeoutMs"];
    EXPECT_EQ(timeout["minimum"], 1);
    // In milliseconds: 1795000 is 1795 s, or 29 minutes 55 seconds.
    EXPECT_EQ(timeout["maximum"], 1795000);
    EXPECT_EQ(timeout["default"], 300000);
    EXPECT_FALSE(properties("run_until_frame")["turbo"].contains("default"));
    EXPECT_EQ(properties("run_until_frame")["wait"]["default"], false);
    const std::string runDescription = Entry(all, "run_until_frame")["description"];
    // The description gives the default in seconds and the schema in milliseconds; 300 s and
    // 300000 have to change together.
    EXPECT_NE(runDescription.find("timeoutMs (default 300 s) ran out"), std::string::npos) << runDescription;
    EXPECT_EQ(properties("type_text")["framesPerKey"]["minimum"], 2);
    EXPECT_FALSE(properties("step")["count"].contains("default"));
    EXPECT_EQ(properties("step")["count"]["maximum"], 65536);
    EXPECT_EQ(properties("load_document")["reload"]["default"], true);
    EXPECT_EQ(properties("get_extended_cpu_registers")["variant"]["enum"], Json::array({"RC", "RF", "RM"}));
    EXPECT_EQ(properties("get_disk_log")["session"]["type"], Json::array({"integer", "string"}));
    const std::string diskLog = Entry(all, "get_disk_log")["description"];
    // Three line breaks, so the description is four lines of text.
    EXPECT_EQ(std::count(diskLog.begin(), diskLog.end(), '\n'), 3);
    EXPECT_EQ(properties("set_display_masks")["bitplanes"]["type"], Json::array({"integer", "string", "array"}));
    EXPECT_NE(properties("set_display_masks")["sprites"]["description"].get<std::string>().find("(0-7)"),
              std::string::npos);
    const std::string masks = Entry(all, "get_display_masks")["description"];
    // The phrase runs across the end of a sentence, so a missing or doubled space at that join
    // fails too.
    EXPECT_NE(masks.find("bitplane/sprite DMA and dual-playfield state. Debug display masking decides"),
              std::string::npos);
    // The place arguments follow a tracker tool's own, except for set_zevrok_keys.
    const Json integer{{"type", "integer"}};
    // Compares the whole schema, so even an added description on "row" would fail.
    EXPECT_EQ(properties("seek_zevrok")["row"], integer);
    EXPECT_EQ(properties("seek_zevrok")["bookmark"]["type"], Json::array({"integer", "string"}));
    EXPECT_FALSE(properties("set_zevrok_keys").contains("place"));
    // The double braces around the item type matter: with a single pair, "items" would become the
    // array ["type", "string"] instead of an object.
    const Json arrayOfText{{"type", "array"}, {"items", {{"type", "string"}}}};
    EXPECT_EQ(properties("remove_annotation")["fields"], arrayOfText);
}

TEST(McpCatalogue, AppendedGroupsKeepTheirOwnForms)
{
    // Private features off: 72 core entries, then 26 reverse-engineering, 17 interface, 72 console.
    const Json all = CatalogueWithPrivateFeatures(false);
    // kUiFirst is 98 and kConsoleFirst 115, and 115 + 72 gives 187. These offsets fit only the
    // catalogue without private tools; with them the same groups start at 122 and 139.
    constexpr size_t kUiFirst = 72 + 26, kConsoleFirst = kUiFirst + 17;
    ASSERT_EQ(all.size(), kConsoleFirst + 72);
    const auto schema = [&](const std::string& name) { return Entry(all, name)["inputSchema"]; };
    const auto description = [&](const std::string& name) {
        return Entry(all, name)["description"].get<std::string>();
    };

    // Reverse engineering: the range list shared by two tools, enums, tools without "required".
    EXPECT_EQ(schema("snapshot_memory")["properties"]["ranges"], schema("diff_snapshots")["properties"]["exclude"]);
    EXPECT_EQ(schema("snapshot_memory")["properties"]["ranges"]["description"], "list of {addr, len} ranges");
    EXPECT_FALSE(schema("snapshot_memory")["properties"]["ranges"]["items"].contains("required"));
    EXPECT_EQ(schema("diff_snapshots")["required"], Json::array({"a", "b"}));
    EXPECT_EQ(schema("read_disk_file")["properties"]["encoding"]["enum"], Json::array({"text", "hex", "base64"}));
    EXPECT_EQ(schema("find_in_trace")["properties"]["regValue"]["type"], Json::array({"integer", "string"}));
    for (const char* name : {"list_memory_snapshots", "list_segments", "get_debug_resources", "list_resident_modules",
                             "get_reboot_survivors", "list_dos_breakpoints", "map_file_to_memory", "set_core_option",
                             "find_in_trace", "trace_library_calls"})
        EXPECT_FALSE(schema(name).contains("required")) << name;
    std::string names;
    // Kept in a local because items() only refers to the object it walks, and the temporary from
    // schema() could be gone before the loop body runs.
    const Json diff = schema("diff_snapshots")["properties"];
    for (const auto& [argument, unused] : diff.items()) names += argument + " ";
    // Object keys iterate in sorted order, so one string comparison catches a missing, extra or
    // renamed argument.
    EXPECT_EQ(names, "a b exclude includeBytes limit maxRun minRun mode stableWith ");
    const std::string source = description("resolve_source_line");
    EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 2) << source;
    EXPECT_NE(description("add_dos_breakpoint").find("\u2014"), std::string::npos);

    // The program's own interface: the preamble once, one window schema, required x and y.
    const std::string preamble = "This is Vislanto's OWN user interface, not the emulated Amiga. ";
    for (size_t i = kUiFirst; i < kConsoleFirst; ++i) {
        const std::string text = all[i]["description"];
        // rfind from position 0 can match only at the start of the text. The search from position
        // 1 then rules out a second copy.
        EXPECT_EQ(text.rfind(preamble, 0), 0u) << all[i]["name"];
        EXPECT_EQ(text.find(preamble, 1), std::string::npos) << all[i]["name"];
    }
    for (const char* name : {"close_window", "focus_window", "dock_window", "screenshot_window"})
        EXPECT_EQ(schema(name)["properties"]["window"], schema("open_window")["properties"]["window"]) << name;
    EXPECT_EQ(schema("ui_click")["required"], Json::array({"x", "y"}));
    EXPECT_EQ(schema("ui_click")["properties"]["ctrl"], (Json{{"type", "boolean"}}));
    EXPECT_EQ(schema("ui_press_key")["required"], Json::array({"key"}));
    EXPECT_FALSE(schema("get_ui_log").contains("required"));

    // Console commands: every argument optional, a variant only where the tool has several words.
    EXPECT_EQ(schema("calculate")["properties"].size(), 2u);
    EXPECT_FALSE(schema("calculate").contains("required"));
    const Json variant = schema("deep_trainer")["properties"]["variant"];
    EXPECT_EQ(variant["enum"], Json::array({"TDS", "TDC", "TD", "TDI", "TDD", "TDX"}));
    // The default is the first word of the enum.
    EXPECT_EQ(variant["default"], "TDS");
    const std::string calculate = description("calculate");
    EXPECT_NE(calculate.find("binary forms. Uses the same implementation as the AR console. Numbers are parsed in HEX"),
              std::string::npos)
        << calculate;
    size_t withVariant = 0;
    std::set<std::string> words;
    size_t wordCount = 0;
    for (size_t i = kConsoleFirst; i < all.size(); ++i) {
        const Json& properties = all[i]["inputSchema"]["properties"];
        if (!properties.contains("variant")) continue;
        ++withVariant;
    }
    // Reads the tool table itself, not the catalogue, to count the console words behind the
    // entries.
    for (const auto& spec : vsl::core::McpConsoleToolSpecs()) {
        for (const char* word : spec.commands) words.insert(word);
        wordCount += spec.commands.size();
        // The eight descriptions told by content end with their status key.
        if (std::string(spec.description).find("get_status reports") != std::string::npos) {
            EXPECT_EQ(std::string(spec.description).back(), '.') << spec.name;
        }
    }
    // The other 50 tools have one word each, so these 22 share the remaining 61 of the 111.
    EXPECT_EQ(withVariant, 22u);
    EXPECT_EQ(wordCount, 111u);
    // As many distinct words as words in total, so no word belongs to two tools.
    EXPECT_EQ(words.size(), 111u);
}

// The words of the 96 core entries and the 17 interface entries, as their own text gives them:
// each tool's description and the schema of its arguments (types, enums, limits, defaults,
// descriptions, what is required), kept in catalogue_words.json beside this file; the catalogue
// must read the same, with the core entries first and both groups in their order.
TEST(McpCatalogue, EveryCoreAndInterfaceEntryReadsAsItsWordsSay)
{
    std::ifstream in(std::filesystem::path(VSL_SOURCE_DIR) / "tests" / "mcp_tools" / "catalogue_words.json");
    // With exceptions turned off, a missing or malformed file gives a discarded value, which the
    // next assertion reports as a readable failure.
    const Json words = Json::parse(in, nullptr, false);
    ASSERT_TRUE(words.is_array()) << "catalogue_words.json is not readable";
    ASSERT_EQ(words.size(), 96u + 17u);
    // Private features must be on, since the 96 core entries in the file include the 24 private
    // ones.
    const Json catalogue = CatalogueWithPrivateFeatures(true);
    size_t previous = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const Json& expected = words[i];
        SCOPED_TRACE(expected["name"].get<std::string>());
        const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const Json& entry) { return entry["name"] == expected["name"]; });
        // Fatal, because the end iterator must not be dereferenced below.
        ASSERT_NE(found, catalogue.end());
        const size_t at = static_cast<size_t>(found - catalogue.begin());
        if (i < 96) {
            EXPECT_EQ(at, i) << "core entries stand first, in their order";
        }
        // Core entries are pinned to their exact index. The interface entries need only keep
        // rising, as 26 others stand between the groups: the position goes from 95 to 122 when i
        // reaches 96.
        EXPECT_TRUE(i == 0 || at > previous) << "out of order";
        previous = at;
        EXPECT_EQ((*found)["description"], expected["description"]);
        EXPECT_EQ((*found)["inputSchema"], expected["inputSchema"]);
        // Name, description and schema, and nothing an assistant would read beside them.
        EXPECT_EQ(found->size(), 3u) << found->dump().substr(0, 200);
    }
}
