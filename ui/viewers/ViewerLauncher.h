#pragma once
// Opens one file of an open document in the viewer that suits it: the file viewer (text and hex,
// with saving back), the image viewer, the hunk viewer or the module player. A file is described by
// a ViewerFile (how to read it and, when its document is writable, how to save it); DiskImageFile
// and HostFile make one for a file inside a mounted volume and for a file in a host folder. The
// launcher keeps the viewers it opened, draws them once a frame and drops those the user closed.
//
// UI thread only.

#include "core/audio/AudioEngine.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/content/ImageLoader.h"
#include "ui/viewers/AudioPlayer.h"
#include "ui/viewers/FileViewer.h"
#include "ui/viewers/HunkViewer.h"
#include "ui/viewers/ImageViewer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {

class FontManager;

struct ViewerLauncherOps {
    // Shows a message to the user (the application's "Error" box). Empty: messages are only logged.
    std::function<void(const std::string& message)> onError;
};

struct ViewerFile {
    std::string name;
    // Header block (disk images) or the document's entry number (host folders).
    uint32_t entry = 0;
    uint32_t parent = 0;
    // Reads the whole file; false with a sentence in the error when it cannot.
    std::function<bool(std::vector<uint8_t>& bytes, std::string& error)> read;
    // Writes new content back; empty when the document is read-only.
    FileViewer::SaveCallback save;
};

enum class ViewerKind { Text, Image, Hunk, Module };

class ViewerLauncher {
public:
    void Init(FontManager* fonts, TextureManager* textures, core::AudioEngine* audio, std::string fontName,
              ViewerLauncherOps callbacks);

    // A file of a mounted volume. Saving replaces the file's content through DiskFileSaver (new
    // content complete before the old is removed); `onModified` runs after a successful save.
    static ViewerFile DiskImageFile(core::AdfHandler& handler, uint32_t headerBlock, const std::string& name,
                                    std::function<void()> onModified, std::function<void(const std::string&)> onError);
    // A file of a host folder; saving writes a temporary file and renames it over the old one.
    static ViewerFile HostFile(const std::filesystem::path& path, uint32_t entry, bool readOnly,
                               std::function<void()> onChanged);

    // The viewer a double-click opens: by the data type's group, then by the content.
    static ViewerKind ChooseViewer(const std::string& name, const std::vector<uint8_t>& bytes,
                                   const std::string& dataTypeGroup);

    // Opens the chosen viewer; false (after the log line and the error message) when it could not.
    bool Open(const ViewerFile& file, const std::string& dataTypeGroup = "");
    bool OpenFileViewer(const ViewerFile& file);
    bool OpenImageViewer(const ViewerFile& file);
    bool OpenHunkViewer(const ViewerFile& file);
    bool OpenAudioPlayer(const ViewerFile& file);

    // Draws every open viewer and destroys those closed since the last frame.
    void DrawViewers();

    const std::vector<std::unique_ptr<FileViewer>>& FileViewers() const { return fileViewers; }
    const std::vector<std::unique_ptr<ImageViewer>>& ImageViewers() const { return imageViewers; }
    const std::vector<std::unique_ptr<HunkViewer>>& HunkViewers() const { return hunkViewers; }
    const std::vector<std::unique_ptr<AudioPlayer>>& AudioPlayers() const { return audioPlayers; }

private:
    bool ReadForViewer(const ViewerFile& file, const char* viewer, std::vector<uint8_t>& bytes);
    void ReportError(const std::string& message) const;

    FontManager* fontManager = nullptr;
    TextureManager* textureManager = nullptr;
    core::AudioEngine* audioEngine = nullptr;
    std::string startFont;
    ViewerLauncherOps ops;
    core::ImageLoader imageLoader;
    std::vector<std::unique_ptr<FileViewer>> fileViewers;
    std::vector<std::unique_ptr<ImageViewer>> imageViewers;
    std::vector<std::unique_ptr<HunkViewer>> hunkViewers;
    std::vector<std::unique_ptr<AudioPlayer>> audioPlayers;
};

}  // namespace vsl::ui
