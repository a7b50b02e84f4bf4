#pragma once
// Readers of RIFF wave files: the standard "WAVE" form (integer PCM of 1 to 4
// bytes, 32-bit float, EXTENSIBLE with the PCM sub-format) and our own packed
// form "qfpw" (the words of a PackedArray). A reader parses the header when
// constructed, on a stream standing just after the form identifier, then
// delivers samples in blocks. Every number taken from the file is checked
// before use: a bad or hostile file leaves the sample count at -1.
// The stream is borrowed. One thread per reader.

#include "support/samples/Farray.h"
#include "support/samples/PackedArray.h"

#include <cstdio>

class WaveFileReader {
 public:
  explicit WaveFileReader(FILE* stream) : stream(stream) {}
  virtual ~WaveFileReader() = default;
  WaveFileReader(const WaveFileReader&) = delete;
  WaveFileReader& operator=(const WaveFileReader&) = delete;

  // Sample count x channels x (bits / 8).
  virtual int64_t DataBytes() const;
  // Converts count frames from the current stream position into the buffers
  // from their first element (a fresh reader; the position does not move).
  virtual int ReadAll(float* first, float* second, int count) = 0;
  // Delivers up to count more samples per channel into the arrays at the
  // current position; the first call also copies the loop data. Gives the
  // samples delivered.
  virtual int ReadBlock(Farray* first, Farray* second, int count) = 0;
  // True when the header was good and there are samples.
  bool Usable() const { return sampleCount > 0; }

  FILE* stream;
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int sampleCount = -1;  // per channel; -1 until the header parsed
};

class StandardWaveFileReader : public WaveFileReader {
 public:
  explicit StandardWaveFileReader(FILE* stream);
  int ReadAll(float* first, float* second, int count) override;
  int ReadBlock(Farray* first, Farray* second, int count) override;

  int byteRate = 0;
  int blockAlign = 0;
  int bytesPerSample = 0;
  int position = 0;  // frames delivered by ReadBlock
  int isFloat = 0;
  int loopStart = -1;
  int loopEnd = -1;
  int unityNote = -1;

 private:
  bool ParseFormat();
  bool ReadCueChunk(int size);
  // Converts n frames into first / second at index at; gives the frames read.
  int Convert(float* first, float* second, int n);
};

class PackedWaveFileReader : public WaveFileReader {
 public:
  PackedWaveFileReader(FILE* stream, int keepPacking);
  ~PackedWaveFileReader() override;
  int64_t DataBytes() const override;
  int ReadAll(float* first, float* second, int count) override;
  int ReadBlock(Farray* first, Farray* second, int count) override;

  int mode = 0;
  int segments = 0;
  int64_t dataSize = 0;
  PackedArray layout;  // bits, flags, byteSize and segments of the file; no words
  UnpackCursor cursors[2];
  int keepPacking;
  int wordsRead = 0;  // per channel, raw mode
  int position = 0;   // samples delivered, raw mode
  int loopStart = -1;
  int loopEnd = -1;
  int unityNote = -1;

 private:
  bool ParseHeader();
  int DecodeBlocks(float* first, float* second, int count);
  int ReadRawWords(Farray* first, Farray* second, int n);
  bool started_ = false;
};

// Copies a reader's loop data and bit depth into an array (first block only).
void CopyWaveHeaderTo(Farray* target, int bits, int loopStart, int loopEnd, int unityNote);
