#pragma once
// The register documentation texts split into what the documentation panes draw: headings,
// paragraphs of words and links, and tables. The texts are the small Markdown of the register
// description files: "#" headings, blank-line paragraphs, "|" tables (the "---" row skipped) and
// [text](target) links; other Markdown is shown as its plain text. No ImGui here.

#include <string>
#include <vector>

namespace vsl::ui {

class RegisterDocMarkdown {
public:
    // A run of text; a link when target is not empty.
    struct Span {
        std::string text;
        std::string target;
    };
    struct Block {
        enum Kind { kHeading, kParagraph, kTable } kind = kParagraph;
        int level = 0;                               // headings: number of "#"
        std::vector<Span> spans;                     // headings and paragraphs
        std::vector<std::vector<std::string>> rows;  // tables: the header row first
    };

    static std::vector<Block> Parse(const std::string& markdown);
    static std::vector<Span> ParseSpans(const std::string& text);
    // A link to another entry of the same file ("#name") selects that entry, lower-cased; any other
    // target, or no navigation target, does nothing. True when it selected one.
    static bool FollowLink(const std::string& target, std::string* navigation);
    // The id of a document's n-th table: prefix and decimal counter.
    static std::string TableId(const char* prefix, int counter);
};

}  // namespace vsl::ui
