#!/usr/bin/env bash
# Brings src/app/startup-order.txt up to date: the functions and constant data Corvel touches from
# launch until its window has settled, in the order the linker lays them out first.
#   scripts/startup-order.sh [ROUNDS]      (from the source root, after a build in build/)
#
# Each round starts Corvel the way bench/startup does (claimed simulated hubs, cold and warm
# caches), records every page fault in the executable with perf, appends the symbols the faults
# landed in that the list lacks, and links Corvel again. A fault maps the pages around it as well,
# so one round finds only the first symbol touched in each stretch; the rounds stop when one finds
# nothing new. Needs perf, python3, xvfb-run and the keyring script the tests use. A developer's
# tool: the build only reads the list, and a list that no longer matches the code orders less,
# nothing else.
set -euo pipefail

rounds=${1:-8}
root=$(pwd)
list=$root/src/app/startup-order.txt
corvel=$root/build/corvel
work=$(mktemp -d "${TMPDIR:-/tmp}/corvel-order.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Corvel under perf, for the benchmark to start: each start writes a file of its own.
cat >"$work/corvel-perf" <<EOF
#!/usr/bin/env bash
exec perf record -q -e page-faults -c 1 -d -o "$work/faults.\$\$.data" "$corvel" "\$@"
EOF
chmod +x "$work/corvel-perf"

for round in $(seq 1 "$rounds"); do
    rm -f "$work"/faults.*.data
    tests/connection/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb \
        build/bench/startup/bench_startup --corvel "$work/corvel-perf" --pairs 1 --idle 10 >/dev/null
    for data in "$work"/faults.*.data; do
        echo "start"
        perf script -i "$data" --show-mmap-events -F addr 2>/dev/null
    done >"$work/faults.txt"
    nm -S -n "$corvel" >"$work/symbols.txt"
    added=$(python3 - "$work/faults.txt" "$work/symbols.txt" "$list" "$corvel" <<'EOF'
import bisect, re, sys
faults, symbols, listed, corvel = sys.argv[1:5]
# Symbols by address: in the executable (position-independent) a symbol's value is its distance
# from where the start mapped the file's beginning.
table = []
for line in open(symbols):
    parts = line.split()
    if len(parts) == 4 and parts[2] in 'tTwWrRdD':
        table.append((int(parts[0], 16), int(parts[1], 16), parts[3]))
table.sort()
starts = [t[0] for t in table]
# The faults' addresses as distances from the file's beginning, start by start.
addresses, maps, base = [], [], None
for line in open(faults):
    if line.strip() == 'start':
        maps, base = [], None
        continue
    m = re.search(r'\[(0x[0-9a-f]+)\((0x[0-9a-f]+)\) @ (0x[0-9a-f]+|0) .*\]: \S+ ' + re.escape(corvel) + '$', line)
    if m:
        start, size, offset = (int(x, 16) for x in m.groups())
        maps.append((start, start + size))
        if offset == 0:
            base = start
    elif base is not None and re.fullmatch(r'\s*[0-9a-f]+\s*', line):
        a = int(line, 16)
        if any(lo <= a < hi for lo, hi in maps):
            addresses.append(a - base)
known = set(l.strip() for l in open(listed) if l.strip())
new = []
for address in addresses:
    i = bisect.bisect_right(starts, address) - 1
    if i < 0:
        continue
    at, size, name = table[i]
    if at <= address < at + max(size, 1) and name not in known:
        known.add(name)
        new.append(name)
with open(listed, 'a') as f:
    f.writelines(n + '\n' for n in new)
print(len(new))
EOF
)
    echo "round $round: $added new symbols"
    [ "$added" = 0 ] && break
    cmake --build build --target corvel >/dev/null
done
