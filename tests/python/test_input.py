"""The reader, the module's errors, and python3 -m brenvik.classic against the command line's
cases."""

import numpy as np
import pytest

import brenvik
from conftest import GOLDEN, ROOT, expect_golden_case

EXAMPLE = ROOT / "examples" / "example.eq"


@pytest.mark.parametrize("source", [EXAMPLE, str(EXAMPLE), EXAMPLE.read_text(),
                                    EXAMPLE.read_bytes(), "2 3 -1, 1 0 4 = 7 8."],
                         ids=["path", "str_path", "text", "bytes", "right_sides_last"])
def test_read_gives_the_system(source):
    A, b = brenvik.read(source)
    assert A.dtype == np.int64 and b.dtype == np.int64
    assert A.tolist() == [[2, 3, -1], [1, 0, 4]] and b.tolist() == [7, 8]


# Input that the reader rejects: the command line's case (its message in its stderr) or the
# text itself with the command line's message, and the English message of the ValueError.
REJECTED = [
    ("end_inside_number", None, "unexpected end of input: the system must end with '.'"),
    ("number_out_of_range", None, "a number beyond the range of 32-bit signed integers"),
    ("malformed_input", None,
     "unexpected character 'x': expected an integer, '=', ',' or '.'"),
    ("ragged_equations", None, "the equations have different numbers of coefficients"),
    ("text_after_point_stdin", None, "text after the final '.' of the system: \"x = 2.\""),
    ("long_text_after_point", None, "text after the final '.' of the system: "
     "\"0123456789 0123456789 0123456789 0123456...\""),
    ("1 2 ", "read_long_equations: fallo de lectura indeterminado.",
     "the input ended, or could not be read, before the system's final '.'"),
    ("1 2 3 = 1 2.", "read_long_equations: hay 3 coeficientes para 2 ecuaciones de 3 incognitas.",
     "3 coefficients do not make 2 equations in 3 unknowns"),
]


def test_every_case_the_reader_rejects_is_in_the_table():
    cases = {folder.name for folder in GOLDEN.iterdir()
             if (folder / "stdin").exists() and not (folder / "args").exists() and
             (folder / "status").exists() and (folder / "status").read_text().strip() == "255"}
    assert cases <= {source for source, _, _ in REJECTED}


@pytest.mark.parametrize("source, command_line_message, message", REJECTED,
                         ids=[f"case{i}" for i in range(len(REJECTED))])
def test_bad_input_is_a_value_error_in_english(capfd, source, command_line_message, message):
    folder = GOLDEN / source
    if command_line_message is None:
        text = (folder / "stdin").read_bytes()
        command_line_message = (folder / "stderr").read_text().rstrip("\n")
    else:
        text = source.encode()
    with pytest.raises(ValueError) as raised:
        brenvik.read(text)
    assert str(raised.value) == message
    assert raised.value.command_line_message == command_line_message
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("A, b, error", [
    ([1, 2], None, ValueError),
    ([[1, 2], [3]], None, ValueError),
    ([[1, 2]], [1, 2], ValueError),
    ([[1, 2**31]], [1], ValueError),
    ([[1, 2]], [-(2**31) - 1], ValueError),
    ([[1, 2**70]], [1], ValueError),
    ([[1.5, 2]], [1], TypeError),
    (np.array([[1.0, 2.0]]), [1], TypeError),
    ([["1", 2]], [1], TypeError),
], ids=["one_dimension", "ragged", "b_length", "coefficient_range", "right_side_range",
        "beyond_64_bits", "float", "float_array", "text"])
def test_bad_arguments(A, b, error):
    with pytest.raises(error):
        brenvik.solve(A, b)


@pytest.mark.parametrize("workers", [0, -1, 1.5, True, 10**6, 2**40])
def test_bad_worker_counts(workers):
    with pytest.raises(ValueError):
        brenvik.solve([[1, 1]], [1], workers=workers)


@pytest.mark.parametrize("options, error", [
    ({"time_limit": 0}, ValueError),
    ({"time_limit": -1}, ValueError),
    ({"time_limit": float("nan")}, ValueError),
    ({"time_limit": True}, ValueError),
    ({"time_limit": "1"}, ValueError),
    ({"stop": 1}, TypeError),
], ids=["zero_time", "negative_time", "nan_time", "bool_time", "text_time", "stop_not_callable"])
def test_bad_time_limits_and_stops(options, error):
    with pytest.raises(error):
        brenvik.solve([[1, 1]], [1], **options)


def test_a_system_beyond_the_machine_is_a_memory_error(capfd):
    with pytest.raises(MemoryError) as raised:
        brenvik.solve(np.ones((1, 10000), dtype=np.int64), [1])
    assert str(raised.value) == "the system needs more memory than the machine has"
    assert raised.value.command_line_message == (
        GOLDEN / "memory_ten_thousand_unknowns" / "stderr").read_text().rstrip("\n")
    assert capfd.readouterr() == ("", "")


def test_a_system_proved_to_have_only_zero_needs_no_memory():
    # Beyond the machine by the estimate, but x = 0 is its only nonnegative solution.
    assert brenvik.solve(np.ones((1, 10000), dtype=np.int64)).shape == (0, 10000)


def golden_cases():
    """The command line's cases that run without a copy of the program of their own."""
    for folder in sorted(GOLDEN.iterdir()):
        if not (folder / "alone").exists() and not (folder / "stdin.cmake").exists():
            yield pytest.param(folder, id=folder.name)


@pytest.mark.parametrize("folder", golden_cases())
def test_python_m_brenvik_classic_behaves_as_the_command_line(tmp_path, folder):
    expect_golden_case(tmp_path, folder, "brenvik.classic")
