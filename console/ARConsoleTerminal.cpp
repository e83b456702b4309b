#include "console/ARConsoleTerminal.h"

#include <algorithm>
#include <cctype>

namespace vsl::ui {

namespace {

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string WithoutTrailingBlanks(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

}  // namespace

ARConsoleTerminal::ARConsoleTerminal()
{
    m_lines.emplace_back();
}

void ARConsoleTerminal::Clear()
{
    m_lines.clear();
    m_lines.emplace_back();
    m_cursorRow = 0;
    m_cursorCol = 0;
    m_writePos = -1;
    m_selectionActive = false;
    ScrollRequest();
}

void ARConsoleTerminal::PutLine(const core::ArLine& line)
{
    TermLine row;
    row.text = line.text.substr(0, std::min<size_t>(line.text.size(), kColumns));
    row.spans = line.spans;
    if (m_writePos < 0 || m_writePos >= LineCount()) {
        m_lines.push_back(std::move(row));
        m_writePos = LineCount();
    } else {
        m_lines[size_t(m_writePos)] = std::move(row);
        ++m_writePos;
    }
    TrimScrollback();
    ScrollRequest();
}

void ARConsoleTerminal::PutLine(const std::string& text)
{
    core::ArLine line;
    line.text = text;
    PutLine(line);
}

void ARConsoleTerminal::WriteLineAt(int row, const core::ArLine& line)
{
    if (row < 0) return;
    while (LineCount() <= row) m_lines.emplace_back();
    TermLine& target = m_lines[size_t(row)];
    target.text = line.text.substr(0, std::min<size_t>(line.text.size(), kColumns));
    target.spans = line.spans;
    target.spansSorted = false;
}

void ARConsoleTerminal::SetWritePos(int row)
{
    m_writePos = std::clamp(row, 0, LineCount());
}

int ARConsoleTerminal::WritePos() const
{
    return m_writePos < 0 || m_writePos > LineCount() ? LineCount() : m_writePos;
}

void ARConsoleTerminal::TrimScrollback()
{
    if (LineCount() <= kMaxLines) return;
    const int d = LineCount() - kMaxLines;
    m_lines.erase(m_lines.begin(), m_lines.begin() + d);
    m_cursorRow = std::max(0, m_cursorRow - d);
    if (m_writePos > 0) m_writePos = std::max(0, m_writePos - d);
    if (m_selectionActive) {
        m_selAnchorRow -= d;
        m_selEndRow -= d;
        if (m_selAnchorRow < 0 && m_selEndRow < 0) {
            m_selectionActive = false;
        } else {
            m_selAnchorRow = std::max(0, m_selAnchorRow);
            m_selEndRow = std::max(0, m_selEndRow);
        }
    }
}

int ARConsoleTerminal::MoveCursorToNewLine(bool force)
{
    if (force || !WithoutTrailingBlanks(m_lines.back().text).empty()) m_lines.emplace_back();
    TrimScrollback();
    m_cursorRow = LineCount() - 1;
    m_cursorCol = 0;
    ScrollRequest();
    return m_cursorRow;
}

void ARConsoleTerminal::CursorDown()
{
    if (m_cursorRow < LineCount() - 1) {
        ++m_cursorRow;
        ScrollRequest();
        return;
    }
    const int column = m_cursorCol;
    MoveCursorToNewLine(false);
    m_cursorCol = column;
}

int ARConsoleTerminal::CursorToClearedLine(int row)
{
    row = std::max(0, row);
    while (LineCount() <= row) m_lines.emplace_back();
    TermLine& line = m_lines[size_t(row)];
    line.text.clear();
    line.spans.clear();
    line.spansSorted = false;
    TrimScrollback();
    m_cursorRow = std::min(row, std::max(0, LineCount() - 1));
    m_cursorCol = 0;
    ScrollRequest();
    return m_cursorRow;
}

void ARConsoleTerminal::SetCursor(int row, int col)
{
    m_cursorRow = std::clamp(row, 0, std::max(0, LineCount() - 1));
    m_cursorCol = std::clamp(col, 0, kColumns - 1);
    ScrollRequest();
}

void ARConsoleTerminal::SetCursorToLastLine(int col)
{
    m_cursorRow = std::max(0, LineCount() - 1);
    m_cursorCol = std::clamp(col, 0, kColumns - 1);
    ScrollRequest();
}

void ARConsoleTerminal::ClickCell(int row, int col)
{
    if (row != m_cursorRow) return;
    m_cursorCol = std::clamp(col, 0, kColumns - 1);
}

void ARConsoleTerminal::ClampCursor()
{
    m_cursorRow = std::clamp(m_cursorRow, 0, std::max(0, LineCount() - 1));
    m_cursorCol = std::clamp(m_cursorCol, 0, kColumns - 1);
}

void ARConsoleTerminal::EnsureCursorLine()
{
    while (LineCount() <= m_cursorRow) m_lines.emplace_back();
}

std::string ARConsoleTerminal::GetLineTextRaw(int row) const
{
    if (row < 0 || row >= LineCount()) return {};
    return m_lines[size_t(row)].text;
}

std::string ARConsoleTerminal::GetLineText(int row) const
{
    return WithoutTrailingBlanks(GetLineTextRaw(row));
}

void ARConsoleTerminal::TypeChar(char ch)
{
    EnsureCursorLine();
    TermLine& line = CursorLine();
    if (int(line.text.size()) < m_cursorCol) line.text.resize(size_t(m_cursorCol), ' ');
    if (insertMode) {
        line.text.insert(line.text.begin() + m_cursorCol, ch);
        if (line.text.size() > size_t(kColumns)) line.text.resize(kColumns);
        line.spans.clear();
        line.spansSorted = false;
    } else {
        if (size_t(m_cursorCol) < line.text.size())
            line.text[size_t(m_cursorCol)] = ch;
        else
            line.text += ch;
        EraseSpanAt(line, m_cursorCol);
    }
    if (m_cursorCol < kColumns - 1) ++m_cursorCol;
    ScrollRequest();
}

void ARConsoleTerminal::EraseSpanAt(TermLine& line, int col)
{
    std::vector<core::ArSpan> kept;
    const uint32_t c = uint32_t(col);
    for (const core::ArSpan& span : line.spans) {
        if (span.start > c || span.start + span.length <= c) {
            kept.push_back(span);
            continue;
        }
        if (span.start < c) kept.push_back({span.start, c - span.start, span.color, 0});
        if (c + 1 < span.start + span.length) kept.push_back({c + 1, span.start + span.length - c - 1, span.color, 0});
    }
    line.spans = std::move(kept);
    line.spansSorted = false;
}

void ARConsoleTerminal::DeleteForwardChar()
{
    EnsureCursorLine();
    TermLine& line = CursorLine();
    if (size_t(m_cursorCol) >= line.text.size()) return;
    line.text.erase(size_t(m_cursorCol), 1);
    line.spans.clear();
    line.spansSorted = false;
    ScrollRequest();
}

void ARConsoleTerminal::KillToLineEnd()
{
    EnsureCursorLine();
    TermLine& line = CursorLine();
    if (size_t(m_cursorCol) >= line.text.size()) return;
    line.text.resize(size_t(m_cursorCol));
    line.spans.clear();
    line.spansSorted = false;
    ScrollRequest();
}

void ARConsoleTerminal::KillToLineStart()
{
    EnsureCursorLine();
    TermLine& line = CursorLine();
    const size_t p = std::min(size_t(m_cursorCol), line.text.size());
    if (p > 0) {
        line.text.erase(0, p);
        line.spans.clear();
        line.spansSorted = false;
    }
    m_cursorCol = 0;
    ScrollRequest();
}

int ARConsoleTerminal::PrevWordCol() const
{
    const std::string text = GetLineTextRaw(m_cursorRow);
    int i = std::min(int(text.size()), m_cursorCol);
    while (i > 0 && !IsWordChar(text[size_t(i - 1)])) --i;
    while (i > 0 && IsWordChar(text[size_t(i - 1)])) --i;
    return i;
}

int ARConsoleTerminal::NextWordCol() const
{
    const std::string text = GetLineTextRaw(m_cursorRow);
    const int n = int(text.size());
    if (m_cursorCol >= n) return std::min(n, kColumns - 1);
    int i = m_cursorCol;
    while (i < n && IsWordChar(text[size_t(i)])) ++i;
    while (i < n && !IsWordChar(text[size_t(i)])) ++i;
    return std::min(i, kColumns - 1);
}

void ARConsoleTerminal::DeleteWordBack()
{
    EnsureCursorLine();
    const int s = PrevWordCol();
    if (s >= m_cursorCol) return;
    TermLine& line = CursorLine();
    const int e = std::min(m_cursorCol, int(line.text.size()));
    if (s < e) {
        line.text.erase(size_t(s), size_t(e - s));
        line.spans.clear();
        line.spansSorted = false;
    }
    m_cursorCol = s;
    ScrollRequest();
}

void ARConsoleTerminal::DeleteWordForward()
{
    EnsureCursorLine();
    TermLine& line = CursorLine();
    const int e = std::min(NextWordCol(), int(line.text.size()));
    const int s = std::min(m_cursorCol, int(line.text.size()));
    if (s >= e) return;
    line.text.erase(size_t(s), size_t(e - s));
    line.spans.clear();
    line.spansSorted = false;
    ScrollRequest();
}

void ARConsoleTerminal::Backspace()
{
    EnsureCursorLine();
    if (m_cursorCol > 0) {
        --m_cursorCol;
        TermLine& line = CursorLine();
        if (size_t(m_cursorCol) < line.text.size()) {
            if (insertMode) {
                line.text.erase(size_t(m_cursorCol), 1);
                line.spans.clear();
                line.spansSorted = false;
            } else {
                line.text[size_t(m_cursorCol)] = ' ';
                EraseSpanAt(line, m_cursorCol);
            }
        }
    }
    ScrollRequest();
}

void ARConsoleTerminal::SelectAll()
{
    if (m_lines.empty()) return;
    SetSelection(0, 0, LineCount() - 1, kColumns - 1);
}

void ARConsoleTerminal::SetSelection(int anchorRow, int anchorCol, int endRow, int endCol)
{
    m_selAnchorRow = anchorRow;
    m_selAnchorCol = anchorCol;
    m_selEndRow = endRow;
    m_selEndCol = endCol;
    m_selectionActive = true;
}

bool ARConsoleTerminal::SelectionRange(int row, int& first, int& last) const
{
    if (!m_selectionActive) return false;
    const bool anchorFirst =
        m_selAnchorRow < m_selEndRow || (m_selAnchorRow == m_selEndRow && m_selAnchorCol <= m_selEndCol);
    const int r0 = anchorFirst ? m_selAnchorRow : m_selEndRow;
    const int c0 = anchorFirst ? m_selAnchorCol : m_selEndCol;
    const int r1 = anchorFirst ? m_selEndRow : m_selAnchorRow;
    const int c1 = anchorFirst ? m_selEndCol : m_selAnchorCol;
    if (row < r0 || row > r1) return false;
    first = row == r0 ? c0 : 0;
    last = row == r1 ? c1 : kColumns - 1;
    return true;
}

std::string ARConsoleTerminal::GetSelectedText() const
{
    if (!m_selectionActive) return {};
    const int r0 = std::min(m_selAnchorRow, m_selEndRow);
    const int r1 = std::max(m_selAnchorRow, m_selEndRow);
    std::string out;
    for (int row = r0; row <= r1; ++row) {
        int first = 0, last = kColumns - 1;
        SelectionRange(row, first, last);
        const std::string text = GetLineTextRaw(row);
        last = std::min(last, int(text.size()) - 1);
        if (first < int(text.size()) && first <= last)
            out += WithoutTrailingBlanks(text.substr(size_t(first), size_t(last - first + 1)));
        if (row < r1) out += '\n';
    }
    return out;
}

void ARConsoleTerminal::PasteText(const std::string& text)
{
    if (text.empty()) return;
    m_selectionActive = false;
    for (const char c : text) {
        if (c == '\t') {
            m_cursorCol = std::min((m_cursorCol / kTabWidth + 1) * kTabWidth, kColumns - 1);
        } else if (c == '\n') {
            ++m_cursorRow;
            m_cursorCol = 0;
            EnsureCursorLine();
        } else if (c >= 32 && c <= 126) {
            TypeChar(c);
        }
    }
    TrimScrollback();
    ScrollRequest();
}

}  // namespace vsl::ui
