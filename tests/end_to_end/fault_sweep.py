#!/usr/bin/env python3
"""Fault-injection sweep of the built program.

Runs the program on a few boards, failing one system call of the run at a
time (each occurrence after the program's start, strace's `when=N`) with a
handful of errnos, in batch and in a pseudo-terminal, and checks after every
run that no input changed, that the list is a prefix of the complete list,
that the exit is a documented number at a documented location, and that the
run ended in time. Prints its counts; exits 1 on any violation, with the
command that reproduces it.

usage: fault_sweep.py PROGRAM INSTANT_PAUSES_SO MANUAL_PAGE
"""
import concurrent.futures
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading

from fault_sweep_boards import (BOARDS, PTY_BOARDS, feeder, list_path, make_board,
                                read_or_none, snapshot)

# (ENOENT, ENOTDIR, ELOOP and ENAMETOOLONG from a look that is no look by
# name, or from a directory read, must never pass for "no such file".)
ERRNOS = ["EIO", "ENOSPC", "EINTR", "EAGAIN", "EACCES", "EMFILE", "ENOMEM", "EFBIG",
          "ENOENT", "ENOTDIR", "ELOOP", "ENAMETOOLONG"]
# The calls through which the program decides on and moves its files and its
# screen: every occurrence gets every errno. Any other call (the signals'
# setup, the memory's) gets one errno an occurrence, in turn.
EVERY_ERRNO = {
    "openat", "newfstatat", "fstat", "statx", "getdents64", "read", "write", "close",
    "ftruncate", "ppoll", "poll", "ioctl", "fcntl", "pread64", "flock",
}
RUN_LIMIT_S = 20
SKIP = 77


def documented_exits(manual):
    """The manual page's exit numbers: 0 and 255 (EXIT STATUS) and every
    number of ERRORS ("151 to 159" a range), the one list of them."""
    text = open(manual, encoding="utf-8").read()
    section = text[text.index(".SH ERRORS"):]
    section = section[:section.index("\n.SH ", 1)]
    exits = {0, 255}
    for line in re.findall(r"^\.B ([0-9][0-9 to]*)$", section, re.M):
        ranged = re.fullmatch(r"(\d+) to (\d+)", line)
        if ranged:
            exits |= set(range(int(ranged.group(1)), int(ranged.group(2)) + 1))
        else:
            exits |= {int(number) for number in line.split()}
    return exits


def documented_locations(manual):
    """The manual page's STATEMENT LOCATIONS, the documented table."""
    text = open(manual, encoding="utf-8").read()
    section = text[text.index(".SH STATEMENT LOCATIONS"):]
    section = section[:section.index("\n.SH ", 1)]
    return set(re.findall(r"^\.B ([0-9A-F]{4}:[0-9A-F]{4})$", section, re.M))


class Run:
    def __init__(self, code, signal_number, output, timed_out, trace):
        self.code, self.signal, self.output = code, signal_number, output
        self.timed_out, self.trace = timed_out, trace


def strace_command(program, trace_file, inject):
    command = ["strace", "-qq", "-o", trace_file]
    if inject is None:
        command += ["-e", "trace=all"]
    else:
        call, errno_name, when = inject
        # Only the call that fails stops the program (a seccomp filter picks
        # it out; strace takes that only when it follows forks): every other
        # call runs at full speed, and `when` counts the same occurrences.
        command += ["-f", "--seccomp-bpf", "-e", "trace=" + call, "-e",
                    "inject=%s:error=%s:when=%d" % (call, errno_name, when)]
    return command + [program]


def wait_bounded(process):
    """Waits for `process` at most RUN_LIMIT_S, then kills it; whether it
    had to be killed."""
    try:
        process.wait(RUN_LIMIT_S)
        return False
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return True


def stop_feeder(writer):
    if writer is not None:
        writer.kill()
        writer.wait()


def outcome(process, output, timed_out):
    """The exit code (None after a signal), the signal, the output, and
    whether the run had to be killed."""
    code = process.returncode
    return (code if code >= 0 else None), (-code if code < 0 else 0), output, timed_out


def run_batch(directory, layout, command, env):
    stdin = open(os.path.join(directory, layout["stdin"]) if layout["stdin"] != "/dev/null"
                 else os.devnull, "rb")
    out_path = os.path.join(directory, layout["stdout"])
    stdout = open(out_path, "ab" if os.path.exists(out_path) else "wb")
    writer = feeder(directory, layout)
    try:
        process = subprocess.Popen(command, cwd=directory, stdin=stdin, stdout=stdout,
                                   stderr=subprocess.DEVNULL, env=env)
        timed_out = wait_bounded(process)
    finally:
        stdin.close()
        stdout.close()
        stop_feeder(writer)
    return outcome(process, read_or_none(out_path) or b"", timed_out)


def run_pty(directory, layout, command, env):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    writer = feeder(directory, layout)
    captured = bytearray()
    process = subprocess.Popen(command, cwd=directory, stdin=slave, stdout=slave,
                               stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    os.close(slave)

    def drain():
        while True:
            try:
                ready, _, _ = select.select([master], [], [], 0.2)
                if ready:
                    chunk = os.read(master, 65536)
                    if not chunk:
                        return
                    captured.extend(chunk)
                elif process.poll() is not None:
                    return
            except OSError:
                return

    reader = threading.Thread(target=drain)
    reader.start()
    timed_out = wait_bounded(process)
    reader.join()
    os.close(master)
    stop_feeder(writer)
    return outcome(process, bytes(captured), timed_out)


def run_once(program, env, name, mode, inject):
    layout = BOARDS[name]
    directory = tempfile.mkdtemp(prefix="sweep-")
    try:
        make_board(layout, directory)
        before = snapshot(directory, layout)
        old_list = read_or_none(list_path(directory))
        trace_file = os.path.join(tempfile.gettempdir(), os.path.basename(directory) + ".trace")
        command = strace_command(program, trace_file, inject)
        runner = run_batch if mode == "batch" else run_pty
        code, signal_number, output, timed_out = runner(directory, layout, command, env)
        trace = open(trace_file, encoding="utf-8", errors="replace").read() if inject is None else ""
        if os.path.exists(trace_file):
            os.unlink(trace_file)
        after = snapshot(directory, layout)
        the_list = read_or_none(list_path(directory))
        if mode == "batch" and layout["stdout"] == "pcbfiles.lst":
            output = the_list or b""
        run = Run(code, signal_number, output, timed_out, trace)
        run.old_list = old_list
        return run, before == after, the_list
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# Calls that look at a file by its name: their ENOENT and ENOTDIR are the
# system's own "no such file", which the program rightly takes as absent.
BY_NAME = {"open", "openat", "stat", "lstat", "newfstatat", "statx", "access", "faccessat",
           "faccessat2", "readlink", "readlinkat"}


def errnos_for(call, line, index):
    """The errnos that a call's occurrence gets (its trace line tells a look
    at a descriptor, AT_EMPTY_PATH, from a look by name)."""
    errnos = ERRNOS if call in EVERY_ERRNO else [ERRNOS[index % len(ERRNOS)]]
    if call in BY_NAME and "AT_EMPTY_PATH" not in line:
        errnos = [e for e in errnos if e not in ("ENOENT", "ENOTDIR")]
    return errnos


def injection_points(trace):
    """(call, occurrence, trace line) of every call made once the program's
    main began."""
    counts, points, started = {}, [], False
    for line in trace.splitlines():
        match = re.match(r"^([a-z0-9_]+)\(", line)
        if not match:
            continue
        call = match.group(1)
        counts[call] = counts.get(call, 0) + 1
        # The program's first act: a write to a closed pipe becomes an error.
        if not started and call == "rt_sigaction" and "SIGPIPE" in line:
            started = True
        # (brk fails by returning the old break, never -1: an injected error
        # is no failure the system can give.)
        if started and call not in ("exit_group", "execve", "brk"):
            points.append((call, counts[call], line))
    return points


def check(name, mode, inject, reference, result, locations, exits):
    run, inputs_kept, the_list = result
    problems = []
    if run.timed_out:
        problems.append("no end within %d s" % RUN_LIMIT_S)
    if not inputs_kept:
        problems.append("an input changed")
    full = reference[2]
    untouched = the_list == run.old_list
    if reference[0].code == 0 and full is not None and the_list is not None and not untouched:
        if not full.startswith(the_list) and b"Config File Not Found!" not in run.output:
            problems.append("the list is no prefix of the complete list")
    text = run.output.decode("latin-1")
    fatal = re.findall(r"Runtime error (\d{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\.", text)
    if run.signal != 0:
        problems.append("ended by signal %d" % run.signal)
    elif run.code not in exits:
        problems.append("exit %s is no documented number" % run.code)
    elif fatal:
        number, where = fatal[-1]
        if int(number) != run.code:
            problems.append("exit %s after the line for %s" % (run.code, number))
        if where not in locations:
            problems.append("location %s is not documented" % where)
    elif run.code not in (0, 255) and the_list != full and inject[0] != "write":
        # (A failed write may be the very one that would have said so.)
        problems.append("exit %s without its line, the list short" % run.code)
    elif run.code == 0 and the_list != full and b"Config File Not Found!" not in run.output:
        problems.append("exit 0 with a list that is not the complete one")
    return problems


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, shim, manual = (os.path.abspath(arg) for arg in sys.argv[1:])
    if shutil.which("strace") is None or subprocess.call(
            ["strace", "-qq", "-o", os.devnull, "true"]) != 0:
        print("skipped: needs a working strace")
        return SKIP
    locations = documented_locations(manual)
    exits = documented_exits(manual)
    env = {"PATH": "/usr/bin:/bin", "LD_PRELOAD": shim, "ASAN_OPTIONS": "detect_leaks=0"}
    jobs = []
    references = {}
    for mode, names in (("batch", list(BOARDS)), ("pty", PTY_BOARDS)):
        for name in names:
            reference = run_once(program, env, name, mode, None)
            references[(name, mode)] = reference
            points = injection_points(reference[0].trace)
            for index, (call, when, line) in enumerate(points):
                errnos = errnos_for(call, line, index)
                jobs += [(name, mode, (call, errno_name, when)) for errno_name in errnos]
    violations = []
    counts = {}
    workers = max(2, len(os.sched_getaffinity(0)))
    # Processes, not threads: a run's own Python work (its board, its
    # snapshots, its pty's reader) would otherwise queue on one interpreter
    # lock, and the sweep would use three processors where it has more.
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        futures = {pool.submit(run_once, program, env, name, mode, inject): (name, mode, inject)
                   for name, mode, inject in jobs}
        for future in concurrent.futures.as_completed(futures):
            name, mode, inject = futures[future]
            result = future.result()
            key = "exit %s" % result[0].code if result[0].signal == 0 else "signal %d" % result[0].signal
            counts[key] = counts.get(key, 0) + 1
            for problem in check(name, mode, inject, references[(name, mode)], result, locations,
                                 exits):
                call, errno_name, when = inject
                violations.append("%s (%s board, %s): strace -e trace=%s -e inject=%s:error=%s:when=%d %s"
                                  % (problem, name, mode, call, call, errno_name, when, program))
    print("fault sweep: %d runs on %d boards, %d in a pseudo-terminal" %
          (len(jobs), len(BOARDS), sum(1 for job in jobs if job[1] == "pty")))
    print("  outcomes: " + ", ".join("%s: %d" % item for item in sorted(counts.items())))
    for violation in sorted(violations):
        print("VIOLATION " + violation)
    print("  %d violations" % len(violations))
    return 1 if violations else 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
