#include "structure/primal_trust.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace libnormaliz {
// Defined in libnormaliz's simplex.cpp and exported, but declared in none of its headers.
extern long SimplexParallelEvaluationBound;
}  // namespace libnormaliz

void postpone_no_simplex() {
    libnormaliz::SimplexParallelEvaluationBound = std::numeric_limits<long>::max();
}

void postpone_above(long bound) {
    libnormaliz::SimplexParallelEvaluationBound = bound;
}

int SubdivisionWatch::overflow(int c) {
    if (c == EOF) {
        return 0;
    }
    if (c == '\n') {
        end_line();
    } else if (line_.size() < 128) {
        // The lines looked for are short; a line of progress marks is cut, not kept whole.
        line_.push_back(static_cast<char>(c));
    }
    return c;
}

void SubdivisionWatch::end_line() {
    static const std::string attempt = "Try to decompose the simplex into smaller simplices.";
    static const std::string no_points = "0 bottom points accumulated in total.";
    static const std::string sum = "The sum of determinants of the stellar subdivision is ";
    if (line_ == attempt) {
        ++attempts_;
        state_ = State::attempted;
    } else if (state_ == State::attempted && line_ == no_points) {
        // No point to subdivide by: the simplex is enumerated whole, at once.
        ++small_;
        state_ = State::enumerated;
    } else if (line_.compare(0, sum.size(), sum) == 0) {
        if (state_ == State::attempted) {
            // The sum is libnormaliz's size_t; a sum of more than 18 digits is taken as large.
            const std::string digits = line_.substr(sum.size());
            if (!digits.empty() && digits.size() <= 18 &&
                digits.find_first_not_of("0123456789") == std::string::npos &&
                std::stoll(digits) <= limit_) {
                ++small_;
            }
        } else if (state_ == State::idle) {
            // A sum the cone did not announce: its verbosity is not what the count needs.
            unannounced_ = true;
        }
        state_ = State::idle;
    }
    line_.clear();
}

mpz_class squared_simplex_volume_bound(const std::vector<std::vector<mpz_class>>& generators,
                                       std::size_t dim) {
    std::vector<mpz_class> norms;
    norms.reserve(generators.size());
    for (const auto& g : generators) {
        mpz_class squared = 0;
        for (const mpz_class& entry : g) {
            squared += entry * entry;
        }
        norms.push_back(squared);
    }
    const std::size_t taken = std::min(dim, norms.size());
    std::partial_sort(norms.begin(), norms.begin() + static_cast<std::ptrdiff_t>(taken),
                      norms.end(), std::greater<>());
    mpz_class bound = 1;
    for (std::size_t i = 0; i < taken; ++i) {
        bound *= norms[i];
    }
    return bound;
}

bool primal_algorithm_trusted(const std::vector<std::vector<mpz_class>>& generators,
                              std::size_t dim) {
    // A subdivision of a simplex takes its new points inside the simplex's polytope (with 0),
    // so its simplices are no larger: bounding the triangulation's simplices bounds them all.
    const mpz_class limit = kPostponedSimplexVolume;
    return squared_simplex_volume_bound(generators, dim) <= limit * limit;
}

namespace {

// The number of `k`-subsets of `r` things.
mpz_class subsets(std::size_t r, std::size_t k) {
    mpz_class count = 1;
    for (std::size_t i = 0; i < k; ++i) {
        // Exact: the product of i + 1 consecutive integers is divisible by (i + 1)!.
        count = count * static_cast<unsigned long>(r - i) / static_cast<unsigned long>(i + 1);
    }
    return count;
}

// The determinant of the square matrix m, by Bareiss's fraction-free elimination.
mpz_class determinant(std::vector<std::vector<mpz_class>> m) {
    const std::size_t d = m.size();
    mpz_class previous = 1;
    int sign = 1;
    for (std::size_t k = 0; k < d; ++k) {
        std::size_t p = k;
        while (p < d && m[p][k] == 0) {
            ++p;
        }
        if (p == d) {
            return 0;
        }
        if (p != k) {
            std::swap(m[p], m[k]);
            sign = -sign;
        }
        for (std::size_t i = k + 1; i < d; ++i) {
            for (std::size_t j = k + 1; j < d; ++j) {
                m[i][j] = (m[i][j] * m[k][k] - m[i][k] * m[k][j]) / previous;
            }
        }
        previous = m[k][k];
    }
    return sign * m[d - 1][d - 1];
}

}  // namespace

bool every_simplex_volume_bounded(const std::vector<std::vector<mpz_class>>& generators,
                                  std::size_t dim) {
    const std::size_t r = generators.size();
    if (dim == 0 || r < dim) {
        return r == 0 || dim == 0;
    }
    for (const auto& g : generators) {
        if (g.size() != dim) {
            return false;
        }
    }
    if (subsets(r, dim) > static_cast<unsigned long>(kTrustedSubsets)) {
        return false;
    }
    const mpz_class limit = kPostponedSimplexVolume;
    // The subsets in lexicographic order, as increasing index lists.
    std::vector<std::size_t> chosen(dim);
    for (std::size_t i = 0; i < dim; ++i) {
        chosen[i] = i;
    }
    for (;;) {
        std::vector<std::vector<mpz_class>> m;
        m.reserve(dim);
        for (const std::size_t i : chosen) {
            m.push_back(generators[i]);
        }
        if (abs(determinant(std::move(m))) > limit) {
            return false;
        }
        std::size_t i = dim;
        while (i > 0 && chosen[i - 1] == r - dim + i - 1) {
            --i;
        }
        if (i == 0) {
            return true;
        }
        ++chosen[i - 1];
        for (std::size_t j = i; j < dim; ++j) {
            chosen[j] = chosen[j - 1] + 1;
        }
    }
}
