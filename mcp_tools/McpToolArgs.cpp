#include "mcp_tools/McpToolArgs.h"

#include "app/services/WholeNumber.h"

#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <fmt/format.h>

#include <string_view>

namespace vsl::core::mcp {

Json Err(const std::string& text)
{
    return Json{{"error", text}};
}

Json ErrorUnlessOk(Json answer, const char* reason, const std::string& fallback)
{
    if (!answer.is_object() || answer.contains("error")) return answer;
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || ok->get<bool>()) return answer;
    const auto text = answer.find(reason);
    answer["error"] = text != answer.end() && text->is_string() && !text->get<std::string>().empty()
                          ? text->get<std::string>()
                          : fallback;
    return answer;
}

bool HasValue(const Json& args, const char* key)
{
    return args.is_object() && args.contains(key) && !args[key].is_null();
}

Json Unavailable(const std::string& hint)
{
    return Json{{"available", false}, {"hint", hint}};
}

std::string UpperTrimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    std::string result = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string ToHex(uint32_t value, int digits)
{
    // Written out by hand: a read of memory turns every byte into text, and a flood of calls many.
    char text[8];
    int length = 0;
    do {
        text[length++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    std::string out(static_cast<size_t>(std::max(digits - length, 0)), '0');
    while (length > 0) out += text[--length];
    return out;
}

std::string DollarHex(uint32_t value)
{
    return "$" + ToHex(value, 8);
}

namespace {

// The value as the refusal quotes it, cut short: an argument may be a whole document.
std::string Quoted(const Json& value)
{
    return WholeNumber::Shown(value);
}

}  // namespace

std::optional<uint64_t> UnsignedArg(const Json& args, const std::string& tool, const char* key, uint64_t fallback,
                                    std::string& error)
{
    if (!HasValue(args, key)) return fallback;
    const Json& value = args[key];
    if (const std::optional<uint64_t> number = WholeNumber::Unsigned(value, 0, UINT64_MAX)) return number;
    error = "`" + std::string(key) + "` of " + tool + " must be a whole number of at least 0, not " + Quoted(value);
    return std::nullopt;
}

std::optional<int64_t> IntegerArg(const Json& args, const std::string& tool, const char* key, int64_t low, int64_t high,
                                  int64_t fallback, std::string& error)
{
    if (!HasValue(args, key)) return fallback;
    const Json& value = args[key];
    if (const std::optional<int64_t> number = WholeNumber::Signed(value, low, high)) return number;
    error = WholeNumber::Refusal("`" + std::string(key) + "` of " + tool, low, high, value);
    return std::nullopt;
}

bool ParseAddr(const Json& value, uint32_t& out)
{
    if (value.is_number()) {
        const std::optional<uint64_t> address = WholeNumber::Unsigned(value, 0, UINT32_MAX);
        if (!address) return false;
        out = uint32_t(*address);
        return true;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    const char* blanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return false;
    std::string_view digits = std::string_view(text).substr(first, text.find_last_not_of(blanks) - first + 1);
    if (digits.front() == '$') {
        digits.remove_prefix(1);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    const std::optional<uint64_t> address = WholeNumber::UnsignedText(digits, 0, UINT32_MAX, 16);
    if (!address) return false;
    out = uint32_t(*address);
    return true;
}

bool GetAddrArg(const Json& args, const std::string& name, uint32_t& out)
{
    if (!args.is_object()) return false;
    const auto member = args.find(name);
    return member != args.end() && ParseAddr(*member, out);
}

Json AddrArgError(const Json& args, const std::string& name)
{
    const auto member = args.is_object() ? args.find(name) : args.end();
    if (!args.is_object() || member == args.end() || member->is_null()) return Err(name + " required");
    // An integer that is no 32-bit address (a negative one, one past $FFFFFFFF) is told by its range.
    if (member->is_number_integer()) return Err(WholeNumber::Refusal(name, uint64_t(0), uint64_t(UINT32_MAX), *member));
    return Err(fmt::format("could not parse {} {} \xE2\x80\x94 expected an integer or a hex string like \"0x1234\" / "
                           "\"$1234\"",
                           name, member->dump(-1, ' ', false, Json::error_handler_t::replace)));
}

Json BeamJson(const AmigaEmulator* emulator)
{
    int line = 0, cycle = 0;
    if (emulator == nullptr || !emulator->GetBeamPosition(line, cycle)) return nullptr;
    return Json{{"hpos", cycle}, {"vpos", line}};
}

}  // namespace vsl::core::mcp
