"""What the Windows end-to-end cases share: the options they were started
with (ARGS, filled in by end_to_end.py), boards, runs under Wine, checks, and
a private tmux server for the runs in a console."""

import os
import shutil
import subprocess
import time


class Options:
    """The command line's options, as end_to_end.py parsed them."""


ARGS = Options()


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


def windows_program():
    """The program under test as cmd names it: its Unix path on Wine's Z:."""
    return "Z:" + os.path.abspath(ARGS.program).replace("/", "\\")


def wait_for_list(board, timeout_s=30):
    """Waits until the run in `board` has made its list (its typed listing
    comes next), then a moment more for the read of the keys to begin."""
    deadline = time.monotonic() + timeout_s
    while not os.path.exists(os.path.join(board, "pcbfiles.lst")) and \
            time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(1)


# What the last run() wrote on standard error, for a case whose exit code
# is wrong to show.
LAST_RUN = {"errors": b""}


def run(board, program=None, given=None):
    """Runs the program in `board` with standard output to a pipe, and
    standard input a pipe that gives `given` (or nothing); its standard
    error is kept in LAST_RUN."""
    completed = subprocess.run(
        [ARGS.wine, program or ARGS.program],
        cwd=board,
        input=given if given is not None else b"",
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=60,
    )
    LAST_RUN["errors"] = completed.stderr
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


def runtime_error_number(output):
    start = output.rfind(b"Runtime error ")
    expect(start >= 0 and output.endswith(b".\r\n"), f"a runtime error line in {output!r}")
    return int(output[start + 14:start + 17])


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
