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
import sys
import tempfile

import batch_cases
import console_cases
import wine_support
from wine_support import Failure

CASES = {
    "sample_board": batch_cases.case_sample_board,
    "real_listings": batch_cases.case_real_listings,
    "no_configuration": batch_cases.case_no_configuration,
    "standard_input": batch_cases.case_standard_input,
    "closed_standard_streams": batch_cases.case_closed_standard_streams,
    "exit_codes": batch_cases.case_exit_codes,
    "screen": console_cases.case_screen,
    "break_key": console_cases.case_break_key,
    "typed_listing": console_cases.case_typed_listing,
    "no_window": batch_cases.case_no_window,
    "list_redirected_by_cmd": batch_cases.case_list_redirected_by_cmd,
    "typed_con": console_cases.case_typed_con,
    "keys_with_output_redirected": console_cases.case_keys_with_output_redirected,
    "keys_from_con_redirected": console_cases.case_keys_from_con_redirected,
    "console_devices": batch_cases.case_console_devices,
    "list_is_a_listing": batch_cases.case_list_is_a_listing,
    "list_held_by_a_reader": batch_cases.case_list_held_by_a_reader,
    "close_and_shutdown": batch_cases.case_close_and_shutdown,
    "list_flush_fails": batch_cases.case_list_flush_fails,
    "console_closed": console_cases.case_console_closed,
    "break_during_animation": console_cases.case_break_during_animation,
    "zip": batch_cases.case_zip,
    "console_tests": console_cases.case_console_tests,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--program")
    parser.add_argument("--unit-tests")
    parser.add_argument("--launcher")
    parser.add_argument("--control-event-run")
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--wine")
    wine_support.ARGS.__dict__.update(vars(parser.parse_args()))
    ARGS = wine_support.ARGS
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

