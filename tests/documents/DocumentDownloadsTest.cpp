// Downloads into documents against a real HTTP server of this test on 127.0.0.1: a disk image arrives
// in pieces (progress seen on the way) and becomes a document that unadf agrees with; a 404, a
// connection dropped halfway, a cancel, a body that is no disk image and a redirect to a file:
// address each end with a sentence and no document; only http and https addresses are taken. A
// download into a placeholder document fills that very document, or leaves it failed for Retry.

#include "core/documents/DocumentDownloads.h"
#include "core/documents/DocumentService.h"
#include "core/documents/DownloadManager.h"
#include "tests/disk/TestImages.h"
#include "tests/documents/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Outcome = vsl::core::DocumentDownloads::Outcome;

class DocumentDownloadsTest : public ::testing::Test {
protected:
    // Polls as the frame loop does until a download ends; what it last saw on failure.
    Outcome WaitForOutcome(const std::function<void()>& eachPoll = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (eachPoll) eachPoll();
            std::vector<Outcome> outcomes = m_downloads.Poll();
            if (!outcomes.empty()) return std::move(outcomes.front());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no download ended within 60 s; active: " << m_downloads.Downloads().size();
        return {};
    }

    vsl::test::TempDir m_dir;
    vsl::test::LogCapture m_log;
    std::vector<uint8_t> m_image = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    vsl::test::LocalHttpServer m_server{m_image};
    vsl::core::TaskQueue m_tasks;
    vsl::core::DocumentService m_service;
    vsl::core::DocumentDownloads m_downloads{m_service, m_tasks};
};

}  // namespace

TEST_F(DocumentDownloadsTest, ADiskImageArrivesWithProgressAndBecomesADocument)
{
    std::string error;
    // The server holds the last piece back until the transfer has been seen part way.
    m_server.holdBeforeLastPiece = true;
    ASSERT_TRUE(m_downloads.Start(m_server.Url("/disk.adf"), error)) << error;
    ASSERT_EQ(m_downloads.Downloads().size(), 1u);
    EXPECT_EQ(m_downloads.Downloads()[0].request.fileName, "disk.adf");
    uint64_t partWay = 0;
    Outcome outcome = WaitForOutcome([&] {
        for (const auto& active : m_downloads.Downloads()) {
            const uint64_t received = active.task->Received();
            if (received > 0 && received < m_image.size() && active.task->Total() == m_image.size()) partWay = received;
        }
        if (partWay > 0) m_server.holdBeforeLastPiece = false;
    });
    ASSERT_EQ(outcome.kind, Outcome::Kind::Opened) << outcome.message;
    EXPECT_GT(partWay, 0u) << "no progress seen between the first and the last byte";
    ASSERT_NE(outcome.document, nullptr);
    EXPECT_EQ(outcome.document->adf.GetImageContent(), m_image);
    EXPECT_EQ(outcome.document->path, "disk.adf");
    EXPECT_EQ(outcome.document->sourceUrl, m_server.Url("/disk.adf"));
    EXPECT_TRUE(m_downloads.Downloads().empty());
    EXPECT_TRUE(m_log.Contains("Download: mounted 'disk.adf' as in-memory document"));

    // Added, it is a document of its own that Save sends to a new file; unadf reads that file.
    vsl::core::DiskDocument* added = m_service.Add(std::move(outcome.document));
    std::string message;
    EXPECT_EQ(m_service.Save(added->id, message), vsl::core::DocumentService::SaveOutcome::NeedsNewFile);
    EXPECT_FALSE(fs::exists("disk.adf"));
    const fs::path saved = m_dir.Path() / "saved.adf";
    ASSERT_TRUE(m_service.SaveAs(added->id, saved.string(), error)) << error;
    int status = 0;
    const std::string listing = vsl::test::RunProgram({"unadf", "-r", saved.string()}, &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_EQ(vsl::test::ReadFileBytes(saved), m_image);
}

// The status line goes from "Connecting..." through "... received" to "... downloaded", and a
// transfer longer than a quarter second has a rate no faster than the server sends.
TEST_F(DocumentDownloadsTest, ALongerTransferTellsItsRateAndItsStatus)
{
    using vsl::core::DownloadTask;
    EXPECT_EQ(DownloadTask::FormatBytes(-1), "?");
    EXPECT_EQ(DownloadTask::FormatBytes(1023), "1023 B");
    EXPECT_EQ(DownloadTask::FormatBytes(1024), "1.0 KB");
    EXPECT_EQ(DownloadTask::FormatBytes(1048575), "1024.0 KB");
    EXPECT_EQ(DownloadTask::FormatBytes(1048576), "1.0 MB");
    EXPECT_EQ(DownloadTask::FormatBytes(int64_t{5} << 30), "5120.0 MB");

    vsl::core::DownloadManager manager;
    vsl::core::DownloadRequest request;
    request.url = m_server.Url("/paced.adf");
    request.fileName = "paced.adf";
    std::string error;
    // The server holds the last piece back until the "received" line has been seen.
    m_server.holdBeforeLastPiece = true;
    const auto task = manager.Start(request, error);
    ASSERT_NE(task, nullptr) << error;
    EXPECT_EQ(task->Status(), "Connecting...");
    const auto started = std::chrono::steady_clock::now();
    std::string midway;
    double rate = 0.0;
    while (task->GetState() != DownloadTask::State::Finished && task->GetState() != DownloadTask::State::Failed &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        const std::string status = task->Status();
        if (status.ends_with(" received")) midway = status;
        if (!midway.empty()) m_server.holdBeforeLastPiece = false;
        rate = std::max(rate, task->BytesPerSecond());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(task->GetState(), DownloadTask::State::Finished) << task->Error();
    EXPECT_EQ(task->Status(), DownloadTask::FormatBytes(int64_t(m_image.size())) + " downloaded");
    EXPECT_FALSE(midway.empty()) << "no \"received\" line on the way";
    // 64 KiB every 80 ms at most: the measured rate cannot beat the server by much, and is not 0.
    EXPECT_GT(rate, 0.0);
    EXPECT_LT(rate, 2.0 * 65536.0 / 0.08) << "over " << seconds << " s";
}

TEST_F(DocumentDownloadsTest, FailuresAndCancelsLeaveNoDocumentAndSaySo)
{
    struct Case {
        std::string path;
        Outcome::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"/missing.adf", Outcome::Kind::Failed, "HTTP 404"},
        {"/empty.adf", Outcome::Kind::Failed, "Server returned an empty file"},
        {"/dropped.adf", Outcome::Kind::Failed, "Download error: "},
        {"/noise.bin", Outcome::Kind::Failed, "holds no disk image"},
        {"/redirect.adf", Outcome::Kind::Failed, "Download error: "},
        {"/slow.adf", Outcome::Kind::Cancelled, "was cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        ASSERT_TRUE(m_downloads.Start(m_server.Url(c.path), error)) << error;
        const uint64_t number = m_downloads.Downloads().back().number;
        Outcome outcome = WaitForOutcome([&] {
            if (c.path != "/slow.adf") return;
            for (const auto& active : m_downloads.Downloads()) {
                if (active.task->Received() > 0) m_downloads.Cancel(number);
            }
        });
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
        EXPECT_EQ(outcome.document, nullptr);
        EXPECT_TRUE(m_service.Documents().empty());
        EXPECT_TRUE(m_downloads.Downloads().empty());
    }
    // The slow server saw its client go away: the transfer really ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_server.slowClientLeft && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(m_server.slowClientLeft);

    // Addresses of other kinds are not taken at all.
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/disk.adf", "disk.adf", "http://",
                                  "http:///etc/passwd", "gopher://x", "http://host/a b"}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(m_downloads.Start(url, error));
        EXPECT_EQ(error, "Only http:// and https:// addresses can be downloaded.");
        EXPECT_TRUE(m_downloads.Downloads().empty());
    }
    EXPECT_TRUE(vsl::core::DownloadManager::IsAllowedUrl("HTTPS://example.org/x.adf"));
    EXPECT_EQ(vsl::core::DownloadManager::FileNameOfUrl("http://h/d/game.adf?x=1#y"), "game.adf");
    EXPECT_EQ(vsl::core::DownloadManager::FileNameOfUrl("http://h"), "download");
}

// Only a final answer of 200 with a body is a download; every other ending fails with the Part of
// the answer that says why. curl, run on the same address with the same redirect limit, is the judge
// of what the server finally answered (its code and body) and of whether the transfer itself broke.
TEST_F(DocumentDownloadsTest, OnlyAFinalAnswerOf200WithABodyIsADownload)
{
    using vsl::core::DownloadTask;
    struct Case {
        std::string path;
        DownloadTask::State state;
    };
    const std::vector<Case> cases = {
        {"/disk.adf", DownloadTask::State::Finished},   {"/moved.adf", DownloadTask::State::Finished},
        {"/hops/50", DownloadTask::State::Finished},    {"/hops/51", DownloadTask::State::Failed},
        {"/empty.adf", DownloadTask::State::Failed},    {"/nocontent.adf", DownloadTask::State::Failed},
        {"/partial.adf", DownloadTask::State::Failed},  {"/unchanged.adf", DownloadTask::State::Failed},
        {"/missing.adf", DownloadTask::State::Failed},  {"/dropped.adf", DownloadTask::State::Failed},
        {"/redirect.adf", DownloadTask::State::Failed},
    };
    vsl::core::DownloadManager manager;
    const fs::path judged = m_dir.Path() / "judged.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        vsl::core::DownloadRequest request;
        request.url = m_server.Url(c.path);
        request.fileName = "file.adf";
        request.userAgent = "Vislanto/1.0";
        std::string error;
        const auto task = manager.Start(request, error);
        ASSERT_NE(task, nullptr) << error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while ((task->GetState() == DownloadTask::State::Waiting || task->GetState() == DownloadTask::State::Running) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(task->GetState(), c.state) << task->Error();
        EXPECT_EQ(m_server.LastUserAgent(), "Vislanto/1.0");
        const std::string taskError = task->Error();
        const std::string status = task->Status();
        const std::vector<uint8_t> body = task->TakeBytes();

        // The judge: what the server's final answer was, and whether the transfer broke.
        fs::remove(judged);
        int curlStatus = 0;
        const std::string code =
            vsl::test::RunProgram({"curl", "-s", "-L", "--max-redirs", "50", "--proto", "=http,https", "--proto-redir",
                                   "=http,https", "-o", judged.string(), "-w", "%{http_code}", request.url},
                                  &curlStatus);
        const std::vector<uint8_t> judgedBody =
            fs::exists(judged) ? vsl::test::ReadFileBytes(judged) : std::vector<uint8_t>{};
        if (curlStatus != 0) {
            EXPECT_TRUE(taskError.starts_with("Download error: ")) << taskError << " (curl exit " << curlStatus << ")";
        } else if (code == "200" && !judgedBody.empty()) {
            EXPECT_EQ(taskError, "");
            EXPECT_EQ(status, DownloadTask::FormatBytes(int64_t(judgedBody.size())) + " downloaded");
            EXPECT_EQ(body, judgedBody);
        } else if (code == "200") {
            EXPECT_EQ(taskError, "Server returned an empty file");
        } else {
            EXPECT_EQ(taskError, "HTTP " + code);
            // An error page's body stays with the failed task.
            EXPECT_EQ(body, judgedBody);
        }
        if (task->GetState() == DownloadTask::State::Failed) {
            EXPECT_EQ(status, taskError);
        }
    }
}

// A page of the scene archive is fetched from its direct-download twin; any other spelling is kept.
TEST_F(DocumentDownloadsTest, ASceneArchivePageLinkIsFetchedFromItsDownload)
{
    using vsl::core::DownloadManager;
    const std::pair<std::string, std::string> cases[] = {
        {"https://files.scene.org/view/parties/1992/demo.adf", "https://files.scene.org/get/parties/1992/demo.adf"},
        {"https://files.scene.org/view/a/b.dms?x=/view/", "https://files.scene.org/get/a/b.dms?x=/view/"},
        {"http://files.scene.org/view/a.adf", "http://files.scene.org/view/a.adf"},
        {"HTTPS://files.scene.org/view/a.adf", "HTTPS://files.scene.org/view/a.adf"},
        {"https://Files.Scene.org/view/a.adf", "https://Files.Scene.org/view/a.adf"},
        {"https://files.scene.org/get/a.adf", "https://files.scene.org/get/a.adf"},
        {"https://files.scene.org.example/view/a.adf", "https://files.scene.org.example/view/a.adf"},
        {"https://example.org/files.scene.org/view/a.adf", "https://example.org/files.scene.org/view/a.adf"},
    };
    for (const auto& [given, fetched] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(DownloadManager::DirectDownloadUrl(given), fetched);
    }
    // The task fetches the rewritten address; the request its owner keeps (for a retry) is unchanged.
    // The transfer thread is held at the task's gate so that the download is cancelled before it
    // reaches the network; the cancelled task keeps its status line and tells no error.
    std::atomic<bool> release{false};
    std::atomic<bool> gated{false};
    DownloadManager manager;
    manager.SetGateForTest([&](const vsl::core::DownloadTask&) {
        gated = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    vsl::core::DownloadRequest request;
    request.url = cases[0].first;
    std::string error;
    const auto task = manager.Start(request, error);
    ASSERT_NE(task, nullptr) << error;
    EXPECT_EQ(task->Request().url, cases[0].second);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gated && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task->Cancel();
    release = true;
    while (task->GetState() != vsl::core::DownloadTask::State::Cancelled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(task->GetState(), vsl::core::DownloadTask::State::Cancelled);
    EXPECT_EQ(task->Error(), "");
    EXPECT_EQ(task->Status(), "Connecting...");
}

// Turning a finished body into a disk image (unpacking an archive, decoding a DMS or IPF) takes
// long for some formats: it goes to the task queue, and the download stays listed as converting
// until a later poll finds it done; a cancel meanwhile ends it with no document.
TEST_F(DocumentDownloadsTest, AFinishedBodyIsConvertedOnTheTaskQueueWhileTheDownloadShowsConverting)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while converting" : "converted");
        std::string error;
        ASSERT_TRUE(m_downloads.Start(m_server.Url("/disk.adf"), error)) << error;
        const auto& active = m_downloads.Downloads();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (active.front().task->GetState() != vsl::core::DownloadTask::State::Finished &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(active.front().task->GetState(), vsl::core::DownloadTask::State::Finished);
        EXPECT_TRUE(m_downloads.Poll().empty()) << "the body was converted inside the poll";
        ASSERT_EQ(active.size(), 1u);
        EXPECT_NE(active.front().conversion, nullptr);
        if (cancel) m_downloads.Cancel(active.front().number);
        Outcome outcome = WaitForOutcome();
        if (cancel) {
            EXPECT_EQ(outcome.kind, Outcome::Kind::Cancelled);
            EXPECT_EQ(outcome.message, "The download of 'disk.adf' was cancelled.");
            EXPECT_EQ(outcome.document, nullptr);
        } else {
            ASSERT_EQ(outcome.kind, Outcome::Kind::Opened) << outcome.message;
            ASSERT_NE(outcome.document, nullptr);
            EXPECT_EQ(outcome.document->adf.GetImageContent(), m_image);
        }
        EXPECT_TRUE(m_downloads.Downloads().empty());
        EXPECT_TRUE(m_service.Documents().empty());
    }
}

// Into a placeholder: the document is in the service at once (nothing mounted, state 1), a failure
// leaves it there in state 2 with the downloader's sentence, Retry fetches the same request into the
// same document, which ends mounted with the served bytes; closing a placeholder whose transfer runs
// ends the transfer, and the poll tells nothing of it.
TEST_F(DocumentDownloadsTest, APlaceholderIsListedAtOnceFilledInPlaceAndItsCloseEndsTheTransfer)
{
    std::string error;
    const uint32_t id = m_downloads.StartIntoDocument({m_server.Url("/flaky.adf"), "flaky.adf", "", "Vislanto/1.0", ""},
                                                      {0, "flaky.adf", "", "tosec"}, error);
    ASSERT_NE(id, 0u) << error;
    vsl::core::DiskDocument* document = m_service.Find(id);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->downloadState, 1);
    EXPECT_FALSE(document->adf.IsMounted());
    EXPECT_FALSE(m_downloads.Retry(id, error)) << "a running download was started again";
    Outcome failed = WaitForOutcome();
    EXPECT_EQ(failed.kind, Outcome::Kind::Failed);
    EXPECT_EQ(failed.documentId, id);
    EXPECT_EQ(document->downloadState, 2);
    ASSERT_NE(m_downloads.PlaceholderOf(id), nullptr);
    EXPECT_TRUE(m_downloads.PlaceholderOf(id)->failed);
    EXPECT_NE(m_downloads.PlaceholderOf(id)->error.find("503"), std::string::npos)
        << m_downloads.PlaceholderOf(id)->error;
    EXPECT_TRUE(m_log.Contains("Download: failed for 'flaky.adf'"));

    ASSERT_TRUE(m_downloads.Retry(id, error)) << error;
    EXPECT_EQ(document->downloadState, 1);
    Outcome opened = WaitForOutcome();
    ASSERT_EQ(opened.kind, Outcome::Kind::Opened) << opened.message;
    EXPECT_EQ(opened.document, nullptr) << "a new document instead of the placeholder";
    EXPECT_EQ(m_service.Find(id), document);
    EXPECT_EQ(document->downloadState, 0);
    EXPECT_EQ(document->adf.GetImageContent(), m_image);
    EXPECT_EQ(document->originalBytes, m_image);
    EXPECT_EQ(document->demosceneSource.kind, "tosec");
    EXPECT_EQ(m_downloads.PlaceholderOf(id), nullptr);
    EXPECT_FALSE(m_downloads.Retry(id, error)) << "a mounted document was downloaded again";
    EXPECT_FALSE(m_downloads.Retry(999, error));

    const uint32_t slow = m_downloads.StartIntoDocument({m_server.Url("/slow.adf"), "slow.adf", "", "", ""}, {}, error);
    EXPECT_EQ(slow, id + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_downloads.Downloads().front().task->Received() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_service.Close(slow));
    EXPECT_EQ(m_downloads.PlaceholderOf(slow), nullptr);
    while ((!m_server.slowClientLeft || !m_downloads.Downloads().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(m_downloads.Poll().empty()) << "the closed placeholder's download was reported";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(m_server.slowClientLeft);
    EXPECT_TRUE(m_downloads.Downloads().empty());
    EXPECT_EQ(m_service.Documents().size(), 1u);
}

// Catalogue bytes already in memory open at once as a document of their own: a plain image as it
// is, a ZIP made by zip(1) as the image inside it; bytes that hold no disk image open nothing. The
// log says each step.
TEST_F(DocumentDownloadsTest, CatalogueBytesInMemoryOpenAsADocumentOrNothing)
{
    const fs::path adf = m_dir.Path() / "Game (1990)(Maker).adf";
    std::ofstream(adf, std::ios::binary).write(reinterpret_cast<const char*>(m_image.data()), long(m_image.size()));
    const fs::path zip = m_dir.Path() / "game.zip";
    ASSERT_EQ(std::system(("cd '" + m_dir.Path().string() + "' && zip -q game.zip 'Game (1990)(Maker).adf'").c_str()),
              0);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool opens;
        std::string failure;  // the error line when nothing opens
    };
    const Case cases[] = {
        {"Game (1990)(Maker).adf", m_image, true, ""},
        {"Game (1990)(Maker).zip", vsl::test::ReadFileBytes(zip), true, ""},
        {"notes.zip", std::vector<uint8_t>(3000, 'x'), false, "TOSEC: failed to prepare ADF for 'notes.zip'"},
        {"stub.adf", std::vector<uint8_t>(300, 0), false, "TOSEC: failed to mount ADF for 'stub.adf'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_service.Documents().size();
        std::unique_ptr<vsl::core::DiskDocument> document = m_downloads.OpenCatalogueBytes(c.bytes, c.name);
        EXPECT_TRUE(m_log.Contains("TOSEC: loading " + c.name + " (" + std::to_string(c.bytes.size()) +
                                   " bytes) as in-memory document"));
        EXPECT_EQ(m_service.Documents().size(), before) << "nothing is added before the caller adds it";
        if (!c.opens) {
            EXPECT_EQ(document, nullptr);
            EXPECT_TRUE(m_log.Contains(c.failure));
            continue;
        }
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->adf.GetImageContent(), m_image);
        EXPECT_EQ(document->path, c.name);
        EXPECT_EQ(document->sourceUrl, c.name);
        EXPECT_TRUE(document->originalBytes.empty());
        EXPECT_TRUE(document->executablePath.empty());
        EXPECT_EQ(document->demosceneSource.kind, "tosec");
        EXPECT_EQ(document->demosceneSource.id, 0);
        EXPECT_EQ(document->demosceneSource.releaseName, c.name);
        EXPECT_EQ(document->demosceneSource.groupName, "");
        EXPECT_EQ(document->demosceneSource.Label(), "TOSEC");
    }
    EXPECT_TRUE(m_downloads.Downloads().empty()) << "nothing was fetched";
}
