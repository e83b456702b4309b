#pragma once
// A loaded shared library (dlopen/dlsym): the emulator core and plug-ins come in through this.
//
// Move-only; the library is closed when the owning object is destroyed or reassigned. Symbols
// looked up through it are valid only while the object that found them is still open.
//
// Threading: an object may be used from one thread at a time. Open is safe against other threads
// opening other libraries (the dl* error text is read under a process-wide lock).

#include <cstddef>
#include <string>

namespace vsl::platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library at path (RTLD_NOW | RTLD_LOCAL, so every undefined reference is resolved
    // at once and nothing leaks into the global namespace). Closes any library held before.
    // On failure returns false and fills error with a whole sentence naming the path and the
    // loader's reason.
    bool Open(const std::string& path, std::string& error);
    // The same, but the library comes into a link namespace of its own (dlmopen), so that this object
    // holds a copy with its own globals even when the process has the library open already. The
    // loader has room for few namespaces; a failure says so in error like Open's.
    bool OpenSeparate(const std::string& path, std::string& error);

    // Closes the library (no-op when none is open).
    void Close();

    bool IsOpen() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }

    // Address of a symbol, or nullptr when the library is closed or lacks the name.
    void* Symbol(const char* name) const;
    bool HasSymbol(const char* name) const { return Symbol(name) != nullptr; }
    // The size in bytes the library's symbol table gives a data symbol; 0 when the library is
    // closed, lacks the name or records no size.
    size_t SymbolSize(const char* name) const;

    // Typed lookup for function pointers: auto fn = lib.Function<int (*)(int)>("name").
    template <typename Fn>
    Fn Function(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    // Looks a function up into `fn`; when the library lacks it, its name is added to `missing`
    // (", " between names) and false is answered, so that a caller finding many names every missing one.
    template <typename Fn>
    bool Find(const char* name, Fn& fn, std::string& missing) const
    {
        fn = Function<Fn>(name);
        if (fn == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
        return fn != nullptr;
    }

private:
    bool OpenWith(const std::string& path, bool separate, std::string& error);
    void* m_handle = nullptr;
    std::string m_path;
};

}  // namespace vsl::platform
