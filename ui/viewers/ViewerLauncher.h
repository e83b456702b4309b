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
    // The document the file belongs to; its viewers are closed with it (CloseViewersOf).
    uint32_t owner = 0;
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

// A viewer with the document it shows a file of; `->` reaches the viewer.
template <class T>
struct OwnedViewer {
    uint32_t owner = 0;
    std::unique_ptr<T> viewer;
    T* operator->() const { return viewer.get(); }
    T& operator*() const { return *viewer; }
};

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
    // Destroys every viewer of a document (before the document itself goes: a viewer may hold its
    // volume for saving).
    void CloseViewersOf(uint32_t owner);
    // Every viewer (at shutdown, while the OpenGL context still exists for their textures).
    void CloseAll();
    // After the interface fonts were rebuilt: every file viewer gets the new list and keeps its face.
    void RefreshFonts();
    // The user picked another face: every file viewer shows it.
    void SetFontName(const std::string& name);

    const std::vector<OwnedViewer<FileViewer>>& FileViewers() const { return fileViewers; }
    const std::vector<OwnedViewer<ImageViewer>>& ImageViewers() const { return imageViewers; }
    const std::vector<OwnedViewer<HunkViewer>>& HunkViewers() const { return hunkViewers; }
    const std::vector<OwnedViewer<AudioPlayer>>& AudioPlayers() const { return audioPlayers; }

private:
    bool ReadForViewer(const ViewerFile& file, const char* viewer, std::vector<uint8_t>& bytes);
    void ReportError(const std::string& message) const;

    FontManager* fontManager = nullptr;
    TextureManager* textureManager = nullptr;
    core::AudioEngine* audioEngine = nullptr;
    std::string startFont;
    ViewerLauncherOps ops;
    core::ImageLoader imageLoader;
    std::vector<OwnedViewer<FileViewer>> fileViewers;
    std::vector<OwnedViewer<ImageViewer>> imageViewers;
    std::vector<OwnedViewer<HunkViewer>> hunkViewers;
    std::vector<OwnedViewer<AudioPlayer>> audioPlayers;
};

}  // namespace vsl::ui
