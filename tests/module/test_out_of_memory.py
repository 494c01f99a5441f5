"""When memory runs out, the module raises MemoryError in the call that
asked and keeps working once memory is back: no name it looks up is ever
missing afterwards. Runs in a child process under a limit of its address
space; there each allocation of a call is made to fail in turn (the test
hooks of the host's allocator), since a heap filled to its limit still has
free blocks of some sizes, and which allocation fails first is luck."""
import pytest

from childrun import spawn


def test_names_first_needed_when_memory_ran_out_work_later():
    pytest.importorskip("_testcapi")
    done = spawn("""
        import os, resource, _testcapi
        import oxu_ats
        from oxu_ats import Assertion, UUT
        with open("/proc/self/statm") as f:
            used = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
        resource.setrlimit(resource.RLIMIT_AS, (used + (256 << 20), resource.RLIM_INFINITY))
        uut = UUT("SN", 1)
        uut.append_assertion(Assertion("a", 1, 0, 2, "V"))
        a = uut.assertions[0]
        # Members not used before, each with names of its own to look up.
        steps = [lambda: uut.first_ng_item_name(), lambda: uut.get_assertion_by_name("a"),
                 lambda: uut.elapse, lambda: a.get_value(), lambda: a.get_unit(), lambda: a.get_result(),
                 lambda: a.export_config(), lambda: uut.is_ok, lambda: uut.summer, lambda: a.is_tbd()]
        failed = 0
        for step in steps:
            for n in range(200):
                _testcapi.set_nomemory(n, 0)
                try:
                    step()
                    break
                except MemoryError:
                    failed += 1
                finally:
                    _testcapi.remove_mem_hooks()
        for _ in range(2):
            for step in steps:
                step()
        print(failed > 0, uut.first_ng_item_name() == "", uut.get_assertion_by_name("a") is a, a.get_value(),
              a.get_unit(), a.get_result(), uut.summer, a.is_tbd())
    """, timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.splitlines() == ["True True True 1 V OK TBD False"]
