"""The window builds its parts from the module's names as bound at the time
of its construction."""
import pytest

import oxu_ats


@pytest.mark.parametrize("name, field", [
    ("Cell", lambda f: f._cells[0]),
    ("Statistics", lambda f: f._statistics),
    ("TestDataViewerFrame", lambda f: f._ATSFrame__test_data_viewer),
    ("_Callback", lambda f: f.cell_start_event),
])
def test_parts_come_from_the_names_bound_now(station, monkeypatch, name, field):
    original = getattr(oxu_ats, name)
    derived = type("Derived" + name.strip("_"), (original,), {})
    monkeypatch.setattr(oxu_ats, name, derived)
    frame = station.frame()
    assert type(field(frame)) is derived

