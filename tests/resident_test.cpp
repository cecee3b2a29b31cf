// Memory asked for at once: the pages wholly inside the range are present
// before their first use, the pages at either end are left alone, and no
// value changes; the program's machine code is mapped whole.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform.h"
#include "textio.h"

namespace {

// Whether this kernel knows the advice (one that does not answers EINVAL).
bool kernel_takes(int advice) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool takes = ::madvise(probe, page, advice) == 0;
    ::munmap(probe, page);
    return takes;
}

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
    if (!kernel_takes(MADV_POPULATE_WRITE)) {
        ::munmap(mapped, pages * page);
        GTEST_SKIP() << "this kernel gives pages on first use only";
    }
#else
    ::munmap(mapped, pages * page);
    GTEST_SKIP() << "this system gives pages on first use only";
#endif
    // Page 3 holds values already; the range starts inside page 0 and ends
    // inside page 5.
    base[3 * page + 17] = std::byte{0x5a};
    textio::make_resident(std::span<std::byte>(base + 100, 5 * page));
    const std::vector<bool> expected{false, true, true, true, true, false, false, false};
    EXPECT_EQ(present(base, pages, page), expected);
    EXPECT_EQ(base[3 * page + 17], std::byte{0x5a});
    EXPECT_EQ(base[2 * page], std::byte{0});
    ::munmap(mapped, pages * page);
}

// Size and resident size, in KiB, of the mapping that holds `address`
// (/proc/self/smaps); {0, 0} where it cannot be told.
struct Mapping {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    long size = 0;
    long resident = 0;
};
Mapping mapping_of(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    Mapping m;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            if (inside) break;
            inside = from <= address && address < to;
            m.from = from;
            m.to = to;
            continue;
        }
        if (!inside) continue;
        std::istringstream field(line);
        std::string key;
        long kib = 0;
        field >> key >> kib;
        if (key == "Size:") m.size = kib;
        if (key == "Rss:") m.resident = kib;
    }
    return m;
}

TEST(Resident, TheProgramsMachineCodeIsMappedWhole) {
    const auto code = reinterpret_cast<std::uintptr_t>(&textio::sys::make_code_resident);
    if (mapping_of(code).size == 0) GTEST_SKIP() << "no /proc/self/smaps here";
#ifdef MADV_POPULATE_READ
    if (!kernel_takes(MADV_POPULATE_READ)) GTEST_SKIP() << "this kernel maps pages on first use only";
#else
    GTEST_SKIP() << "this system maps pages on first use only";
#endif
    // The code's pages let go, as before a run first reaches them (they are
    // mapped again from the file as the test's own code runs on).
    const Mapping before = mapping_of(code);
    void* const first = reinterpret_cast<void*>(before.from);  // NOLINT(performance-no-int-to-ptr)
    ASSERT_EQ(::madvise(first, before.to - before.from, MADV_DONTNEED), 0);
    ASSERT_LT(mapping_of(code).resident, before.size);
    textio::sys::make_code_resident();
    const Mapping after = mapping_of(code);
    EXPECT_EQ(after.resident, after.size);
}

}  // namespace
