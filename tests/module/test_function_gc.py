"""The collector sees every object a function of the module holds."""
import gc

import pytest

import oxu_ats


class Text(str):
    """A text that can hold further objects, so it can close a cycle."""


@pytest.mark.parametrize("field", ["__module__", "__name__", "__qualname__", "__doc__"])
def test_fields_are_traversed(field):
    f = oxu_ats.Statistics.get_ok_percent
    held = Text("x") if field in ("__name__", "__qualname__") else object()
    before = getattr(f, field)
    setattr(f, field, held)
    try:
        assert any(r is held for r in gc.get_referents(f))
    finally:
        setattr(f, field, before)
    assert getattr(f, field) is before
