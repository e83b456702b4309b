// Downloads through the application, against the test's HTTP server on 127.0.0.1: a download opens
// at once as an active placeholder document with a progress banner, and its image is mounted into
// that very document; a 404, a dropped connection and a body that is no disk image leave the
// placeholder saying why, for Close (or Retry, which a server busy the first time then answers);
// closing one that is still running ends its transfer; addresses other than http and https are
// refused at once. Downloads that trickle without end hold nothing the program's other work needs: a
// tool's load of a local disk and its status answer while they go on.

#include "app/Application.h"
#include "app/LaunchOptions.h"
#include "core/settings/ProfilePath.h"
#include "servers/http/McpServer.h"
#include "servers/http/VislantoHttpServer.h"
#include "tests/app/ShellOutput.h"
#include "tests/disk/TestImages.h"
#include "tests/documents/LocalHttpServer.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/identify/TosecBrowserView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;

namespace {

// Runs the application's per-frame download step until the condition holds (60 s at most).
bool PollUntil(Application& app, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.PollDownloads();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A profile of the test's own and a local web server that serves a disk image.
struct ServedImage {
    ServedImage()
    {
        fs::create_directories(dir.Path() / "profile");
        vsl::core::SetProfileFolder(dir.Path() / "profile");
    }
    ~ServedImage() { vsl::core::SetProfileFolder({}); }

    vsl::test::TempDir dir;
    const std::vector<uint8_t> image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    vsl::test::LocalHttpServer server{image};
};

// A web server that answers every request at once, on a thread per connection, with a disk's worth
// of length announced and then one byte every two seconds, until Release closes every connection.
class TrickleServer {
public:
    TrickleServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { Accept(); });
    }
    ~TrickleServer()
    {
        Release();
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accepting.join();
        for (std::thread& connection : m_connections) connection.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Every connection is closed, and later ones at once.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    // Connections whose answer began and that neither side has closed.
    int Open() const { return m_open.load(); }

private:
    void Accept()
    {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd] { Trickle(fd); });
        }
    }
    void Trickle(int fd)
    {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 901120\r\nConnection: close\r\n\r\n";
        bool sent = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
        ++m_open;
        std::unique_lock lock(m_mutex);
        while (sent && !m_released) {
            sent = ::send(fd, "\0", 1, MSG_NOSIGNAL) == 1;
            // The client going away shows as the socket becoming readable (its end of the stream).
            pollfd gone{fd, POLLIN, 0};
            if (::poll(&gone, 1, 0) > 0) break;
            m_wake.wait_for(lock, std::chrono::seconds(2));
        }
        --m_open;
        ::close(fd);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::atomic<int> m_open{0};
    std::vector<std::thread> m_connections;
    std::thread m_accepting;
};

// One POST through curl; the body of the answer, empty when none came within the guard time.
std::string Post(const std::string& url, const std::string& token, const std::string& body)
{
    return vsl::test::Shell("curl -s --max-time 120 -H 'Content-Type: application/json' -H 'X-Vislanto-Token: " +
                            token + "' -d '" + body + "' " + url);
}

}  // namespace

// Two downloads that trickle without end are under way; a tool's load of a disk on this machine and
// a status call answer while both still run, and the frames go on. (The downloads used to hold both
// workers of the background queue, and the load waited there on the interface thread until the
// transfers ended, ten minutes later.)
TEST(ApplicationDownloadsTest, EndlessDownloadsLeaveToolLoadsAndStatusAnswering)
{
    ServedImage served;
    TrickleServer trickle;
    const vsl::core::LaunchOptions saved = vsl::core::GetLaunchOptions();
    vsl::core::GetLaunchOptions().httpPort = 0;
    vsl::core::GetLaunchOptions().mcpPort = 0;
    vsl::core::GetLaunchOptions().mcpToken = "trickle-token";
    {
        auto app = std::make_unique<Application>();
        ASSERT_TRUE(app->GetMcpServer()->IsRunning());
        ASSERT_TRUE(app->GetHttpServer()->IsRunning());
        const std::string api = "http://127.0.0.1:" + std::to_string(app->GetHttpServer()->BoundPort()) + "/api/load";
        const std::string tool = "http://127.0.0.1:" + std::to_string(app->GetMcpServer()->BoundPort()) + "/tool";
        vsl::test::HeadlessImGui imgui;
        const auto frameUntil = [&](const std::function<bool()>& condition) {
            for (int frame = 0; frame < 20000; ++frame) {
                if (condition()) return true;
                // As the host's frame does: finished background work first, then the frame.
                imgui.Frame([&] {
                    app->RunFinishedTasks();
                    app->RunFrame();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return condition();
        };
        const auto& documents = app->GetDocumentService().Documents();
        const auto receiving = [&](size_t count) {
            size_t seen = 0;
            for (const auto& document : documents) {
                const vsl::ui::FileListView* list = app->FileListOf(document->id);
                const auto banner = list != nullptr ? list->GetDownloadStatus() : std::nullopt;
                if (document->downloadState == 1 && banner && banner->bytesReceived > 0) ++seen;
            }
            return seen == count;
        };
        // One request at a time: the API holds one load until a frame takes it.
        for (const char* name : {"/one.adf", "/two.adf"}) {
            SCOPED_TRACE(name);
            const size_t before = documents.size();
            EXPECT_EQ(Post(api, "trickle-token", "{\"fileUrl\":\"" + trickle.Url(name) + "\"}"), R"({"status":"ok"})");
            ASSERT_TRUE(frameUntil([&] { return documents.size() == before + 1 && receiving(before + 1); }));
        }
        ASSERT_EQ(trickle.Open(), 2);

        // The disk lies in the program's documents folder, named by its name; the active document is the
        // second download's, which the load leaves to go on.
        const fs::path folder = served.dir.Path() / "profile" / "documents";
        fs::create_directories(folder);
        const fs::path disk = folder / "local.adf";
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", disk);
        ASSERT_EQ(app->GetActiveDocument()->downloadState, 1);
        std::string loaded;
        std::string status;
        int openWhenAnswered = 0;
        std::atomic<bool> answered{false};
        std::thread caller([&] {
            loaded = Post(tool, "trickle-token",
                          nlohmann::json{{"name", "load_document"}, {"args", {{"path", "local.adf"}}}}.dump());
            status = Post(tool, "trickle-token", R"({"name":"get_status"})");
            // What the server sees as the answers are in: both transfers still trickling.
            openWhenAnswered = trickle.Open();
            // A load that did not answer as loaded ends the transfers, so that a frame waiting for them
            // returns and the test fails instead of hanging.
            if (loaded.find(R"("ok":true)") == std::string::npos) trickle.Release();
            answered = true;
        });
        const bool inTime = frameUntil([&] { return answered.load(); });
        const bool bothStillReceiving = receiving(2);
        trickle.Release();
        if (!inTime) frameUntil([&] { return answered.load(); });
        caller.join();
        EXPECT_TRUE(inTime);
        EXPECT_EQ(openWhenAnswered, 2);
        EXPECT_TRUE(bothStillReceiving);
        const nlohmann::json load = nlohmann::json::parse(loaded.empty() ? "{}" : loaded);
        EXPECT_EQ(load.value("ok", false), true) << loaded;
        const nlohmann::json state = nlohmann::json::parse(status.empty() ? "{}" : status);
        EXPECT_FALSE(state.empty()) << status;
        EXPECT_FALSE(state.contains("error")) << status;
        const auto opened = std::find_if(documents.begin(), documents.end(),
                                         [&](const auto& document) { return document->path == disk.string(); });
        ASSERT_NE(opened, documents.end());
        EXPECT_EQ((*opened)->adf.GetImageContent(), served.image);
        app->Shutdown();
    }
    vsl::core::GetLaunchOptions() = saved;
}

TEST(ApplicationDownloadsTest, DownloadsOpenAsPlaceholdersThatFillOrWaitForRetryOrClose)
{
    ServedImage served;
    const std::vector<uint8_t>& image = served.image;
    vsl::test::LocalHttpServer& server = served.server;
    auto app = std::make_unique<Application>();
    const auto& documents = app->GetDocumentService().Documents();
    const auto bannerOf = [&](uint32_t id) {
        const vsl::ui::FileListView* list = app->FileListOf(id);
        return list != nullptr ? list->GetDownloadStatus() : std::nullopt;
    };

    // The document is there before a byte has arrived: active, named, with a banner and no image. The
    // server holds the last piece back until the banner has shown the transfer part way.
    server.holdBeforeLastPiece = true;
    ASSERT_TRUE(app->StartDownload(server.Url("/disk.adf")));
    ASSERT_EQ(documents.size(), 1u);
    vsl::core::DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    const uint32_t id = document->id;
    EXPECT_EQ(document->downloadState, 1);
    EXPECT_EQ(document->DisplayName(), "disk.adf");
    EXPECT_FALSE(document->adf.IsMounted());
    ASSERT_TRUE(bannerOf(id).has_value());
    EXPECT_FALSE(bannerOf(id)->failed);
    EXPECT_EQ(app->FileListOf(id)->Filename(), "disk.adf");
    // Part way the banner has the served size and a fraction of it.
    bool partWay = false;
    ASSERT_TRUE(PollUntil(*app, [&] {
        if (const auto banner = bannerOf(id);
            banner && banner->bytesTotal == int64_t(image.size()) && banner->progress > 0.0f && banner->progress < 1.0f)
            partWay = true;
        if (partWay) server.holdBeforeLastPiece = false;
        return document->downloadState == 0;
    }));
    EXPECT_TRUE(partWay) << "no progress seen on the banner";
    // Filled in place: the same document, list and id, its banner gone, the image as served.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front().get(), document);
    EXPECT_EQ(document->id, id);
    EXPECT_EQ(document->adf.GetImageContent(), image);
    EXPECT_EQ(document->sourceUrl, server.Url("/disk.adf"));
    EXPECT_FALSE(bannerOf(id).has_value());
    EXPECT_FALSE(app->FileListOf(id)->Root().children.empty()) << "the list has no files of the image";
    EXPECT_FALSE(app->GetErrorBox().IsRequested());

    // Failures stay as placeholders that say why in their own list, with Retry and Close, and leave
    // the error box and the other document alone.
    struct Failure {
        const char* path;
        std::string detail;
    };
    uint32_t lastId = id;
    const Failure failures[] = {
        {"/missing.adf", "HTTP 404"},
        {"/empty.adf", "Server returned an empty file"},
        {"/dropped.adf", "Download error: "},
        {"/noise.bin", "Failed to mount the downloaded disk image"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.path);
        ASSERT_TRUE(app->StartDownload(server.Url(failure.path)));
        vsl::core::DiskDocument* placeholder = app->GetActiveDocument();
        ASSERT_NE(placeholder, document);
        EXPECT_EQ(placeholder->id, lastId + 1) << "ids follow one another";
        lastId = placeholder->id;
        ASSERT_TRUE(PollUntil(*app, [&] { return placeholder->downloadState == 2; }));
        ASSERT_TRUE(bannerOf(placeholder->id).has_value());
        EXPECT_TRUE(bannerOf(placeholder->id)->failed);
        EXPECT_NE(bannerOf(placeholder->id)->errorDetail.find(failure.detail), std::string::npos)
            << bannerOf(placeholder->id)->errorDetail;
        EXPECT_FALSE(app->GetErrorBox().IsRequested()) << app->GetErrorBox().Message();
        EXPECT_FALSE(placeholder->adf.IsMounted());
        // Nothing to save: Save and Save As refuse and write no file.
        std::string refusal;
        EXPECT_EQ(app->GetDocumentService().Save(placeholder->id, refusal),
                  vsl::core::DocumentService::SaveOutcome::Failed);
        EXPECT_NE(refusal.find("has not been downloaded yet"), std::string::npos) << refusal;
        const fs::path saveAs = served.dir.Path() / "saved.adf";
        EXPECT_FALSE(app->GetDocumentService().SaveAs(placeholder->id, saveAs.string(), refusal));
        EXPECT_FALSE(fs::exists(saveAs));
        EXPECT_FALSE(fs::exists(fs::current_path() / placeholder->DisplayName()));
        // Nor a disk for a drive: the drive stays empty and the user is told why.
        app->GetErrorBox().ClearRequest();
        app->MountDocumentToDrive(0, placeholder->id);
        EXPECT_FALSE(app->GetEmulatorView()->GetDriveState(0).hasDisk);
        EXPECT_NE(app->GetErrorBox().Message().find("has not been downloaded yet"), std::string::npos)
            << app->GetErrorBox().Message();
        app->GetErrorBox().ClearRequest();
        // Close: gone, and the downloaded document is as it was.
        const uint32_t closed = placeholder->id;
        app->CloseDocument(placeholder);
        EXPECT_EQ(app->GetDocumentService().Find(closed), nullptr);
        EXPECT_EQ(app->FileListOf(closed), nullptr);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(document->adf.GetImageContent(), image);
    }

    // A server that is busy the first time: Retry fetches the same address again into the same document.
    ASSERT_TRUE(app->StartDownload(server.Url("/flaky.adf")));
    vsl::core::DiskDocument* flaky = app->GetActiveDocument();
    const uint32_t flakyId = flaky->id;
    ASSERT_TRUE(PollUntil(*app, [&] { return flaky->downloadState == 2; }));
    EXPECT_NE(bannerOf(flakyId)->errorDetail.find("503"), std::string::npos) << bannerOf(flakyId)->errorDetail;
    std::string error;
    ASSERT_TRUE(app->GetDownloads().Retry(flakyId, error)) << error;
    EXPECT_EQ(flaky->downloadState, 1);
    EXPECT_FALSE(app->GetDownloads().Retry(flakyId, error)) << "a running download was started twice";
    ASSERT_TRUE(PollUntil(*app, [&] { return flaky->downloadState == 0; }));
    EXPECT_EQ(server.flakyRequests.load(), 2);
    EXPECT_EQ(app->GetDocumentService().Find(flakyId), flaky);
    EXPECT_EQ(flaky->adf.GetImageContent(), image);
    EXPECT_EQ(flaky->sourceUrl, server.Url("/flaky.adf"));
    EXPECT_FALSE(bannerOf(flakyId).has_value());
    EXPECT_FALSE(app->GetDownloads().Retry(document->id, error)) << "a mounted document was downloaded again";

    // A server that announces no size: the banner's progress is unknown on the way, not a fraction.
    server.holdBeforeLastPiece = true;
    ASSERT_TRUE(app->StartDownload(server.Url("/unsized.adf")));
    vsl::core::DiskDocument* unsized = app->GetActiveDocument();
    bool unknownSeen = false;
    ASSERT_TRUE(PollUntil(*app, [&] {
        if (const auto banner = bannerOf(unsized->id); banner && banner->bytesReceived > 0) {
            EXPECT_EQ(banner->bytesTotal, -1);
            EXPECT_EQ(banner->progress, -1.0f);
            unknownSeen = true;
            server.holdBeforeLastPiece = false;
        }
        return unsized->downloadState == 0;
    }));
    EXPECT_TRUE(unknownSeen) << "no banner seen on the way";
    EXPECT_EQ(unsized->adf.GetImageContent(), image);
    app->CloseDocument(unsized);

    // A placeholder the user left for another document is filled where it is, and the other stays active.
    ASSERT_TRUE(app->StartDownload(server.Url("/paced.adf")));
    vsl::core::DiskDocument* paced = app->GetActiveDocument();
    app->SwitchActiveDocument(document);
    ASSERT_TRUE(PollUntil(*app, [&] { return paced->downloadState == 0; }));
    EXPECT_EQ(paced->adf.GetImageContent(), image);
    EXPECT_EQ(app->GetActiveDocument(), document);
    app->CloseDocument(paced);

    // Closing a placeholder while its transfer runs (its Cancel) ends the transfer, with nothing shown.
    ASSERT_TRUE(app->StartDownload(server.Url("/slow.adf")));
    vsl::core::DiskDocument* slow = app->GetActiveDocument();
    const uint32_t slowId = slow->id;
    ASSERT_TRUE(PollUntil(*app, [&] { return bannerOf(slowId) && bannerOf(slowId)->bytesReceived > 0; }));
    app->CloseDocument(slow);
    EXPECT_EQ(app->GetDocumentService().Find(slowId), nullptr);
    ASSERT_TRUE(
        PollUntil(*app, [&] { return server.slowClientLeft.load() && app->GetDownloads().Downloads().empty(); }));
    EXPECT_FALSE(app->GetErrorBox().IsRequested());
    EXPECT_EQ(documents.size(), 2u);

    const size_t before = documents.size();
    EXPECT_FALSE(app->StartDownload("file:///etc/passwd"));
    EXPECT_EQ(app->GetErrorBox().Message(), "Only http:// and https:// addresses can be downloaded.");
    EXPECT_EQ(documents.size(), before);
    app.reset();
    vsl::core::SetProfileFolder({});
}

// A catalogue entry's download is checked against the MD5 the catalogue lists (taken here from
// md5sum, not from our digest): the listed file opens quietly; any other opens all the same, its
// bytes as served, with the error box, the file list and the document saying it is not the
// catalogued file.
TEST(ApplicationDownloadsTest, ACatalogueDownloadThatIsNotTheListedFileIsOpenedAndMarked)
{
    vsl::test::TempDir dir;
    fs::create_directories(dir.Path() / "profile");
    vsl::core::SetProfileFolder(dir.Path() / "profile");
    const fs::path served = vsl::test::AdfDir() / "testffs.adf";
    const std::vector<uint8_t> image = vsl::test::ReadFileBytes(served);
    vsl::test::LocalHttpServer server(image);
    const auto md5Of = [](const fs::path& file) {
        const std::string line = vsl::test::Shell("md5sum '" + file.string() + "'");
        return line.substr(0, line.find(' '));
    };
    const std::string listed = md5Of(served);
    const std::string other = md5Of(vsl::test::AdfDir() / "blank.adf");
    ASSERT_EQ(listed.size(), 32u);
    ASSERT_NE(listed, other);
    std::string upper = listed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string expectedMd5;
        bool mismatch;
    };
    const Case cases[] = {
        {"the listed file", listed, false},
        {"the listed file, the catalogue in capitals", upper, false},
        {"another file", other, true},
    };
    auto app = std::make_unique<Application>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->GetErrorBox().ClearRequest();
        const size_t before = app->GetDocumentService().Documents().size();
        vsl::core::DownloadRequest request;
        request.url = server.Url("/disk.adf");
        request.fileName = "Listed Game (1990)(Maker).adf";
        request.expectedMd5 = c.expectedMd5;
        std::string error;
        ASSERT_TRUE(app->GetDownloads().Start(request, error)) << error;
        ASSERT_TRUE(PollUntil(*app, [&] { return app->GetDocumentService().Documents().size() == before + 1; }));
        const vsl::core::DiskDocument* document = app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        // Kept either way, byte for byte as served.
        EXPECT_EQ(document->adf.GetImageContent(), image);
        const vsl::ui::FileListView* list = app->FileListOf(document->id);
        ASSERT_NE(list, nullptr);
        if (!c.mismatch) {
            EXPECT_FALSE(app->GetErrorBox().IsRequested()) << app->GetErrorBox().Message();
            EXPECT_TRUE(document->catalogueMismatch.empty()) << document->catalogueMismatch;
            EXPECT_TRUE(list->SourceNotice().empty());
            continue;
        }
        ASSERT_TRUE(app->GetErrorBox().IsRequested());
        const std::string& message = app->GetErrorBox().Message();
        EXPECT_NE(message.find("is not the file the TOSEC catalogue lists"), std::string::npos) << message;
        EXPECT_NE(message.find(other), std::string::npos) << message;
        EXPECT_NE(message.find(listed), std::string::npos) << message;
        EXPECT_NE(message.find("It is open, but it is not the catalogued disk."), std::string::npos) << message;
        EXPECT_EQ(document->catalogueMismatch, message);
        EXPECT_EQ(list->SourceNotice(), message);
    }
    app.reset();
    vsl::core::SetProfileFolder({});
}

// A web page's load request names the release it comes from: the document it becomes says the
// site, the release and its group above its files, and links to the release's page there (the
// addresses written out here as each site spells its release pages). A catalogue download from the
// TOSEC browser names the catalogue and links nowhere; a request that names no site shows no line.
TEST(ApplicationDownloadsTest, ALoadRequestsDocumentNamesTheReleaseAndLinksToItsPage)
{
    ServedImage served;
    const std::vector<uint8_t>& image = served.image;
    vsl::test::LocalHttpServer& server = served.server;
    auto app = std::make_unique<Application>();
    // After the application, which hands the log to its own window when it starts.
    vsl::test::LogCapture log;

    struct Case {
        const char* site;
        int32_t id;
        const char* source;
        const char* link;
    };
    const Case cases[] = {
        {"demozoo", 3180, "(source: demozoo.org - #3180)", "https://demozoo.org/productions/3180/"},
        {"pouet", 1226, "(source: www.pouet.net - #1226)", "https://www.pouet.net/prod.php?which=1226"},
        {"janeway", 77, "(source: janeway.exotica.org.uk - #77)", "https://janeway.exotica.org.uk/release.php?id=77"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        const size_t before = app->GetDocumentService().Documents().size();
        vsl::core::VislantoLoadEvent event;
        event.releaseId = c.id;
        event.releaseName = "Enigma";
        event.groupName = "Phenomena";
        event.source = c.site;
        event.fileUrl = server.Url("/disk.adf");
        event.fileName = "enigma.adf";
        app->OnVislantoLoadRequested(event);
        ASSERT_EQ(app->GetDocumentService().Documents().size(), before + 1);
        const vsl::core::DiskDocument* document = app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        // While it downloads, its banner names the site and links to the release.
        const auto banner = app->FileListOf(document->id)->GetDownloadStatus();
        ASSERT_TRUE(banner.has_value());
        EXPECT_EQ(banner->sourceUrl, c.link);
        EXPECT_EQ(banner->sourceText.empty(), *c.site == '\0') << banner->sourceText;
        EXPECT_NE(std::string(c.source).find(banner->sourceText), std::string::npos) << banner->sourceText;
        ASSERT_TRUE(PollUntil(*app, [&] { return document->downloadState == 0; }));
        EXPECT_EQ(document->DisplayName(), "enigma.adf");
        EXPECT_EQ(document->adf.GetImageContent(), image);
        const vsl::ui::FileListView* list = app->FileListOf(document->id);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->DemosceneSourceLine(), c.source);
        EXPECT_EQ(list->DemosceneReleaseLine(), *c.site != '\0' ? "Release: Enigma by Phenomena" : "");
        EXPECT_EQ(list->GetDemosceneSource().Link(), c.link);
        EXPECT_EQ(list->GetDemosceneSource().id, c.id);
        EXPECT_TRUE(log.Contains("Vislanto: received load event — releaseId=" + std::to_string(c.id) +
                                 " url=" + server.Url("/disk.adf")));
    }

    auto* browser = dynamic_cast<vsl::ui::TosecBrowserView*>(app->GetViews().FindByName("TOSEC Browser"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->onDownload);
    const size_t before = app->GetDocumentService().Documents().size();
    browser->onDownload(server.Url("/disk.adf"), "Listed Game (1990)(Maker).adf", "");
    ASSERT_EQ(app->GetDocumentService().Documents().size(), before + 1);
    const vsl::core::DiskDocument* catalogued = app->GetActiveDocument();
    const vsl::ui::FileListView* list = app->FileListOf(catalogued->id);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->GetDownloadStatus().has_value());
    EXPECT_EQ(list->GetDownloadStatus()->sourceText, "TOSEC");
    EXPECT_EQ(list->GetDownloadStatus()->sourceUrl, "");
    ASSERT_TRUE(PollUntil(*app, [&] { return catalogued->downloadState == 0; }));
    EXPECT_EQ(list->DemosceneSourceLine(), "(source: TOSEC)");
    EXPECT_EQ(list->DemosceneReleaseLine(), "");
    EXPECT_EQ(list->GetDemosceneSource().Link(), "");
    app.reset();
    vsl::core::SetProfileFolder({});
}
