#ifndef BRENVIK_CHECKED_ARITHMETIC_H
#define BRENVIK_CHECKED_ARITHMETIC_H

// Arithmetic on IntegerType that reports leaving its range, for both integer builds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "groebner/DataType.h"

// Arithmetic on 4ti2's IntegerType that reports leaving its range. The library is built twice
// from the same sources: on 4ti2's 64-bit integers (the default) and on its arbitrary-precision
// ones (the exact build, _4ti2_GMP_), where nothing overflows. The *_overflows functions store
// the exact result in r and return false, or return true when it has no IntegerType value (r
// is then unusable).

#if defined(_4ti2_GMP_)

// True in the exact build.
constexpr bool kExactIntegers = true;
// Sums of many IntegerType values: 128 bits, or exact.
using WideInteger = IntegerType;

inline bool mul_overflows(const IntegerType& a, const IntegerType& b, IntegerType& r) {
    r = a * b;
    return false;
}
inline bool add_overflows(const IntegerType& a, const IntegerType& b, IntegerType& r) {
    r = a + b;
    return false;
}
inline bool sub_overflows(const IntegerType& a, const IntegerType& b, IntegerType& r) {
    r = a - b;
    return false;
}
// True for the one value whose negation has no IntegerType value.
inline bool negation_overflows(const IntegerType& /*a*/) {
    return false;
}
inline WideInteger widen(const IntegerType& a) {
    return a;
}

#else

constexpr bool kExactIntegers = false;
__extension__ typedef __int128 WideInteger;

inline bool mul_overflows(IntegerType a, IntegerType b, IntegerType& r) {
    return __builtin_mul_overflow(a, b, &r);
}
inline bool add_overflows(IntegerType a, IntegerType b, IntegerType& r) {
    return __builtin_add_overflow(a, b, &r);
}
inline bool sub_overflows(IntegerType a, IntegerType b, IntegerType& r) {
    return __builtin_sub_overflow(a, b, &r);
}
inline bool negation_overflows(IntegerType a) {
    return a == INT64_MIN;
}
inline WideInteger widen(IntegerType a) {
    return a;
}

#endif

// |a|; for the most negative 64-bit value, that value.
IntegerType absolute(const IntegerType& a);
// The greatest common divisor of |a| and |b| (0 for two zeros).
IntegerType common_divisor(const IntegerType& a, const IntegerType& b);
// A hash of the value.
std::size_t integer_hash(const IntegerType& a);
// True when a has a 64-bit value.
bool fits_64_bits(const IntegerType& a);
// a as 64 bits; a must fit.
std::int64_t to_64_bits(const IntegerType& a);
// a as an unsigned count; a must be nonnegative and fit.
std::uint64_t to_count(const IntegerType& a);
// One decimal entry, optionally signed, in `token`; false when it is malformed or, in the 64-bit
// build, beyond 64 bits (`too_large` then set).
bool parse_decimal(const std::string& token, IntegerType& value, bool& too_large);

#endif
