#!/bin/bash
# Checks replay_alone.sh itself with a stand-in target that replays files as
# the replay main does and prints each input's bytes raw, as the targets print
# what a board forwarded: a target whose inputs do not depend on each other
# must pass, whatever bytes its output holds and whatever the caller's locale,
# and one that counts the inputs before it must fail, naming the input.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/corpus"
printf 'plain text\n' >"$work/corpus/a_text"
printf 'x\xf0\xf0\xf0\xf0y' >"$work/corpus/b_invalid_utf8"
printf 'x\0y\xf0z' >"$work/corpus/c_nul"
printf 'after the others' >"$work/corpus/d_last"

# TARGET [carry]: with carry, each input's output also shows how many inputs
# the process replayed before it.
cat >"$work/target" <<'EOF'
#!/bin/bash
n=0
for arg in "$@"; do
  if [ -d "$arg" ]; then files=$(find "$arg" -maxdepth 1 -type f | LC_ALL=C sort); else files=$arg; fi
  for f in $files; do
    echo "replay $f ($(wc -c <"$f") bytes)"
    printf 'serial: '
    cat "$f"
    echo
    [ -z "${CARRY:-}" ] || echo "inputs before: $n"
    n=$((n + 1))
  done
done
echo "$n inputs replayed"
EOF
chmod +x "$work/target"

fail=0
for locale in C C.UTF-8; do
  if ! LC_ALL=$locale "$here/replay_alone.sh" "$work/target" "$work/corpus" >"$work/out" 2>&1; then
    echo "independent inputs reported as differing (LC_ALL=$locale):"
    cat -v "$work/out"
    fail=1
  fi
  if CARRY=1 LC_ALL=$locale "$here/replay_alone.sh" "$work/target" "$work/corpus" >"$work/out" 2>&1; then
    echo "inputs that depend on the ones before passed (LC_ALL=$locale)"
    fail=1
  elif ! grep -q "b_invalid_utf8: output differs" "$work/out" ||
    grep -q "a_text: output differs" "$work/out"; then
    echo "the wrong inputs named (LC_ALL=$locale):"
    cat -v "$work/out"
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "replay_alone.sh tells dependent inputs from independent ones"
exit $fail
