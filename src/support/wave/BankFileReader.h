// Reads a sample bank: one RIFF file of form "qfbw" holding many complete
// wave files in its "data" chunk and an index chunk "oidx" that names the
// microphones and describes articulations > microphones > velocity entries,
// each velocity entry pointing at a wave inside the data chunk. The index
// is walked entry by entry; unread rests are skipped by their byte counts,
// never past the end of the index chunk. One thread at a time.
//
// "oidx": u8 header length L; when L > 3: u8 version, velocity-entry size
// (at least 10), microphone-entry size (at least 2), articulation-entry size
// (at least 1), then L - 4 skipped bytes (L skipped bytes and sizes 6/2/1
// when L <= 3); u8 name count N (1..127); N NUL-terminated names of 1 to 62
// characters; then articulation entries to the end of the chunk:
//   name (1..62 characters, NUL), u32 byte count B of what follows (>= 1),
//   u8 microphone count, articulation-entry size - 1 skipped bytes, then
//   microphone entries: u8 id (< N), u8 velocity count, size - 2 skipped,
//   then velocity entries: u32 sample offset (from the data chunk's body),
//   u8 and u8 velocity values (0..127), u32 further value when the size is
//   10 or more, size - 10 skipped bytes.
#pragma once

#include "support/samples/Farray.h"
#include "support/containers/GFileSystem.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One velocity entry of the index, as the reader carries it.
struct BankVelocityEntry {
    std::string name;         // left empty by the reader
    int32_t sampleOffset = 0; // from the start of the data chunk's body
    uint8_t velocity1 = 0;
    uint8_t velocity2 = 0;
    uint32_t further = 0;     // 0 for entries shorter than 10 bytes
};

class BankFileReader {
public:
    // Opens the bank at `path` and attaches to it; usable when Stream() is
    // not null.
    explicit BankFileReader(const char* path);
    // An unattached reader; call Attach.
    BankFileReader() = default;
    BankFileReader(const BankFileReader&) = delete;
    BankFileReader& operator=(const BankFileReader&) = delete;
    // Gives the stream back: to the file system it came from, else fclose.
    ~BankFileReader();

    // Takes `stream` (and the file system it came from, not owned) and looks
    // for the RIFF header of form "qfbw" from the stream's position. When it
    // is not there the reader drops the stream without closing it.
    void Attach(FILE* stream, GFileSystem* fileSystem);
    // Finds "oidx" from the stream's position and reads its header and the
    // microphone names; true when all were read.
    bool ReadIndex();
    // The microphone name at `index` (from 0), or null.
    const char* NameAt(int index) const;
    // The next articulation's name (valid until the next call), or null.
    const char* NextArticulation();
    // The next microphone id of the current articulation, or -1.
    int NextMic();
    // The next velocity entry of the current microphone (the reader's own
    // record, valid until the next call), or null.
    const BankVelocityEntry* NextVelocityLayer();
    // Finds "data" from the stream's position; gives the stream position of
    // its body, or 0.
    long FindData();
    // Loads the wave at data start + offset with LoadWave; null when the
    // offset lies outside the data chunk or the wave cannot be read.
    Farray* LoadSample(int32_t offset, int flags, Farray** second, int packBits);

    FILE* Stream() const { return stream; }
    // Stream position just past the index chunk (0 before ReadIndex), so a
    // caller can go on to the next chunk after walking the index.
    long IndexEnd() const { return indexEnd; }
    int NameCount() const { return nameCount; }
    int Version() const { return version; }
    int VelocityEntrySize() const { return velocityEntrySize; }
    int MicEntrySize() const { return micEntrySize; }
    int ArticulationEntrySize() const { return articulationEntrySize; }

private:
    // Reads count bytes of the index; false past the index chunk's end.
    bool ReadIndexBytes(void* bytes, long count);
    bool ReadIndexU8(int& value);
    bool ReadIndexU32(uint32_t& value);
    // Skips count bytes forward inside the index chunk.
    bool SkipIndexBytes(long count);
    bool ReadIndexName(char* buffer);

    GFileSystem* fileSystem = nullptr;
    FILE* stream = nullptr;
    int riffSize = 0;
    int indexSize = 0;
    int dataSize = 0;
    long dataStart = 0;
    long indexEnd = 0;
    bool indexRead = false;
    int nameCount = 0;
    int version = 0;
    int velocityEntrySize = 0;
    int articulationEntrySize = 0;
    int micEntrySize = 0;
    std::vector<std::string> names;
    char articulationName[64] = {};
    long bytesLeft = 0;  // of the current articulation
    int micsLeft = 0;
    int currentMic = -1;
    int velocitiesLeft = 0;
    BankVelocityEntry velocity;
};
