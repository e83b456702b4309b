#include "core/disk/DocumentEntryId.h"

namespace vsl::core {

DocumentEntryId DocumentEntryId::AdfBlock(uint32_t block) { return DocumentEntryId("adf:" + std::to_string(block)); }

}  // namespace vsl::core
