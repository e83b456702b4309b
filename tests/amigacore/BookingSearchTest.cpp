// The booking ring's search for a user's slot in a stretch of clocks, the vector version the program
// runs on this processor and the plain loop, against where the test put the one booking: at every
// place of stretches shorter than, as long as and longer than a step of sixteen, among entries of
// other users at the same clocks, of the same user a ring's turn before, and just outside the stretch.

#include "amigacore/BookingSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::builtin::HoldsBooking;
using vsl::builtin::HoldsBookingPortable;

constexpr uint64_t kUser = 1;
constexpr uint64_t kRing = 1024;

TEST(BookingSearchTest, FindsTheOneBookingWhereverItLiesAndNothingElse)
{
    for (const uint64_t count : {0, 1, 3, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 227}) {
        for (const uint64_t clock : {uint64_t{0}, uint64_t{5}, uint64_t{1} << 40}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", first clock " + std::to_string(clock));
            // One more entry on either side, each the user's own booking of the clock beside the stretch.
            std::vector<uint64_t> ring(count + 2);
            ring.front() = (clock - 1) << 4 | kUser;
            ring.back() = (clock + count) << 4 | kUser;
            const uint64_t* stretch = ring.data() + 1;
            const uint64_t first = clock << 4 | kUser;
            // Every clock of the stretch booked to someone else, or to the user a ring's turn earlier.
            for (uint64_t i = 0; i < count; ++i) {
                const uint64_t at = clock + i;
                ring[i + 1] = i % 3 == 0 ? at << 4 | (kUser + 1 + i % 7) : i % 3 == 1 ? (at - kRing) << 4 | kUser : 0;
            }
            EXPECT_FALSE(HoldsBooking(stretch, count, first));
            EXPECT_FALSE(HoldsBookingPortable(stretch, count, first));
            for (uint64_t hit = 0; hit < count; ++hit) {
                const uint64_t was = ring[hit + 1];
                ring[hit + 1] = (clock + hit) << 4 | kUser;
                EXPECT_TRUE(HoldsBooking(stretch, count, first)) << "booked at " << hit;
                EXPECT_TRUE(HoldsBookingPortable(stretch, count, first)) << "booked at " << hit;
                // Looked for a clock early or late, the booking is no one's at the clock asked about.
                EXPECT_FALSE(HoldsBooking(stretch, count, first + 16)) << "booked at " << hit;
                EXPECT_FALSE(HoldsBooking(stretch, count, first - 16)) << "booked at " << hit;
                ring[hit + 1] = was;
            }
        }
    }
}

}  // namespace
