// Downloads through the application, against the test's HTTP server on 127.0.0.1: a disk image
// becomes the active document with its own file list; a 404 and a dropped connection show their
// sentence in the error box and add nothing; a cancel adds nothing and shows nothing; addresses
// other than http and https are refused at once.

#include "app/Application.h"
#include "core/settings/ProfilePath.h"
#include "tests/disk/TestImages.h"
#include "tests/documents/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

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

}  // namespace

TEST(ApplicationDownloadsTest, DownloadsBecomeDocumentsOrSayWhyNot)
{
    vsl::test::TempDir dir;
    fs::create_directories(dir.Path() / "profile");
    vsl::core::SetProfileFolder(dir.Path() / "profile");
    const std::vector<uint8_t> image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    vsl::test::LocalHttpServer server(image);
    auto app = std::make_unique<Application>();

    ASSERT_TRUE(app->StartDownload(server.Url("/disk.adf")));
    ASSERT_TRUE(PollUntil(*app, [&] { return app->GetDocuments().size() == 1; }));
    const vsl::core::DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->DisplayName(), "disk.adf");
    EXPECT_EQ(document->adf.GetImageContent(), image);
    EXPECT_EQ(document->sourceUrl, server.Url("/disk.adf"));
    EXPECT_NE(app->FileListOf(document->id), nullptr);
    EXPECT_FALSE(app->IsErrorRequested());

    for (const char* path : {"/missing.adf", "/dropped.adf"}) {
        SCOPED_TRACE(path);
        app->ClearErrorRequest();
        ASSERT_TRUE(app->StartDownload(server.Url(path)));
        ASSERT_TRUE(PollUntil(*app, [&] { return app->GetDownloads().Downloads().empty(); }));
        EXPECT_TRUE(app->IsErrorRequested());
        EXPECT_EQ(app->GetDocuments().size(), 1u);
    }
    EXPECT_NE(app->GetErrorMessage().find("dropped.adf"), std::string::npos) << app->GetErrorMessage();

    app->ClearErrorRequest();
    ASSERT_TRUE(app->StartDownload(server.Url("/slow.adf")));
    const auto& downloads = app->GetDownloads().Downloads();
    ASSERT_TRUE(PollUntil(*app, [&] { return !downloads.empty() && downloads.front().task->Received() > 0; }));
    app->GetDownloads().Cancel(downloads.front().number);
    ASSERT_TRUE(PollUntil(*app, [&] { return downloads.empty(); }));
    EXPECT_FALSE(app->IsErrorRequested());
    EXPECT_EQ(app->GetDocuments().size(), 1u);

    EXPECT_FALSE(app->StartDownload("file:///etc/passwd"));
    EXPECT_EQ(app->GetErrorMessage(), "Only http:// and https:// addresses can be downloaded.");
    EXPECT_EQ(app->GetDocuments().size(), 1u);
    app.reset();
    vsl::core::SetProfileFolder({});
}
