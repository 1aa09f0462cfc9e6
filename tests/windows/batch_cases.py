"""The cases run as a nightly batch runs the program: output redirected,
standard input a pipe or NUL, or a console with no window."""

import os
import subprocess
import time
import zipfile

from wine_support import (ARGS, CLOSING_TRANSCRIPT, LAST_RUN, Tmux, compare_with_linux_build,
                          config_for,
                          expect, expect_equal, heading, read, run, runtime_error_number,
                          windows_program,
                          sample_board, up_to_end_of_text, write)


def case_sample_board(board):
    areas, expected = sample_board(board)
    code, output = run(board)
    expect_equal(code, 0, f"exit code (standard error: {LAST_RUN['errors']!r})")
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
    expect_equal(code, 0, f"exit code (standard error: {LAST_RUN['errors']!r})")
    list_bytes = read(board, "pcbfiles.lst")
    expect_equal(len(list_bytes), len(expected), "list size")
    expect(list_bytes == expected, "the list differs from the listings")
    compare_with_linux_build(board, real_listings_board)


def case_closed_standard_streams(board):
    # Missing standard handles are held by NUL: neither the list nor the
    # configuration takes their place. (Started without them the Windows
    # way: descriptors 0 to 2 closed under Wine would be taken by Wine's own
    # connection to its server, which the handles would then write.)
    _, expected = sample_board(board)
    program = windows_program()
    completed = subprocess.run([ARGS.wine, ARGS.launcher, "--no-standard-handles", program],
                               cwd=board, timeout=60, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    expect_equal(code, 0, f"exit code (standard error: {LAST_RUN['errors']!r})")
    expect_equal(output,
                 b"Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n" + CLOSING_TRANSCRIPT,
                 "transcript")
    expect_equal(read(board, "pcbfiles.lst"),
                 heading(b"A") + b"first\r\n" + heading(b"") + b"from the pipe\r\n", "list")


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


def case_zip(board):
    subprocess.run(["cpack", "-G", "ZIP", "-B", board], cwd=ARGS.build_dir, check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    name = "quillaborontesvarnique-1.0-win64"
    archive = os.path.join(board, name + ".zip")
    expect(os.path.exists(archive), f"{archive} made")
    with zipfile.ZipFile(archive) as zipped:
        names = sorted(n for n in zipped.namelist() if not n.endswith("/"))  # files only
        # The program, its README and licence, and the examples as the
        # source tree has them.
        source_examples = os.path.join(ARGS.source_dir, "examples")
        examples = sorted(os.path.relpath(os.path.join(root, f), ARGS.source_dir)
                          for root, _, files in os.walk(source_examples) for f in files)
        expect_equal(names, sorted([f"{name}/{f}" for f in
                                    ["LICENSE.txt", "README.txt", "quillaborontesvarnique.exe"]] +
                                   [f"{name}/{f}" for f in examples]),
                     "the zip's files")
        for example in examples:
            with open(os.path.join(ARGS.source_dir, example), "rb") as source:
                expect(zipped.read(f"{name}/{example}") == source.read(),
                       f"{example} as the source tree has it")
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


def case_list_held_by_a_reader(board):
    # A caller downloading the list holds it, sharing reading only: the run
    # waits for it (up to 10 s) and then writes the list, rather than stop
    # with 5 at its open. A reader that holds it longer leaves DOS's number.
    write(board, "pcbfile.cfg", config_for([(b"a.lst", b"A")]))
    write(board, "a.lst", b"first\r\n")
    for held_ms, expected_code in ((1500, 0), (12000, 5)):
        write(board, "pcbfiles.lst", b"yesterday's list\r\n")
        holder = subprocess.Popen([ARGS.wine, ARGS.launcher, "--hold", "pcbfiles.lst",
                                   str(held_ms)], cwd=board, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            expect_equal(holder.stdout.readline().strip(), b"held", "the reader holds the list")
            code, output = run(board)
        finally:
            holder.wait(timeout=60)
        expect_equal(code, expected_code, f"held {held_ms} ms: exit code ({output!r})")
        if expected_code == 0:
            expect_equal(read(board, "pcbfiles.lst"), heading(b"A") + b"first\r\n",
                         f"held {held_ms} ms: list")
        else:
            expect_equal(runtime_error_number(output), 5, f"held {held_ms} ms: runtime error line")
            expect_equal(read(board, "pcbfiles.lst"), b"yesterday's list\r\n",
                         f"held {held_ms} ms: the old list is left")


def case_list_redirected_by_cmd(board):
    # cmd holds a redirected file open and unshared while the program runs:
    # the list's own open fails (0003:0001, 5), and an old list read as
    # standard input is left as it was.
    sample_board(board)
    program = windows_program()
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
        # AUX is COM1, and a machine without that serial port has no such
        # device: not found (2), as on Windows. Wine maps COM1 to the first
        # serial port of this machine, where there is one (its link, made
        # anew as Wine starts, is looked at after the run).
        expected = 5
        if path != b"NUL" and not serial_port_mapped():
            expected = 2
        expect_equal(code, expected, f"{path!r}: exit code ({output!r})")
        expect_equal(runtime_error_number(output), expected, f"{path!r}: runtime error line")


def serial_port_mapped():
    """Whether Wine's COM1 leads to a device of this machine."""
    link = os.path.join(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")),
                        "dosdevices", "com1")
    return os.path.exists(os.path.realpath(link))


def case_no_window(board):
    # A scheduled run: a console without a window, and a configuration whose
    # last pair has an empty path. No one can type there: the listing is
    # empty and the run ends, as cron's does with /dev/null.
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\n")
    write(board, "a.lst", b"first\r\n")
    program = windows_program()
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.launcher}' '{program}' > run.log")
    try:
        code = session.exit_code(timeout_s=30)
    finally:
        session.close()
    expect_equal(code, 0, f"exit code (standard error: {LAST_RUN['errors']!r})")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"A") + b"first\r\n" + heading(b""),
                 "list")


# How Windows reports a process that a console event ended
# (STATUS_CONTROL_C_EXIT), as Wine gives it to Linux: its low byte.
CONTROL_EVENT_EXIT = 0xC000013A & 0xFF


def case_close_and_shutdown(board):
    # Closing the console window or shutting down while the run waits on
    # standard input ends it as an ending signal does: the list written out
    # as far as it got (the last partial block and the waiting area's
    # heading), no "^C", Windows' own exit code for such an end. Wine gives a
    # console program neither event: the program's handler is called on a
    # thread of its own, as Windows calls it.
    write(board, "pcbfile.cfg", config_for([(b"a.lst", b"A"), (b"", b"From a pipe")]))
    write(board, "a.lst", b"first area\r\n")
    for event in ("close", "shutdown"):
        write(board, "pcbfiles.lst", b"yesterday's list\r\n")
        trigger = os.path.join(board, "event-now")
        if os.path.exists(trigger):
            os.remove(trigger)
        run = subprocess.Popen([ARGS.wine, ARGS.control_event_run, event, "--piped-input"],
                               cwd=board, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        try:
            transcript = b""
            while not transcript.endswith(b"Adding  to pcbfiles.lst\n"):
                line = run.stdout.readline()
                expect(line, f"{event}: the run waits on standard input ({transcript!r})")
                transcript += line
            # The Adding line comes a moment before the area's heading enters
            # the list's buffer and the wait on standard input begins: the
            # event comes once the run is waiting there (it waits for ever),
            # not in that moment, which would end the run without the heading.
            time.sleep(0.5)
            write(board, "event-now", b"")
            rest, errors = run.communicate(timeout=60)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        expect_equal(run.returncode, CONTROL_EVENT_EXIT, f"{event}: exit code ({errors!r})")
        expect_equal(transcript + rest, b"Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n",
                     f"{event}: transcript")
        expect_equal(read(board, "pcbfiles.lst"),
                     heading(b"A") + b"first area\r\n" + heading(b"From a pipe"),
                     f"{event}: the list as far as it got")


def case_list_flush_fails(board):
    # The list's buffers are written out at its close (FlushFileBuffers): a
    # file on a share fails late, where nobody would hear it. A flush that
    # fails (fsync under Wine, failed with EIO by strace) is the close's
    # error, 0003:000C, never an exit code of 0.
    write(board, "pcbfile.cfg", config_for([(b"a.lst", b"A")]))
    write(board, "a.lst", b"first\r\n")
    completed = subprocess.run(
        ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
         "inject=fsync,fdatasync:error=EIO", ARGS.wine, ARGS.program],
        cwd=board, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        timeout=60)
    output = completed.stdout
    expect(b"at 0003:000C." in output, f"the close's runtime error line: {output!r}")
    number = runtime_error_number(output)
    expect(number != 0, "an error number")
    expect_equal(completed.returncode, number, "exit code")
