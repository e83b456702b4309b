#pragma once
// The one list of fields each chip of the core declares, and what is built from it: the register list
// the debugger shows and the chip's save-state bytes. A chip lists its fields once, in a member
//     template <typename Visitor> void VisitFields(Visitor&& visit)
// that calls visit("NAME", member) for every register and internal state value (integers, bools and
// std::arrays of them), so the description, saving and loading cannot drift apart.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace vsl::builtin {

// One value of a chip as the debugger lists it; arrays appear as NAME0, NAME1, ...
struct ChipField {
    std::string name;
    uint32_t value = 0;
    int bits = 0;
};

namespace chipfields {

template <typename T>
constexpr bool kScalar = std::is_integral_v<T> || std::is_enum_v<T>;

template <typename T>
uint32_t ToBits(const T& value)
{
    if constexpr (std::is_enum_v<T>) {
        return static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<uint32_t>(value);
    }
}

template <typename T>
void FromBits(T& value, uint64_t bits)
{
    if constexpr (std::is_same_v<T, bool>) {
        value = bits != 0;
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(static_cast<std::underlying_type_t<T>>(bits));
    } else {
        value = static_cast<T>(bits);
    }
}

struct Describer {
    std::vector<ChipField>& out;
    template <typename T>
    void operator()(const char* name, T& value)
    {
        if constexpr (kScalar<T>) {
            out.push_back({name, ToBits(value), static_cast<int>(std::is_same_v<T, bool> ? 1 : sizeof(T) * 8)});
        } else {
            for (size_t i = 0; i < value.size(); ++i) {
                out.push_back(
                    {std::string(name) + std::to_string(i), ToBits(value[i]), static_cast<int>(sizeof(value[i]) * 8)});
            }
        }
    }
};

// Every scalar is stored as eight little-endian bytes, so a field may widen without breaking old saves.
struct Saver {
    std::vector<uint8_t>& out;
    // At `to`, which holds eight bytes: a state is saved for every frame, so its bytes are not
    // appended one at a time.
    static void PutAt(uint8_t* to, uint64_t v)
    {
        for (int i = 0; i < 8; ++i) to[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Put(uint64_t v)
    {
        const size_t at = out.size();
        out.resize(at + 8);
        PutAt(out.data() + at, v);
    }
    template <typename T>
    void operator()(const char*, T& value)
    {
        if constexpr (kScalar<T>) {
            if constexpr (std::is_enum_v<T>) {
                Put(ToBits(value));
            } else {
                Put(static_cast<uint64_t>(value));
            }
        } else {
            const size_t at = out.size();
            out.resize(at + 8 * value.size());
            uint8_t* to = out.data() + at;
            for (auto& element : value) {
                PutAt(to, static_cast<uint64_t>(element));
                to += 8;
            }
        }
    }
};

// The bytes a Saver writes, counted without writing them.
struct Sizer {
    size_t bytes = 0;
    template <typename T>
    void operator()(const char*, T& value)
    {
        if constexpr (kScalar<T>) {
            bytes += 8;
        } else {
            bytes += 8 * value.size();
        }
    }
};

struct Loader {
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    bool ok = true;
    static uint64_t GetAt(const uint8_t* from)
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(from[i]) << (8 * i);
        return v;
    }
    bool Get(uint64_t& v)
    {
        if (!ok || size - offset < 8) return ok = false;
        v = GetAt(data + offset);
        offset += 8;
        return true;
    }
    template <typename T>
    void operator()(const char*, T& value)
    {
        uint64_t v = 0;
        if constexpr (kScalar<T>) {
            if (Get(v)) FromBits(value, v);
        } else if (ok && (size - offset) / 8 >= value.size()) {
            // All there: read without a check per element (a state is loaded at every step back).
            for (auto& element : value) {
                FromBits(element, GetAt(data + offset));
                offset += 8;
            }
        } else {
            for (auto& element : value) {
                if (Get(v)) FromBits(element, v);
            }
        }
    }
};

}  // namespace chipfields

template <typename Chip>
std::vector<ChipField> DescribeChip(Chip& chip)
{
    std::vector<ChipField> fields;
    chip.VisitFields(chipfields::Describer{fields});
    return fields;
}

template <typename Chip>
void SaveChip(Chip& chip, std::vector<uint8_t>& out)
{
    chip.VisitFields(chipfields::Saver{out});
}

// Restores what SaveChip wrote; false (with the chip partly restored) when the bytes run short.
template <typename Chip>
bool LoadChip(Chip& chip, const uint8_t* data, size_t size, size_t* used = nullptr)
{
    chipfields::Loader loader{data, size};
    chip.VisitFields(loader);
    if (used) *used = loader.offset;
    return loader.ok;
}

}  // namespace vsl::builtin
