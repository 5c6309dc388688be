#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process wall time of two commands, run alternately.

  alternate.py RUNS COMMAND_A... -- COMMAND_B...

Runs A, then B, RUNS times each, so that other load on the machine weighs on
both alike, and prints "A_MS B_MS" (the medians, in milliseconds). Each run
is timed from just before the process is spawned to just after it is reaped:
no shell and no timing program of its own. A command that fails stops the
measurement with its output."""
import os
import shutil
import statistics
import sys
import tempfile
import time

DEVNULL = os.open(os.devnull, os.O_WRONLY)
ERRORS = tempfile.TemporaryFile()


def run(command):
    program = shutil.which(command[0]) or command[0]
    ERRORS.seek(0)
    ERRORS.truncate()
    actions = [(os.POSIX_SPAWN_DUP2, DEVNULL, 1), (os.POSIX_SPAWN_DUP2, ERRORS.fileno(), 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(program, command, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter() - start) * 1000
    if status != 0:
        ERRORS.seek(0)
        sys.stderr.write(ERRORS.read().decode(errors="replace"))
        sys.exit(f"failed ({status}): {' '.join(command)}")
    return elapsed


def main():
    runs = int(sys.argv[1])
    rest = sys.argv[2:]
    split = rest.index("--")
    a, b = rest[:split], rest[split + 1:]
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(run(a))
        times_b.append(run(b))
    print(f"{statistics.median(times_a):.1f} {statistics.median(times_b):.1f}")


if __name__ == "__main__":
    main()
