#pragma once
// Whether the in-house tracker's and demo engine's tools are shown. One process-wide flag, set once
// while the application is constructed and only read afterwards (UI thread).

namespace vsl::core {

bool& PrivateFeaturesFlag();

}  // namespace vsl::core
