#include "numeric/integer_lattice.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

void set_big(mpz_ptr z, const IntegerType& v) {
#if defined(_4ti2_GMP_)
    mpz_set(z, v.get_mpz_t());
#else
    mpz_set_si(z, static_cast<long>(v));
#endif
}

bool from_big(mpz_srcptr z, IntegerType& v) {
#if defined(_4ti2_GMP_)
    v = mpz_class(z);
    return true;
#else
    if (mpz_fits_slong_p(z) == 0) {
        return false;
    }
    v = static_cast<IntegerType>(mpz_get_si(z));
    return true;
#endif
}

bool integer_solutions(const VectorArray& A, const Vector& b, BigVector& particular,
                       std::vector<BigVector>& kernel) {
    const Size m = A.get_number();
    const Size c = A.get_size();
    const auto columns = static_cast<std::size_t>(c);
    // Columns of M and of the unimodular U, M U kept equal to the column operations' result.
    std::vector<BigVector> M(columns, BigVector(static_cast<std::size_t>(m)));
    std::vector<BigVector> U(columns, BigVector(columns));
    BigVector r(static_cast<std::size_t>(m));
    for (Index j = 0; j < c; ++j) {
        for (Index row = 0; row < m; ++row) {
            set_big(M[j][row].get(), A[row][j]);
        }
        mpz_set_ui(U[j][j].get(), 1);
    }
    for (Index row = 0; row < m; ++row) {
        set_big(r[row].get(), b[row]);
    }
    BigInteger q;
    // Column d minus q times column e, in M and in U.
    const auto subtract = [&](Index d, Index e) {
        for (Index row = 0; row < m; ++row) {
            mpz_submul(M[d][row].get(), q.get(), M[e][row].get());
        }
        for (Index row = 0; row < c; ++row) {
            mpz_submul(U[d][row].get(), q.get(), U[e][row].get());
        }
    };
    particular.assign(columns, BigInteger());
    Index pivot = 0;
    for (Index row = 0; row < m; ++row) {
        // Euclid's algorithm on the columns from the pivot on leaves row's gcd in the pivot
        // column and zeros to its right; the rows above are zero there already.
        for (Index j = pivot + 1; j < c; ++j) {
            while (mpz_sgn(M[j][row].get()) != 0) {
                mpz_fdiv_q(q.get(), M[pivot][row].get(), M[j][row].get());
                subtract(pivot, j);
                M[pivot].swap(M[j]);
                U[pivot].swap(U[j]);
            }
        }
        if (pivot >= c || mpz_sgn(M[pivot][row].get()) == 0) {
            if (mpz_sgn(r[row].get()) != 0) {
                return false;
            }
            continue;
        }
        if (mpz_divisible_p(r[row].get(), M[pivot][row].get()) == 0) {
            return false;
        }
        mpz_divexact(q.get(), r[row].get(), M[pivot][row].get());
        for (Index k = row; k < m; ++k) {
            mpz_submul(r[k].get(), q.get(), M[pivot][k].get());
        }
        for (Index k = 0; k < c; ++k) {
            mpz_addmul(particular[k].get(), q.get(), U[pivot][k].get());
        }
        ++pivot;
    }
    // The columns of U from the pivot on are zero under A, and with the others a basis.
    kernel.assign(U.begin() + pivot, U.end());
    return true;
}
