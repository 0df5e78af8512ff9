/*
 * Turns text in one of three formats into a Problem. read_problem settles the format from the name
 * and hands over to one reader, which goes through the text with a Scanner and builds on
 * equality_problem. Failure travels upward as false: the helpers leave the fault in the scanner,
 * and the function that owns the scanner copies it into the InputError. A reader assigns the
 * caller's Problem only once everything has been read, so a failed read leaves it as it was.
 */
#include "companion/read_problem.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include "companion/scanner.h"

namespace brenvik_solve {

namespace {

using brenvik_api::Row;
using brenvik_api::Rows;

// Goes by whether stat succeeds and opens nothing, so a file that exists but cannot be opened is
// reported by read_text rather than taken as absent.
bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The name must be strictly longer than the suffix: this keeps the subtraction from wrapping, and
// a name that is just ".mat" is never stripped down to an empty project name.
bool has_suffix(const std::string& s, const std::string& suffix) {
    return s.size() > suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole of a file, or of standard input for "-".
bool read_text(const std::string& name, std::string& text, InputError& error) {
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    // Binary mode keeps the bytes as they are stored, without line-end translation on platforms
    // that do it.
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        error = InputError{name, 0, 0, std::string("cannot open: ") + std::strerror(errno)};
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = InputError{name, 0, 0, "cannot be read"};
        return false;
    }
    return true;
}

// The right-hand sides after '=': as many as the rows that have none yet.
bool read_right_hand_sides(Scanner& s, std::size_t pending, Row& b) {
    std::size_t count = 0;
    // Takes integers as long as they come instead of stopping at `pending`, so that the error for
    // a surplus can say how many were found.
    while (s.at_integer()) {
        std::int64_t v = 0;
        if (!s.integer(v, "an integer")) {
            return false;
        }
        b.push_back(v);
        ++count;
    }
    if (count == pending) {
        return true;
    }
    // A wrong count has three wordings: none at all, too few, and too many. Each is left in the
    // scanner, where the caller fetches it with last_error.
    if (count == 0) {
        s.expected("an integer (the right-hand side)");
    } else if (count < pending) {
        s.expected(std::to_string(pending) + " right-hand sides (one per equation without one)");
    } else {
        s.error_here("expected " + std::to_string(pending) + " right-hand side" +
                     (pending == 1 ? "" : "s") + ", found " + std::to_string(count));
    }
    return false;
}

}  // namespace

// Integers pile up in `current` until ',' or '=' closes the row. Between a ',' and the next '='
// there are more rows than right-hand sides, and each '=' makes the two equal again. In "1 2, 3 4
// = 5 6." both rows are closed before b receives 5 and 6.
bool read_equation_text(const std::string& text, const std::string& file, Problem& problem,
                        InputError& error) {
    Scanner s(text, file);
    Rows rows;
    Row b;
    Row current;
    bool ended = false;
    while (!ended) {
        if (s.at_integer()) {
            std::int64_t v = 0;
            if (!s.integer(v, "an integer")) {
                error = s.last_error();
                return false;
            }
            current.push_back(v);
            continue;
        }
        // A lone '.' is the empty system, with no rows and therefore no unknowns. It is accepted
        // only before the first coefficient.
        if (rows.empty() && current.empty() && s.accept('.')) {
            break;
        }
        // A separator needs a coefficient before it, so a list of rows cannot stop after a ','
        // without its '='.
        if (current.empty()) {
            error = s.expected("an integer (a coefficient)");
            return false;
        }
        // Widths must agree because the number of unknowns is taken from the first row alone.
        if (!rows.empty() && current.size() != rows.front().size()) {
            error = s.error_here("expected " + std::to_string(rows.front().size()) +
                                 " coefficients, as in the first equation, found " +
                                 std::to_string(current.size()));
            return false;
        }
        if (s.accept(',')) {
            rows.push_back(current);
            current.clear();
            continue;
        }
        if (!s.accept('=')) {
            error = s.expected("an integer, ',' or '='");
            return false;
        }
        rows.push_back(current);
        current.clear();
        // b already has an entry for each row closed by an earlier '=', so the difference counts
        // the rows still waiting: at the second '=' of "1 = 2, 3, 4 = 5 6." it is 3 - 1 = 2.
        if (!read_right_hand_sides(s, rows.size() - b.size(), b)) {
            error = s.last_error();
            return false;
        }
        // A ',' here promises another equation, so the next pass insists on a coefficient.
        if (s.accept('.')) {
            ended = true;
        } else if (!s.accept(',')) {
            error = s.expected("',' or '.'");
            return false;
        }
    }
    if (s.more()) {
        error = s.expected("the end of the input after '.'");
        return false;
    }
    const std::size_t n = rows.empty() ? 0 : rows.front().size();
    problem = equality_problem(rows, b, n);
    return true;
}

namespace {

std::string rows_of(std::size_t rows, std::size_t cols) {
    return std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + std::to_string(cols) +
           (cols == 1 ? " entry" : " entries");
}

// One of 4ti2's matrix files: "ROWS COLS" and the entries, each read by `entry`.
template <class Entry>
bool read_fourti2_matrix(const std::string& path, Rows& m, std::size_t& cols, Entry entry,
                         InputError& error) {
    std::string text;
    if (!read_text(path, text, error)) {
        return false;
    }
    Scanner s(text, path);
    std::int64_t r = 0;
    std::int64_t c = 0;
    // The first failing read ends the condition, so last_error describes that number and not the
    // next one.
    if (!s.integer(r, "the number of rows") || !s.integer(c, "the number of columns")) {
        error = s.last_error();
        return false;
    }
    // Has to precede the casts below, where a negative number would become a huge unsigned size.
    if (r < 0 || c < 0) {
        error = InputError{path, 1, 1, "expected nonnegative numbers of rows and columns"};
        return false;
    }
    // The rows get their full size first, so `entry` only fills values in place and exactly r
    // times c of them are consumed.
    m.assign(static_cast<std::size_t>(r), Row(static_cast<std::size_t>(c), 0));
    for (auto& row : m) {
        for (auto& v : row) {
            if (!entry(s, v)) {
                error = s.last_error();
                return false;
            }
        }
    }
    if (s.more()) {
        error = s.expected("the end of the file after " +
                           rows_of(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
        return false;
    }
    // Handed out apart from m, because a matrix of 0 rows has no row to take the width from.
    cols = static_cast<std::size_t>(c);
    return true;
}

bool integer_entry(Scanner& s, std::int64_t& v) {
    return s.integer(v, "an integer");
}

// A file of one row with `width` entries; absent files leave `row` empty and succeed.
template <class Entry>
bool read_fourti2_row(const std::string& path, std::size_t width, const char* width_of, Row& row,
                      Entry entry, InputError& error) {
    // An empty row tells the caller to use its default. A file that is present with width 0 gives
    // an empty row too, and there the default has no entries either.
    row.clear();
    if (!file_exists(path)) {
        return true;
    }
    Rows m;
    std::size_t cols = 0;
    if (!read_fourti2_matrix(path, m, cols, entry, error)) {
        return false;
    }
    // Compared after the file has been parsed by its own header, so the message can set both
    // shapes side by side, as in "expected 1 row of 3 entries (...), found 2 rows of 3 entries".
    if (m.size() != 1 || cols != width) {
        error = InputError{path, 1, 1,
                           "expected " + rows_of(1, width) + " (" + width_of + "), found " +
                               rows_of(m.size(), cols)};
        return false;
    }
    row = m.front();
    return true;
}

// Stands for '*' while bounds travel through a Row, which holds plain integers only;
// read_fourti2_project turns it back into an unset optional.
constexpr std::int64_t kNoBound = std::int64_t{1} << 40;

}  // namespace

// The matrix comes first because its m rows and n columns fix the widths of the other files. Each
// of those is read through a callback that codes its entries as integers, and the codes become
// relations, signs and optional bounds only at the end.
bool read_fourti2_project(const std::string& project, Problem& problem, InputError& error) {
    const std::string mat = project + ".mat";
    // Applies only without a .mat: where both exist the matrix is used. With neither, the matrix
    // read below reports the missing .mat.
    if (!file_exists(mat) && file_exists(project + ".lat")) {
        error = InputError{project + ".lat", 0, 0,
                           "lattice input is not supported here; give the matrix as " + mat};
        return false;
    }
    Rows A;
    std::size_t n = 0;
    if (!read_fourti2_matrix(mat, A, n, integer_entry, error)) {
        return false;
    }
    const std::size_t m = A.size();
    const auto sign_entry = [](Scanner& s, std::int64_t& v) {
        if (!s.integer(v, "a sign (1 nonnegative, -1 nonpositive, 0 free, 2 both signs)")) {
            return false;
        }
        // This range check lets the mapping at the end take whatever is not 1, -1 or 0 as 2.
        if (v < -1 || v > 2) {
            s.error_at_last_token(
                "expected a sign (1 nonnegative, -1 nonpositive, 0 free, 2 "
                "both signs), found " +
                std::to_string(v));
            return false;
        }
        return true;
    };
    // Codes '=', '<' and '>' as 0, -1 and 1 so that relations fit the same Row as numbers; the
    // code's sign selects the Relation later.
    const auto rel_entry = [](Scanner& s, std::int64_t& v) {
        if (s.accept('=')) {
            v = 0;
        } else if (s.accept('<')) {
            v = -1;
        } else if (s.accept('>')) {
            v = 1;
        } else {
            s.expected("a relation ('=', '<' or '>')");
            return false;
        }
        return true;
    };
    const auto bound_entry = [](Scanner& s, std::int64_t& v) {
        if (s.accept('*')) {
            v = kNoBound;
            return true;
        }
        // Asked first so that the message can offer '*' as well; s.integer alone would ask just
        // for an integer.
        if (!s.at_integer()) {
            s.expected("an integer or '*' (no bound)");
            return false;
        }
        return s.integer(v, "an integer");
    };
    Row rhs;
    Row rel;
    Row sign;
    Row lb;
    Row ub;
    // Stops at the first file that fails, and `error` keeps that file's fault. An absent file
    // succeeds and does not break the chain.
    if (!read_fourti2_row(project + ".rhs", m, "one per row of the matrix", rhs, integer_entry,
                          error) ||
        !read_fourti2_row(project + ".rel", m, "one per row of the matrix", rel, rel_entry,
                          error) ||
        !read_fourti2_row(project + ".sign", n, "one per column of the matrix", sign, sign_entry,
                          error) ||
        !read_fourti2_row(project + ".lb", n, "one per column of the matrix", lb, bound_entry,
                          error) ||
        !read_fourti2_row(project + ".ub", n, "one per column of the matrix", ub, bound_entry,
                          error)) {
        return false;
    }
    // Without a .rhs file the right-hand side is m zeros, since b needs one entry per row. The
    // nonnegative signs filled in here are replaced one by one below.
    problem = equality_problem(A, rhs.empty() ? Row(m, 0) : rhs, n);
    // Runs over rel and not over the rows: without a .rel file it is empty and every row stays an
    // equation.
    for (std::size_t i = 0; i < rel.size(); ++i) {
        problem.rel[i] = rel[i] == 0  ? Relation::equal
                         : rel[i] < 0 ? Relation::less_equal
                                      : Relation::greater_equal;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t sj = sign.empty() ? 0 : sign[j];
        problem.sign[j] = sj == 1    ? Sign::nonnegative
                          : sj == -1 ? Sign::nonpositive
                          : sj == 0  ? Sign::free
                                     : Sign::both;
        // The optional stays unset both when the file is absent and when the entry was '*'.
        if (!lb.empty() && lb[j] != kNoBound) {
            problem.lower[j] = lb[j];
        }
        if (!ub.empty() && ub[j] != kNoBound) {
            problem.upper[j] = ub[j];
        }
    }
    return true;
}

}  // namespace brenvik_solve

namespace brenvik_solve {

namespace {

// Combines two questions: whether a row is an equation or a ">= 0" inequality, and whether it
// carries a constant as an extra last entry.
enum class NormalizType { equations, inhom_equations, inequalities, inhom_inequalities };

// A formatted matrix "[[a b ...] [c d ...] ...]" (commas allowed between entries and rows);
// the opening '[' is consumed already.
bool read_formatted_matrix(Scanner& s, Rows& m) {
    while (!s.accept(']')) {
        // A comma is looked for only after a first row, and another row must follow it, so "[, [1
        // 2]]" and "[[1 2],]" are both refused.
        if (!m.empty()) {
            s.accept(',');
        }
        if (!s.accept('[')) {
            s.expected("'[' (a row) or ']'");
            return false;
        }
        Row row;
        while (!s.accept(']')) {
            if (!row.empty()) {
                s.accept(',');
            }
            std::int64_t v = 0;
            if (!s.integer(v, "an integer or ']'")) {
                return false;
            }
            row.push_back(v);
        }
        // Holding each row to the first lets the caller read the common width off m.front().
        if (!m.empty() && row.size() != m.front().size()) {
            s.error_here("expected rows of " + std::to_string(m.front().size()) +
                         " entries, found one of " + std::to_string(row.size()));
            return false;
        }
        m.push_back(row);
    }
    return true;
}

// The rows of one matrix input type of width `width` (0: amb_space auto, taken from the rows).
bool read_normaliz_matrix(Scanner& s, std::size_t& width, bool inhom, Rows& m) {
    // A formatted matrix brings its own shape, while the plain form is a row count whose entries
    // can be divided into rows only by `width`. With width 3, an inhomogeneous row has 4 entries.
    if (s.accept('[')) {
        if (!read_formatted_matrix(s, m)) {
            return false;
        }
        const std::size_t extra = inhom ? 1 : 0;
        // Under amb_space auto, the first matrix with rows sets the width through the reference,
        // and later blocks are compared with it. Rows of 4 entries in an inhom_equations block
        // give 4 - 1 = 3.
        if (width == 0 && !m.empty()) {
            width = m.front().size() - extra;
        }
        if (!m.empty() && m.front().size() != width + extra) {
            s.error_here("expected rows of " + std::to_string(width + extra) +
                         " entries (amb_space " + std::to_string(width) +
                         (inhom ? " and the constant" : "") + "), found " +
                         std::to_string(m.front().size()));
            return false;
        }
        return true;
    }
    std::int64_t count = 0;
    if (!s.integer(count, "the number of rows or a formatted matrix '[[...]]'")) {
        return false;
    }
    if (count < 0) {
        s.error_at_last_token("expected a nonnegative number of rows");
        return false;
    }
    // The plain form still works after amb_space auto once an earlier formatted block or signs
    // vector has set the width.
    if (width == 0) {
        s.error_at_last_token("expected a formatted matrix '[[...]]' with amb_space auto");
        return false;
    }
    const std::size_t cols = width + (inhom ? 1 : 0);
    m.assign(static_cast<std::size_t>(count), Row(cols, 0));
    for (auto& row : m) {
        for (auto& v : row) {
            if (!s.integer(v, "an integer")) {
                return false;
            }
        }
    }
    return true;
}

// The bracketed form reads up to ']' and the plain one exactly `width` entries, so only the
// bracketed form can miss the count tested at the end. With width 0 there is no count to test, and
// the caller takes the width from the number of signs.
bool read_normaliz_signs(Scanner& s, std::size_t width, Row& signs) {
    const bool formatted = s.accept('[');
    if (width == 0 && !formatted) {
        s.expected("a formatted vector '[...]' with amb_space auto");
        return false;
    }
    signs.clear();
    while (formatted ? !s.accept(']') : signs.size() < width) {
        if (formatted && !signs.empty()) {
            s.accept(',');
        }
        std::int64_t v = 0;
        if (!s.integer(v, "a sign (1, -1 or 0)")) {
            return false;
        }
        if (v < -1 || v > 1) {
            s.error_at_last_token("expected a sign (1, -1 or 0), found " + std::to_string(v));
            return false;
        }
        signs.push_back(v);
    }
    if (width != 0 && signs.size() != width) {
        s.error_here("expected " + std::to_string(width) + " signs, found " +
                     std::to_string(signs.size()));
        return false;
    }
    return true;
}

// Computation goals and algorithm choices whose answer is what this program computes anyway.
bool harmless_goal(const std::string& word) {
    return word == "HilbertBasis" || word == "ModuleGenerators" || word == "LatticePoints" ||
           word == "DualMode" || word == "PrimalMode" || word == "MaximalSubspace";
}

// Extends A, b and rel together, which keeps them equally long. The constant of an inhomogeneous
// row changes sides and sign: with two unknowns, (3, 1, -4) becomes the coefficients (3, 1) with
// right-hand side 4.
void add_rows(Problem& p, const Rows& m, NormalizType type) {
    const bool inhom =
        type == NormalizType::inhom_equations || type == NormalizType::inhom_inequalities;
    const Relation rel = type == NormalizType::equations || type == NormalizType::inhom_equations
                             ? Relation::equal
                             : Relation::greater_equal;
    for (const Row& row : m) {
        // Normaliz's inhomogeneous rows (a, c) mean a x + c = 0 or a x + c >= 0.
        p.A.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(p.unknowns));
        p.b.push_back(inhom ? -row.back() : 0);
        p.rel.push_back(rel);
    }
}

}  // namespace

// Collects all blocks before building anything, because amb_space auto may settle the width late
// and the default signs depend on whether inequalities or signs occur anywhere in the input.
bool read_normaliz_text(const std::string& text, const std::string& file, Problem& problem,
                        InputError& error) {
    Scanner s(text, file, true);
    std::size_t width = 0;
    bool have_space = false;
    bool have_inequalities = false;
    Row signs;
    Problem p;
    std::vector<std::pair<NormalizType, Rows>> blocks;
    while (s.more()) {
        if (!s.at_word()) {
            error = s.expected("an input type (such as equations) or amb_space");
            return false;
        }
        const std::string word = s.word();
        if (word == "amb_space") {
            if (s.at_word()) {
                if (s.word() != "auto") {
                    error = s.error_at_last_token("expected the dimension or auto");
                    return false;
                }
                // Width 0 means not known yet; a formatted matrix with rows or a signs vector
                // replaces it.
                width = 0;
            } else {
                std::int64_t w = 0;
                if (!s.integer(w, "the dimension or auto")) {
                    error = s.last_error();
                    return false;
                }
                if (w < 0) {
                    error = s.error_at_last_token("expected a nonnegative dimension");
                    return false;
                }
                width = static_cast<std::size_t>(w);
            }
            have_space = true;
            continue;
        }
        // Skipped wherever an input type may stand, even before amb_space. Other capitalized words
        // are refused further down, so an unsupported goal is not silently ignored.
        if (harmless_goal(word)) {
            continue;
        }
        NormalizType type = NormalizType::equations;
        if (word == "equations") {
            type = NormalizType::equations;
        } else if (word == "inhom_equations") {
            type = NormalizType::inhom_equations;
        } else if (word == "inequalities") {
            type = NormalizType::inequalities;
        } else if (word == "inhom_inequalities") {
            type = NormalizType::inhom_inequalities;
        } else if (word == "signs") {
            if (!have_space) {
                error = s.error_at_last_token("expected amb_space before signs");
                return false;
            }
            if (!read_normaliz_signs(s, width, signs)) {
                error = s.last_error();
                return false;
            }
            // Under auto this is where the signs fix the width; otherwise the count already equals
            // it.
            width = signs.size();
            continue;
        } else if (std::isupper(static_cast<unsigned char>(word[0]))) {
            error = s.error_at_last_token(
                "computation goal '" + word +
                "' is not supported (accepted: HilbertBasis, ModuleGenerators, LatticePoints, "
                "MaximalSubspace, DualMode, PrimalMode)");
            return false;
        } else {
            error = s.error_at_last_token(
                "input type '" + word +
                "' has no meaning here (the input types read are equations, inhom_equations, "
                "inequalities, inhom_inequalities and signs)");
            return false;
        }
        // Without this order a width that was never given would pass for auto.
        if (!have_space) {
            error = s.error_at_last_token("expected amb_space before " + word);
            return false;
        }
        const bool inhom =
            type == NormalizType::inhom_equations || type == NormalizType::inhom_inequalities;
        Rows m;
        if (!read_normaliz_matrix(s, width, inhom, m)) {
            error = s.last_error();
            return false;
        }
        // One block of inequalities is enough to lift the default orthant, even if it has no rows.
        have_inequalities = have_inequalities || type == NormalizType::inequalities ||
                            type == NormalizType::inhom_inequalities;
        blocks.emplace_back(type, std::move(m));
    }
    // Reached by an empty input or by one that holds nothing but goals.
    if (!have_space) {
        error = s.error_here("expected amb_space");
        return false;
    }
    // The width must be final by now: add_rows cuts each row to p.unknowns entries, which is how
    // the constant is left out of A.
    p = equality_problem({}, {}, width);
    for (const auto& [type, m] : blocks) {
        add_rows(p, m, type);
    }
    // Normaliz's default cone is the nonnegative orthant, unless inequalities or signs say
    // otherwise.
    if (have_inequalities || !signs.empty()) {
        // Inequalities without signs make every unknown free. With signs, 1 and -1 restrict an
        // unknown and 0 leaves it free.
        for (std::size_t j = 0; j < width; ++j) {
            const std::int64_t sj = signs.empty() ? 0 : signs[j];
            p.sign[j] = sj == 1 ? Sign::nonnegative : sj == -1 ? Sign::nonpositive : Sign::free;
        }
    }
    problem = std::move(p);
    return true;
}

// Settles the format, strips the suffix to get `project`, then dispatches. The 4ti2 reader opens
// its own files from the project name, while the other two are given the whole text.
bool read_problem(const std::string& name, InputFormat format, Problem& problem,
                  std::string& project, InputError& error) {
    if (format == InputFormat::automatic) {
        // A bare name counts as 4ti2 only if no file bears that very name, so an existing "sys" is
        // read as equations even beside sys.mat. A .lat alone counts too, which lets the project
        // reader explain why it is refused.
        const bool fourti2 =
            has_suffix(name, ".mat") ||
            (!file_exists(name) && (file_exists(name + ".mat") || file_exists(name + ".lat")));
        format = name != "-" && has_suffix(name, ".in") ? InputFormat::normaliz
                 : name != "-" && fourti2               ? InputFormat::fourti2
                                                        : InputFormat::equations;
    }
    project = name;
    // Done for a stated format as well, so "sys.mat" and "sys" name the same project. At most one
    // suffix goes: "a.eq.mat" becomes "a.eq".
    for (const char* suffix : {".mat", ".in", ".eq"}) {
        if (has_suffix(project, suffix)) {
            project.resize(project.size() - std::strlen(suffix));
            break;
        }
    }
    if (format == InputFormat::fourti2) {
        return read_fourti2_project(project, problem, error);
    }
    std::string text;
    if (!read_text(name, text, error)) {
        return false;
    }
    const std::string shown = name == "-" ? "<stdin>" : name;
    return format == InputFormat::normaliz ? read_normaliz_text(text, shown, problem, error)
                                           : read_equation_text(text, shown, problem, error);
}

}  // namespace brenvik_solve
