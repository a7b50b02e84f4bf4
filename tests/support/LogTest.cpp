/*
 * Tests the logging functions and Stopwatch. The log keeps process-wide state (folder, open count
 * and console flag), so the fixture gives each test its own folder under the temp directory, named
 * by pid and test. On teardown it closes every open, clears the folder setting and removes the
 * folder.
 */
#include "support/log/Log.h"
#include "support/log/Stopwatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tandor-log-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override {
    while (LogOpenCount() > 0) CloseLogFile();
    SetLogFolder(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Without a folder every call is dropped: nothing is printed, nothing is counted as open and
// nothing is created.
TEST_F(LogTest, SilentAndCreatesNothingWithoutFolder) {
  SetLogFolder(nullptr);
  testing::internal::CaptureStdout();
  LogPrintf("trace %d\n", 1);
  ErrLog("error %d\n", 2);
  OpenLogFile();
  LogPrintf("still nothing\n");
  CloseLogFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(LogOpenCount(), 0);
  EXPECT_FALSE(fs::exists(dir_));
}

// Opening replaces the old contents, and the count needs one close for each open.
TEST_F(LogTest, TraceLogIsReferenceCountedAndTruncatedOnOpen) {
  SetLogFolder(dir_.c_str());
  fs::create_directories(dir_);
  std::ofstream(dir_ / "logfile.doc") << "old contents\n";

  OpenLogFile();
  OpenLogFile();
  EXPECT_EQ(LogOpenCount(), 2);
  LogPrintf("one %s\n", "a");
  CloseLogFile();
  LogPrintf("two\n");  // still open after one of two closes
  EXPECT_EQ(ReadFile(dir_ / "logfile.doc"), "one a\ntwo\n");  // flushed at once
  CloseLogFile();
  EXPECT_EQ(LogOpenCount(), 0);
  LogPrintf("three\n");  // closed: goes nowhere
  EXPECT_EQ(ReadFile(dir_ / "logfile.doc"), "one a\ntwo\n");
}

// Opening makes the missing folder.
TEST_F(LogTest, FirstOpenCreatesTheFolder) {
  SetLogFolder(dir_.c_str());
  OpenLogFile();
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_TRUE(fs::exists(dir_ / "logfile.doc"));
  CloseLogFile();
}

// Errors append to errlog.doc without any open and do not create the trace log.
TEST_F(LogTest, ErrorLogAppendsEveryMessage) {
  fs::create_directories(dir_);
  SetLogFolder(dir_.c_str());
  ErrLog("first %d\n", 1);
  ErrLog("second\n");
  EXPECT_EQ(ReadFile(dir_ / "errlog.doc"), "first 1\nsecond\n");
  EXPECT_FALSE(fs::exists(dir_ / "logfile.doc"));
}

// Unlike opening, an error write does not make a missing folder.
TEST_F(LogTest, ErrorLogInMissingFolderIsDropped) {
  SetLogFolder((dir_ / "missing").c_str());
  ErrLog("lost\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// The console flag can never be cleared, so this runs in a child process.
TEST_F(LogTest, ConsoleSendsErrorsToStdoutButTraceStaysInOpenLog) {
  fs::create_directories(dir_);
  const fs::path out = dir_ / "stdout.txt";
  // EXPECT_EXIT runs the block in a child with stdout sent to a file. std::_Exit ends it at once,
  // so the exit code alone carries the result, with 2 meaning the redirect failed.
  EXPECT_EXIT(
      {
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(2);
        SetLogFolder(dir_.c_str());
        OpenLogFile();
        EnableConsoleLog();
        ErrLog("err %d\n", 7);
        LogPrintf("trace\n");
        CloseLogFile();
        LogPrintf("console trace\n");
        std::fflush(stdout);
        bool ok = ReadFile(out) == "err 7\nconsole trace\n" &&
                  ReadFile(dir_ / "logfile.doc") == "trace\n" && !fs::exists(dir_ / "errlog.doc");
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopwatchTest, DifferenceBorrowsAcrossFields) {
  struct Case {
    int64_t s0, ms0, s1, ms1, seconds, ms;
  };
  const Case cases[] = {
      {5, 900, 7, 100, 1, 200},
      {5, 100, 7, 900, 2, 800},
      {5, 0, 5, 0, 0, 0},
      {10, 999, 11, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Stopwatch w;
    w.startSeconds = c.s0;
    w.startMilliseconds = c.ms0;
    w.seconds = c.s1;
    w.milliseconds = c.ms1;
    int64_t ms = -1, sub = -1;
    EXPECT_EQ(w.TakeDifference(&ms, &sub), c.seconds);
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(sub, 0);
    EXPECT_EQ(w.seconds, c.seconds);  // the current fields hold the difference
  }
}

TEST(StopwatchTest, ReadClockGivesWholeMilliseconds) {
  Stopwatch w;
  // ReadClock returns 0 and fills seconds with a positive value and milliseconds with a value
  // below 1000.
  EXPECT_EQ(w.ReadClock(), 0);
  EXPECT_GT(w.seconds, 0);
  EXPECT_GE(w.milliseconds, 0);
  EXPECT_LT(w.milliseconds, 1000);
  w.Start();
  int64_t ms = -1;
  EXPECT_GE(w.Elapsed(&ms, nullptr), 0);
  EXPECT_GE(ms, 0);
}

}  // namespace
