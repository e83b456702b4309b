#pragma once
// Small helpers every tool group shares: the error answer, address arguments and their two
// refusal texts, strict unsigned arguments, upper-case hex, and the beam position.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core::mcp {

using Json = nlohmann::json;

// {"error": text}
Json Err(const std::string& text);
// {"available": false, "hint": hint}: a tool whose service or subject is not there.
Json Unavailable(const std::string& hint);

// An answer that says "ok": false without an "error" is a failure all the same: it gets "error", the
// text of its member `reason` (or `fallback` when that is no text), so that a client sees it failed.
Json ErrorUnlessOk(Json answer, const char* reason, const std::string& fallback);

// True when args is an object holding key with a value other than null.
bool HasValue(const Json& args, const char* key);

// The text without leading and trailing blanks (space, tab, CR, LF), ASCII letters upper-cased.
std::string UpperTrimmed(const std::string& text);

// Upper-case hex of value, at least digits wide (never cut).
std::string ToHex(uint32_t value, int digits);
// "$" and eight upper-case digits: how the reverse-engineering tools write an address.
std::string DollarHex(uint32_t value);

// A JSON integer from 0 to $FFFFFFFF or a hex string of such a number ("$1234", "0x1234", "1234",
// blanks around) as an address; false for anything else (a negative number, one past 32 bits, which
// is never cut to its low bits), out unchanged.
bool ParseAddr(const Json& value, uint32_t& out);
// The required address member name of args.
bool GetAddrArg(const Json& args, const std::string& name, uint32_t& out);
// The refusal for an address member a reader did not take: "{} required", WholeNumber's range
// sentence for an integer, or "could not parse ...".
Json AddrArgError(const Json& args, const std::string& name);

// The member key of args as an unsigned number, fallback when it is absent (or null); none, with
// the refusal naming the argument and the tool in error, for a negative number or anything that is
// no JSON integer.
std::optional<uint64_t> UnsignedArg(const Json& args, const std::string& tool, const char* key, uint64_t fallback,
                                    std::string& error);

// The member key of args as a whole number from low to high, fallback when it is absent (or null);
// none, with WholeNumber's refusal naming the argument and the tool in error, for anything else (a
// fraction, a number beyond 64 bits, one outside the range, a string).
std::optional<int64_t> IntegerArg(const Json& args, const std::string& tool, const char* key, int64_t low, int64_t high,
                                  int64_t fallback, std::string& error);

// {"hpos", "vpos"} of the beam, or null without an emulator or a position.
Json BeamJson(const AmigaEmulator* emulator);

}  // namespace vsl::core::mcp
