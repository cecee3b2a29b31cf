// The exact end of the decimal rounding: the few products that lie too
// close to a half for the double arithmetic to decide.
#include <cassert>
#include <cstdint>

#include "decimal.h"

namespace textio::decimal {

// round(m * 10^k / 2^s), ties to even, exactly. Preconditions: m < 2^53,
// 0 <= k <= max_power, s > 0, and the result below 2^64.
std::uint64_t round_scaled(std::uint64_t m, int k, int s) {
    assert(m < (std::uint64_t{1} << 53) && k >= 0 && k <= max_power && s > 0);
    const Wide& power = wide_powers_of_ten[static_cast<std::size_t>(k)];
    Wide n = multiply(m, power.low);
    n.high += m * power.high;  // below 2^127: no carry out
    if (s >= 128) return 0;    // n < 2^127 <= half a unit: rounds to zero
    // The quotient, the bit just below it (worth one half) and whether
    // anything lies below that bit.
    std::uint64_t q = 0;
    bool half = false;
    bool below_half = false;
    if (s < 64) {
        assert((n.high >> s) == 0 && "the result fits 64 bits");
        q = (n.low >> s) | (n.high << (64 - s));
        half = ((n.low >> (s - 1)) & 1) != 0;
        below_half = s > 1 && (n.low & ((std::uint64_t{1} << (s - 1)) - 1)) != 0;
    } else if (s == 64) {
        q = n.high;
        half = (n.low >> 63) != 0;
        below_half = (n.low << 1) != 0;
    } else {
        const int t = s - 64;
        q = n.high >> t;
        half = ((n.high >> (t - 1)) & 1) != 0;
        below_half = n.low != 0 || (t > 1 && (n.high & ((std::uint64_t{1} << (t - 1)) - 1)) != 0);
    }
    return half && (below_half || (q & 1) != 0) ? q + 1 : q;
}

bool round_near_half(double x, int k, std::uint64_t& q) {
    const Binary b = split(x);
    if (b.e >= 0 || k > max_power) return false;
    q = round_scaled(b.m, k, -b.e);
    return true;
}

}  // namespace textio::decimal
