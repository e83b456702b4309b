#pragma once
// What the Disk Identifier window shows of an identification, as rows of text computed without
// drawing: the TOSEC table, the file-name analysis, the game database's and the demoscene
// database's sections, the outside links, and the texts the window's buttons send.
//
// Threading: plain functions over the values given.

#include "core/identify/IdentifyResult.h"

#include <array>
#include <string>
#include <vector>

namespace vsl::core {

struct IdentifyColour {
    float r = 0, g = 0, b = 0, a = 0;  // a == 0: the plain text colour
};

struct IdentifyBadge {
    std::string text;
    IdentifyColour colour;
    std::string icon{};  // "up", "pig" or "down": a vote icon drawn before the text, when there is one
};

struct IdentifyRow {
    std::string field;
    std::string value;
    IdentifyColour fieldColour;  // the flag rows colour their label
    IdentifyColour valueColour;
    std::vector<IdentifyBadge> badges;  // drawn after the value on one line
    std::string link;                   // the value opens this address when clicked
    std::vector<float> stars{};         // rating stars drawn before the value, each 0 (empty) to 1 (full)
    std::string logo{};                 // "developer" or "publisher": that company's logo before the value
};

// The hosts of the outside sites the window links to.
struct IdentifyLinkHosts {
    std::string gameDatabase = "https://www.screenscraper.fr";
    std::string hallOfLight = "https://amiga.abime.net";
    std::string lemonAmiga = "https://www.lemonamiga.com";
};

class IdentifyPresentation {
public:
    IdentifyPresentation() = delete;

    // Changes when what the result panel shows changes: md5, the two found flags, the name and the
    // five picture sizes ("|00||0,0,0,0,0" for an empty result).
    static std::string ResultSignature(const IdentifyResult& result);
    // Letters, digits and "-._~" kept, a space as "+", every other byte as "%XX".
    static std::string UrlEncode(const std::string& text);
    // The last component of a path (after "/" or "\"); "" when it ends in a separator.
    static std::string FileNamePart(const std::string& path);
    // What the demoscene search asks for: the TOSEC title, else the parsed title of the file name,
    // else the file name.
    static std::string ProductionQuery(const IdentifyResult& result, const std::string& documentPath);

    // "MD5 Hash", "Status" and, with a TOSEC match, the entry's rows.
    // catalogueProblem: why a loaded catalogue is empty (no file, a damaged one); empty when it holds entries.
    static std::vector<IdentifyRow> TosecRows(const IdentifyResult& result, bool catalogueLoaded,
                                              const std::string& catalogueProblem = {});
    static std::vector<IdentifyRow> FilenameRows(const std::string& documentPath);
    static std::vector<IdentifyRow> LinkRows(const IdentifyResult& result, const IdentifyLinkHosts& hosts);
    // The game database's answer; empty when the result names no game.
    static std::vector<IdentifyRow> GameRows(const IdentifyResult& result);
    // The demoscene production; empty when none was found.
    static std::vector<IdentifyRow> ProductionRows(const IdentifyResult& result, const std::string& siteUrl);
    // The whole number a rating of 20 points begins with ("15.5" gives 15); 0 for none.
    static int RatingScore(const std::string& rating);
    // How full each of the five rating stars is (0 to 1): each stands for 4 of the 20 points.
    static std::array<float, 5> StarFills(const std::string& rating);
    // 1st, 2nd, 3rd, 4th, 11th, 21st, 112th...
    static std::string Ordinal(const std::string& number);
    // Appends a plain row when the value is not empty.
    static void AddTextRow(std::vector<IdentifyRow>& rows, const char* field, const std::string& value);
    // Every row as "field<TAB>value[<TAB>badge...]", one a line (for checking from outside).
    static std::string Describe(const std::vector<IdentifyRow>& rows);
};

}  // namespace vsl::core
