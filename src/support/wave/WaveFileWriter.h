#pragma once
// Writing sample arrays as wave files: the standard RIFF WAVE form with integer
// PCM of 1 to 24 bits and an optional "smpl" chunk (one loop, unity note),
// appending to such a file, and our packed form "qfpw" (the words of a
// PackedArray). Every write is checked: a full disk is a failure, never a
// success. One thread per writer.

#include "support/samples/Farray.h"

#include <cstdint>
#include <cstdio>

class WaveFileWriter {
 public:
  WaveFileWriter() = default;
  ~WaveFileWriter();
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;

  // Creates the file and writes the header for `frames` frames (with a smpl
  // chunk when the loop rule asks for one). On failure `file` stays null.
  void Open(const char* path, int bits, long frames, int stereo, int sampleRate, int loopStart,
            int loopEnd, signed char unityNote);
  // Writes up to count frames (never more than still owed), clipping to the
  // extreme codes; gives the frames written.
  int WriteSamples(int count, const float* first, const float* second);
  // WriteSamples of first.length frames from the arrays' float samples.
  int WriteFarray(const Farray& first, const Farray* second);
  // Writes silence for every frame still owed.
  void PadWithSilence();
  // Pads, closes the file and gives true when every write and the close
  // succeeded. Safe on a writer whose file never opened (gives false).
  bool Close();
  // Prepares appending frames + extraSeconds x sampleRate frames to a file
  // with the 44-byte header (created empty when create is non-zero) and
  // rewrites its header for the new length. A file of another layout, format
  // or size is refused: `file` stays null.
  void OpenAppend(int create, const char* path, int bits, long frames, int stereo, int sampleRate,
                  int extraSeconds);

  FILE* file = nullptr;
  uint64_t samplesOwed = 0;
  int silence = 0;
  int fullScale = 0;
  int channels = 1;
  int bytesPerSample = 0;
  float peak = 0.0f;
  bool writeError = false;  // some write since Open failed

 private:
  void WriteCode(int q);
  void Put(const void* bytes, size_t n);
  void FlushBuffer();
  unsigned char buffer_[8192];
  size_t buffered_ = 0;
};

// Writes the 68-byte smpl chunk: one forward endless loop and the unity note
// (60 when negative). Gives false when a write failed.
bool WriteSmplChunk(FILE* stream, int loopStart, int loopEnd, int unityNote);

// A standard file of first (and second: stereo) at this depth; an array
// without a loop is written with the loop 0 ... length - 1. 1 on success.
int WriteWaveFile(const char* path, int bits, const Farray& first, const Farray* second);

// Appends first (and second) and then extraFrames + extraSeconds of silence to
// a standard file (created when create is non-zero). 1 on success.
int AppendWaveFile(const char* path, int create, int bits, const Farray& first, const Farray* second,
                   int extraFrames, int extraSeconds);

// A packed "qfpw" file: float arrays are packed at bits with flags (a stereo
// pair shares one segment table); arrays already packed are written as they
// are and must share one layout of that depth and those flags. 1 on success.
int WritePackedWaveFile(const char* path, int bits, int flags, const Farray& first, const Farray* second);
