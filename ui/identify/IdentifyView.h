#pragma once
// The "Disk Identifier" window: what the active document's identifier found (the TOSEC match, the
// game database's and the demoscene database's answers, an analysis of the file name, outside
// links), with buttons that start an identification or one of the two online searches.
//
// It never talks to the network and starts no thread: once a frame it copies the bound
// identifier's result, state and status, and its buttons call the identifier or the owner's
// callbacks. The texts come from IdentifyPresentation. UI thread only.

#include "core/identify/DiskIdentifier.h"
#include "core/identify/IdentifyPresentation.h"
#include "ui/identify/IdentifyResultPanel.h"
#include "ui/shell/View.h"

#include <functional>
#include <string>

namespace vsl::ui {

class IdentifyView : public View {
public:
    static constexpr const char* kIdentity = "Identify Disk";

    explicit IdentifyView(TextureManager* textureManager);

    // Binds the document; the panel is cleared only when the path changes.
    void SetDocument(const std::string& path, core::DiskIdentifier* identifier);
    void Clear();
    const std::string& DocumentPath() const { return documentPath; }
    core::DiskIdentifier* Identifier() const { return identifier; }

    void DrawContents() override;

    // The rows drawn last, "field<TAB>value" a line, each section after its heading, and where its
    // buttons were drawn, "Button<TAB>label<TAB>x<TAB>y" with the centre in the main viewport's
    // coordinates (for checking from outside).
    const std::string& Described() const { return described; }
    // The demoscene site, for the panel's group links.
    void SetProductionSiteUrl(const std::string& url) { resultPanel.productionSiteUrl = url; }

    bool hasDisk = false;           // written by the owner every frame
    bool catalogueLoaded = false;   // likewise: the TOSEC catalogue finished loading
    std::string catalogueProblem;   // likewise: why the loaded catalogue is empty, or empty
    std::string documentNotice;     // likewise: the document is not the catalogued file it was downloaded as
    bool loadingCatalogue = false;  // likewise: a catalogue the user chose is being checked and copied
    std::string catalogueTarget;    // likewise: where "Load catalogue…" copies the file
    std::function<void(const std::string& md5)> onFindInTosecBrowser;
    // "Load catalogue…": the owner asks for a catalogue file and puts it in use.
    std::function<void()> onLoadCatalogue;
    std::function<void()> onIdentify;
    std::function<void(const std::string& url)> onOpenLink;
    core::IdentifyLinkHosts linkHosts;

private:
    void UpdatePanel(const core::IdentifyResult& result);
    void DrawContent(const core::IdentifyResult& result, core::IdentifyState state, const std::string& status);
    void DrawSpinnerState(const std::string& status);
    void DrawErrorBanner(const core::IdentifyResult& result);
    void Section(const char* heading, const std::vector<core::IdentifyRow>& rows, const char* tableId);
    // Notes where the button just drawn lies.
    void NoteButton(const char* label);

    std::string documentPath;
    core::DiskIdentifier* identifier = nullptr;
    IdentifyResultPanel resultPanel;
    std::string lastSignature;
    std::string described;
};

}  // namespace vsl::ui
