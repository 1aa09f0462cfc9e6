"""The cases run in a console, as a sysop at the keyboard runs the program:
Wine's console in a tmux window."""

import os
import re
import time

from wine_support import (ARGS, Tmux, expect, expect_equal, heading, read, sample_board,
                          wait_for_list, windows_program, write)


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
    ran = re.search(r"\[==========\] Running (\d+) tests?", text)
    passed = re.search(r"\[  PASSED  \] (\d+) tests?\.", text)
    expect(ran is not None and passed is not None and ran.group(1) == passed.group(1) and
           int(ran.group(1)) > 0 and "SKIPPED" not in text,
           f"every console test ran and passed:\n{text}")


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
    # Standard output redirected, standard input the console: the keyboard is
    # still the DOS keyboard, as on Linux. The program echoes the keys on the
    # console's own screen and edits the line (Backspace erases), the keys
    # are stored in code page 437 whatever code page the console reads in
    # (65001 here), a character the code page lacks (the euro sign) is not
    # stored at all, and the transcript holds the row they were typed on.
    write(board, "pcbfile.cfg", b"\r\nTyped\r\n")
    program = windows_program()
    session = Tmux(board, f"'{ARGS.wine}' cmd /c \"chcp 65001 >NUL & {program} > run.log\"")
    try:
        wait_for_list(board)
        session.tmux("send-keys", "\u00e9\u2591\u20acxy", "BSpace")
        expect(session.wait_for("\u00e9\u2591x"), f"the keys echoed: {session.screen()}")
        echoed = session.screen()
        session.tmux("send-keys", "Enter", "C-z")
        code = session.exit_code(timeout_s=30)
    finally:
        session.close()
    expect_equal(code, 0, "exit code")
    expect(not any("y" in row for row in echoed), f"Backspace erased the y: {echoed}")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"Typed") + b"\x82\xb0x\r\n", "list")
    transcript = read(board, "run.log").decode("utf-8").split("\n")
    expect_equal(transcript[0], "Adding  to pcbfiles.lst", "the transcript's first row")
    expect_equal(transcript[1], "\u00e9\u2591x", "the row the keys were typed on")
    expect_equal(transcript[2], "Finished!  Wrote to pcbfiles.lst.", "the row after it")


def case_keys_from_con_redirected(board):
    # cmd's "< CON" gives standard input as the console opened for reading
    # only: its mode cannot be set. The run types in the console's own mode
    # (its line input, its echo) and ends as a run ends, with nothing to give
    # back that it never changed: exit 0, the list and the transcript whole.
    write(board, "pcbfile.cfg", b"\r\nTyped\r\n")
    program = windows_program()
    session = Tmux(board, f"'{ARGS.wine}' cmd /c \"{program} < CON > run.log\"")
    try:
        wait_for_list(board)
        session.tmux("send-keys", "abc", "Enter")
        time.sleep(0.5)
        session.tmux("send-keys", "C-z", "Enter")
        code = session.exit_code(timeout_s=30)
        screen = session.screen()
    finally:
        session.close()
    transcript = read(board, "run.log")
    expect_equal(code, 0, f"exit code (transcript {transcript!r}, screen {screen})")
    expect(b"Runtime error" not in transcript, f"no runtime error: {transcript!r}")
    expect_equal(read(board, "pcbfiles.lst"), heading(b"Typed") + b"abc\r\n", "list")
    expect(transcript.endswith(b"Finished!  Wrote to pcbfiles.lst.\n") or
           b"Finished!  Wrote to pcbfiles.lst." in transcript,
           f"the transcript to its end: {transcript!r}")


def case_console_closed(board):
    # The console window closed while a listing is typed at it: the list is
    # written out as far as it got, the screen left with no "^C". (Wine gives
    # a console program no close event: the program's own handler is called
    # on a thread of its own, as Windows calls it.)
    write(board, "pcbfile.cfg", b"a.lst\r\nA\r\n\r\nTyped\r\n")
    write(board, "a.lst", b"kept\r\n")
    session = Tmux(board, f"'{ARGS.wine}' '{ARGS.control_event_run}' close")
    try:
        expect(session.wait_for("Adding  to pcbfiles.lst"), f"the typed listing's line: "
               f"{session.screen()}")
        time.sleep(1)  # the keys of a line typed before the read starts are the console's
        session.tmux("send-keys", "typed")
        expect(session.wait_for("typed"), "the typed keys are echoed")
        write(board, "event-now", b"")
        code = session.exit_code()
        screen = session.screen()
    finally:
        session.close()
    expect_equal(code, 0xC000013A & 0xFF, "exit code")
    expect(not any("^C" in row for row in screen), f"no ^C on the screen: {screen}")
    # What was typed on the unfinished line is the console's, not the list's,
    # as on Linux: the list ends with the heading of the area typed at.
    expect_equal(read(board, "pcbfiles.lst"), heading(b"A") + b"kept\r\n" + heading(b"Typed"),
                 "the list as far as it got")
