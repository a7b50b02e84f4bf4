#!/usr/bin/env bash
# The run's JACK server, for the tests that play through it rather than
# through a server of their own: `start` starts a dummy server (44100 Hz,
# 256 frames, 16 outputs with monitor ports) unless one already answers
# under the name the environment gives; `stop` ends the one `start` started.
# Clients get a long time-out: on a busy machine a client starved for a
# while must not be thrown out.
set -uo pipefail
action=$1 state_dir=$2
pid_file=$state_dir/jack-server.pid
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1

case $action in
start)
  if [ "$(jack_wait -c 2>/dev/null)" = running ]; then
    echo "a JACK server already answers; the tests use it"
    exit 0
  fi
  rm -f "$pid_file"
  name=()
  [ -n "${JACK_DEFAULT_SERVER:-}" ] && name=(-n "$JACK_DEFAULT_SERVER")
  # A process group of its own (job control): the server outlives this
  # script, as ctest wants. Not a session of its own: jackd makes itself
  # one when it can, and the kernel schedules each session as a group
  # (autogroup); beside busy processes of the test's session a fresh
  # group was seen waiting minutes to run. A process group leader cannot
  # start a session, so jackd stays in this one.
  # Real-time where the machine allows it (jackd goes on without
  # otherwise), so that busy processes beside the tests cannot starve its
  # cycle.
  set -m
  jackd "${name[@]}" -t 5000 -d dummy -r 44100 -p 256 -C 0 -P 16 -m \
    </dev/null >"$state_dir/jack-server.log" 2>&1 &
  set +m
  echo $! >"$pid_file"
  if ! jack_wait -w -t 20 >/dev/null 2>&1; then
    echo "the JACK server did not start" >&2
    cat "$state_dir/jack-server.log" >&2
    kill "$(cat "$pid_file")" 2>/dev/null
    exit 1
  fi
  ;;
stop)
  [ -f "$pid_file" ] || exit 0
  pid=$(cat "$pid_file")
  rm -f "$pid_file"
  kill "$pid" 2>/dev/null || exit 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.1
  done
  echo "the JACK server did not end within 10 s; killed" >&2
  kill -KILL "$pid" 2>/dev/null
  ;;
esac
