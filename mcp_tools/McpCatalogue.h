#pragma once
// The argument schemas that several tool families' declarations share.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace vsl::core::mcp {

using Json = nlohmann::json;

Json AddressSchema();
Json MaskArgument(const std::string& group, const std::string& range);
Json WithPlaceArguments(Json properties);
// {"type": type, "description": text}, and the same for the usual types; an address (also a length,
// a block number or a register value) is an integer or a hex text.
Json Described(const char* type, const char* text);
Json AddrSchema(const char* text);
Json IntSchema(const char* text);
Json BoolSchema(const char* text);
Json StrSchema(const char* text);
Json EnumSchema(const char* text, std::initializer_list<const char*> values);
// A list of {addr, len} ranges.
Json RangeListSchema();

}  // namespace vsl::core::mcp
