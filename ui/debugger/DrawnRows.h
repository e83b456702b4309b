#pragma once
// What a debugger window drew in its latest frame, for the program's checks: a summary line, one line
// per row drawn, and the centres of the items a walk clicks ("NAME x y"), each kept only while the
// item was on screen.
//
// UI thread only, inside a frame.

#include <array>
#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

class DrawnRows {
public:
    // Forgets the previous frame's rows and places (the summary stays until set again).
    void Clear();
    void SetSummary(std::string summary) { m_summary = std::move(summary); }
    const std::string& Summary() const { return m_summary; }
    void AddLine(std::string line) { m_lines.push_back(std::move(line)); }
    // The centre of the last item drawn, under this name, when it is visible.
    void PlaceLastItem(const std::string& name);
    // "summary TEXT", the lines, then the places.
    std::string Text() const;

private:
    std::string m_summary;
    std::vector<std::string> m_lines;
    std::map<std::string, std::array<int, 2>> m_places;
};

}  // namespace vsl::ui
