#pragma once
// RIFF chunk reading shared by the wave readers and the sample-bank reader.
// Every integer is little-endian and put together byte by byte. Streams are
// the caller's: nothing here closes them.

#include <cstdint>
#include <cstdio>

// Reads an 8-byte chunk header: the identifier as a 4-character string into
// id (5 bytes) and the size, which it gives rounded up to even (the pad byte),
// or 0 when the size could not be read. declared, when given, receives the
// size as written.
int ReadChunkHeader(FILE* stream, char* id, uint32_t* declared = nullptr);

// Skips chunks up to the first one with this identifier and leaves the stream
// at its body; gives its (rounded) size, or 0 at the end of the stream, at a
// chunk of size 0, or at another chunk whose size is 2^31 or more.
int FindChunk(FILE* stream, const char* id, uint32_t* declared = nullptr);

// Skips chunks up to the first whose identifier is in the null-terminated
// list; gives its index and its (rounded) size through size, or -1 at a
// header whose size is below 1 as a signed number.
int FindChunkOf(FILE* stream, const char* const* ids, int* size, uint32_t* declared = nullptr);

// Reads a "smpl" chunk of the size found. The loop start, loop end and unity
// note (null: not wanted) are written only for a first loop that is forward,
// endless, and has 0 <= start < end. Gives 1 when the chunk was consumed, 0
// after a message.
int ReadSmplChunk(FILE* stream, int size, int* loopStart, int* loopEnd, int* unityNote);

// Reads a NUL-terminated string of at most size bytes (NUL included) into
// buffer. Gives buffer, or null for an empty string or one that does not end
// within size bytes.
char* ReadCString(FILE* stream, char* buffer, int size);

// Converts frames of integer PCM (bytesPerSample bytes each, bits significant
// bits, 1 or 2 channels) to floats; a one-channel stream fills second too when
// given. Gives the frames converted.
int ReadPCMToFloat(float* first, float* second, FILE* stream, int bytesPerSample, int bits,
                   int channels, int frames);

// Little-endian readers; false at the end of the stream.
bool ReadU16(FILE* stream, uint16_t* value);
bool ReadU32(FILE* stream, uint32_t* value);

// Skips count bytes one by one, stopping at the end of the stream.
void SkipBytes(FILE* stream, int64_t count);

// Bytes from the current position to the end of a seekable stream, or -1.
int64_t RemainingBytes(FILE* stream);
