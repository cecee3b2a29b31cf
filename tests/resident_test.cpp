// Memory asked for at once: the pages wholly inside the range are present
// before their first use, the pages at either end are left alone, and no
// value changes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <vector>

#include "textio.h"

namespace {

// Whether each page of [base, base + pages * page) is present.
std::vector<bool> present(std::byte* base, std::size_t pages, std::size_t page) {
    std::vector<unsigned char> in(pages);
    if (::mincore(base, pages * page, in.data()) != 0) ADD_FAILURE() << "mincore failed";
    std::vector<bool> out(pages);
    for (std::size_t i = 0; i < pages; ++i) out[i] = (in[i] & 1) != 0;
    return out;
}

TEST(Resident, WholePagesInsideTheRangeArePresentBeforeUseAndKeepTheirValues) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t pages = 8;
    void* mapped = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = static_cast<std::byte*>(mapped);
#ifdef MADV_POPULATE_WRITE
    // The last page tells whether this kernel can ask for pages at once.
    if (::madvise(base + (pages - 1) * page, page, MADV_POPULATE_WRITE) != 0) {
        ::munmap(mapped, pages * page);
        GTEST_SKIP() << "this kernel gives pages on first use only (errno " << errno << ")";
    }
#else
    ::munmap(mapped, pages * page);
    GTEST_SKIP() << "this system gives pages on first use only";
#endif
    // Page 3 holds values already; the range starts inside page 0 and ends
    // inside page 5.
    base[3 * page + 17] = std::byte{0x5a};
    textio::make_resident(std::span<std::byte>(base + 100, 5 * page));
    const std::vector<bool> expected{false, true, true, true, true, false, false, true};
    EXPECT_EQ(present(base, pages, page), expected);
    EXPECT_EQ(base[3 * page + 17], std::byte{0x5a});
    EXPECT_EQ(base[2 * page], std::byte{0});
    ::munmap(mapped, pages * page);
}

}  // namespace
