#!/usr/bin/env python3
"""The ARM builds against this machine's, byte for byte.

Runs the x86-64 program and the arm64 and armhf programs (under qemu-user;
the armhf one, linked statically for every Raspberry Pi, on an emulated
ARM1176, the Pi 1's and Zero's core, and on qemu's default core) on the
sample board and on seeded random boards, and requires the same exit
status, transcript and master list from each. The pauses are instant where
a shim can be preloaded; the static armhf program sleeps its pauses, which
the runs in parallel wait out together. Then
counts the 128-byte block reads and writes of one board's run on each (strace
here, the emulator's own -strace there): the list stage makes the same calls.
Exits 1 on any difference, naming the board.

usage: compare_architectures.py SOURCE_DIR NATIVE_BUILD ARM64_BUILD ARMHF_BUILD [BOARDS]
"""
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

EMULATORS = {"arm64": ["qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"],
             "armhf": ["qemu-arm", "-cpu", "arm1176"],
             "armhf (default core)": ["qemu-arm"]}
ARM_BUILDS = ("arm64", "armhf", "armhf (default core)")


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


def random_bytes(rng, length):
    # Text with the bytes that matter mixed in: CR, LF, 0x1A, code page 437.
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-\xb0\xc9\xcd\xe1"
    special = b"\r\n\x1a\x07\x08\x1b\x00\xff"
    return bytes(rng.choice(special) if rng.random() < 0.03 else rng.choice(alphabet)
                 for _ in range(length))


def random_board(rng, directory):
    """Writes a board; returns the bytes standard input gives."""
    os.makedirs(os.path.join(directory, "areas"))
    names = ["areas/a%d.lst" % i for i in range(rng.randint(1, 8))]
    for name in names:
        if rng.random() < 0.9:
            with open(os.path.join(directory, name), "wb") as listing:
                listing.write(random_bytes(rng, rng.choice([0, 1, 127, 128, 129, 300, 2000])))
    lines = []
    for _ in range(rng.randint(0, 10)):
        roll = rng.random()
        if roll < 0.6:
            path = rng.choice(names).encode()
        elif roll < 0.75:
            path = rng.choice(names).upper().replace("/", "\\").encode()
        elif roll < 0.85:
            path = b""  # standard input
        elif roll < 0.95:
            path = b"missing/" + random_bytes(rng, 5).translate(None, b"\r\n\x1a\x00")
        else:
            path = b"p" * rng.choice([79, 80, 200, 300])
        title = random_bytes(rng, rng.choice([0, 5, 79, 80, 81, 120])).translate(None, b"\r\n")
        lines += [path, title]
    config = crlf(*lines)
    if rng.random() < 0.1:
        config = config.replace(b"\r\n", b"\n")
    if rng.random() < 0.1:
        config += b"\x1a" + random_bytes(rng, 20)
    with open(os.path.join(directory, "pcbfile.cfg"), "wb") as out:
        out.write(config)
    return random_bytes(rng, rng.choice([0, 50, 400]))


def run(command, directory, environment, given):
    """Exit status, transcript and list of one run in a copy of the board."""
    work = tempfile.mkdtemp(prefix="cross-run-")
    try:
        shutil.copytree(directory, work, dirs_exist_ok=True)
        completed = subprocess.run(command, cwd=work, input=given, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=environment, timeout=120)
        path = os.path.join(work, "pcbfiles.lst")
        listed = open(path, "rb").read() if os.path.exists(path) else None
        return completed.returncode, completed.stdout, listed
    finally:
        shutil.rmtree(work, ignore_errors=True)


def programs(native_build, arm64_build, armhf_build):
    """Each architecture's command and environment (instant pauses)."""
    base = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    result = {"x86-64": ([os.path.join(native_build, "quillaborontesvarnique")],
                         dict(base, LD_PRELOAD=os.path.join(native_build,
                                                            "bench/libinstant_pauses.so")))}
    for arch, build in (("arm64", arm64_build), ("armhf", armhf_build),
                        ("armhf (default core)", armhf_build)):
        shim = os.path.join(build, "bench/libinstant_pauses.so")
        result[arch] = (EMULATORS[arch] + [os.path.join(build, "quillaborontesvarnique")],
                        dict(base, QEMU_SET_ENV="LD_PRELOAD=" + shim))
    return result


def compare_board(commands, directory, given):
    outcomes = {arch: run(command, directory, environment, given)
                for arch, (command, environment) in commands.items()}
    reference = outcomes["x86-64"]
    return [arch for arch, outcome in outcomes.items() if outcome != reference], reference[0]


def block_calls(trace):
    """How many reads and writes of 128 bytes a trace shows."""
    counts = {"read": 0, "write": 0}
    for line in trace.splitlines():
        match = re.search(r"\b(read|write)\((\d+),.*,\s*128\)\s*=\s*(\d+)", line)
        if match:
            counts[match.group(1)] += 1
    return counts


def count_block_calls(commands, directory):
    traces = {}
    command, environment = commands["x86-64"]
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(directory, work, dirs_exist_ok=True)
        trace = os.path.join(work, "trace.out")
        subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=read,write"] + command,
                       cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       env=environment, timeout=120, check=False)
        traces["x86-64"] = block_calls(open(trace, encoding="latin-1").read())
    for arch in ARM_BUILDS:
        command, environment = commands[arch]
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(directory, work, dirs_exist_ok=True)
            completed = subprocess.run(command[:1] + ["-strace"] + command[1:], cwd=work,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, env=environment, timeout=120)
            traces[arch] = block_calls(completed.stderr.decode("latin-1"))
    return traces


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__)
        return 2
    source_dir, native_build, arm64_build, armhf_build = (os.path.abspath(a) for a in sys.argv[1:5])
    count = int(sys.argv[5]) if len(sys.argv) == 6 else 200
    commands = programs(native_build, arm64_build, armhf_build)
    scratch = tempfile.mkdtemp(prefix="cross-boards-")
    failures = []
    try:
        boards = []
        sample = os.path.join(scratch, "sample")
        shutil.copytree(os.path.join(source_dir, "examples", "sample-board"), sample)
        boards.append(("sample board", sample, b""))
        rng = random.Random(20270102)
        for number in range(count):
            directory = os.path.join(scratch, "board%03d" % number)
            given = random_board(rng, directory)
            boards.append(("random board %d" % number, directory, given))
        exits = {}
        # More runs at once than processors: the static program's runs
        # mostly sleep.
        with concurrent.futures.ThreadPoolExecutor(max(16, os.cpu_count() or 2)) as pool:
            futures = {pool.submit(compare_board, commands, directory, given): name
                       for name, directory, given in boards}
            for future in concurrent.futures.as_completed(futures):
                differing, code = future.result()
                exits[code] = exits.get(code, 0) + 1
                if differing:
                    failures.append("%s: %s differ from x86-64" % (futures[future],
                                                                   ", ".join(differing)))
        print("%d boards, the same exit, transcript and list on x86-64, arm64 and armhf "
              "(on an ARM1176 and on qemu's default core) "
              "but for %d; exits: %s" % (len(boards), len(failures),
                                         ", ".join("%s: %d" % item for item in sorted(exits.items()))))
        if shutil.which("strace"):
            traces = count_block_calls(commands, sample)
            print("128-byte block calls on the sample board: " +
                  "; ".join("%s %s" % (arch, counts) for arch, counts in traces.items()))
            if len({str(counts) for counts in traces.values()}) != 1 or \
                    traces["x86-64"]["write"] == 0:
                failures.append("the block calls differ: %s" % traces)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in sorted(failures):
        print("DIFFERENT " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
