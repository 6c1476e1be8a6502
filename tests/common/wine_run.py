"""Running a program under Wine and reading what it printed."""
import re
import subprocess
import tempfile

# What Wine prints when a Windows program dies of an exception (a crash dialog
# on Windows), and what the drawing layer prints when GDI+ objects outlive GDI+
# or a bitmap goes before the Graphics that draws on it, and a heap error
# found by Wine's heap checking when it is on. Any of these in a
# program's output is a fault, whatever its exit code.
FAULT = re.compile(r"\bUnhandled\b|page fault|GDI\+ shut down with|GDI\+: \d+ images were disposed|(err|warn):heap:")


def faults(text):
    """The lines of `text` that report a fault; empty when there are none."""
    return [line for line in text.splitlines() if FAULT.search(line)]


def check_no_faults(text, what):
    found = faults(text)
    assert not found, f"{what} reported a fault:\n" + "\n".join(found[:20])


def run_wine(args, env, timeout=120):
    """Runs `wine ARGS...`; returns a CompletedProcess whose stdout and stderr are bytes.

    What it prints goes through files, not pipes: processes Wine starts on the way (its services, the
    desktop) inherit the standard handles and outlive the program while the test's server runs, and a
    pipe one of them holds never reaches its end."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(["wine", *map(str, args)], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(args, code, out.read(), err.read())
    check_no_faults((done.stdout + done.stderr).decode("utf-8", errors="replace"), f"wine {args[0]}")
    return done
