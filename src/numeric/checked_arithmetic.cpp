/*
 * Supplies the integer helpers in two sets, one of which _4ti2_GMP_ selects at compile time: GMP
 * calls, or plain 64-bit operations. Range preconditions are tested by assert alone, so a caller
 * must establish them before converting.
 */
#include "numeric/checked_arithmetic.h"

#include <cassert>
#include <charconv>
#include <functional>
#include <numeric>

#if defined(_4ti2_GMP_)

IntegerType absolute(const IntegerType& a) {
    return abs(a);
}

IntegerType common_divisor(const IntegerType& a, const IntegerType& b) {
    return gcd(a, b);
}

std::size_t integer_hash(const IntegerType& a) {
    const mpz_srcptr z = a.get_mpz_t();
    // The sign seeds the hash as 0, 1 or 2, because the limbs hold only the magnitude: 5 and -5
    // share their limbs but start from 2 and 0.
    std::size_t h = static_cast<std::size_t>(mpz_sgn(z) + 1);
    for (std::size_t i = 0; i < mpz_size(z); ++i) {
        h ^= std::hash<mp_limb_t>()(mpz_getlimbn(z, static_cast<mp_size_t>(i))) +
             0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

bool fits_64_bits(const IntegerType& a) {
    return a.fits_slong_p();
}

std::int64_t to_64_bits(const IntegerType& a) {
    assert(a.fits_slong_p());
    return a.get_si();
}

std::uint64_t to_count(const IntegerType& a) {
    assert(sgn(a) >= 0 && a.fits_ulong_p());
    return a.get_ui();
}

bool parse_decimal(const std::string& token, IntegerType& value, bool& /*too_large*/) {
    return value.set_str(token, 10) == 0;
}

#else

IntegerType absolute(const IntegerType& a) {
    return a < 0 && a != INT64_MIN ? -a : a;
}

IntegerType common_divisor(const IntegerType& a, const IntegerType& b) {
    return std::gcd(a, b);
}

std::size_t integer_hash(const IntegerType& a) {
    return std::hash<IntegerType>()(a);
}

bool fits_64_bits(const IntegerType& /*a*/) {
    return true;
}

std::int64_t to_64_bits(const IntegerType& a) {
    return a;
}

std::uint64_t to_count(const IntegerType& a) {
    assert(a >= 0);
    return static_cast<std::uint64_t>(a);
}

// too_large is set on overflow but never cleared, so the caller initialises it; value is then left
// alone. Trailing characters also fail: "12x" stores 12 and returns false, since parsing stops
// before the end.
bool parse_decimal(const std::string& token, IntegerType& value, bool& too_large) {
    std::int64_t parsed = 0;
    const char* const end = token.data() + token.size();
    const auto [at, error] = std::from_chars(token.data(), end, parsed);
    if (error == std::errc::result_out_of_range) {
        too_large = true;
        return false;
    }
    value = parsed;
    return error == std::errc() && at == end;
}

#endif
