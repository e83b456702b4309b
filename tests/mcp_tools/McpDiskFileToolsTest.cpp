// The disk file tools over a real FFS floppy image, checked against Debian's unadf and the image's
// own bytes: the listing names what unadf lists, a file read through the tool holds the bytes unadf
// extracts, a search finds what a plain scan of the file finds, and blocks name their owners.

#include "core/disk/AdfHandler.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

const std::string kImage = std::string(VSL_TESTDATA_DIR) + "/adf/testffs.adf";

// The paths of unadf's entry lines ("size  date  time  path[/][, comment]"), without the "/".
std::set<std::string> UnadfPaths()
{
    std::set<std::string> paths;
    for (const std::string& line : vsl::test::UnadfEntryLines({"unadf", "-r", "-l", kImage})) {
        const size_t time = line.find(':');
        std::string path = line.substr(line.find("  ", time) + 2);
        if (const size_t comment = path.find(", "); comment != std::string::npos) path.resize(comment);
        if (!path.empty() && path.back() == '/') path.pop_back();
        paths.insert(path);
    }
    return paths;
}

// unadf writes an Amiga name as it stands on the disk, in Latin-1; the tools answer UTF-8.
std::string Utf8OfLatin1(const std::string& latin1)
{
    std::string text;
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

TEST(McpDiskFileTools, TheListingAndAFileAreWhatUnadfReadsFromTheImage)
{
    if (!vsl::test::HaveProgram("unadf")) GTEST_SKIP() << "unadf is needed";
    vsl::core::AdfHandler image;
    ASSERT_TRUE(image.Mount(kImage));
    vsl::core::AdfHandler* active = nullptr;
    McpHost host;
    host.diskDocumentAccess = [&] {
        vsl::core::DiskDocumentAccess access;
        access.handler = active;
        access.imagePath = kImage;
        access.volumeName = "ffs_cache";
        return access;
    };
    McpToolHandler handler{std::move(host)};
    const Json noDocument{{"available", false},
                          {"hint", "No disk document is open. Load one with load_document first."}};
    EXPECT_EQ(handler.Handle("list_disk_files", Json::object()), noDocument);
    EXPECT_EQ(handler.Handle("read_disk_file", Json{{"path", "secret.S"}}), noDocument);
    active = &image;

    const Json all = handler.Handle("list_disk_files", Json{{"limit", 0}});
    ASSERT_EQ(all.value("available", false), true) << all;
    EXPECT_EQ(all["volume"], "ffs_cache");
    EXPECT_EQ(all["truncated"], false);
    EXPECT_EQ(all["totalFiles"], all["files"].size());
    // unadf lists files and directories but no links; every path it lists is ours.
    std::set<std::string> ours;
    for (const Json& file : all["files"]) ours.insert(file["path"].get<std::string>());
    const std::set<std::string> theirs = UnadfPaths();
    EXPECT_GT(theirs.size(), 15u);
    for (const std::string& path : theirs) EXPECT_TRUE(ours.count(Utf8OfLatin1(path))) << path;
    // Its names beyond ASCII ("français") are among them, each listed in UTF-8 and read back by the path
    // listed, with the bytes unadf extracts by the name on the disk.
    int beyondAscii = 0;
    for (const std::string& path : theirs) {
        const auto file = std::find_if(all["files"].begin(), all["files"].end(),
                                       [&](const Json& entry) { return entry["path"] == Utf8OfLatin1(path); });
        if (file == all["files"].end() || (*file)["isDir"].get<bool>()) continue;
        if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c >= 0x80; })) ++beyondAscii;
        const Json read = handler.Handle("read_disk_file", Json{{"path", (*file)["path"]}, {"encoding", "hex"}});
        ASSERT_EQ(read.value("available", false), true) << path << ": " << read;
        EXPECT_EQ(read["path"], (*file)["path"]);
        std::string expected;
        for (unsigned char c : vsl::test::RunProgram({"unadf", "-p", kImage, path}))
            expected += fmt::format("{:02X}", c);
        EXPECT_EQ(read["data"], expected) << path;
        // And by the name in capitals, as AmigaDOS matches it (ç and Ç are one letter).
        std::string upper = (*file)["path"].get<std::string>();
        for (size_t i = 0; i < upper.size(); ++i) {
            if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = char(upper[i] - 32);
            if (upper[i] != '\xC3' || i + 1 >= upper.size()) continue;
            const unsigned char next = static_cast<unsigned char>(upper[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) upper[i + 1] = char(next - 0x20);
            ++i;
        }
        EXPECT_EQ(handler.Handle("read_disk_file", Json{{"path", upper}}).value("path", ""), (*file)["path"]) << upper;
    }
    EXPECT_GE(beyondAscii, 1);
    EXPECT_EQ(all.dump(-1, ' ', false, Json::error_handler_t::replace).find("\xEF\xBF\xBD"), std::string::npos);
    // A directory is followed at once by its contents, one level deeper.
    const Json& files = all["files"];
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        if (!files[i]["isDir"].get<bool>() || files[i + 1]["depth"] <= files[i]["depth"]) continue;
        EXPECT_EQ(files[i + 1]["path"].get<std::string>().rfind(files[i]["path"].get<std::string>() + "/", 0), 0u);
    }

    // Filters: the top level only; one directory, with a volume prefix and a trailing backslash.
    const Json top = handler.Handle("list_disk_files", Json{{"recursive", false}});
    for (const Json& file : top["files"]) EXPECT_EQ(file["depth"], 0) << file;
    const Json dir2 = handler.Handle("list_disk_files", Json{{"path", "DF0:dir_2\\"}, {"recursive", false}});
    std::set<std::string> inDir2;
    for (const Json& file : dir2["files"]) inDir2.insert(file["path"].get<std::string>());
    EXPECT_EQ(inDir2, (std::set<std::string>{"dir_2/dir_21", "dir_2/blue2c.gif"}));
    EXPECT_EQ(handler.Handle("list_disk_files", Json{{"path", "DIR_2"}})["totalFiles"], 0);  // letter case counts
    const Json one = handler.Handle("list_disk_files", Json{{"limit", 1}});
    EXPECT_EQ(one["files"].size(), 1u);
    EXPECT_EQ(one["truncated"], true);

    // A file's bytes, by path in any letter case, are unadf's.
    const std::string extracted = vsl::test::RunProgram({"unadf", "-p", kImage, "dir_2/blue2c.gif"});
    const Json gif = handler.Handle("read_disk_file", Json{{"path", "DIR_2/Blue2C.gif"}, {"encoding", "hex"}});
    ASSERT_EQ(gif.value("available", false), true) << gif;
    EXPECT_EQ(gif["path"], "dir_2/blue2c.gif");
    EXPECT_EQ(gif["fileSize"], extracted.size());
    std::string hex;
    for (unsigned char c : extracted) hex += fmt::format("{:02X}", c);
    EXPECT_EQ(gif["data"], hex);
    EXPECT_EQ(gif["blocks"][0], gif["headerBlock"]);
    // The same file by its header block, given as a hex text, in slices.
    const std::string header = fmt::format("{:x}", gif["headerBlock"].get<uint32_t>());
    const Json slice = handler.Handle("read_disk_file", Json{{"headerBlock", header}, {"offset", 1}, {"length", 3}});
    EXPECT_EQ(slice["data"], extracted.substr(1, 3));
    EXPECT_EQ(slice["returnedBytes"], 3);
    EXPECT_EQ(slice["truncated"], true);
    const Json past = handler.Handle("read_disk_file", Json{{"path", "dir_2/blue2c.gif"}, {"offset", 99999}});
    EXPECT_EQ(past["data"], "");
    EXPECT_EQ(past["truncated"], false);
    EXPECT_EQ(past["offset"], 99999);

    // Refusals name what was wrong.
    EXPECT_EQ(handler.Handle("read_disk_file", Json::object()), (Json{{"error", "pass either path or headerBlock"}}));
    EXPECT_EQ(handler.Handle("read_disk_file", Json{{"path", "nothing"}}),
              (Json{{"error", "no such file on the mounted disk"}}));
    EXPECT_EQ(handler.Handle("read_disk_file", Json{{"headerBlock", 0}, {"path", "secret.S"}}),
              (Json{{"error", "no such file on the mounted disk"}}));
    EXPECT_EQ(handler.Handle("read_disk_file", Json{{"path", "dir_1"}}), (Json{{"error", "'dir_1' is a directory"}}));
    EXPECT_EQ(handler.Handle("read_disk_file", Json{{"path", "secret.S"}, {"encoding", "HEX"}}),
              (Json{{"error", "encoding must be text, hex or base64"}}));
}

TEST(McpDiskFileTools, SearchesFindTheImagesBytesAndBlocksNameTheirOwners)
{
    vsl::core::AdfHandler image;
    ASSERT_TRUE(image.Mount(kImage));
    McpHost host;
    host.diskDocumentAccess = [&] {
        vsl::core::DiskDocumentAccess access;
        access.handler = &image;
        access.imagePath = kImage;
        return access;
    };
    McpToolHandler handler{std::move(host)};
    std::ifstream in(kImage, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 901120u);

    // Every non-overlapping "GIF8" of the raw image, found the same way by a plain scan.
    std::vector<uint64_t> expected;
    for (size_t at = bytes.find("GIF8"); at != std::string::npos; at = bytes.find("GIF8", at + 4))
        expected.push_back(at);
    ASSERT_FALSE(expected.empty());
    const Json found = handler.Handle("find_disk_bytes", Json{{"text", "GIF8"}, {"limit", 0}});
    ASSERT_EQ(found.value("available", false), true) << found;
    ASSERT_EQ(found["totalMatches"], expected.size());
    const Json gif = handler.Handle("read_disk_file", Json{{"path", "dir_2/blue2c.gif"}});
    const Json& first = found["matches"][0];
    EXPECT_EQ(first["imageOffset"], expected[0]);
    EXPECT_EQ(first["block"].get<uint64_t>() * 512 + first["offset"].get<uint64_t>(), expected[0]);
    // The GIF's first data block holds it, and the search names the file that owns the block.
    EXPECT_EQ(first["block"], gif["blocks"][1]);
    EXPECT_EQ(first["ownerPath"], "dir_2/blue2c.gif") << first;
    EXPECT_EQ(first["ownerHeaderBlock"], gif["headerBlock"]);
    // The same bytes as hex, and letter case ignored on request.
    EXPECT_EQ(handler.Handle("find_disk_bytes", Json{{"pattern", "47 49 46 38"}, {"limit", 0}})["totalMatches"],
              expected.size());
    EXPECT_GE(handler.Handle("find_disk_bytes", Json{{"text", "gif8"}, {"caseSensitive", false}})["totalMatches"],
              expected.size());
    EXPECT_EQ(handler.Handle("find_disk_bytes", Json{{"pattern", "  "}}),
              (Json{{"error", R"(pattern must be hex digit pairs, e.g. "4E75")"}}));
    EXPECT_EQ(handler.Handle("find_disk_bytes", Json::object()),
              (Json{{"error", "pass either text (an ASCII string) or pattern (hex digit pairs)"}}));

    // Blocks: a data block names its file, a header names itself, the root names nobody.
    const Json data = handler.Handle("which_file_owns", Json{{"block", gif["blocks"][1]}});
    EXPECT_EQ(data["ownerPath"], "dir_2/blue2c.gif") << data;
    EXPECT_EQ(data["ownerSize"], gif["fileSize"]);
    EXPECT_EQ(data["isDataBlock"], true);
    const Json header = handler.Handle("which_file_owns", Json{{"block", gif["headerBlock"]}});
    EXPECT_EQ(header["ownerPath"], "dir_2/blue2c.gif") << header;
    const Json root = handler.Handle("which_file_owns", Json{{"block", 880}});
    EXPECT_EQ(root["ownerPath"], nullptr) << root;
    EXPECT_EQ(root["note"].get<std::string>().rfind("No file claims this block", 0), 0u);
    const Json byOffset = handler.Handle("which_file_owns", Json{{"offset", 1023}});
    EXPECT_EQ(byOffset["block"], 1);
    EXPECT_EQ(byOffset["imageOffset"], 512);
    EXPECT_EQ(handler.Handle("which_file_owns", Json{{"block", 1760}}),
              (Json{{"error", "block 1760 is past the end of the image (1760 blocks)"}}));
    EXPECT_EQ(
        handler.Handle("which_file_owns", Json::object()),
        (Json{{"error", "pass either block (a 512-byte block number) or offset (a byte offset into the image)"}}));
}

TEST(McpDiskFileTools, LinksAreListedAsLinksWithTheirTargets)
{
    if (!vsl::test::HaveProgram("unadf")) GTEST_SKIP() << "unadf is needed";
    const std::string image = std::string(VSL_TESTDATA_DIR) + "/adf/test_link_chains.adf";
    vsl::core::AdfHandler disk;
    ASSERT_TRUE(disk.Mount(image));
    McpHost host;
    host.diskDocumentAccess = [&] {
        vsl::core::DiskDocumentAccess access;
        access.handler = &disk;
        access.imagePath = image;
        access.volumeName = "link_chains";
        return access;
    };
    McpToolHandler handler{std::move(host)};
    const Json all = handler.Handle("list_disk_files", Json{{"limit", 0}});
    ASSERT_EQ(all.value("available", false), true) << all;

    // unadf lists the plain files and directories and leaves the links out: what it lists is a file
    // or a directory here too, and everything else here is a link that names its target.
    std::set<std::string> theirs, dirs;
    for (const std::string& line : vsl::test::UnadfEntryLines({"unadf", "-r", "-l", image})) {
        std::string path = line.substr(line.rfind("  ") + 2);
        if (const size_t comma = path.find(','); comma != std::string::npos) path.erase(comma);
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
            dirs.insert(path);
        }
        theirs.insert(path);
    }
    ASSERT_GT(theirs.size(), 5u);
    size_t hardToDirectory = 0, soft = 0, hard = 0;
    std::set<std::string> ours;
    for (const Json& file : all["files"]) {
        const std::string path = file["path"];
        const std::string kind = file["kind"];
        ours.insert(path);
        SCOPED_TRACE(file.dump());
        if (theirs.count(path) != 0) {
            EXPECT_EQ(kind, dirs.count(path) != 0 ? "dir" : "file");
            EXPECT_EQ(file["isDir"], dirs.count(path) != 0);
            EXPECT_FALSE(file.contains("linkTarget"));
            continue;
        }
        ASSERT_TRUE(kind == "hardlink" || kind == "softlink");
        EXPECT_FALSE(file["linkTarget"].get<std::string>().empty());
        EXPECT_FALSE(file["isDir"].get<bool>());
        if (kind == "softlink") ++soft;
        if (kind == "hardlink") ++hard;
        if (kind == "hardlink" && file["linkToDirectory"].get<bool>()) {
            ++hardToDirectory;
            // A hard link to a directory names one that unadf lists as a directory.
            EXPECT_EQ(dirs.count(file["linkTarget"].get<std::string>()), 1u);
        }
    }
    for (const std::string& path : theirs) EXPECT_EQ(ours.count(path), 1u) << path;
    EXPECT_GT(soft, 0u);
    EXPECT_GT(hard, 0u);
    EXPECT_GT(hardToDirectory, 0u);
}

// Every number the disk tools take is a whole number in its range: a 40-digit count, a fraction, a
// negative offset, a number written as a string are refused with the sentence naming the argument,
// the tool and the range, while the same call with a whole number answers.
TEST(McpDiskFileTools, HostileNumbersAreRefusedWithTheirRange)
{
    vsl::core::AdfHandler image;
    ASSERT_TRUE(image.Mount(kImage));
    McpHost host;
    host.diskDocumentAccess = [&] {
        vsl::core::DiskDocumentAccess access;
        access.handler = &image;
        access.imagePath = kImage;
        return access;
    };
    McpToolHandler handler{std::move(host)};
    struct Field {
        std::string tool;
        Json args;  // the call's other arguments
        std::string key;
        std::string range;
        Json whole;  // a value the call takes
        bool negativeTaken;
    };
    const Field fields[] = {
        {"list_disk_files", Json::object(), "limit", "-9223372036854775808 to 9223372036854775807", 3, true},
        {"read_disk_file", Json{{"path", "secret.S"}}, "offset", "0 to 9223372036854775807", 2, false},
        {"read_disk_file", Json{{"path", "secret.S"}}, "length", "0 to 9223372036854775807", 4, false},
        {"find_disk_bytes", Json{{"text", "GIF8"}}, "limit", "-9223372036854775808 to 9223372036854775807", 2, true},
    };
    const std::vector<std::pair<Json, std::string>> hostile = {
        {Json::parse("1234567890123456789012345678901234567890"), "1.2345678901234568e+39"},
        {Json::parse("1e40"), "1e+40"},
        {Json(0.5), "0.5"},
        {Json(3.0), "3.0"},
        {Json("12"), "\"12\""},
        {Json(true), "true"},
        {Json::parse("18446744073709551616"), "1.8446744073709552e+19"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.tool + " " + field.key);
        Json good = field.args;
        good[field.key] = field.whole;
        const Json answer = handler.Handle(field.tool, good);
        EXPECT_FALSE(answer.contains("error")) << answer;
        std::vector<std::pair<Json, std::string>> values = hostile;
        if (!field.negativeTaken) values.push_back({Json(-1), "-1"});
        for (const auto& [value, shown] : values) {
            SCOPED_TRACE(value.dump());
            Json args = field.args;
            args[field.key] = value;
            EXPECT_EQ(handler.Handle(field.tool, args),
                      Json({{"error", "`" + field.key + "` of " + field.tool + " must be a whole number from " +
                                          field.range + ", not " + shown}}));
        }
    }
}
