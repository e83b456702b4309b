#pragma once
// Values held in chipset registers: while a hold is enabled, every CPU write and copper MOVE to its
// bytes is replaced by the held value (the core does the replacing, from the list this store sends
// it). The store sends its whole list to the core after each change and again whenever a machine
// starts, under an owner of its own in the core's protection list.
//
// The register windows no longer use it: their locks are memory locks of the program's one store
// (MemoryLocks, through LockUi). It remains for holds kept apart from that store.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class RegisterHolds {
public:
    enum class Mode { Block, Set, Patch };
    struct Hold {
        std::string id;  // "L001" ...
        Mode mode = Mode::Set;
        bool enabled = true;
        uint32_t address = 0;
        uint8_t size = 2;  // bytes: 1, 2 or 4
        uint32_t value = 0;
        std::string description;
    };
    // One range the core must hold: its bytes keep `value` (big-endian over `size` bytes).
    struct CoreRange {
        uint32_t start = 0;
        uint8_t size = 2;
        uint32_t value = 0;
        bool replace = true;  // false: writes are dropped
    };
    // Sends the whole list of enabled ranges to the running machine; false when it was refused or no
    // machine runs. Empty: holds are kept but not enforced.
    using Sender = std::function<bool(const std::vector<CoreRange>& ranges)>;

    // The machine's address width in bits (24 or 32), asked at each hold added; empty counts as 24.
    using AddressBits = std::function<int()>;

    explicit RegisterHolds(Sender sender = {}, AddressBits addressBits = {})
        : m_sender(std::move(sender)), m_addressBits(std::move(addressBits))
    {}

    // The first hold whose bytes contain address, enabled or not.
    std::optional<Hold> FindCovering(uint32_t address) const;
    // Adds an enabled set hold; its new id, or none with a sentence in error (nothing changed). Its
    // bytes must lie inside the machine's address space: 24 bits, or the whole 32 of a 68030 or 68040.
    std::optional<std::string> AddSet(uint32_t address, uint8_t size, uint32_t value, std::string description,
                                      std::string& error);
    // Changes the held value of a set hold; false with a sentence when there is no such set hold.
    bool SetValue(const std::string& id, uint32_t value, uint8_t size, std::string& error);
    bool SetEnabled(const std::string& id, bool enabled, std::string& error);
    // Removes every hold whose bytes contain address; how many went.
    int RemoveCovering(uint32_t address);
    const std::vector<Hold>& Holds() const { return m_holds; }
    // Sends the list again (a machine started); false when the sender refused it.
    bool Resend() const;
    static const char* ToString(Mode mode);

private:
    bool Send() const;
    std::vector<Hold> m_holds;
    int m_nextId = 1;
    Sender m_sender;
    AddressBits m_addressBits;
};

}  // namespace vsl::core
