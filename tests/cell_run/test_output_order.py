"""A text printed while another thread is still posting the call that
shows its batch is shown before anything its own thread posts afterwards."""
import threading

import wx

from cellrun_kit import output, pump


def test_a_text_joining_a_batch_still_being_posted_shows_before_its_threads_next_post(station, monkeypatch):
    cell = station.cell()
    real = wx.CallAfter
    in_post, b_done = threading.Event(), threading.Event()
    seen = []

    def call_after(fn, *args, **kwargs):
        # The first thread's show call is held in posting until the second
        # thread has printed and posted a call of its own.
        if threading.current_thread().name == "first" and not in_post.is_set():
            in_post.set()
            assert b_done.wait(5)
        return real(fn, *args, **kwargs)
    monkeypatch.setattr(wx, "CallAfter", call_after)

    def first():
        cell.print("A")

    def second():
        assert in_post.wait(5)
        cell.print("B")
        real(lambda: seen.append(output(cell)))
        b_done.set()

    threads = [threading.Thread(target=first, name="first"), threading.Thread(target=second, name="second")]
    for t in threads:
        t.start()
    assert pump(lambda: seen and not any(t.is_alive() for t in threads), timeout=10)
    for t in threads:
        t.join()
    assert seen == ["A\nB\n"]
    assert pump(lambda: output(cell) == "A\nB\n")
