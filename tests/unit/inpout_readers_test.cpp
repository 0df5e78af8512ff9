/*
 * Runs read_equations and read_long_equations_para_olvidar on short texts and checks what they
 * return, store, print and leave open. Most tests go through read_with, which puts the text in a
 * temporary stream, gives the reader recognisable old values, captures its output and gathers
 * everything in an Outcome for comparison with a table row. The fixture InTempDir makes a fresh
 * directory current, so that a temporary file left behind by a reader is noticed. A replacement
 * mkstemp, steered by the counter mkstemp_successes_left, makes a chosen temporary file fail.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include <gtest/gtest.h>

#include "inpout.h"
#include "scratch_directory.h"
#include "support.h"

namespace {

// The number of mkstemp calls still to succeed before the next one fails; negative: no limit.
int mkstemp_successes_left = -1;

}  // namespace

// Stands in for the C library's mkstemp in this test program, to make its failures testable.
extern "C" int mkstemp(char* name_template) {
    // The counter stays at 0 after a failure, so further calls fail too until it is set again. The
    // name template is left as it was.
    if (mkstemp_successes_left == 0) {
        errno = EEXIST;
        return -1;
    }
    // A negative counter is not decremented and therefore never reaches 0: that is the unlimited
    // state.
    if (mkstemp_successes_left > 0) {
        --mkstemp_successes_left;
    }
    // With flags 0, mkostemp does the same work as mkstemp; calling mkstemp here would only call
    // this function again.
    return mkostemp(name_template, 0);
}

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh empty directory and checks that the test leaves nothing there.
class InTempDir : public testing::Test {
   protected:
    // Changing the working directory matters because the readers' trace shows file names without a
    // directory, which land wherever the process currently is.
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        // Has to be saved before the change, since TearDown returns to it.
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }

    void TearDown() override {
        // Collecting the names instead of counting them makes a failure tell which files stayed
        // behind.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << "files left behind in " << dir_.path();
        // The process leaves the scratch directory before dir_ is destroyed along with the
        // fixture.
        fs::current_path(previous_);
    }

   private:
    const support::ScratchDirectory dir_{"inpout_readers"};
    fs::path previous_;
};

// An input stream holding `text`, in a file outside the test directory.
FILE* input_file(const std::string& text) {
    // The C library deletes such a file by itself when it is closed, so there is nothing for the
    // tests to remove. On failure the null pointer goes back to the caller, which has to check it.
    FILE* f = std::tmpfile();
    if (f != nullptr) {
        std::fputs(text.c_str(), f);
        // Besides going back to the first character, this writes out the buffered text; the
        // standard input test depends on that, because it reads the file through a copy of the
        // descriptor.
        std::rewind(f);
    }
    return f;
}

using Reader = int (*)(FILE*, _4ti2_::VectorArray&, _4ti2_::Vector&, int&);

// What a single read produced, with defaults that stand when the input stream could not be made.
struct Outcome {
    int result = -1;
    std::vector<std::vector<long long>> A;
    int cols = -1;
    std::vector<long long> b;
    int flag = -1;
    std::string out;
    std::string err;
    // Descriptors open after the read minus those open before it; anything but 0 means that the
    // reader did not close a file.
    long open_files_gained = 0;
};

// Counts the entries that Linux lists for this process. The descriptor that the iteration itself
// needs is included each time and cancels out when two counts are subtracted.
long open_files() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// What the caller holds before a read: recognisable when a failing read leaves it alone.
const std::vector<std::vector<long long>> untouched_A = {{9, 9, 9}};
const std::vector<long long> untouched_b = {9};
// Neither 0 nor 1, so it reveals whether a reader got as far as setting the flag. Failed reads in
// the tables can leave A and b alone and still set it; when a temporary file cannot be made, it
// must remain 7.
constexpr int untouched_flag = 7;

// Runs `reader` on `text`; with `successes` >= 0 only that many of its mkstemp calls succeed.
Outcome read_with(Reader reader, const std::string& text, int successes = -1) {
    // Taken before the input stream is opened, and compared after that stream is closed, so that
    // the difference counts only what the reader left open.
    const long open_before = open_files();
    FILE* in = input_file(text);
    Outcome o;
    // EXPECT with an explicit return stands here because the ASSERT macros can only be used in
    // functions returning void.
    EXPECT_NE(in, nullptr);
    if (in == nullptr) {
        return o;
    }
    // These values must agree with untouched_A, untouched_b and the 3 columns that the tables
    // expect after a read that stores nothing.
    _4ti2_::VectorArray A = support::mat({{9, 9, 9}});
    _4ti2_::Vector b = support::vec({9});
    int flag = untouched_flag;
    // Capturing calls mkstemp too: limit only the reader's calls.
    const support::Captured c = support::capture([&] {
        mkstemp_successes_left = successes;
        o.result = reader(in, A, b, flag);
        // Lifts the limit before the capture ends, so that neither the capture nor a later test
        // runs into a failing mkstemp.
        mkstemp_successes_left = -1;
    });
    std::fclose(in);
    o.open_files_gained = open_files() - open_before;
    o.A = support::entries(A);
    o.cols = A.get_size();
    o.b = support::entries(b);
    o.flag = flag;
    o.out = c.out;
    o.err = c.err;
    return o;
}

// The trace names the two temporary files: checks that each name comes from the template and
// writes it back as the template, so that the rest of the trace can be compared exactly.
std::string mask_file_names(const std::string& out) {
    // Group 1 is the line up to and including 4ti2, group 3 the six characters that mkstemp filled
    // in. The anchors work per line because of the multiline flag. A name of another shape is not
    // replaced, and the comparison that follows fails.
    static const std::regex names("^(Fichero de (coef\\.|indep\\.) : 4ti2)([A-Za-z0-9]{6})$",
                                  std::regex::multiline);
    return std::regex_replace(out, names, "$1XXXXXX");
}

// Input and expected outcome of one read, shared by the tables of both readers.
struct ReaderCase {
    std::string name;
    std::string input;
    int result;
    std::vector<std::vector<long long>> A;
    // Needed beside A, since an expected matrix without rows says nothing about its columns.
    int cols;
    std::vector<long long> b;
    int flag;
    std::string err;
    // For read_long_equations_para_olvidar, the trace after its three opening lines. The
    // read_equations test does not look at it, so its rows leave it empty.
    std::string out;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

std::string case_name(const testing::TestParamInfo<ReaderCase>& info) {
    return info.param.name;
}

// Compares all but the standard output, which each test checks itself because the two readers
// trace differently.
void expect_outcome(const ReaderCase& c, const Outcome& o) {
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.A, c.A);
    EXPECT_EQ(o.cols, c.cols);
    EXPECT_EQ(o.b, c.b);
    EXPECT_EQ(o.flag, c.flag);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.open_files_gained, 0);
}

// ---- read_equations ----

const std::string normales = "ecuaciones normales\n";
// One missing right-hand side produces both lines, in this order.
const std::string rhs_missing =
    "Error sintactico: dede especificar el termino independiente\n"
    "Error al leer el fichero de terminos indep.\n";

const std::string normales_range =
    "read_equations: numero fuera del rango de enteros de 32 bits.\n";

// InTempDir already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReadEquationsTest : public InTempDir, public testing::WithParamInterface<ReaderCase> {};

TEST_P(ReadEquationsTest, ReadsAsSpecified) {
    const ReaderCase& c = GetParam();
    // The parameter type Reader selects the overload of read_equations that takes a stream; the
    // one without it is tested separately below.
    const Outcome o = read_with(read_equations, c.input);
    expect_outcome(c, o);
    // The heading is the whole standard output, whether the read succeeds or fails.
    EXPECT_EQ(o.out, normales);
}

// 128 coefficients 1, each followed by a blank: exactly 256 characters before the '='.
const std::string ones_256 = [] {
    // Segment256 puts the equals sign directly after these characters and is read as 128
    // coefficients. Segment257 adds one blank in front, and the read then fails for want of a
    // right-hand side.
    std::string s;
    for (int i = 0; i < 128; ++i) {
        s += "1 ";
    }
    return s;
}();

// Failures come in two shapes. After a wrong count or an equation without coefficients, the
// equations completed before it are still stored: 1 2 = 3, 4 = 5. returns 0 but leaves the row 1 2
// with right-hand side 3. After a missing right-hand side or a number out of range, the old A and
// b stay, while the flag already reflects the right-hand sides read so far: it is 1 in
// CoefficientBeyond32Bits, where 1 = 1 came first.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadEquationsTest,
    testing::Values(
        ReaderCase{"TwoLines",
                   "2 3 -1 = 7,\n1 0 4 = 0.",
                   1,
                   {{2, 3, -1}, {1, 0, 4}},
                   3,
                   {7, 0},
                   1,
                   "",
                   ""},
        ReaderCase{"NoComma", "1 2 = 3 4 5 = 6.", 1, {{1, 2}, {4, 5}}, 2, {3, 6}, 1, "", ""},
        ReaderCase{"NoPoint", "1 2 = 3", 1, {{1, 2}}, 2, {3}, 1, "", ""},
        ReaderCase{"EmptyInput", "", 1, {}, 0, {}, 0, "", ""},
        ReaderCase{"Homogeneous", "1 -1 = 0.", 1, {{1, -1}}, 2, {0}, 0, "", ""},
        ReaderCase{"CountDiffers",
                   "1 2 = 3, 4 = 5.",
                   0,
                   {{1, 2}},
                   2,
                   {3},
                   1,
                   "Error sintactico: numero de coeficientes distinto al de la fila anterior\n",
                   ""},
        ReaderCase{"TailOfSegmentIgnored", "1 2 x 7 = 3.", 1, {{1, 2}}, 2, {3}, 1, "", ""},
        ReaderCase{"CommaBeforeEquals", "1 2, 3 = 4.", 0, untouched_A, 3, untouched_b, 0,
                   rhs_missing, ""},
        ReaderCase{"EqualsFirst", "= 5.", 1, {}, 0, {}, 0, "", ""},
        ReaderCase{"NoCoefficient",
                   "x = 5.",
                   0,
                   {},
                   0,
                   {},
                   0,
                   "Error sintactico: debe especificar al menos un coeficiente\n",
                   ""},
        ReaderCase{"NoCoefficientAfterEquations",
                   "1 = 2 - = 5.",
                   0,
                   {{1}},
                   1,
                   {2},
                   1,
                   "Error sintactico: debe especificar al menos un coeficiente\n",
                   ""},
        // The separator segment takes every character up to the next digit or '-', "x =" too:
        // 5 becomes a coefficient whose right-hand side is missing.
        ReaderCase{"SeparatorTakesNonDigits", "1 = 2 x = 5.", 0, untouched_A, 3, untouched_b, 1,
                   rhs_missing, ""},
        ReaderCase{"MinusStartsNextEquation", "1 = 2-3 = 4.", 1, {{1}, {-3}}, 1, {2, 4}, 1, "", ""},
        ReaderCase{"TextAfterPointNotRead", "1 = 1. 5 = 5.", 1, {{1}}, 1, {1}, 1, "", ""},
        ReaderCase{"EndsAfterEquals", "1 2 =", 0, untouched_A, 3, untouched_b, 0, rhs_missing, ""},
        ReaderCase{"Segment256",
                   ones_256 + "= 1.",
                   1,
                   std::vector<std::vector<long long>>{std::vector<long long>(128, 1)},
                   128,
                   {1},
                   1,
                   "",
                   ""},
        ReaderCase{"Segment257", " " + ones_256 + "= 1.", 0, untouched_A, 3, untouched_b, 0,
                   rhs_missing, ""},
        ReaderCase{"Int32Limits",
                   "2147483647 -2147483648 = -2147483648.",
                   1,
                   {{2147483647, -2147483648LL}},
                   2,
                   {-2147483648LL},
                   1,
                   "",
                   ""},
        // "%d" would read 2^32 + 1 as 1: a different system.
        ReaderCase{"CoefficientBeyond32Bits", "1 = 1, 4294967297 1 = 3.", 0, untouched_A, 3,
                   untouched_b, 1, normales_range, ""},
        ReaderCase{"CoefficientBelow32Bits", "-2147483649 = 1.", 0, untouched_A, 3, untouched_b, 0,
                   normales_range, ""},
        ReaderCase{"RightHandSideBeyond32Bits", "1 2 = 99999999999.", 0, untouched_A, 3,
                   untouched_b, 0, normales_range, ""}),
    case_name);

// Covers the overload that takes no stream, by putting a file in the place of descriptor 0.
TEST_F(InTempDir, ReadEquationsReadsStandardInput) {
    FILE* in = input_file("4 5 = 6,\n7 8 = 0.");
    ASSERT_NE(in, nullptr);
    // Keeps a second descriptor for the real standard input, without which it could not be
    // restored afterwards.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fileno(in), 0), 0);
    // An end-of-file or error mark left on stdin by earlier use would otherwise stop the read
    // before it starts.
    std::clearerr(stdin);
    _4ti2_::VectorArray A = support::mat({{9}});
    _4ti2_::Vector b = support::vec({9});
    int flag = untouched_flag;
    int result = -1;
    const support::Captured c = support::capture([&] { result = read_equations(A, b, flag); });
    // Restored before any result is checked, so that a failed expectation cannot leave later tests
    // reading from the file.
    ASSERT_EQ(dup2(saved, 0), 0);
    close(saved);
    // The read may have reached the end of the file, and that mark would outlast the exchange of
    // descriptors.
    std::clearerr(stdin);
    std::fclose(in);
    EXPECT_EQ(result, 1);
    // The 1 by 1 matrix passed in is replaced by one of 2 by 2, so the reader sets the size as
    // well as the entries.
    EXPECT_EQ(support::entries(A), (std::vector<std::vector<long long>>{{4, 5}, {7, 8}}));
    EXPECT_EQ(support::entries(b), (std::vector<long long>{6, 0}));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(c.out, normales);
    EXPECT_EQ(c.err, "");
}

// ---- read_long_equations_para_olvidar ----

const std::string largas =
    "ecuaciones largas\n"
    "Fichero de coef. : 4ti2XXXXXX\n"
    "Fichero de indep. : 4ti2XXXXXX\n";

const std::string largas_range =
    "read_long_equations_para_olvidar: numero fuera del rango de enteros de 32 bits.\n";

class ReadLongEquationsParaOlvidarTest : public InTempDir,
                                         public testing::WithParamInterface<ReaderCase> {};

TEST_P(ReadLongEquationsParaOlvidarTest, ReadsAndTracesAsSpecified) {
    const ReaderCase& c = GetParam();
    // All rows of this table get past the creation of both temporary files, which is why the three
    // opening lines can be put in front of every expected trace.
    const Outcome o = read_with(read_long_equations_para_olvidar, c.input);
    expect_outcome(c, o);
    EXPECT_EQ(mask_file_names(o.out), largas + c.out);
}

// Puts `text` at position `at` of a run of blanks of the given length.
std::string blanks_with(int length, int at, const std::string& text) {
    // The text replaces as many blanks as it has characters, so the length stays as given if the
    // text fits. With length 256 and position 254, the digits of 12 become the last two characters
    // of a chunk.
    std::string s(static_cast<std::size_t>(length), ' ');
    s.replace(static_cast<std::size_t>(at), text.size(), text);
    return s;
}

// In a line such as 3 * 87 (3), the first number is the coefficient, the second the characters
// taken for it, blanks included, and the third its position in the equation: in ThreeChunks 86
// blanks and one digit make 87. Where a number touches the end of a chunk, the two values after _d
// and _i add up to 256, as in 1 and 255, and each digit fetched from the next chunk is traced with
// cifra. So 12 followed by cifra 3 is stored as 123. The right-hand sides are listed twice, first
// as zeros and then as read back.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLongEquationsParaOlvidarTest,
    testing::Values(
        ReaderCase{"TwoLines",
                   "1 2 = 3,\n4 5 = 6.",
                   1,
                   {{1, 2}, {4, 5}},
                   2,
                   {3, 6},
                   1,
                   "",
                   "1 * 1 (1)\n"
                   "2 * 2 (2)\n"
                   "siguiente ecuacion.\n"
                   "\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 3\n"
                   "4 * 2 (1)\n"
                   "5 * 2 (2)\n"
                   "Num. de filas = 2\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 6\n"
                   "Termino indep. creado\n"
                   " 0  0 \n"
                   "Termino indep. leido\n"
                   " 3  6 \n"
                   " vacio?\n"
                   "2 x 2\n"},
        ReaderCase{"NoBlanks",
                   "3=5.",
                   1,
                   {{3}},
                   1,
                   {5},
                   1,
                   "",
                   "3 * 1 (1)\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 1\n"
                   "Termino indep. = 5\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   " 5 \n"
                   " vacio?\n"
                   "1 x 1\n"},
        // Chunks of 256, 256 and 88 characters; both boundaries fall in white space.
        ReaderCase{"ThreeChunks",
                   blanks_with(256, 0, "1") + blanks_with(256, 0, "2") + blanks_with(88, 86, "3") +
                       "= -10.",
                   1,
                   {{1, 2, 3}},
                   3,
                   {-10},
                   1,
                   "",
                   "1 * 1 (1)\n"
                   "devolucion.\n"
                   "2 * 1 (2)\n"
                   "devolucion.\n"
                   "3 * 87 (3)\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 3\n"
                   "Termino indep. = -10\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   "-10 \n"
                   " vacio?\n"
                   "1 x 3\n"},
        // "12" ends the first chunk, its last digit 3 comes after the boundary.
        ReaderCase{"NumberCutByChunk",
                   "5" + blanks_with(255, 253, "12") + "3 6 = 7.",
                   1,
                   {{5, 123, 6}},
                   3,
                   {7},
                   1,
                   "",
                   "5 * 1 (1)\n"
                   "_d 1, _i 255\n"
                   "12cifra 3,  (2)\n"
                   "devolucion.\n"
                   "6 * 2 (3)\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 3\n"
                   "Termino indep. = 7\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   " 7 \n"
                   " vacio?\n"
                   "1 x 3\n"},
        // The digits after the boundary run up to the '='; the last of them is left in the
        // buffer, where the separator scan that fails on the blank after 5 finds it.
        ReaderCase{"CutNumberRunsToEquals",
                   "5" + blanks_with(255, 252, "-12") + "34= 5 .",
                   0,
                   {{5, -1234}},
                   2,
                   {5},
                   1,
                   "Error sintactico: debe especificar al menos un coeficiente\n"
                   "Error sintactico: numero de coeficientes distinto al de la fila anterior\n",
                   "5 * 1 (1)\n"
                   "_d 1, _i 255\n"
                   "-12cifra 3, cifra 4,  (2)\n"
                   "Salio el caracter 4"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 5\n"
                   "devolucion.\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   " 5 \n"
                   " vacio?\n"
                   "1 x 2\n"},
        ReaderCase{"BlankBeforePoint",
                   "1 2 = 3 .",
                   0,
                   {{1, 2}},
                   2,
                   {3},
                   1,
                   "Error sintactico: debe especificar al menos un coeficiente\n"
                   "Error sintactico: numero de coeficientes distinto al de la fila anterior\n",
                   "1 * 1 (1)\n"
                   "2 * 2 (2)\n"
                   "Salio el caracter 1"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 3\n"
                   "devolucion.\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   " 3 \n"
                   " vacio?\n"
                   "1 x 2\n"},
        ReaderCase{"NothingAfterCoefficients", "1 2", 0, untouched_A, 3, untouched_b, 0,
                   "Error sintactico: no hay termino independiente\n"
                   "Error sintactico: dede especificar el termino independiente\n"
                   "Error al leer el fichero de terminos indep.\n",
                   "1 * 1 (1)\n"
                   "2 * 2 (2)\n"
                   "devolucion.\n"
                   "Termino indep. creado\n"
                   " 0 \n"},
        ReaderCase{"EmptyInput", "", 0, untouched_A, 3, untouched_b, 0,
                   "Error sintactico: no hay termino independiente\n"
                   "Error sintactico: dede especificar el termino independiente\n"
                   "Error al leer el fichero de terminos indep.\n",
                   "Termino indep. creado\n"
                   " 0 \n"},
        ReaderCase{"CountDiffers",
                   "1 2 = 3,4 = 5.",
                   0,
                   {{1, 2}},
                   2,
                   {3},
                   1,
                   "Error sintactico: numero de coeficientes distinto al de la fila anterior\n",
                   "1 * 1 (1)\n"
                   "2 * 2 (2)\n"
                   "siguiente ecuacion.\n"
                   "\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 3\n"
                   "4 * 1 (1)\n"
                   "Termino indep. creado\n"
                   " 0 \n"
                   "Termino indep. leido\n"
                   " 3 \n"
                   " vacio?\n"
                   "1 x 2\n"},
        // An equation without coefficients sets the previous count to 0, so the next one is
        // not compared with it and the coefficient file holds too few numbers to read back.
        ReaderCase{"CoefficientFileShort", "x = 5, 1 2 = 3.", 0, untouched_A, 3, untouched_b, 1,
                   "Error sintactico: debe especificar al menos un coeficiente\n"
                   "Error al leer el fichero de coef.\n",
                   "siguiente ecuacion.\n"
                   "\n"
                   "Num. de filas = 1\n"
                   "Num. de columnas = 0\n"
                   "Termino indep. = 5\n"
                   "1 * 2 (1)\n"
                   "2 * 2 (2)\n"
                   "Num. de filas = 2\n"
                   "Num. de columnas = 2\n"
                   "Termino indep. = 3\n"
                   "Termino indep. creado\n"
                   " 0  0 \n"
                   "Termino indep. leido\n"
                   " 5  3 \n"
                   " vacio?\n"
                   "2 x 2\n"},
        // "%d" would read 2^32 + 1 as 1 and 99999999999 as 1215752191.
        ReaderCase{"CoefficientBeyond32Bits", "4294967297 1 = 3.", 0, untouched_A, 3, untouched_b,
                   0, largas_range, ""},
        ReaderCase{"RightHandSideBeyond32Bits", "1 2 = 99999999999.", 0, untouched_A, 3,
                   untouched_b, 0, largas_range,
                   "1 * 1 (1)\n"
                   "2 * 2 (2)\n"},
        // The digits of a number cut by the boundary make it leave the 32-bit range.
        ReaderCase{"CutNumberBeyond32Bits", blanks_with(256, 254, "12") + "3456789012 = 1.", 0,
                   untouched_A, 3, untouched_b, 0, largas_range,
                   "_d 0, _i 256\n"
                   "12cifra 3, cifra 4, cifra 5, cifra 6, cifra 7, cifra 8, cifra 9, cifra 0, "
                   "cifra 1, cifra 2,  (1)\n"}),
    case_name);

// "-1 " written 100 times: the 86th sign is the last character of the first chunk and must
// stay with the digit that the next chunk begins with.
TEST_F(InTempDir, ParaOlvidarKeepsASignAtTheEndOfAChunk) {
    // Each repetition has 3 characters, so the 86th sign has index 85 * 3 = 255, the last of the
    // first 256.
    std::string input;
    for (int i = 0; i < 100; ++i) {
        input += "-1 ";
    }
    const Outcome o = read_with(read_long_equations_para_olvidar, input + "= -100.");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.A, (std::vector<std::vector<long long>>{std::vector<long long>(100, -1)}));
    EXPECT_EQ(o.b, std::vector<long long>{-100});
    EXPECT_EQ(o.err, "");
    // The 86th number takes 2 characters, sign and digit, because the blank before it went with
    // the first chunk; its neighbours take 3. A sign lost at the boundary would turn this entry
    // into 1.
    EXPECT_NE(o.out.find("-1 * 3 (85)\ndevolucion.\n-1 * 2 (86)\n-1 * 3 (87)\n"),
              std::string::npos);
}

// ---- both readers when a temporary file cannot be made ----

// A reader whose mkstemp calls succeed only `successes` times: it fails, leaves the caller's
// system alone and closes and removes what it made (InTempDir checks the directory).
struct TempFileCase {
    std::string name;
    Reader reader;
    // With 0 the first temporary file fails, with 1 the first is made and the second fails.
    int successes;
    std::string out;  // with the file names masked
    std::string err;
};

void PrintTo(const TempFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TempFileFailures : public InTempDir, public testing::WithParamInterface<TempFileCase> {};

TEST_P(TempFileFailures, LeaveNothingBehind) {
    const TempFileCase& c = GetParam();
    // The input is a valid system, so only the failing mkstemp can make the result 0.
    const Outcome o = read_with(c.reader, "1 = 1.", c.successes);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.A, untouched_A);
    EXPECT_EQ(o.b, untouched_b);
    // The reader has to give up before it touches the flag, unlike the syntax failures in the
    // tables above.
    EXPECT_EQ(o.flag, untouched_flag);
    // In the ParaOlvidarSecondFile case the name of the first file has been printed before the
    // second one fails, so masking is needed here too.
    EXPECT_EQ(mask_file_names(o.out), c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.open_files_gained, 0);
}

// The expected output also fixes the order of steps: read_long_equations_para_olvidar prints a
// file's name only once that file exists, so the first case shows the heading alone and the second
// one name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TempFileFailures,
    testing::Values(
        TempFileCase{"ReadEquationsFirstFile", read_equations, 0, normales,
                     "No se pudo crear el fichero temporal de coef.\n"},
        // The first file exists when the second cannot be made: it must not stay behind.
        TempFileCase{"ReadEquationsSecondFile", read_equations, 1, normales,
                     "No se pudo crear el fichero temporal termino indep.\n"},
        TempFileCase{"ParaOlvidarFirstFile", read_long_equations_para_olvidar, 0,
                     "ecuaciones largas\n",
                     "No se pudo obtener el nombre del fichero temporal de coef.\n"},
        TempFileCase{"ParaOlvidarSecondFile", read_long_equations_para_olvidar, 1,
                     "ecuaciones largas\nFichero de coef. : 4ti2XXXXXX\n",
                     "No se pudo obtener el nombre del fichero temporal termino indep.\n"}),
    [](const testing::TestParamInfo<TempFileCase>& info) { return info.param.name; });

}  // namespace
