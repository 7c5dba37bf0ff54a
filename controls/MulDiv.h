#pragma once

#include <cstdint>

namespace morvane::controls {

// a * b / c in 64 bits, rounded to the nearest integer (halves away from zero), as the
// layout and gradient rules count.
constexpr int mulDiv(int a, int b, int c)
{
    const std::int64_t n = std::int64_t(a) * b;
    const std::int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (n < 0) != (c < 0);
    const std::int64_t absN = n < 0 ? -n : n;
    const std::int64_t absC = c < 0 ? -c : c;
    const std::int64_t q = (absN + half) / absC;
    return int(negative ? -q : q);
}

} // namespace morvane::controls
