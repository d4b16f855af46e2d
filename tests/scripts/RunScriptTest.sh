#!/usr/bin/env bash
# scripts/run in a scratch tree whose setup, cmake and program are stand-ins: the program must receive
# the sound file named relative to the caller's folder as a path that reaches it, and other arguments
# unchanged.
set -euo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/project/scripts" "$tree/project/build/bin" "$tree/stubs" "$tree/caller/sounds"
cp "$script" "$tree/project/scripts/run"
printf '#!/bin/sh\nexit 0\n' > "$tree/project/scripts/setup"
printf '#!/bin/sh\nexit 0\n' > "$tree/stubs/cmake"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done\n' > "$tree/project/build/bin/ostrel"
chmod +x "$tree/project/scripts/run" "$tree/project/scripts/setup" "$tree/stubs/cmake" "$tree/project/build/bin/ostrel"
touch "$tree/caller/sounds/tones.wav"

cd "$tree/caller"
out=$(PATH="$tree/stubs:$PATH" ../project/scripts/run sounds/tones.wav pelmor)
first=$(printf '%s\n' "$out" | sed -n 1p)
second=$(printf '%s\n' "$out" | sed -n 2p)
[[ "$first" == /* && -f "$first" ]] || { echo "the program got '$first', which does not name the file"; exit 1; }
[ "$second" = pelmor ] || { echo "second argument changed to '$second'"; exit 1; }
out=$(PATH="$tree/stubs:$PATH" ../project/scripts/run "$tree/caller/sounds/tones.wav")
[ "$out" = "$tree/caller/sounds/tones.wav" ] || { echo "absolute path changed to '$out'"; exit 1; }
out=$(PATH="$tree/stubs:$PATH" ../project/scripts/run)
[ -z "$out" ] || { echo "arguments appeared from nowhere: '$out'"; exit 1; }
echo ok
