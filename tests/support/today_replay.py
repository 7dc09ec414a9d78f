#!/usr/bin/env python3
"""Checks that a kept replay is today's game, worked out here as docs/daily.md
publishes it rather than by the game's code: version 2, its `daily` line one
of the days given (the day before the game and the day after it, should
midnight in UTC fall between) and its seed that day's.

    today_replay.py FILE DAY_BEFORE DAY_AFTER

Prints "DAY SEED" and exits 0, or says what is wrong and exits 1.
"""
import hashlib
import sys


def day_seed(day):
    return int.from_bytes(hashlib.sha256(b"pikotama-daily-" + day.encode()).digest()[:4], "big")


def main():
    path, before, after = sys.argv[1:4]
    with open(path, "rb") as f:
        head = f.read().decode("ascii", "replace").replace("\r\n", "\n").split("\n")[:3]
    day = head[2][len("daily "):] if len(head) == 3 and head[2].startswith("daily ") else ""
    if day not in (before, after):
        sys.exit(f"{path} is not today's game ({before}): {head}")
    want = ["pikotama-replay 2", f"seed {day_seed(day)}", f"daily {day}"]
    if head != want:
        sys.exit(f"{path} was not recorded with the day's seed: {head}, not {want}")
    print(day, day_seed(day))


if __name__ == "__main__":
    main()
