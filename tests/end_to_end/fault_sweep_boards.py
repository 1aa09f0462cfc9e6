"""The fault sweep's boards: each a board's files, the shell's redirections
around the program, and the links made after the files; and what the sweep
does with them (make one, snapshot its inputs, feed its FIFO)."""
import os
import subprocess


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


# Each board: its files (bytes; None makes a FIFO), the shell's redirections
# around the program, and links made after the files.
BOARDS = {
    "plain": {
        "files": {"areas/one.lst": b"FILE1.ZIP  one\r\n", "areas/two.lst": b"FILE2.ZIP  two\r\n",
                  "input": b"typed\r\n\x1a",
                  "pcbfile.cfg": crlf("areas/one.lst", "One", "AREAS\\TWO.LST", "Two", "", "In")},
        "links": [], "stdin": "input", "stdout": "screen.out"},
    "list-linked-to-a-listing": {
        "files": {"areas/one.lst": b"FILE1.ZIP  one\r\n", "areas/two.lst": b"FILE2.ZIP  two\r\n",
                  "pcbfile.cfg": crlf("AREAS/ONE.LST", "One", "AREAS/TWO.LST", "Two")},
        "links": [("hard", "areas/two.lst", "pcbfiles.lst")], "stdin": "/dev/null",
        "stdout": "screen.out"},
    "list-linked-to-the-configuration": {
        "files": {"a.lst": b"FILE1.ZIP  one\r\n", "pcbfile.cfg": crlf("a.lst", "A")},
        "links": [("soft", "pcbfile.cfg", "pcbfiles.lst")], "stdin": "/dev/null",
        "stdout": "screen.out"},
    "list-is-standard-output": {
        "files": {"a.lst": b"FILE1.ZIP  one\r\n", "pcbfile.cfg": crlf("a.lst", "A")},
        "links": [], "stdin": "/dev/null", "stdout": "pcbfiles.lst"},
    "dos-board": {
        "files": {"AREAS/ONE.LST": b"FILE1.ZIP  one\r\n", "PCBFILES.LST": b"old list\r\n",
                  "PCBFILE.CFG": crlf("AREAS\\ONE.LST", "One")},
        "links": [], "stdin": "/dev/null", "stdout": "screen.out"},
    # The list is standard input, and an area reads standard input: the list
    # is an input of the run, and must come through it unchanged.
    "list-is-standard-input": {
        "files": {"a.lst": b"FILE1.ZIP  one\r\n", "pcbfiles.lst": b"old list\r\n",
                  "pcbfile.cfg": crlf("a.lst", "A", "", "Typed")},
        "links": [], "stdin": "pcbfiles.lst", "stdout": "screen.out", "list_is_input": True},
    "fifo-listing": {
        "files": {"a.lst": b"FILE1.ZIP  one\r\n", "fifo.lst": None,
                  "pcbfile.cfg": crlf("a.lst", "A", "fifo.lst", "Fed")},
        "links": [], "stdin": "/dev/null", "stdout": "screen.out",
        "feed": ("fifo.lst", b"FED.ZIP  through a FIFO\r\n")},
}
# A terminal reads no keyboard here: the boards without an empty-path area.
PTY_BOARDS = ["list-linked-to-a-listing", "dos-board", "fifo-listing"]


def make_board(layout, directory):
    for name, data in layout["files"].items():
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if data is None:
            os.mkfifo(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for kind, target, name in layout["links"]:
        path = os.path.join(directory, name)
        if kind == "hard":
            os.link(os.path.join(directory, target), path)
        else:
            os.symlink(target, path)


def snapshot(directory, layout):
    """Every input's bytes: the board's files but the list and the screen."""
    files = {}
    for name, data in layout["files"].items():
        if data is not None and (name.lower() != "pcbfiles.lst" or layout.get("list_is_input")):
            files[name] = open(os.path.join(directory, name), "rb").read()
    return files


def read_or_none(path):
    try:
        return open(path, "rb").read()
    except OSError:
        return None


def list_path(directory):
    for name in ("pcbfiles.lst", "PCBFILES.LST"):
        if os.path.lexists(os.path.join(directory, name)):
            return os.path.join(directory, name)
    return os.path.join(directory, "pcbfiles.lst")


def feeder(directory, layout):
    """A writer for the FIFO listing, started before the program."""
    if "feed" not in layout:
        return None
    name, data = layout["feed"]
    return subprocess.Popen(["/bin/sh", "-c", 'exec 3>"$1"; printf "%s" "$2" >&3', "feed",
                             name, data.decode()], cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
