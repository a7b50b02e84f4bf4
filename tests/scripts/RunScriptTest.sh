#!/usr/bin/env bash
# scripts/run called from another folder starts the program in that folder,
# so a relative project path names the caller's file. The script runs in a
# copy of the checkout whose setup, cmake and program are stand-ins: the
# program writes down its folder and arguments.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/build/src/app" "$work/bin" "$work/songs"
cp "$source_dir/scripts/run" "$checkout/scripts/run"
printf '#!/bin/sh\nexit 0\n' > "$checkout/scripts/setup"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/cmake"
# A display that answers, so the script starts no virtual one.
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdpyinfo"
printf '#!/bin/sh\npwd > "%s"\nfor a in "$@"; do printf "%%s\\n" "$a" >> "%s"; done\n' \
  "$work/folder" "$work/args" > "$checkout/build/src/app/tandor"
chmod +x "$checkout/scripts/run" "$checkout/scripts/setup" "$work/bin/cmake" "$work/bin/xdpyinfo" \
  "$checkout/build/src/app/tandor"
touch "$work/songs/song.tdp"

cd "$work/songs"
PATH=$work/bin:$PATH DISPLAY=:0 "$checkout/scripts/run" song.tdp

expected_folder=$(cd "$work/songs" && pwd)
actual_folder=$(cat "$work/folder")
if [ "$actual_folder" != "$expected_folder" ]; then
  echo "program started in $actual_folder, expected $expected_folder" >&2
  exit 1
fi
if [ "$(cat "$work/args")" != "song.tdp" ]; then
  echo "program got arguments: $(cat "$work/args")" >&2
  exit 1
fi
echo "ok"
