#include "ui/shell/AboutView.h"

#include "app/services/Logger.h"
#include "ui/shell/SvgImage.h"
#include "ui/shell/TextureManager.h"

#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace vsl::ui {

namespace {

// A label and the address it opens; without an opener the click copies the address instead.
void LinkRow(const char* label, const std::string& address, const std::function<void(const std::string&)>& open)
{
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextDisabled("%s", address.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip(open ? "Click to open the address" : "Click to copy the address");
    if (ImGui::IsItemClicked()) {
        if (open) {
            open(address);
        } else {
            ImGui::SetClipboardText(address.c_str());
        }
    }
}

// The core line: a core that names itself in its version text ("Vislanto built-in core 0.2, ...")
// is shown as it names itself; a bare version number is the libretro core's.
std::string CoreLine(const std::string& coreVersion)
{
    if (coreVersion.find("core") != std::string::npos) return coreVersion;
    return "PuAE core " + coreVersion;
}

// The notices file's text, or the sentence that says why it cannot be shown.
std::string ReadNotices(const std::string& path, bool& read)
{
    read = false;
    if (path.empty()) return "This build does not know where its third-party notices are.";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "The third-party notices are missing: " + path + " could not be opened.";
    std::ostringstream text;
    text << in.rdbuf();
    read = true;
    return text.str();
}

}  // namespace

AboutView::AboutView(TextureManager* manager)
    : ModalDialog("About", 0.0f, false), projectUrl("https://github.com/vislanto/vislanto"),
      libraries{
          {"AROS Kickstart replacement", "AROS Public License 1.1 (APL)", "https://aros.sourceforge.io"},
          {"DejaVu Sans Mono", "Bitstream Vera Fonts licence, with the DejaVu changes in the public domain",
           "https://dejavu-fonts.github.io"},
          {"Font Awesome Free 6", "SIL Open Font License 1.1 (the fonts); CC BY 4.0 (the icons)",
           "https://fontawesome.com"},
          {"Dear ImGui 1.86", "MIT (Expat)", "https://github.com/ocornut/imgui"},
          {"stb", "MIT (Expat) or public domain", "https://github.com/nothings/stb"},
          {"GLFW 3.3", "zlib/libpng", "https://www.glfw.org"},
          {"libepoxy", "MIT (Expat)", "https://github.com/anholt/libepoxy"},
          {"FreeType", "FreeType Project License (FTL)", "https://freetype.org"},
          {"SDL 2", "zlib/libpng", "https://www.libsdl.org"},
          {"ALSA library", "LGPL-2.1 or later", "https://www.alsa-project.org"},
          {"librsvg, with cairo and GLib",
           "LGPL-2 or later (librsvg); LGPL-2.1 or MPL-1.1 (cairo); LGPL-2.1 or later (GLib)",
           "https://gitlab.gnome.org/GNOME/librsvg"},
          {"Xlib", "MIT/X11", "https://www.x.org"},
          {"{fmt} 9", "MIT (Expat)", "https://github.com/fmtlib/fmt"},
          {"nlohmann/json 3.11", "MIT (Expat)", "https://github.com/nlohmann/json"},
          {"cpp-httplib 0.11", "MIT (Expat)", "https://github.com/yhirose/cpp-httplib"},
          {"libcurl", "curl licence (MIT-like)", "https://curl.se"},
          {"libzip", "BSD-3-Clause", "https://libzip.org"},
          {"libarchive", "BSD-2-Clause", "https://libarchive.org"},
          {"zlib", "zlib", "https://zlib.net"},
          {"Zstandard", "BSD-3-Clause (or GPL-2)", "https://facebook.github.io/zstd"},
          {"libopenmpt 0.6", "BSD-3-Clause", "https://lib.openmpt.org"},
          {"MD4C", "MIT (Expat)", "https://github.com/mity/md4c"},
          {"The GNU C and C++ runtime libraries",
           "LGPL-2.1 or later (glibc); GPL-3 with the GCC Runtime Library Exception (libstdc++, libgcc)",
           "https://gcc.gnu.org"},
      },
      textureManager(manager)
{}

void AboutView::LoadLogoTexture()
{
    logoTried = true;
    if (!textureManager) return;
    const std::unique_ptr<SvgImage> image = SvgImage::Load(kLogoPath);
    if (!image) {
        core::Logger::Log(core::LogLevel::Error, "AboutView: failed to parse SVG: {}", kLogoPath);
        return;
    }
    if (!(image->Width() > 0) || !(image->Height() > 0)) return;
    const double scale = kLogoHeight / image->Height();
    const int width = static_cast<int>(image->Width() * scale + 0.5);
    std::vector<unsigned char> pixels;
    image->Rasterise(width, kLogoHeight, scale, pixels);
    logoAspect = static_cast<float>(width) / static_cast<float>(kLogoHeight);
    logoTexture = textureManager->CreateTexture(pixels.data(), width, kLogoHeight);
}

void AboutView::ToggleNotices()
{
    noticesShown = !noticesShown;
    // Read again at each showing: the file may have been put back meanwhile.
    if (noticesShown) noticesText = ReadNotices(noticesPath, noticesRead);
}

void AboutView::DrawContents()
{
    if (!logoTried) LoadLogoTexture();
    const float unit = ImGui::GetFontSize() / 16.0f;
    if (logoTexture != 0) {
        // Auto-resizing windows report no width of their own on the first frame: use a fixed one.
        const float available = std::max(ImGui::GetContentRegionAvail().x, 420.0f * unit);
        const float w = 0.8f * available;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - w) * 0.5f);
        ImGui::Image(TextureManager::ToImTextureID(logoTexture), ImVec2(w, w / logoAspect), ImVec2(0, 0), ImVec2(1, 1));
        ImGui::Spacing();
    }
    ImGui::SetWindowFontScale(1.2f);
    ImGui::TextUnformatted(productName.c_str());
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Text("Version %s", version.c_str());
    if (!coreVersion.empty()) ImGui::TextUnformatted(CoreLine(coreVersion).c_str());

    ImGui::Spacing();
    LinkRow("Website:", "https://vislanto.github.io", openUrl);
    LinkRow("Guides:", "https://vislanto.github.io/guides", openUrl);
    LinkRow("Github:", projectUrl, openUrl);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextDisabled("No Kickstart ROMs or Workbench are included: bring your own.");
    ImGui::TextDisabled("Licences:");
    ImGui::SameLine();
    if (ImGui::SmallButton(noticesShown ? "Hide Third-Party Notices" : "Third-Party Notices")) ToggleNotices();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", noticesPath.empty() ? kNoticesName : noticesPath.c_str());
    ImGui::Spacing();
    // The notices take the credits' place, so the box keeps about its height.
    if (noticesShown) {
        if (noticesRead) {
            ImGui::BeginChild("third_party_notices", ImVec2(640.0f * unit, 220.0f * unit), true,
                              ImGuiWindowFlags_HorizontalScrollbar);
            ImGui::TextUnformatted(noticesText.c_str(), noticesText.c_str() + noticesText.size());
            ImGui::EndChild();
        } else {
            ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", noticesText.c_str());
        }
    } else {
        ImGui::TextUnformatted("Built with:");
        ImGui::BeginChild("libraries_scrolling", ImVec2(0, 150.0f * unit), true);
        for (const Credit& credit : libraries) {
            ImGui::TextUnformatted(credit.name.c_str());
            ImGui::SameLine();
            // A long licence line wraps at the list's edge instead of running past it.
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::TextWrapped("(%s)", credit.licence.c_str());
            ImGui::PopStyleColor();
            ImGui::PushID(credit.name.c_str());
            LinkRow("", credit.address, openUrl);
            ImGui::PopID();
            ImGui::Spacing();
        }
        ImGui::EndChild();
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120.0f * unit, 0)) ||
        (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))) {
        Close();
    }
}

}  // namespace vsl::ui
