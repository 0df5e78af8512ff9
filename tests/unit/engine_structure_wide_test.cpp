// The dual algorithm on 128-bit entries: the same elements as on 64-bit ones wherever those
// carry them, on seeded systems and the benchmark instances, every cut order and 1 or 3
// threads; elements beyond 64 bits where those overflow, and its own overflow beyond 126.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_systems.h"
#include "hilbert/dual_cone.h"
#include "random_systems.h"

namespace {

using hilbert::Int128;
using hilbert::Row;
using hilbert::WideRow;

// The rows of the engine's cone for a system: A, and -b beside it when inhomogeneous (the
// truncation's position).
struct Cone {
    std::vector<Row> M;
    std::size_t width = 0;
    // Column index of the -b entries, or -1 for a homogeneous system, which has no such column.
    int truncation = -1;
};

// A solution x of A x = b becomes the vector (x, 1) in the kernel of (A | -b). With a nonzero
// flag, 2 3 = 7 gives the row (2, 3, -7), width 3 and truncation 2; with flag 0 the row has only
// A's entries. A text that cannot be read is reported, but does not end the function.
Cone cone_of(const std::string& text) {
    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    int flag = 0;
    EXPECT_TRUE(support::read_text(text, A, b, flag)) << text;
    Cone c;
    const auto n = static_cast<std::size_t>(A.get_size());
    c.width = n + (flag != 0 ? 1 : 0);
    c.truncation = flag != 0 ? static_cast<int>(n) : -1;
    for (_4ti2_::Index i = 0; i < A.get_number(); ++i) {
        Row row(c.width, 0);
        for (std::size_t j = 0; j < n; ++j) {
            row[j] = A[i][static_cast<_4ti2_::Index>(j)];
        }
        if (flag != 0) {
            row[n] = -b[i];
        }
        c.M.push_back(std::move(row));
    }
    return c;
}

// Standard streams and std::to_string take no 128-bit integers, so the decimal digits are peeled
// off from the lowest and put in front: 120 builds up as 0, 20, 120.
std::string text_of(Int128 v) {
    // The digit loop below runs zero times for 0 and would leave an empty string.
    if (v == 0) {
        return "0";
    }
    const bool negative = v < 0;
    // Negating after the conversion to unsigned is defined for the lowest value too, -2^127, whose
    // magnitude has no signed 128-bit counterpart.
    __extension__ unsigned __int128 u =
        negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Entries of either width are widened to Int128, so equal elements give equal text whatever type
// carried them. The order is that of the strings, with 10 before 2, which is enough for comparing
// two lists that both come from here. Duplicate rows stay, so a repeated element shows up as a
// difference.
template <typename R>
std::vector<std::string> sorted_text(const std::vector<R>& rows) {
    std::vector<std::string> out;
    for (const R& r : rows) {
        std::string line;
        for (const auto e : r) {
            line += text_of(static_cast<Int128>(e)) + " ";
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> systems() {
    using support::Profile;
    // Each system listed must stay within 64-bit entries, since the test asserts that the narrow
    // run ends with done.
    return support::engine_systems(
        {Profile::Broad, Profile::NegativeRight, Profile::Homogeneous, Profile::Large,
         Profile::Wide, Profile::ColumnMultiple, Profile::Proportional},
        5, {"1 -2147483647 = 0.", "0 2 0 -3 = 1, 0 1 0 1 = 4.", "2147483647 -2147483646 = 1."},
        {"h03_4ti2_magic33", "h04_4ti2_magic44", "i05_nmz_inhom_eq"});
}

TEST(WideCone, SameElementsAsOn64Bits) {
    int compared = 0;
    for (const std::string& text : systems()) {
        const Cone c = cone_of(text);
        std::vector<Row> basis;
        std::vector<WideRow> wide_basis;
        ASSERT_TRUE(hilbert::integer_kernel(c.M, c.width, basis)) << text;
        ASSERT_TRUE(hilbert::integer_kernel_wide(c.M, c.width, wide_basis)) << text;
        ASSERT_EQ(basis.size(), wide_basis.size()) << text;
        hilbert::DualOptions options;
        // The reference run uses the default options; threads and order are set only in the loops
        // below, for the wide runs.
        std::vector<Row> narrow;
        ASSERT_EQ(hilbert::dual_hilbert_basis(basis, c.width, c.truncation, options, narrow),
                  hilbert::DualStatus::done)
            << text;
        const std::vector<std::string> expected = sorted_text(narrow);
        for (const int threads : {1, 3}) {
            for (const hilbert::CutOrder order :
                 {hilbert::CutOrder::given, hilbert::CutOrder::column_norm,
                  hilbert::CutOrder::fewest_pairs}) {
                options.threads = threads;
                options.order = order;
                std::vector<WideRow> wide;
                ASSERT_EQ(hilbert::dual_hilbert_basis_wide(wide_basis, c.width, c.truncation,
                                                           options, wide),
                          hilbert::DualStatus::done)
                    << text;
                EXPECT_EQ(sorted_text(wide), expected)
                    << text << " threads " << threads << " order " << static_cast<int>(order);
            }
        }
        ++compared;
    }
    // A failed ASSERT leaves the test, so here the count equals the number of systems; the bound
    // catches a list that came back too short.
    EXPECT_GE(compared, 35);
}

// x1 = 2^31 x2 = 2^62 x3 = ...: the element leaves 64 bits, which 128-bit entries carry up to
// 2^124; the five-row chain leaves 126 bits.
TEST(WideCone, CarriesWhat64BitsCannot) {
    const Cone three = cone_of("1 -2147483648 0 = 0, 0 1 -2147483648 = 0.");
    std::vector<Row> basis;
    std::vector<WideRow> wide_basis;
    std::vector<Row> narrow;
    std::vector<WideRow> wide;
    const hilbert::DualOptions options;
    // The narrow path may give up at either step: a kernel that fails settles the check, and
    // otherwise the dual algorithm must report overflow.
    EXPECT_TRUE(!hilbert::integer_kernel(three.M, three.width, basis) ||
                hilbert::dual_hilbert_basis(basis, three.width, -1, options, narrow) ==
                    hilbert::DualStatus::overflow);
    ASSERT_TRUE(hilbert::integer_kernel_wide(three.M, three.width, wide_basis));
    ASSERT_EQ(hilbert::dual_hilbert_basis_wide(wide_basis, three.width, -1, options, wide),
              hilbert::DualStatus::done);
    EXPECT_EQ(sorted_text(wide), (std::vector<std::string>{"4611686018427387904 2147483648 1 "}));

    // 2^124 fits; 2^155 does not.
    const Cone five = cone_of(
        "1 -2147483648 0 0 0 = 0, 0 1 -2147483648 0 0 = 0, 0 0 1 -2147483648 0 = 0, "
        "0 0 0 1 -2147483648 = 0.");
    ASSERT_TRUE(hilbert::integer_kernel_wide(five.M, five.width, wide_basis));
    // wide still holds the row of the three-unknown system; the comparison below, with exactly one
    // row, passes only if this call replaces it.
    ASSERT_EQ(hilbert::dual_hilbert_basis_wide(wide_basis, five.width, -1, options, wide),
              hilbert::DualStatus::done);
    // These are 2^124, 2^93, 2^62, 2^31 and 1, as each equation makes an unknown 2^31 times the
    // next one.
    EXPECT_EQ(sorted_text(wide),
              (std::vector<std::string>{"21267647932558653966460912964485513216 "
                                        "9903520314283042199192993792 4611686018427387904 "
                                        "2147483648 1 "}));
    const Cone six = cone_of(
        "1 -2147483648 0 0 0 0 = 0, 0 1 -2147483648 0 0 0 = 0, 0 0 1 -2147483648 0 0 = 0, "
        "0 0 0 1 -2147483648 0 = 0, 0 0 0 0 1 -2147483648 = 0.");
    EXPECT_TRUE(!hilbert::integer_kernel_wide(six.M, six.width, wide_basis) ||
                hilbert::dual_hilbert_basis_wide(wide_basis, six.width, -1, options, wide) ==
                    hilbert::DualStatus::overflow);
}

}  // namespace
