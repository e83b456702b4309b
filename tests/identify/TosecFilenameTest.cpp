/*
 * Runs a table of disk file names through TosecManager::ParseFilename and compares the title,
 * year, publisher, tags and TOSEC flag of each result. The call needs no catalogue object, so
 * nothing is loaded and no row depends on another. A failing row is identified by its file name in
 * the trace.
 */
#include "core/identify/TosecManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsl::core {
namespace {

TEST(TosecFilename, NamesAreTakenApart)
{
    struct Case {
        std::string name;
        std::string title;
        std::string year;
        std::string publisher;
        // Tags keep their brackets and their order in the name.
        std::vector<std::string> tags;
        // True in the rows where a "(" is left once the extension is cut, even an unclosed one as
        // in "Game (.adf"; square brackets alone do not count.
        bool tosecNamed;
    };
    // Only the first part can be the year, and a publisher is taken only after a year.
    // "(1990)(Publisher)" fills both fields, while "(198x)(Publisher)" fills neither and both
    // parts become tags. Four digits, "19xx" and "20xx" pass as years; "12345" does not.
    const Case cases[] = {
        {"Game (1990)(Publisher)[cr Group][t +2].adf", "Game", "1990", "Publisher", {"[cr Group]", "[t +2]"}, true},
        {"Game 2.0 (1990)(Publisher).adf", "Game 2.0", "1990", "Publisher", {}, true},
        {"Game (19xx)(Publisher).adf", "Game", "19xx", "Publisher", {}, true},
        {"Game (198x)(Publisher).adf", "Game", "", "", {"(198x)", "(Publisher)"}, true},
        {"Game (1990-05-12)(Publisher).adf", "Game", "", "", {"(1990-05-12)", "(Publisher)"}, true},
        {"Game (Disk 1 of 2)(1990).adf", "Game", "", "", {"(Disk 1 of 2)", "(1990)"}, true},
        {"Game [!].adf", "Game [!]", "", "", {}, false},
        {".adf", "", "", "", {}, false},
        {"(1990)(Publisher).adf", "", "1990", "Publisher", {}, true},
        {"Game (.adf", "Game", "", "", {}, true},
        {"Game (Publisher].adf", "Game", "", "", {"(Publisher]"}, true},
        // Without an extension the last dot of the version is taken for the extension's.
        {"Game 2.0 (1990)(Publisher)", "Game 2", "", "", {}, false},
        {"Game  (1990).adf", "Game", "1990", "", {}, true},
        {"", "", "", "", {}, false},
        {"Plain name", "Plain name", "", "", {}, false},
        // Further cases: 20xx years, upper-case XX is no year, text between parts is skipped, the
        // third part on is always a tag, leading blanks stay, a tab before "(" goes.
        {"Demo (20xx)(Group)(Disk 1 of 3)[a2].dms", "Demo", "20xx", "Group", {"(Disk 1 of 3)", "[a2]"}, true},
        {"Demo (19XX)(Group).adf", "Demo", "", "", {"(19XX)", "(Group)"}, true},
        {"Demo (1991) junk (Group) more [h Fix].adf", "Demo", "1991", "Group", {"[h Fix]"}, true},
        {"  Lead\t(1991)().adf", "  Lead", "1991", "", {}, true},
        {"Mixed [1990)(Pub).adf", "Mixed [1990)", "", "", {"(Pub)"}, true},
        {"x (12345)(P).adf", "x", "", "", {"(12345)", "(P)"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TosecFilenameInfo info = TosecManager::ParseFilename(c.name);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.year, c.year);
        EXPECT_EQ(info.publisher, c.publisher);
        EXPECT_EQ(info.tags, c.tags);
        EXPECT_EQ(info.isTosecNamed, c.tosecNamed);
    }
}

}  // namespace
}  // namespace vsl::core
