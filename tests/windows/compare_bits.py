#!/usr/bin/env python3
"""Compares the bit dump of the Linux build with the Windows build's, seed by seed.

    compare_bits.py [--tolerance REL] LINUX_DUMP LINUX_LIBRARY EMULATOR WINDOWS_DUMP
                    WINDOWS_LIBRARY WORK_DIR COUNT SEED...

Both programs run with the same seed and count (the Windows one under EMULATOR; its CR LF
line ends are read without the CR), and their outputs are compared line by line.

Without --tolerance every line must be identical: both libraries have SLEEF's deterministic
exponential and power, so every value is the same bits.

With --tolerance (a Windows library without SLEEF, on the C runtime's exp and pow) the lines
must still pair up one for one and every line that is not a floating-point value (integers,
messages, host calls, the structure of the dump) must be identical; a floating-point value
(component rate, attribute rate, real work word) may differ where an exponential or power
rounded differently and the difference propagated, by at most REL times the size of the terms
it was formed from. The dump does not hold the terms, so their size is taken as the largest
magnitude among the values of the same kind (comp, attr or rwork) in the same kinetics call:
a net rate whose terms cancel (1e-20 left of terms of 1e-4, say) differs from the other build's
by a few ulps of the terms, not of itself. Not-a-number and infinite values must match exactly.

Either way it prints, per seed, the number of lines, how many values differ in their bits,
the largest difference relative to the size of the terms (the measure the tolerance bounds),
and the largest relative to the value itself, |a - b| / max(|a|, |b|), over the values whose
difference is at least the smallest normal number (below it a difference of one ulp in an
underflowing exponential is the whole value); the first few offending lines are named.
"""
import math
import struct
import subprocess
import sys
from pathlib import Path

VALUE_KINDS = {"comp", "attr", "rwork"}  # lines "kind index hexbits" holding a double
SMALLEST_NORMAL = 2.2250738585072014e-308
SHOWN = 20


def as_double(hexbits):
    return struct.unpack(">d", bytes.fromhex(hexbits))[0]


def value_of(line):
    """(kind, index, double) of a floating-point value line, else None."""
    parts = line.split(" ")
    if len(parts) == 3 and parts[0] in VALUE_KINDS and len(parts[2]) == 16:
        try:
            return parts[0], parts[1], as_double(parts[2])
        except ValueError:
            return None
    return None


def run(command, out_path):
    with open(out_path, "wb") as out:
        subprocess.run(command, stdout=out, check=True)
    return out_path.read_bytes().decode("utf-8", "replace").replace("\r\n", "\n").split("\n")


def term_sizes(lines):
    """For each line, the key of its kinetics call and kind; and the largest finite magnitude
    of each kind's values in each call (the size of the terms of that call's values)."""
    keys, sizes, call = [], {}, 0
    for line in lines:
        if line.startswith("set ") or line.startswith("call "):
            call += 1
        v = value_of(line)
        key = (call, v[0]) if v else None
        keys.append(key)
        if v and math.isfinite(v[2]):
            sizes[key] = max(sizes.get(key, 0.0), abs(v[2]))
    return keys, sizes


def compare(linux, windows, tolerance):
    """(number of differing values, largest difference relative to the terms, largest relative
    to the value, offending lines)."""
    differing, worst_terms, worst_value, bad = 0, 0.0, 0.0, []
    if len(linux) != len(windows):
        bad.append(f"  {len(linux)} lines on Linux, {len(windows)} on Windows")
    keys, sizes = term_sizes(linux)
    for number, (a, b) in enumerate(zip(linux, windows), start=1):
        if a == b:
            continue
        va, vb = value_of(a), value_of(b)
        if va is None or vb is None or va[:2] != vb[:2]:
            bad.append(f"  line {number}: Linux {a} | Windows {b}")
            continue
        x, y = va[2], vb[2]
        differing += 1
        if not (math.isfinite(x) and math.isfinite(y)):
            bad.append(f"  line {number}: Linux {a} | Windows {b} (not finite)")
            continue
        diff = abs(x - y)
        terms = diff / max(sizes.get(keys[number - 1], 0.0), abs(x), abs(y))
        worst_terms = max(worst_terms, terms)
        if diff >= SMALLEST_NORMAL:
            worst_value = max(worst_value, diff / max(abs(x), abs(y)))
        if tolerance is None or terms > tolerance:
            bad.append(f"  line {number}: Linux {a} | Windows {b} (difference {terms:.3g} of the terms' size)")
    return differing, worst_terms, worst_value, bad


def main(argv):
    tolerance = None
    if argv[:1] == ["--tolerance"]:
        tolerance = float(argv[1])
        argv = argv[2:]
    if len(argv) < 8:
        print(__doc__, file=sys.stderr)
        return 2
    linux_dump, linux_lib, emulator, windows_dump, windows_lib, work, count = argv[:7]
    seeds = argv[7:]
    for f in (linux_dump, linux_lib):
        if not Path(f).exists():
            print(f"{f} is not there: build the Linux tree first", file=sys.stderr)
            return 1
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    if tolerance is None:
        print("identical bits required (both builds have SLEEF)")
    else:
        print(f"values within {tolerance:g} of their terms' size required (this Windows build has no SLEEF)")
    status = 0
    total_lines = total_differing = 0
    total_terms = total_value = 0.0
    for seed in seeds:
        a_path, b_path = work / f"linux-{seed}.txt", work / f"windows-{seed}.txt"
        args = ["--seed", seed, "--count", count]
        linux = run([linux_dump, "--library", linux_lib] + args, a_path)
        windows = run([emulator, windows_dump, "--library", windows_lib] + args, b_path)
        differing, terms, value, bad = compare(linux, windows, tolerance)
        total_lines += len(linux)
        total_differing += differing
        total_terms, total_value = max(total_terms, terms), max(total_value, value)
        print(f"seed {seed}: {len(linux)} lines, {differing} values differ in their bits; largest relative "
              f"difference {terms:.3g} of the terms' size, {value:.3g} of the value")
        if bad:
            status = 1
            print(f"  {len(bad)} lines outside what is allowed; the first:")
            for line in bad[:SHOWN]:
                print(line)
        else:
            a_path.unlink()  # large; only failing dumps are kept for a look
            b_path.unlink()
    print(f"all seeds: {total_lines} lines, {total_differing} values differ in their bits; largest relative "
          f"difference {total_terms:.3g} of the terms' size, {total_value:.3g} of the value")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
