#!/usr/bin/env python3
"""The Windows executable run whole under Wine, as a sysop runs it.

Each case lays out a board in a temporary directory, runs the program there
with standard output redirected (a nightly batch) or in a tmux window (a
sysop at the console), and checks the list, the transcript or the screen and
the exit code against the same expectations as the Linux tests.

    end_to_end.py --list
    end_to_end.py --case NAME --program EXE --build-dir DIR --source-dir DIR --wine WINE
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import zipfile

ARGS = None


def heading(title):
    return b"File Area: " + title + b"\r\n\r\n"


def up_to_end_of_text(listing):
    end = listing.find(b"\x1a")
    return listing if end < 0 else listing[:end]


def config_for(areas):
    return b"".join(path + b"\r\n" + title + b"\r\n" for path, title in areas)


CLOSING_TRANSCRIPT = (
    "Finished!  Wrote to pcbfiles.lst.\n"
    "Quillaborontesvarnique 1.0\u00df\n"
    "\n" + " " * 26 + "Quillaborontesvarnique 1.0\u00df\n" + " " * 31 + "QUAB[VLX].[GOP]\n"
).encode("utf-8")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r:.400}\n  actual   {actual!r:.400}")


def write(board, name, data):
    path = os.path.join(board, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def read(board, name):
    with open(os.path.join(board, name), "rb") as source:
        return source.read()


def run(board, program=None, given=None):
    """Runs the program in `board` with standard output to a pipe, and
    standard input a pipe that gives `given` (or nothing)."""
    completed = subprocess.run(
        [ARGS.wine, program or ARGS.program],
        cwd=board,
        input=given if given is not None else b"",
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=60,
    )
    return completed.returncode, completed.stdout


def sample_board(board):
    shutil.copytree(os.path.join(ARGS.source_dir, "examples", "sample-board"), board,
                    dirs_exist_ok=True)
    lines = read(board, "pcbfile.cfg").split(b"\r\n")
    areas = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    expected = b"".join(heading(title) + up_to_end_of_text(read(board, path.decode()))
                        for path, title in areas)
    return areas, expected


def compare_with_linux_build(board, lay_out):
    """The list against the Linux build's on the same board, where that build
    is at hand beside this one (CI builds it first)."""
    linux_program = os.path.join(ARGS.source_dir, "build", "quillaborontesvarnique")
    if not os.access(linux_program, os.X_OK):
        print("no Linux build beside this one: compared with the model only")
        return
    linux_board = os.path.join(board, "linux")
    lay_out(linux_board)
    subprocess.run([linux_program], cwd=linux_board, stdout=subprocess.DEVNULL, check=True,
                   timeout=60)
    expect(read(board, "pcbfiles.lst") == read(linux_board, "pcbfiles.lst"),
           "the Windows list differs from the Linux build's")
    print("the same bytes as the Linux build's list")


def case_sample_board(board):
    areas, expected = sample_board(board)
    code, output = run(board)
    expect_equal(code, 0, "exit code")
    adding = b"".join(b"Adding " + path + b" to pcbfiles.lst\n" for path, _ in areas)
    expect_equal(output, adding + CLOSING_TRANSCRIPT, "transcript")
    expect_equal(read(board, "pcbfiles.lst"), expected, "list")
    compare_with_linux_build(board, sample_board)


def real_listings_board(board):
    source = os.path.join(ARGS.source_dir, "tests", "data", "real-listings")
    areas = []
    expected = b""
    for name in sorted(os.listdir(source)):
        if name == "SOURCES.md":
            continue
        data = read(source, name)
        # Backslashes, as a configuration written on DOS has them.
        path = ("areas\\" + name).encode()
        write(board, os.path.join("areas", name), data)
        areas.append((path, name.encode()))
        expected += heading(name.encode()) + up_to_end_of_text(data)
    expect(len(areas) == 8, "the eight real listings")
    write(board, "pcbfile.cfg", config_for(areas))
    return expected


def case_real_listings(board):
    expected = real_listings_board(board)
    code, output = run(board)
    expect_equal(code, 0, "exit code")
    list_bytes = read(board, "pcbfiles.lst")
    expect_equal(len(list_bytes), len(expected), "list size")
    expect(list_bytes == expected, "the list differs from the listings")
    compare_with_linux_build(board, real_listings_board)


def case_closed_standard_streams(board):
    # Closed standard handles are held by NUL: neither the list nor the
    # configuration takes their place.
    _, expected = sample_board(board)
    completed = subprocess.run(f"exec '{ARGS.wine}' '{ARGS.program}' <&- >&- 2>&-", shell=True,
                               cwd=board, timeout=60)
    expect_equal(completed.returncode, 0, "exit code")
    expect_equal(read(board, "pcbfiles.lst"), expected, "list")


def case_no_configuration(board):
    code, output = run(board)
    expect_equal((code, output), (0, b"Config File Not Found!\n"), "exit code and transcript")
    expect(not os.path.exists(os.path.join(board, "pcbfiles.lst")), "no list")


def case_standard_input(board):
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\n\r\n")
    write(board, "a.lst", b"first\r\n")
    code, output = run(board, given=b"from the pipe\r\n\x1aignored")
    expect_equal(code, 0, "exit code")
    expect_equal(output,
                 b"Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n" + CLOSING_TRANSCRIPT,
                 "transcript")
    expect_equal(read(board, "pcbfiles.lst"),
                 heading(b"A") + b"first\r\n" + heading(b"") + b"from the pipe\r\n", "list")


def runtime_error_number(output):
    start = output.rfind(b"Runtime error ")
    expect(start >= 0 and output.endswith(b".\r\n"), f"a runtime error line in {output!r}")
    return int(output[start + 14:start + 17])


def case_exit_codes(board):
    cases = [
        ("missing listing", b"missing.lst", None, 2),
        ("missing directory", b"nodir\\x.lst", None, 3),
        ("directory as listing", b"adir", "dir", 5),
    ]
    for name, path, prepare, number in cases:
        sub = os.path.join(board, name.replace(" ", "-"))
        write(sub, "pcbfile.cfg", config_for([(b"a.lst", b"A"), (path, b"Broken")]))
        write(sub, "a.lst", b"kept\r\n")
        if prepare == "dir":
            os.mkdir(os.path.join(sub, path.decode()))
        code, output = run(sub)
        expect_equal(code, number, f"{name}: exit code")
        expect_equal(runtime_error_number(output), number, f"{name}: runtime error line")
        expect(output.startswith(b"Adding a.lst to pcbfiles.lst\n"), f"{name}: transcript")
        if number == 2:
            # The line the README shows, as the Linux build prints it too.
            with open(os.path.join(ARGS.source_dir, "README.md"), "rb") as readme:
                documented = next(line.strip() for line in readme
                                  if line.startswith(b"Runtime error 002 at "))
            expect_equal(output.rsplit(b"\n", 2)[-2] + b"\n", documented + b"\r\n",
                         "the documented runtime error line")
        expect_equal(read(sub, "pcbfiles.lst"), heading(b"A") + b"kept\r\n",
                     f"{name}: the list keeps the areas before the failure")
    # A full disk: the list is a link to /dev/full, which Wine writes through.
    sub = os.path.join(board, "full-disk")
    write(sub, "pcbfile.cfg", config_for([(b"a.lst", b"A")]))
    write(sub, "a.lst", b"x" * 4096)
    os.symlink("/dev/full", os.path.join(sub, "pcbfiles.lst"))
    code, output = run(sub)
    expect_equal(code, 101, "full disk: exit code")
    expect_equal(runtime_error_number(output), 101, "full disk: runtime error line")


class Tmux:
    """A private tmux server with one 80x25 window running the program."""

    def __init__(self, board, command):
        self.socket = os.path.join(board, "tmux.sock")
        self.exit_file = os.path.join(board, "exit-code")
        # Wine leaves the terminal's line discipline as it is: the kernel
        # itself would echo "^C" and would stop Wine at Ctrl-Z. A Windows
        # console does neither, so neither does the terminal here.
        shell = (f"cd '{board}' && stty -echoctl susp undef && {command}; "
                 f"echo $? > '{self.exit_file}'; sleep 30")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", shell)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *arguments],
                              stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode()

    def screen(self):
        return self.tmux("capture-pane", "-p").split("\n")

    def colours(self):
        return self.tmux("capture-pane", "-p", "-e")

    def wait_for(self, text, timeout_s=60):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if any(text in row for row in self.screen()):
                return True
            time.sleep(0.2)
        return False

    def exit_code(self, timeout_s=60):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as source:
                    text = source.read().strip()
                if text:
                    return int(text)
            time.sleep(0.2)
        return None

    def screen_showing(self, text, timeout_s=10):
        """The screen once `text` shows: Wine's console process draws on the
        terminal on its own time, and may still be at it when the program
        has ended (on a busy machine, for a second or more)."""
        self.wait_for(text, timeout_s)
        return self.screen()

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


def case_screen(board):
    areas, expected = sample_board(board)
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.program}'")
    try:
        code = session.exit_code()
        screen = session.screen_showing("QUAB[VLX].[GOP]")
        colours = session.colours()
    finally:
        session.close()
    expect_equal(code, 0, "exit code")
    for row, (path, _) in enumerate(areas):
        expect_equal(screen[row].rstrip(), f"Adding {path.decode()} to pcbfiles.lst",
                     f"row {row + 1}")
    finished = len(areas)
    expect_equal(screen[finished].rstrip(), "Finished!  Wrote to pcbfiles.lst.", "finished row")
    expect_equal(screen[finished + 1].rstrip(), "Quillaborontesvarnique 1.0\u00df", "title row")
    expect_equal(screen[finished + 3].strip(), "Quillaborontesvarnique 1.0\u00df", "animated title")
    expect_equal(screen[finished + 4].strip(), "QUAB[VLX].[GOP]", "credit")
    # The lines are bright white (DOS colour 15), drawn in the console's
    # cells and shown by Wine's console as the terminal's bright white.
    expect("\x1b[97mAdding areas/comm.lst" in colours, f"colours on the screen: {colours[:300]!r}")
    expect_equal(read(board, "pcbfiles.lst"), expected, "list")


def case_break_key(board):
    # The second listing is typed at the console; Ctrl-C while it waits.
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\nTyped\r\n")
    write(board, "a.lst", b"kept\r\n")
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.program}'")
    try:
        expect(session.wait_for("Adding  to pcbfiles.lst"), f"the typed listing's line: "
               f"{session.screen()}")
        time.sleep(1)
        session.tmux("send-keys", "typed")
        expect(session.wait_for("typed"), "the typed keys are echoed")
        session.tmux("send-keys", "C-c")
        code = session.exit_code()
        screen = session.screen_showing("^C")
    finally:
        session.close()
    expect_equal(code, 255, "exit code")
    expect(any(row.rstrip().endswith("^C") for row in screen), f"^C on the screen: {screen}")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"A") + b"kept\r\n" + heading(b"Typed"),
                 "the list as far as it got")


def case_typed_listing(board):
    # A listing typed at the console: the program echoes the keys itself, a
    # backspace erases one, Enter gives CR LF, Ctrl-Z ends the text.
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\nTyped\r\n")
    write(board, "a.lst", b"x\r\n")
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.program}'")
    try:
        expect(session.wait_for("Adding  to pcbfiles.lst"), "the typed listing's line")
        time.sleep(1)  # the keys of a line typed before the read starts are the console's
        session.tmux("send-keys", "abc", "BSpace", "d", "Enter", "line two", "C-z")
        code = session.exit_code()
        screen = session.screen_showing("QUAB[VLX].[GOP]")
    finally:
        session.close()
    expect_equal(code, 0, "exit code")
    expect_equal([row.rstrip() for row in screen[2:5]],
                 ["abd", "line two", "Finished!  Wrote to pcbfiles.lst."], "echoed rows")
    expect_equal(read(board, "pcbfiles.lst"),
                 heading(b"A") + b"x\r\n" + heading(b"Typed") + b"abd\r\nline two", "list")


def case_break_during_animation(board):
    _, expected = sample_board(board)
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.program}'")
    try:
        expect(session.wait_for("Finished!"), "the closing lines")
        session.tmux("send-keys", "C-c")
        code = session.exit_code()
        screen = [row.rstrip() for row in session.screen_showing("^C")]
    finally:
        session.close()
    expect_equal(code, 255, "exit code")
    breaks = [row for row in screen if row.endswith("^C")]
    expect(len(breaks) == 1 and ("Quillaborontesvarnique" in breaks[0] or
                                 "QUAB[VLX].[GOP]" in breaks[0]),
           f"^C once, after the animation's drawing: {screen}")
    expect_equal(read(board, "pcbfiles.lst"), expected, "list")


def case_zip(board):
    subprocess.run(["cpack", "-G", "ZIP", "-B", board], cwd=ARGS.build_dir, check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    name = "quillaborontesvarnique-1.0-win64"
    archive = os.path.join(board, name + ".zip")
    expect(os.path.exists(archive), f"{archive} made")
    with zipfile.ZipFile(archive) as zipped:
        names = sorted(zipped.namelist())
        expect_equal(names, sorted(f"{name}/{f}" for f in
                                   ["LICENSE.txt", "README.txt", "quillaborontesvarnique.exe"]),
                     "the zip's files")
        for text in ("README.txt", "LICENSE.txt"):
            data = zipped.read(f"{name}/{text}")
            expect(b"\n" in data and data.count(b"\n") == data.count(b"\r\n"),
                   f"{text} has CR LF line ends")
        zipped.extractall(os.path.join(board, "unzipped"))
    program = os.path.join(board, "unzipped", name, "quillaborontesvarnique.exe")
    with open(program, "rb") as unzipped, open(ARGS.program, "rb") as built:
        expect(unzipped.read() == built.read(), "the zip holds the executable the tests ran")
    sample = os.path.join(board, "sample")
    _, expected = sample_board(sample)
    code, _ = run(sample, program)
    expect_equal(code, 0, "exit code of the unzipped program")
    expect_equal(read(sample, "pcbfiles.lst"), expected, "list of the unzipped program")
    # Only system DLLs: nothing of the compiler's runtime beside the executable.
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program],
                          stdout=subprocess.PIPE, check=True).stdout.decode()
    dlls = sorted({line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
                   if "DLL Name:" in line})
    # No USER32 either: with it loaded, Windows gives a console program no
    # logoff or shutdown event, and the list's last block would be lost then.
    expect(all(dll in {"kernel32.dll", "msvcrt.dll", "advapi32.dll"} or
               dll.startswith("api-ms-win-") for dll in dlls), f"DLLs needed: {dlls}")


def case_console_tests(board):
    # The unit tests that need a console, in the console Wine gives a program
    # started in a terminal; their report goes to a file.
    report = os.path.join(board, "report.txt")
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.unit_tests}' --gtest_filter='WindowsConsole*' "
                          f"> '{report}' 2>&1")
    try:
        code = session.exit_code()
    finally:
        session.close()
    with open(report, encoding="utf-8", errors="replace") as source:
        text = source.read()
    expect_equal(code, 0, f"exit code of the console tests:\n{text}")
    expect("[  PASSED  ] 9 tests." in text and "SKIPPED" not in text,
           f"all nine console tests ran:\n{text}")


def case_typed_con(board):
    # A listing named CON (with its colon, as DOS wrote it, too) is DOS
    # console input, as an empty path is: the keys are echoed and edited by
    # the program, not read blind.
    for name in (b"con", b"CON:"):
        sub = os.path.join(board, name.decode().strip(":"))
        write(sub, "pcbfile.cfg", b"a.lst\r\nA\r\n" + name + b"\r\nTyped\r\n")
        write(sub, "a.lst", b"x\r\n")
        session = Tmux(sub, f"'{ARGS.wine}' '{ARGS.program}'")
        try:
            expect(session.wait_for(f"Adding {name.decode()} to pcbfiles.lst"),
                   "the typed listing's line")
            time.sleep(1)
            session.tmux("send-keys", "abx", "BSpace", "c", "Enter", "C-z")
            code = session.exit_code()
            screen = session.screen_showing("QUAB[VLX].[GOP]")
        finally:
            session.close()
        expect_equal(code, 0, f"{name!r}: exit code")
        expect_equal(screen[2].rstrip(), "abc", f"{name!r}: the echoed row")
        expect_equal(read(sub, "pcbfiles.lst"),
                     heading(b"A") + b"x\r\n" + heading(b"Typed") + b"abc\r\n", f"{name!r}: list")


def case_keys_with_output_redirected(board):
    # Standard output redirected, standard input the console: the console's
    # own line input reads the typed listing, and the keys are stored in
    # code page 437 whatever code page the console reads in (65001 here).
    write(board, "pcbfile.cfg", b"\r\nTyped\r\n")
    program = "Z:" + os.path.abspath(ARGS.program).replace("/", "\\")
    session = Tmux(board, f"'{ARGS.wine}' cmd /c \"chcp 65001 >NUL & {program} > run.log\"")
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(board, "pcbfiles.lst")) and \
                time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1)
        session.tmux("send-keys", "\u00e9\u2591x", "Enter", "C-z", "Enter")
        code = session.exit_code(timeout_s=30)
    finally:
        session.close()
    expect_equal(code, 0, "exit code")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"Typed") + b"\x82\xb0x\r\n", "list")


def case_console_devices(board):
    # Every spelling Windows reads as the console is the console, and with no
    # one to type (standard input a pipe, as in a batch) an empty listing,
    # never a wait; any other device is refused before it is read for ever.
    for number, path in enumerate([b"CON", b"con", b"CON:", b"CON.LST", b"CONIN$", b"con "]):
        sub = os.path.join(board, f"console-{number}")
        write(sub, "pcbfile.cfg", config_for([(b"a.lst", b"A"), (path, b"Console")]))
        write(sub, "a.lst", b"x\r\n")
        code, output = run(sub)
        expect_equal(code, 0, f"{path!r}: exit code ({output!r})")
        expect_equal(read(sub, "pcbfiles.lst"), heading(b"A") + b"x\r\n" + heading(b"Console"),
                     f"{path!r}: list")
    for number, path in enumerate([b"AUX", b"COM1", b"NUL"]):
        sub = os.path.join(board, f"device-{number}")
        write(sub, "pcbfile.cfg", config_for([(b"a.lst", b"A"), (path, b"Device")]))
        write(sub, "a.lst", b"x\r\n")
        code, output = run(sub)
        expect_equal(code, 5, f"{path!r}: exit code ({output!r})")
        expect_equal(runtime_error_number(output), 5, f"{path!r}: runtime error line")


def case_list_is_a_listing(board):
    # An existing list that is one of the listings (a hard link, as Windows
    # makes them with mklink /h) is refused before a byte of it is cut.
    write(board, "pcbfile.cfg", config_for([(b"a.lst", b"A"), (b"b.lst", b"B")]))
    write(board, "a.lst", b"first\r\n")
    write(board, "b.lst", b"second\r\n")
    os.link(os.path.join(board, "b.lst"), os.path.join(board, "pcbfiles.lst"))
    code, output = run(board)
    expect_equal(code, 5, f"exit code ({output!r})")
    expect_equal(runtime_error_number(output), 5, "runtime error line")
    expect_equal(read(board, "b.lst"), b"second\r\n", "the listing is untouched")


def case_list_redirected_by_cmd(board):
    # cmd holds a redirected file open and unshared while the program runs:
    # the list's own open fails (0003:0001, 5), and an old list read as
    # standard input is left as it was.
    sample_board(board)
    program = "Z:" + os.path.abspath(ARGS.program).replace("/", "\\")
    for redirect, shown in ((f"{program} > pcbfiles.lst", "pcbfiles.lst"),
                            (f"{program} < pcbfiles.lst > run.log", "run.log")):
        write(board, "pcbfiles.lst", b"old list\r\n")
        completed = subprocess.run([ARGS.wine, "cmd", "/c", redirect], cwd=board,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
        expect_equal(completed.returncode, 5, f"{redirect}: exit code")
        expect("Runtime error 005 at 0003:0001." in read(board, shown).decode("ascii", "replace"),
               f"{redirect}: the runtime error line")
    expect_equal(read(board, "pcbfiles.lst"), b"old list\r\n", "the list read as input")


def case_no_window(board):
    # A scheduled run: a console without a window, and a configuration whose
    # last pair has an empty path. No one can type there: the listing is
    # empty and the run ends, as cron's does with /dev/null.
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\n")
    write(board, "a.lst", b"first\r\n")
    program = "Z:" + os.path.abspath(ARGS.program).replace("/", "\\")
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.launcher}' '{program}' > run.log")
    try:
        code = session.exit_code(timeout_s=30)
    finally:
        session.close()
    expect_equal(code, 0, "exit code")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"A") + b"first\r\n" + heading(b""),
                 "list")


CASES = {
    "sample_board": case_sample_board,
    "real_listings": case_real_listings,
    "no_configuration": case_no_configuration,
    "standard_input": case_standard_input,
    "closed_standard_streams": case_closed_standard_streams,
    "exit_codes": case_exit_codes,
    "screen": case_screen,
    "break_key": case_break_key,
    "typed_listing": case_typed_listing,
    "no_window": case_no_window,
    "list_redirected_by_cmd": case_list_redirected_by_cmd,
    "typed_con": case_typed_con,
    "keys_with_output_redirected": case_keys_with_output_redirected,
    "console_devices": case_console_devices,
    "list_is_a_listing": case_list_is_a_listing,
    "break_during_animation": case_break_during_animation,
    "zip": case_zip,
    "console_tests": case_console_tests,
}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--program")
    parser.add_argument("--unit-tests")
    parser.add_argument("--launcher")
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--wine")
    ARGS = parser.parse_args()
    if ARGS.list:
        print("\n".join(CASES))
        return 0
    board = tempfile.mkdtemp(prefix="quill-windows-")
    try:
        CASES[ARGS.case](board)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        for root, dirs, _ in os.walk(board):
            for d in dirs:
                os.chmod(os.path.join(root, d), stat.S_IRWXU)
        shutil.rmtree(board, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
