#pragma once
// The disk part of the find window: every hit of a text, hex bytes or tracker modules on the
// active disk document, listed with block, offset, length and context; a row shows its hit in the
// block window, and "Save" writes the hit's bytes (a whole file for a module found as a file) to a
// host file through the program.
//
// Text and hex searches run over a snapshot of the blocks taken on the UI thread, away from it when
// the program gives a runner, so the live disk is never read from another thread. A result that
// arrives after the document changed is dropped.
//
// Owned by the window registry. UI thread only; the runner's done half must run on it.

#include "core/disk/DiskSearcher.h"
#include "ui/shell/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class DiskFindView : public View {
public:
    using Results = std::vector<core::SearchResult>;
    using Kind = core::DiskSearcher::SearchType;
    // Runs work somewhere else and hands its answer to done on the UI thread.
    using Runner = std::function<void(std::function<Results()> work, std::function<void(Results)> done)>;

    static constexpr const char* kIdentity = "Advanced Find";

    DiskFindView();
    void DrawContents() override;

    // The active document's searcher; null without one. A change drops the listed hits.
    void SetSearcher(core::DiskSearcher* searcher);
    // Empty: searches run inside the frame.
    void SetRunner(Runner runner) { m_runner = std::move(runner); }
    void SetOnNavigate(std::function<void(const core::SearchResult&, const std::vector<uint8_t>& pattern,
                                          bool caseSensitive, Kind kind)>
                           fn)
    {
        m_onNavigate = std::move(fn);
    }
    // "Save" of a row: a proposed file name and the hit.
    void SetOnSave(std::function<void(const std::string& name, const core::SearchResult&)> fn)
    {
        m_onSave = std::move(fn);
    }

    void SetQuery(const std::string& text, Kind kind, bool caseSensitive);
    // Starts a search of the query; false (with the reason in GetStatus) when there is nothing to
    // search or nothing to search in.
    bool Search();
    void ShowResult(size_t index);
    void SaveResult(size_t index);
    // A name for the saved bytes of a hit.
    static std::string ProposedName(const core::SearchResult& hit);

    const Results& GetResults() const { return m_results; }
    bool IsSearching() const { return m_searching; }
    const std::string& GetStatus() const { return m_status; }

private:
    void Finish(Results results);

    core::DiskSearcher* m_searcher = nullptr;
    Runner m_runner;
    std::function<void(const core::SearchResult&, const std::vector<uint8_t>&, bool, Kind)> m_onNavigate;
    std::function<void(const std::string&, const core::SearchResult&)> m_onSave;
    char m_text[256] = {};
    Kind m_kind = Kind::Ascii;
    bool m_caseSensitive = false;
    // The query of the listed hits, for navigation.
    std::vector<uint8_t> m_pattern;
    Kind m_patternKind = Kind::Ascii;
    bool m_patternCase = false;
    Results m_results;
    bool m_searching = false;
    uint64_t m_generation = 0;
    std::string m_status;
    int m_selected = -1;
};

}  // namespace vsl::ui
