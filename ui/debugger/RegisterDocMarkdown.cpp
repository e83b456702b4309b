#include "ui/debugger/RegisterDocMarkdown.h"

#include <cctype>
#include <sstream>

namespace vsl::ui {

namespace {

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    if (!Trim(cell).empty()) cells.push_back(Trim(cell));
    return cells;
}

bool IsSeparator(const std::vector<std::string>& cells)
{
    for (const auto& cell : cells) {
        if (cell.find("---") == std::string::npos) return false;
    }
    return !cells.empty();
}

}  // namespace

std::vector<RegisterDocMarkdown::Span> RegisterDocMarkdown::ParseSpans(const std::string& text)
{
    std::vector<Span> spans;
    std::string plain;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[') {
            const size_t close = text.find(']', i + 1);
            if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == '(') {
                const size_t end = text.find(')', close + 2);
                if (end != std::string::npos) {
                    if (!plain.empty()) spans.push_back(Span{plain, {}});
                    plain.clear();
                    spans.push_back(Span{text.substr(i + 1, close - i - 1), text.substr(close + 2, end - close - 2)});
                    i = end + 1;
                    continue;
                }
            }
        }
        if (text.compare(i, 2, "**") == 0) {
            i += 2;
            continue;
        }
        if (text[i] == '`') {
            ++i;
            continue;
        }
        plain += text[i++];
    }
    if (!plain.empty()) spans.push_back(Span{plain, {}});
    return spans;
}

std::vector<RegisterDocMarkdown::Block> RegisterDocMarkdown::Parse(const std::string& markdown)
{
    std::vector<Block> blocks;
    std::string paragraph;
    const auto endParagraph = [&] {
        if (Trim(paragraph).empty()) {
            paragraph.clear();
            return;
        }
        Block block;
        block.kind = Block::kParagraph;
        block.spans = ParseSpans(Trim(paragraph));
        blocks.push_back(std::move(block));
        paragraph.clear();
    };
    bool inTable = false;
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed[0] == '|') {
            endParagraph();
            const auto cells = Cells(trimmed);
            if (IsSeparator(cells)) continue;
            if (!inTable) {
                blocks.push_back(Block{Block::kTable, 0, {}, {}});
                inTable = true;
            }
            blocks.back().rows.push_back(cells);
            continue;
        }
        inTable = false;
        if (trimmed.empty()) {
            endParagraph();
            continue;
        }
        if (trimmed[0] == '#') {
            endParagraph();
            size_t level = 0;
            while (level < trimmed.size() && trimmed[level] == '#') ++level;
            Block block;
            block.kind = Block::kHeading;
            block.level = static_cast<int>(level);
            block.spans = ParseSpans(Trim(trimmed.substr(level)));
            blocks.push_back(std::move(block));
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + trimmed;
    }
    endParagraph();
    return blocks;
}

bool RegisterDocMarkdown::FollowLink(const std::string& target, std::string* navigation)
{
    if (!navigation || target.empty() || target[0] != '#') return false;
    std::string name = target.substr(1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *navigation = name;
    return true;
}

std::string RegisterDocMarkdown::TableId(const char* prefix, int counter)
{
    std::string id = std::string(prefix ? prefix : "") + std::to_string(counter);
    if (id.size() > 39) id.resize(39);
    return id;
}

}  // namespace vsl::ui
