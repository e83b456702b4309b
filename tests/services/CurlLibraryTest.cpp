#include "platform/CurlLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using vsl::platform::CurlLibrary;

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

// The process's libcurl, loaded on first use, fetches a real file whole, and says what curl says of
// a refused transfer; a second call hands out the same library.
TEST(CurlLibrary, TheSharedLibraryLoadsOnceAndTransfers)
{
    std::string error;
    const CurlLibrary* curl = CurlLibrary::Shared(error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_TRUE(curl->IsLoaded());
    EXPECT_EQ(CurlLibrary::Shared(error), curl);

    const auto dir = std::filesystem::temp_directory_path() / ("vsl-curl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string content = "fetched through the loaded library\n";
    std::ofstream(dir / "page.txt") << content;
    CURL* handle = curl->easy_init();
    ASSERT_NE(handle, nullptr);
    std::string body;
    const std::string url = "file://" + (dir / "page.txt").string();
    curl->easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl->easy_perform(handle), CURLE_OK);
    EXPECT_EQ(body, content);
    // A file that is not there is curl's own refusal.
    const std::string missing = "file://" + (dir / "missing.txt").string();
    curl->easy_setopt(handle, CURLOPT_URL, missing.c_str());
    EXPECT_EQ(curl->easy_perform(handle), CURLE_FILE_COULDNT_READ_FILE);
    EXPECT_STREQ(curl->easy_strerror(CURLE_FILE_COULDNT_READ_FILE), "Couldn't read a file:// file");
    curl->easy_cleanup(handle);
    std::filesystem::remove_all(dir);
}

// A library that is not libcurl, or none at the path, is refused with a sentence, and nothing is held.
TEST(CurlLibrary, ALibraryThatIsNotCurlOrIsMissingIsRefused)
{
    CurlLibrary other;
    std::string error;
    EXPECT_FALSE(other.Load(VSL_TEST_MODULE_PATH, error));
    EXPECT_NE(error.find("as libcurl: it lacks curl_global_init, curl_easy_init"), std::string::npos) << error;
    EXPECT_NE(error.find("curl_slist_free_all."), std::string::npos) << error;
    EXPECT_FALSE(other.IsLoaded());
    EXPECT_EQ(other.easy_init, nullptr);

    CurlLibrary none;
    error.clear();
    EXPECT_FALSE(none.Load("/nonexistent/libcurl.so.4", error));
    EXPECT_NE(error.find("Cannot load the library /nonexistent/libcurl.so.4"), std::string::npos) << error;
    EXPECT_FALSE(none.IsLoaded());
}
