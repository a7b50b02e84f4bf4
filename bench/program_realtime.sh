#!/usr/bin/env bash
# The whole program's real-time behaviour: tandor with 12 test drummers on a
# JACK dummy server with a 64-frame period and a 64-frame program buffer,
# the mixer open and its meters moving, for SECONDS (default 30), beside a
# baseline run of the same length without the program (the dummy driver's
# own timer misses on a busy machine). Reports the xruns JACK counted in
# each, the audio callback's duration (median and 99.9th percentile, as a
# share of the period) and the program's CPU use (all threads, and the GUI
# thread alone).
#   bench/program_realtime.sh [SECONDS]     (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
build=${TANDOR_BUILD:-$root/build}
program=$build/src/app/tandor
plugins=$build/test-plugins
for f in "$program" "$build/bench/jack_callback_timer.so" "$build/bench/jack_xrun_counter"; do
  [ -e "$f" ] || { echo "program_realtime: $f is missing (build first)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tandor-realtime.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A home of its own: preferences that name the JACK device at 64 frames.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0">'
  echo '<dict>'
  printf '\t<key>%s</key>\n\t<string>%s</string>\n' AudioAPI "JACK Audio Connection Kit" \
    AudioDevice system BufferSize 64 Path1 "$plugins"
  for i in 0 1 2 3 4 5 6 7; do printf '\t<key>AudioChannel%d</key>\n\t<string>1</string>\n' $i; done
  echo '</dict>'
  echo '</plist>'
} > "$XDG_CONFIG_HOME/com.quillfen.tandor.plist"

# 12 drummers, stereo and 16-output ones in turn, in the project format.
project=$work/twelve.tdp
{
  printf 'SaveFileVersion 5\ntempo 120\nMasterVolume 1\nhihat-preset 100\ncc-offset 0\nLeftFlip 0\n'
  printf 'mixxpos 0\nmixypos 100\ntimeSigNum 4\ntimeSigDenum 4\nclickDelta 1\n'
  printf 'click1 Click1_Hard\nclick2 Click1_Soft\nclick1Vol 1\nclick2Vol 1\nDrummers\n'
  for slot in $(seq 0 11); do
    if [ $((slot % 2)) -eq 0 ]; then name=KitBox; else name="Vellmark Kitcraft"; fi
    printf 'volume 0.501187\nsolo 0\nmute 0\nMIDIdevices 0 \n'
    printf 'midiChannel 0\nxpos %d\nypos %d\niconized 0\nshown 1\nsize 0\n' $((200 + 20 * slot)) $((150 + 20 * slot))
    printf '%s\n' "$plugins/$name.vst"
  done
} > "$project"

export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
server=tandor-realtime-$$
export JACK_DEFAULT_SERVER=$server
jackd -n "$server" --no-realtime -d dummy -r 44100 -p 64 -C 0 -P 16 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || { echo "program_realtime: jackd did not start" >&2; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -u 3 display
export DISPLAY=:$display

echo "baseline: JACK alone for $seconds s"
base_xruns=$("$build/bench/jack_xrun_counter" "$server" "$seconds")

times=$work/callback-times
LD_PRELOAD=$build/bench/jack_callback_timer.so TANDOR_CALLBACK_TIMES=$times \
  TANDOR_CALLBACK_WARMUP=5 TANDOR_CALLBACK_SECONDS=$seconds \
  "$program" "$project" >"$work/tandor.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
sleep 5
cpu() {  # utime+stime in clock ticks of /proc/<pid>/stat or a task's stat
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"
}
ticks=$(getconf CLK_TCK)
all0=$(cpu /proc/$program_pid/stat); gui0=$(cpu /proc/$program_pid/task/$program_pid/stat)
echo "program: 12 drummers, 64-frame buffer, for $seconds s"
prog_xruns=$("$build/bench/jack_xrun_counter" "$server" "$seconds")
all1=$(cpu /proc/$program_pid/stat); gui1=$(cpu /proc/$program_pid/task/$program_pid/stat)
for _ in $(seq 100); do [ -e "$times.done" ] && break; sleep 0.1; done
kill -9 $program_pid 2>/dev/null || true
wait $program_pid 2>/dev/null || true

period_us=$(awk 'BEGIN { printf "%.1f", 64 / 44100 * 1e6 }')
python3 - "$times" "$period_us" "$base_xruns" "$prog_xruns" "$all0" "$all1" "$gui0" "$gui1" "$ticks" "$seconds" <<'PY'
import sys
times, period, base, prog, a0, a1, g0, g1, ticks, seconds = sys.argv[1:]
period = float(period); ticks = float(ticks); seconds = float(seconds)
d = sorted(int(x) / 1000.0 for x in open(times) if x.strip())
if not d:
    print("no audio callbacks were measured (did the device open?)"); sys.exit(1)
med = d[len(d) // 2]; p999 = d[min(len(d) - 1, int(len(d) * 0.999))]
print(f"callbacks measured: {len(d)} (period {period:.0f} us)")
print(f"callback duration: median {med:.1f} us = {100*med/period:.2f} % of the period, "
      f"99.9th percentile {p999:.1f} us = {100*p999/period:.2f} %, max {d[-1]:.1f} us")
print(f"xruns: baseline {base}, with the program {prog}")
cpu_all = (float(a1) - float(a0)) / ticks / seconds * 100
cpu_gui = (float(g1) - float(g0)) / ticks / seconds * 100
print(f"program CPU: {cpu_all:.1f} % of one core in all, GUI thread {cpu_gui:.1f} %")
PY
