"""A kept row is always true: whatever a kept unit's records are given
after it was kept, through their own members or again through `__init__`,
the next filter change shows the row as the records read."""
import gc
from fractions import Fraction

import pytest

from oxu_ats import Assertion, UUT


class Judged(Assertion):
    """A derived class that judges through its own update."""

    def update(self, value=None, lower=None, upper=None, unit=None, result=None, assert_time=None):
        super().update(value, lower, upper, unit, result, assert_time)


def unit_of(cell, first):
    uut = UUT("SN%d" % cell, cell)
    uut.append_assertion(first)
    uut.append_assertion(Assertion("second", 1.0, 0, 2, "V"))
    uut.done = True
    return uut


# (the first item, what is done to the unit once kept); an update judges
# by its own arguments only
CASES = {
    "plain-update": (lambda: Assertion("first", 1.0, 0, 2), lambda u: u.assertions[0].update(value=5.0, upper=2)),
    "list-value": (lambda: Assertion("first", [1, 2], result=True), lambda u: u.assertions[0].update(result=False)),
    "fraction-value": (lambda: Assertion("first", Fraction(1, 2), 0, 1),
                       lambda u: u.assertions[0].update(value=Fraction(3), upper=1)),
    "derived-update": (lambda: Judged("first", 1.0, 0, 2), lambda u: u.assertions[0].update(value=5.0, upper=2)),
    "init-again": (lambda: Assertion("first", 1.0, 0, 2), lambda u: u.assertions[0].__init__("renamed", 9, 0, 2)),
    "second-item": (lambda: Assertion("first", 1.0, 0, 2), lambda u: u.assertions[1].update(value=1.0, lower=3)),
    "appended": (lambda: Assertion("first", 1.0, 0, 2), lambda u: u.assertions.append(Assertion("late", 0, 1))),
    "unit-init-again": (lambda: Assertion("first", 1.0, 0, 2), lambda u: u.__init__("AGAIN", 1)),
}


def expected(panel, item):
    return [[u.serial_number, u.summer, u.first_ng_item_name()] for u in panel.get_uut_list()
            if item == "all" or u.cell_number == int(item)]


def shown(panel, helpers):
    return [r[2:5] for r in helpers.rows(panel)]


@pytest.mark.parametrize("case", list(CASES))
def test_a_kept_unit_changed_afterwards_shows_at_the_next_filter_change(panel, helpers, case):
    make, change = CASES[case]
    units = [unit_of(1, make()), unit_of(2, Assertion("first", 1.0, 0, 2)), unit_of(1, Assertion("x", 1, 0, 2))]
    for u in units:
        panel.append(u)
    for item in ("2", "all"):
        helpers.choose(panel, item)
    assert shown(panel, helpers) == [["SN1", "OK", ""], ["SN2", "OK", ""], ["SN1", "OK", ""]]
    change(units[0])
    for item in ("2", "all", "1", "all"):
        helpers.choose(panel, item)
        assert shown(panel, helpers) == expected(panel, item), item
    assert shown(panel, helpers)[0] != ["SN1", "OK", ""]


def test_a_kept_unit_built_again_is_walked_again(panel):
    uut = unit_of(1, Assertion("first", 1.0, 0, 2))
    panel.append(uut)
    assert not gc.is_tracked(uut)
    uut.__init__("AGAIN", 1)
    assert gc.is_tracked(uut)
    assert gc.is_tracked(uut.assertions) and gc.get_referrers(uut.done_event) is not None


def test_a_store_into_one_kept_unit_leaves_the_others_known(panel, helpers):
    units = [unit_of(i % 2 + 1, Assertion("first", 1.0, 0, 2)) for i in range(6)]
    for u in units:
        panel.append(u)
    helpers.choose(panel, "all")
    units[3].assertions[0].update(value=7.0, upper=2)
    for item in ("1", "all"):
        helpers.choose(panel, item)
    assert shown(panel, helpers)[3] == ["SN2", "NG", "first"]
    # The others read as kept: their records still rest.
    assert [gc.is_tracked(u.assertions[0]) for u in units] == [False] * 6
