/*
 * Measures wall-clock intervals: Start stores a gettimeofday reading in the start fields, and
 * Elapsed takes a new reading and subtracts the start from it field by field, borrowing from the
 * next larger field when one goes negative.
 */
#include "support/log/Stopwatch.h"

#include <sys/time.h>

int Stopwatch::ReadClock() {
  subMilliseconds = 0;
  timeval now{};
  int result = gettimeofday(&now, nullptr);
  if (result == 0) {
    seconds = now.tv_sec;
    milliseconds = now.tv_usec / 1000;
  } else {
    seconds = 0;
    milliseconds = 0;
  }
  return result;
}

void Stopwatch::Start() {
  ReadClock();
  startSeconds = seconds;
  startMilliseconds = milliseconds;
  startSubMilliseconds = subMilliseconds;
}

int64_t Stopwatch::Elapsed(int64_t* ms, int64_t* subMs) {
  ReadClock();
  return TakeDifference(ms, subMs);
}

int64_t Stopwatch::TakeDifference(int64_t* ms, int64_t* subMs) {
  // Example: start at 5 s 900 ms and now at 7 s 100 ms gives 100 - 900 = -800 ms, so 200 ms with
  // one second borrowed, then 6 - 5 = 1 s.
  subMilliseconds -= startSubMilliseconds;
  if (subMilliseconds < 0) {
    subMilliseconds += 1000;
    --milliseconds;
  }
  milliseconds -= startMilliseconds;
  if (milliseconds < 0) {
    milliseconds += 1000;
    --seconds;
  }
  seconds -= startSeconds;
  if (ms) *ms = milliseconds;
  if (subMs) *subMs = subMilliseconds;
  return seconds;
}
