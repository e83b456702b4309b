/*
 * Keeps one bit per user and switches the core's recording on at a claim and off when the last bit
 * clears. Claiming twice is harmless, since the bit is simply set again.
 */
#include "core/debug/DmaDebugUsers.h"

#include <bit>

namespace vsl::core {

bool DmaDebugUsers::CoreOffersRecord(const AmigaEmulator& emulator)
{
    return emulator.HasCoreExport("vsl_get_dma_record");
}

void DmaDebugUsers::Claim(AmigaEmulator& emulator, User user)
{
    m_users |= user;
    if (CoreOffersRecord(emulator) && emulator.GetDebugDma() == 0) emulator.SetDebugDma(1);
}

void DmaDebugUsers::Release(AmigaEmulator& emulator, User user)
{
    // Without this, a caller that holds nothing would find m_users at 0 and switch off recording
    // that was turned on elsewhere.
    if (!Holds(user)) return;
    m_users &= ~uint32_t{user};
    if (m_users == 0 && CoreOffersRecord(emulator) && emulator.GetDebugDma() != 0) emulator.SetDebugDma(0);
}

void DmaDebugUsers::Want(AmigaEmulator& emulator, User user, bool wanted)
{
    if (wanted)
        Claim(emulator, user);
    else
        Release(emulator, user);
}

void DmaDebugUsers::Reassert(AmigaEmulator& emulator) const
{
    if (m_users != 0 && CoreOffersRecord(emulator) && emulator.GetDebugDma() == 0) emulator.SetDebugDma(1);
}

int DmaDebugUsers::Count() const
{
    return std::popcount(m_users);
}

}  // namespace vsl::core
