#pragma once
#include <cstdint>

// Elapsed wall-clock time in seconds and milliseconds. A plain record: any
// thread may use its own Stopwatch.
struct Stopwatch {
  // Reads the clock into the current fields; gives gettimeofday's result (0 on
  // success). On failure the current seconds and milliseconds become 0.
  int ReadClock();

  // Reads the clock and copies the reading into the start fields.
  void Start();

  // Reads the clock, turns the current fields into the difference from the
  // start, stores its milliseconds and sub-milliseconds through the given
  // pointers (either may be null) and gives its whole seconds.
  int64_t Elapsed(int64_t* milliseconds, int64_t* subMilliseconds);

  // The second half of Elapsed without reading the clock: turns the current
  // fields into the difference from the start, borrowing across fields.
  int64_t TakeDifference(int64_t* milliseconds, int64_t* subMilliseconds);

  // The sub-millisecond fields are always 0 in readings taken here.
  int64_t startSeconds = 0;
  int64_t startMilliseconds = 0;
  int64_t startSubMilliseconds = 0;
  int64_t seconds = 0;
  int64_t milliseconds = 0;
  int64_t subMilliseconds = 0;
};
