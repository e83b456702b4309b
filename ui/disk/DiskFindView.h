#pragma once
// The "Advanced Find" window: every hit of a text, hex bytes or tracker modules, on the active disk
// document ("ADF Disk") or in the running machine's memory ("Emulator Memory"). Disk hits list block,
// offset, length and context, a row shows its hit in the block window, and "Save" writes the hit's
// bytes (a whole file for a module found as a file) to a host file through the program. Memory hits
// list address, length, region and context; a row shows the address in the Memory window; module
// hits can be saved or played ("Listen") on either side.
//
// Text and hex searches run over a snapshot taken on the UI thread (the disk's blocks, the copied
// memory regions), away from it when the program gives a runner, so neither the live disk nor the
// live machine is read from another thread. A disk result that arrives after the document changed is
// dropped; a memory result always belongs to the memory as it was when its search started.
//
// The hits and the status line are kept per search type and, on the disk, per document: switching the
// type or the active document shows that type's or that document's last outcome, and Clear (a new
// image mounted, another partition shown) forgets them all.
//
// States per target: idle -> searching (Search accepted, the work handed to the runner) -> idle (the
// done half stored the hits under the document and type it was made for). Search refuses while the
// same target is searching.
//
// Owned by the window registry. UI thread only; the runners' done halves must run on it.

#include "core/debug/MemorySearchJob.h"
#include "core/debug/MemorySearcher.h"
#include "core/disk/DiskSearcher.h"
#include "ui/shell/View.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vsl::ui {

class DiskFindView : public View {
public:
    using Results = std::vector<core::SearchResult>;
    using Kind = core::DiskSearcher::SearchType;
    // Runs work somewhere else and hands its answer to done on the UI thread.
    using Runner = std::function<void(std::function<Results()> work, std::function<void(Results)> done)>;
    using MemoryResults = std::vector<core::MemorySearchResult>;
    using MemoryRunner =
        std::function<void(std::function<MemoryResults()> work, std::function<void(MemoryResults)> done)>;
    enum class Target { Disk = 0, Memory = 1 };

    static constexpr const char* kIdentity = "Advanced Find";

    DiskFindView();
    void DrawContents() override;

    // The active document's searcher (null without one) and its id (0 without one): the disk side
    // shows that document's hits from the next frame.
    void SetSearcher(core::DiskSearcher* searcher) { m_searcher = searcher; }
    void SetDocumentId(uint32_t id) { m_documentId = id; }
    // Forgets the hits and status lines of every document and type; a disk search still running is
    // dropped when it ends (its blocks may no longer be the ones shown).
    void Clear();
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

    // "Listen" of a disk module hit: a title and the hit.
    void SetOnListen(std::function<void(const std::string& title, const core::SearchResult&)> fn)
    {
        m_onListen = std::move(fn);
    }

    // The memory side: the searcher over the machine's regions (null, or without regions, while no
    // machine runs: the memory tab is then disabled), where its searches run, and what a row does.
    void SetMemorySearcher(const core::MemorySearcher* searcher) { m_memorySearcher = searcher; }
    void SetMemoryRunner(MemoryRunner runner) { m_memoryRunner = std::move(runner); }
    void SetOnNavigateMemory(std::function<void(const core::MemorySearchResult&)> fn)
    {
        m_onNavigateMemory = std::move(fn);
    }
    void SetOnSaveMemory(std::function<void(const std::string& name, const core::MemorySearchResult&)> fn)
    {
        m_onSaveMemory = std::move(fn);
    }
    void SetOnListenMemory(std::function<void(const std::string& title, const core::MemorySearchResult&)> fn)
    {
        m_onListenMemory = std::move(fn);
    }
    bool MemoryAvailable() const { return m_memorySearcher != nullptr && !m_memorySearcher->Regions().empty(); }
    // The target the next Search uses; memory falls back to the disk while no memory is available.
    void SetTarget(Target target) { m_target = target; }
    Target GetTarget() const { return m_target; }

    void SetQuery(const std::string& text, Kind kind, bool caseSensitive);
    // Starts a search of the query; false (with the reason in GetStatus) when there is nothing to
    // search or nothing to search in.
    bool Search();
    void ShowResult(size_t index);
    void SaveResult(size_t index);
    void ListenResult(size_t index);
    void ShowMemoryResult(size_t index);
    void SaveMemoryResult(size_t index);
    void ListenMemoryResult(size_t index);
    // A name for the saved bytes of a hit.
    static std::string ProposedName(const core::SearchResult& hit);
    // The last block a disk hit touches.
    static uint32_t EndBlockOf(const core::SearchResult& hit);
    // A memory module hit's file name (its title with folder separators made harmless, ".mod"
    // appended) and its player title.
    static std::string ProposedName(const core::MemorySearchResult& hit);
    static std::string ListenTitle(const std::string& context);
    // "512 B", "1.0 KB".
    static std::string FormatLength(uint64_t length);

    // What the window shows now: the current document's and type's hits and status, and the memory
    // side's of the current type.
    const Results& GetResults() const;
    bool IsSearching() const { return m_searching; }
    const std::string& GetStatus() const;
    const MemoryResults& GetMemoryResults() const;
    bool IsSearchingMemory() const { return m_memorySearching; }
    const std::string& GetMemoryStatus() const;
    // For checking from outside, as the last frame drew it: the controls' centres ("control\t<name>\t
    // x\ty": ascii, hex, mod, input, find), "status\t<text>" and "rows\t<count>\t<first row's block>".
    const std::string& Describe() const { return m_lastDrawn; }

private:
    void Finish(uint32_t documentId, Kind kind, Results results);
    bool SearchMemory(std::vector<uint8_t> pattern);
    // The shown slots, made when first asked for.
    Results& ShownResults() { return m_diskResults[m_documentId][m_kind]; }
    std::string& ShownStatus() { return m_diskStatus[m_documentId][m_kind]; }
    MemoryResults& ShownMemoryResults() { return m_memoryResults[m_kind]; }
    std::string& ShownMemoryStatus() { return m_memoryStatus[m_kind]; }
    // Hex digits name bytes exactly: "44 4F 53" never finds "dos". The box decides for text only.
    bool CaseSensitive() const { return m_kind == Kind::Hex || (m_kind == Kind::Ascii && m_caseSensitive); }
    // The input of the current type (the text, or the hex digits).
    char* Input() { return m_kind == Kind::Hex ? m_hex : m_text; }
    // Once, while memory is searchable: the copy buffers of the first search made on the runner.
    void ReserveMemoryBuffers();
    bool Pattern(std::vector<uint8_t>& pattern, std::string& status) const;
    void DrawDiskTable();
    void DrawMemoryTable();

    core::DiskSearcher* m_searcher = nullptr;
    Runner m_runner;
    std::function<void(const core::SearchResult&, const std::vector<uint8_t>&, bool, Kind)> m_onNavigate;
    std::function<void(const std::string&, const core::SearchResult&)> m_onSave;
    char m_text[256] = {};
    char m_hex[256] = {};
    Kind m_kind = Kind::Ascii;
    bool m_caseSensitive = false;
    uint32_t m_documentId = 0;
    std::map<uint32_t, std::map<Kind, Results>> m_diskResults;
    std::map<uint32_t, std::map<Kind, std::string>> m_diskStatus;
    bool m_searching = false;
    uint64_t m_generation = 0;
    int m_selected = -1;

    std::function<void(const std::string&, const core::SearchResult&)> m_onListen;
    const core::MemorySearcher* m_memorySearcher = nullptr;
    MemoryRunner m_memoryRunner;
    std::function<void(const core::MemorySearchResult&)> m_onNavigateMemory;
    std::function<void(const std::string&, const core::MemorySearchResult&)> m_onSaveMemory;
    std::function<void(const std::string&, const core::MemorySearchResult&)> m_onListenMemory;
    Target m_target = Target::Disk;
    std::map<Kind, MemoryResults> m_memoryResults;
    bool m_memorySearching = false;
    // The memory copies of the last search, copied into again by the next one; made ready on the runner
    // when the memory tab is first usable.
    core::MemorySearchJob::Buffers m_memoryBuffers;
    bool m_memoryBuffersAsked = false;
    std::map<Kind, std::string> m_memoryStatus;
    int m_memorySelected = -1;
    // The table shown in the last frame, so that a selection never carries over to another one.
    std::tuple<Target, uint32_t, Kind> m_shownTable{Target::Disk, 0, Kind::Ascii};
    std::string m_drawn;
    std::string m_lastDrawn;
    void Note(const char* name);
};

}  // namespace vsl::ui
