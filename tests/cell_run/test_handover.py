"""Hand-overs from the test thread to the GUI thread: operator dialogs, the
script's own functions, the display updates, the serial number."""
import threading

import pytest
import wx

from cellrun_kit import output, press_start, pump, run_to_end, shared


@pytest.mark.parametrize("answer_true, accept_text", [(True, True), (False, False)])
def test_dialogs_of_a_running_script(station, operator, answer_true, accept_text):
    operator.answer_true = answer_true
    operator.accept_text = accept_text
    frame = station.frame({"script": "cr_pass.py"}, {"script": "cr_dialogs.py"})
    cell = frame._cells[1]
    press_start(cell)
    run_to_end(cell)
    answers = shared(frame, "answers")
    assert answers == {"input": "typed text" if accept_text else None,
                       "runner_question": answer_true, "cell_question": answer_true,
                       "own_answers": answer_true, "notice": None}

    assert operator.text_dialogs == [{"message": "Your name?", "caption": "Cell 2", "parent": cell,
                                      "style": wx.OK | wx.CANCEL | wx.CENTRE}]
    asked = [(q["question"], q["true"], q["false"]) for q in operator.questions]
    # The runner's default second answer is "No", the cell's own "no".
    assert asked == [("Ready?", "Yes", "No"), ("Really?", "Yes", "no"), ("Colour?", "Red", "Blue")]
    assert {(q["caption"], q["parent"]) for q in operator.questions} == {("Cell 2", cell)}
    assert operator.notices == [("Insert the unit", "Cell 2")]


def test_real_question_dialog_answered_by_its_button(station, monkeypatch):
    # Only the real dialog here: the operator presses its true answer.
    frame = station.frame({"script": "cr_dialogs.py"})
    cell = frame._cells[0]
    monkeypatch.setattr(wx, "TextEntryDialog", _cancelled_text_entry())
    import oxu_wxtools
    monkeypatch.setattr(oxu_wxtools.MB, "Notice", staticmethod(lambda *a, **k: wx.ID_OK))
    seen = []

    def answer():
        dialogs = [w for w in wx.GetTopLevelWindows()
                   if isinstance(w, oxu_wxtools.TrueOrFalseDialog) and w.IsModal()]
        if not dialogs:
            wx.CallLater(20, answer)
            return
        d = dialogs[0]
        seen.append((d.GetTitle(), d.ui_true.GetLabel(), d.ui_false.GetLabel()))
        button = d.ui_true if len(seen) != 2 else d.ui_false
        event = wx.CommandEvent(wx.wxEVT_BUTTON, button.GetId())
        event.SetEventObject(button)
        button.GetEventHandler().ProcessEvent(event)
        if len(seen) < 3:
            wx.CallLater(20, answer)

    wx.CallLater(20, answer)
    press_start(cell)
    run_to_end(cell)
    assert seen == [("Cell 1", "Yes", "No"), ("Cell 1", "Yes", "no"), ("Cell 1", "Red", "Blue")]
    answers = shared(frame, "answers")
    assert (answers["runner_question"], answers["cell_question"], answers["own_answers"]) == \
        (True, False, True)
    assert answers["input"] is None


def _cancelled_text_entry():
    class Cancelled(wx.TextEntryDialog):
        def ShowModal(self):
            return wx.ID_CANCEL
    return Cancelled


@pytest.mark.parametrize("debug", [False, True])
def test_handovers_of_a_running_script(station, debug):
    frame = station.frame({"script": "cr_handover.py"})
    frame._in_debug_mode = debug
    cell = frame._cells[0]
    press_start(cell, "typed")
    run_to_end(cell)
    seen = shared(frame, "seen")

    assert seen["seven"] == 7
    assert seen["call"] == (True, (1, 2), {"k": 3})
    assert seen["delayed"] == (True, ("later",), {})
    assert seen["no_wait"] is None

    # The unit's serial number is in place when set_serial_number returns.
    assert seen["unit_sn"] == "SN001" and seen["field_sn"] == "SN001"
    assert cell.uut.serial_number == "SN001"

    assert seen["gauge_low"] == 0
    assert seen["gauge_high"] == 100
    assert seen["gauge_fraction"] == 42
    assert seen["gauge_increased"] == 100
    assert seen["gauge_sum"] == 50
    assert seen["prompt"] == "Measuring"

    assert output(cell) == "\n3\nab\n" + ("debug line\n" if debug else "")

    # Threads of the script's own: no check point, no done, but waiting works.
    assert seen["own_thread_check_abort"] == ("AttributeError", "Not in cell test thread.")
    assert seen["own_thread_done"][0] == "RuntimeError"
    assert seen["own_thread_sn"] == "SN001"


def test_set_serial_number_before_any_start_changes_the_field_only(station):
    cell = station.cell()
    cell.set_serial_number(None)
    cell.ui_serial_number.SetValue("x")
    cell.set_serial_number("\t C7  ")
    assert cell.uut is None
    assert pump(lambda: cell.ui_serial_number.GetValue() == "C7")
    cell.set_serial_number(None)
    assert pump(lambda: cell.ui_serial_number.GetValue() == "")
    with pytest.raises(TypeError):
        cell.set_serial_number(5)


def test_waiting_operations_on_the_gui_thread_run_at_once(station, operator):
    cell = station.cell()
    ran_on = []

    def f(a, b=0):
        ran_on.append(threading.current_thread())
        return a + b

    assert cell.call_user_function(f, 3, b=4) == 7
    assert ran_on == [threading.current_thread()]
    cell.ui_serial_number.SetValue("  A7 ")
    assert cell.get_serial_number() == "A7"
    assert cell.ask_true_or_false("Now?") is True
    assert cell.input_text("Name?") == "typed text"
    assert cell.notice_box("Done") is None
    assert [q["false"] for q in operator.questions] == ["no"]


def test_posted_records_from_another_thread(station):
    cell = station.cell()
    box = {}

    def worker():
        box["record"] = cell.call_user_function_delay_wait(lambda: threading.current_thread())
        box["no_wait"] = cell.call_user_function_no_wait(lambda: None)

    t = threading.Thread(target=worker)
    t.start()
    t.join()
    record = box["record"]
    assert box["no_wait"] is None
    assert pump(lambda: record.event.is_set())
    record.wait()
    assert record.result is threading.main_thread()


@pytest.mark.parametrize("call", [
    lambda c: c.update_percentage("50"),
    lambda c: c.set_prompt(5),
    lambda c: c.print("x", 5),
    lambda c: c.notice_box(5),
    lambda c: c.ask_true_or_false("q", 1),
])
def test_refused_arguments_post_nothing(station, call):
    frame = station.frame({"script": "cr_pass.py"})
    from oxu_ats import CellRunnerBase

    class Probe(CellRunnerBase):
        def run(self):
            pass

        def cleanup(self):
            pass

    outcome = {}

    def on_test_thread():
        runner = Probe()
        try:
            call(runner)
        except TypeError as e:
            outcome["error"] = e

    cell = frame._cells[0]
    t = threading.Thread(target=on_test_thread)
    t.cell_proxy = cell
    t.start()
    t.join()
    assert isinstance(outcome.get("error"), TypeError)
    pump(timeout=0.1)
    assert output(cell) == "" and cell.ui_prompt.GetLabel() != "5"


def test_waiter_is_released_when_the_gui_side_refuses(station):
    cell = station.cell()
    box = {}
    t = threading.Thread(target=lambda: box.setdefault("answer", cell.input_text(5)))
    t.start()
    assert pump(lambda: not t.is_alive(), timeout=3.0), "the waiting thread was never released"
    assert box == {"answer": None}
