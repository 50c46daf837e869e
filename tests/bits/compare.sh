#!/usr/bin/env bash
# Compares two builds of the kinetics library bit for bit over randomised reaction sets:
#     tests/bits/compare.sh BITDUMP OLD_LIB NEW_LIB [COUNT] [SEED...]
# BITDUMP is the built qelt_bitdump program. Exits 0 when every output is identical, else
# prints the first differing lines and exits 1.
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: $0 BITDUMP OLD_LIB NEW_LIB [COUNT] [SEED...]" >&2
    exit 2
fi
dump=$1 old=$2 new=$3 count=${4:-1000}
shift $(( $# < 4 ? $# : 4 ))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for seed in "${seeds[@]}"; do
    "$dump" --library "$old" --seed "$seed" --count "$count" > "$scratch/old.txt"
    "$dump" --library "$new" --seed "$seed" --count "$count" > "$scratch/new.txt"
    if cmp -s "$scratch/old.txt" "$scratch/new.txt"; then
        echo "seed $seed: $(wc -l < "$scratch/new.txt") lines identical"
    else
        echo "seed $seed: outputs differ"
        diff "$scratch/old.txt" "$scratch/new.txt" | head -20
        status=1
    fi
done
exit $status
