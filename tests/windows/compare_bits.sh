#!/usr/bin/env bash
# Runs the Linux and the Windows bit dump with the same seeds and count and fails, naming the
# first differing values, unless both print the same lines (the Windows program's CR LF line
# ends are compared without the CR).
#   compare_bits.sh LINUX_DUMP LINUX_LIBRARY EMULATOR WINDOWS_DUMP WINDOWS_LIBRARY WORK_DIR COUNT SEED...
set -euo pipefail
linux_dump=$1 linux_lib=$2 emulator=$3 windows_dump=$4 windows_lib=$5 work=$6 count=$7
shift 7
for f in "$linux_dump" "$linux_lib"; do
    if [ ! -e "$f" ]; then
        echo "$f is not there: build the Linux tree first" >&2
        exit 1
    fi
done
mkdir -p "$work"
status=0
for seed in "$@"; do
    a="$work/linux-$seed.txt" b="$work/windows-$seed.txt"
    "$linux_dump" --library "$linux_lib" --seed "$seed" --count "$count" > "$a"
    "$emulator" "$windows_dump" --library "$windows_lib" --seed "$seed" --count "$count" | tr -d '\r' > "$b"
    if cmp -s "$a" "$b"; then
        echo "seed $seed: $(wc -l < "$a") lines identical"
        rm -f "$a" "$b"  # large; only differing dumps are kept for a look
        continue
    fi
    status=1
    echo "seed $seed: $(wc -l < "$a") lines on Linux, $(wc -l < "$b") on Windows;" \
         "$(paste "$a" "$b" | awk -F'\t' '$1 != $2' | wc -l) differ; the first:"
    paste "$a" "$b" | awk -F'\t' '$1 != $2 { printf "  line %d: Linux %s | Windows %s\n", NR, $1, $2; if (++n == 20) exit }'
done
exit $status
