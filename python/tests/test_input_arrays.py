"""Every accepted form of the expression values gives the matrices of the
same values as C-ordered float32."""

import numpy as np
import pytest

import tolbrane
from conftest import mixed_values


class ArrayLike:
    """Anything with __array__, as a pandas DataFrame has it."""

    def __init__(self, values):
        self.values = values

    def __array__(self, dtype=None):
        return self.values if dtype is None else self.values.astype(dtype)


VALUES = mixed_values(24, 19, seed=11)

FORMS = {
    "float64": lambda v: v.astype(np.float64),
    "Fortran order": np.asfortranarray,
    "Fortran float64": lambda v: np.asfortranarray(v.astype(np.float64)),
    "every other column of a wider array": lambda v: np.repeat(v, 2, axis=1)[:, ::2],
    "negative strides": lambda v: v[::-1, ::-1].copy()[::-1, ::-1],
    "read-only": lambda v: np.frombuffer(v.tobytes(), dtype=np.float32).reshape(v.shape),
    "at an odd address": lambda v: np.frombuffer(b"\0" + v.tobytes(), dtype=np.float32, offset=1).reshape(v.shape),
    "big-endian": lambda v: v.astype(">f4"),
    "float16 of exact values": lambda v: v.astype(np.float16),
    "array-like object": ArrayLike,
    "nested lists": lambda v: v.tolist(),
}


@pytest.fixture(params=FORMS.values(), ids=FORMS.keys())
def form(request):
    return request.param


def exactly_representable(values):
    # float16 holds these quarter steps exactly; other forms hold any float32.
    return np.rint(values * 4) / 4


def test_mi_matrix_is_the_same_for_every_form(form):
    values = exactly_representable(VALUES).astype(np.float32)
    expected = tolbrane.mi_matrix(values)
    np.testing.assert_array_equal(tolbrane.mi_matrix(form(values)), expected)


def test_correlation_matrix_is_the_same_for_every_form(form):
    values = exactly_representable(VALUES).astype(np.float32)
    expected = tolbrane.correlation_matrix(values, 2, 0.5)
    for got, want in zip(tolbrane.correlation_matrix(form(values), 2, 0.5), expected):
        np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("dtype", [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint64])
def test_integer_values_score_as_the_same_floats(dtype):
    values = np.nan_to_num(VALUES).astype(np.int64) % 17
    floats = values.astype(np.float32)
    np.testing.assert_array_equal(tolbrane.mi_matrix(values.astype(dtype)), tolbrane.mi_matrix(floats))
    np.testing.assert_array_equal(tolbrane.correlation_matrix(values.astype(dtype))[0],
                                  tolbrane.correlation_matrix(floats)[0])


def test_float64_values_are_rounded_to_float32_as_the_reader_rounds_them():
    # 1.99999999 reads as 2.0f in a table, so it is in bin 2, not bin 1.
    values = np.array([[1.99999999, 1, 3, 3], [2, 1, 3, 3], [1, 1, 3, 3]], dtype=np.float64)
    matrix = tolbrane.mi_matrix(values, threshold=0.99)
    assert matrix[0, 1] == 100 and matrix[1, 0] == 100
    assert matrix[0, 2] < 100


def test_any_nan_marks_a_missing_value():
    values = VALUES.astype(np.float64)
    negative_nan = values.copy()
    negative_nan[np.isnan(values)] = -np.nan
    np.testing.assert_array_equal(tolbrane.mi_matrix(negative_nan), tolbrane.mi_matrix(VALUES))
    np.testing.assert_array_equal(tolbrane.correlation_matrix(negative_nan)[0], tolbrane.correlation_matrix(VALUES)[0])


def test_pandas_data_frame():
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(VALUES.astype(np.float64), index=[f"g{k}" for k in range(len(VALUES))])
    np.testing.assert_array_equal(tolbrane.mi_matrix(frame), tolbrane.mi_matrix(VALUES))


# What each entry point makes of values, as lists to compare.
RESULTS = {
    "mi_matrix": lambda values: tolbrane.mi_matrix(values).tolist(),
    "mi_links": lambda values: [array.tolist() for array in tolbrane.mi_links(values, threshold=0.3)],
    "correlation_matrix": lambda values: [array.tolist() for array in tolbrane.correlation_matrix(values, 1, 0.5)],
    "BinnedTable": lambda values: [array.tolist() for array in tolbrane.BinnedTable(values).links(threshold=0.3)],
}


@pytest.mark.parametrize("result", RESULTS.values(), ids=RESULTS.keys())
def test_pandas_nullable_columns_hold_numbers_and_pd_na_is_missing(result):
    pandas = pytest.importorskip("pandas")
    values = exactly_representable(VALUES).astype(np.float32)
    frame = pandas.DataFrame(values).astype("Float32")
    assert frame.isna().to_numpy().sum() == np.isnan(values).sum() > 0  # NaN became pd.NA
    assert result(frame) == result(values)
    counts = np.nan_to_num(values).astype(np.int64)
    counts_frame = pandas.DataFrame(counts).astype("Int64")
    counts_frame.iloc[3, 2] = pandas.NA
    with_missing = counts.astype(np.float32)
    with_missing[3, 2] = np.nan
    mixed = counts_frame.astype({1: "UInt16", 2: np.float64})
    assert result(counts_frame) == result(mixed) == result(with_missing)


def test_pandas_columns_of_other_kinds_are_not_numbers():
    pandas = pytest.importorskip("pandas")
    for kind in ["boolean", "string"]:
        frame = pandas.DataFrame(np.ones((3, 4))).astype({2: kind})
        with pytest.raises(TypeError, match="numbers"):
            tolbrane.mi_links(frame)


def test_input_array_is_left_unchanged():
    values = VALUES.copy()
    tolbrane.mi_matrix(values)
    tolbrane.correlation_matrix(values)
    np.testing.assert_array_equal(values, VALUES)


def masked_values():
    """VALUES with about a tenth of the entries masked, and numbers under the
    mask that would score otherwise."""
    values = exactly_representable(VALUES).astype(np.float32)
    mask = np.random.default_rng(5).uniform(size=values.shape) < 0.1
    hidden = values.copy()
    hidden[mask] = 16.0
    return np.ma.masked_array(hidden, mask=mask), np.where(mask, np.nan, values).astype(np.float32)


def test_masked_entries_are_missing_values():
    masked, missing = masked_values()
    np.testing.assert_array_equal(tolbrane.mi_matrix(masked), tolbrane.mi_matrix(missing))
    for got, want in zip(tolbrane.correlation_matrix(masked, 1, 0.5), tolbrane.correlation_matrix(missing, 1, 0.5)):
        np.testing.assert_array_equal(got, want)
    # The mask is what makes the difference.
    assert not np.array_equal(tolbrane.mi_matrix(masked.data), tolbrane.mi_matrix(missing))


def test_masked_arrays_of_every_kind():
    masked, missing = masked_values()
    expected = tolbrane.mi_matrix(missing)
    np.testing.assert_array_equal(tolbrane.mi_matrix(masked.astype(np.float64)), expected)
    np.testing.assert_array_equal(tolbrane.mi_matrix(np.ma.masked_array(np.asfortranarray(masked.data),
                                                                        mask=np.asfortranarray(masked.mask))),
                                  expected)
    # Nothing masked, as a mask of False or none at all.
    plain = exactly_representable(VALUES).astype(np.float32)
    for unmasked in [np.ma.masked_array(plain), np.ma.masked_array(plain, mask=False)]:
        np.testing.assert_array_equal(tolbrane.mi_matrix(unmasked), tolbrane.mi_matrix(plain))
    integers = np.ma.masked_array(np.arange(60).reshape(6, 10) % 17, mask=np.eye(6, 10, dtype=bool))
    floats = np.where(integers.mask, np.nan, integers.data).astype(np.float32)
    np.testing.assert_array_equal(tolbrane.mi_matrix(integers), tolbrane.mi_matrix(floats))
