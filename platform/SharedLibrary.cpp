#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <utility>

namespace vsl::platform {
namespace {

// dlerror() is per thread in glibc, but the message it returns may be overwritten by a later dl*
// call on the same thread; a lock keeps the call and the read together.
std::mutex& DlMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

SharedLibrary::~SharedLibrary()
{
    Close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path))
{
    other.m_path.clear();
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool SharedLibrary::Open(const std::string& path, std::string& error)
{
    return OpenWith(path, false, error);
}

bool SharedLibrary::OpenSeparate(const std::string& path, std::string& error)
{
    return OpenWith(path, true, error);
}

bool SharedLibrary::OpenWith(const std::string& path, bool separate, std::string& error)
{
    Close();
    if (path.empty()) {
        error = "Cannot load a library: no path was given.";
        return false;
    }
    std::lock_guard<std::mutex> lock(DlMutex());
    dlerror();
    void* handle = separate ? dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL)
                            : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        std::string text = reason != nullptr ? reason : "unknown loader error";
        while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
        error = "Cannot load the library " + path + ": " + text + ".";
        return false;
    }
    m_handle = handle;
    m_path = path;
    return true;
}

void SharedLibrary::Close()
{
    if (m_handle != nullptr) {
        std::lock_guard<std::mutex> lock(DlMutex());
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_path.clear();
}

void* SharedLibrary::Symbol(const char* name) const
{
    if (m_handle == nullptr || name == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(DlMutex());
    return dlsym(m_handle, name);
}

size_t SharedLibrary::SymbolSize(const char* name) const
{
    if (m_handle == nullptr || name == nullptr) return 0;
    std::lock_guard<std::mutex> lock(DlMutex());
    void* address = dlsym(m_handle, name);
    if (address == nullptr) return 0;
    Dl_info info{};
    void* entry = nullptr;
    if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) return 0;
    return static_cast<size_t>(static_cast<const ElfW(Sym)*>(entry)->st_size);
}

}  // namespace vsl::platform
