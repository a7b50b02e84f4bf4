/*
 * Validates a RIFF "qfbw" stream, then walks its "oidx" index as a cursor. ReadIndex reads the
 * header and microphone names and fixes indexEnd, and every later read or skip goes through
 * ReadIndexBytes or SkipIndexBytes, which refuse anything past indexEnd. The walk runs
 * NextArticulation, then NextMic, then NextVelocityLayer. The counters bytesLeft, micsLeft and
 * velocitiesLeft let each step skip whatever the caller left unread at the level below. FindData
 * records where the data chunk's body starts and how long it is, and LoadSample seeks there to
 * hand one embedded wave to LoadWave.
 */
#include "support/wave/BankFileReader.h"

#include "support/wave/LoadWave.h"
#include "support/log/Log.h"
#include "support/wave/WaveChunks.h"

#include <cstring>

namespace {

// Names are read into 63-byte buffers: 1 to 62 characters and the NUL.
constexpr int kNameBytes = 63;

}  // namespace

BankFileReader::BankFileReader(const char* path) {
    // A null path leaves the reader unattached, with Stream() null.
    FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr)
        return;
    // No file system is passed, so the destructor closes this stream with fclose.
    Attach(file, nullptr);
    // A stream that is not a bank was opened here, so it is closed here.
    if (stream == nullptr)
        std::fclose(file);
}

BankFileReader::~BankFileReader() {
    if (stream != nullptr) {
        if (fileSystem != nullptr)
            fileSystem->CloseFile(stream);
        else
            std::fclose(stream);
    }
}

void BankFileReader::Attach(FILE* newStream, GFileSystem* newFileSystem) {
    stream = newStream;
    fileSystem = newFileSystem;
    // Every field is reset first, so a reader attached a second time keeps no index, names or walk
    // counters from its last stream.
    riffSize = indexSize = dataSize = 0;
    dataStart = indexEnd = 0;
    indexRead = false;
    nameCount = version = velocityEntrySize = articulationEntrySize = micEntrySize = 0;
    names.clear();
    bytesLeft = 0;
    micsLeft = velocitiesLeft = 0;
    currentMic = -1;
    if (stream == nullptr)
        return;
    // FindChunk gives 0 when no chunk header can be read or the chunk has size 0; either counts as
    // no bank.
    riffSize = FindChunk(stream, "RIFF");
    char form[4];
    if (riffSize == 0 || std::fread(form, 1, 4, stream) != 4 || std::memcmp(form, "qfbw", 4) != 0) {
        stream = nullptr;
        fileSystem = nullptr;
    }
}

bool BankFileReader::ReadIndexBytes(void* bytes, long count) {
    // The bound is measured from the real stream position, so count must fit between here and
    // indexEnd; a failed ftell or a negative count fails before anything is read.
    long at = std::ftell(stream);
    if (at < 0 || count < 0 || count > indexEnd - at)
        return false;
    return std::fread(bytes, 1, static_cast<size_t>(count), stream) == static_cast<size_t>(count);
}

bool BankFileReader::ReadIndexU8(int& value) {
    unsigned char byte;
    if (!ReadIndexBytes(&byte, 1))
        return false;
    value = byte;
    return true;
}

bool BankFileReader::ReadIndexU32(uint32_t& value) {
    unsigned char bytes[4];
    if (!ReadIndexBytes(bytes, 4))
        return false;
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool BankFileReader::SkipIndexBytes(long count) {
    long at = std::ftell(stream);
    if (at < 0 || count < 0 || count > indexEnd - at)
        return false;
    return count == 0 || std::fseek(stream, count, SEEK_CUR) == 0;
}

bool BankFileReader::ReadIndexName(char* buffer) {
    long at = std::ftell(stream);
    long left = at >= 0 ? indexEnd - at : 0;
    if (left < 1)
        return false;
    // At most 63 bytes (62 characters and the NUL), fewer when the index has fewer left; an empty
    // or unterminated name fails.
    return ReadCString(stream, buffer, left < kNameBytes ? static_cast<int>(left) : kNameBytes) != nullptr;
}

bool BankFileReader::ReadIndex() {
    if (stream == nullptr)
        return false;
    indexRead = false;
    names.clear();
    // FindChunk searches from the current position and rounds the size up to even, so indexEnd
    // includes any pad byte.
    indexSize = FindChunk(stream, "oidx");
    if (indexSize < 1)
        return false;
    indexEnd = std::ftell(stream) + indexSize;
    int headerLength = 0;
    if (!ReadIndexU8(headerLength))
        return false;
    version = velocityEntrySize = micEntrySize = articulationEntrySize = 0;
    long rest = headerLength;
    // A header of 4 or more bytes declares the three entry sizes; a shorter one gets the fixed
    // sizes 6/2/1, and all of its L bytes are skipped.
    if (headerLength > 3) {
        if (!ReadIndexU8(version) || !ReadIndexU8(velocityEntrySize) || !ReadIndexU8(micEntrySize) ||
            !ReadIndexU8(articulationEntrySize))
            return false;
        rest = headerLength - 4;
    } else {
        velocityEntrySize = 6;
    }
    // Written as soon as the sizes are known, so a header that overruns its
    // chunk still shows what it declared.
    LogPrintf("Padding %d Version %d VelSize %d MicSize %d ArtSize\n", headerLength, version, velocityEntrySize,
              micEntrySize);
    if (!SkipIndexBytes(rest))
        return false;
    // Example: L = 4 declaring velocity size 6 gives 10 here, so each velocity entry then also
    // carries the further value.
    if (headerLength > 3 && velocityEntrySize <= 9)
        velocityEntrySize = 10;
    if (micEntrySize < 2)
        micEntrySize = 2;
    if (articulationEntrySize < 1)
        articulationEntrySize = 1;
    LogPrintf("ArtSize %d MicSize %d VelSize %d\n", articulationEntrySize, micEntrySize, velocityEntrySize);
    if (!ReadIndexU8(nameCount) || nameCount < 1 || nameCount > 127)
        return false;
    for (int i = 0; i < nameCount; ++i) {
        char name[kNameBytes];
        if (!ReadIndexName(name))
            return false;
        names.emplace_back(name);
    }
    // Clearing the counters makes the first NextArticulation skip nothing and start right after
    // the names.
    bytesLeft = 0;
    micsLeft = velocitiesLeft = 0;
    indexRead = true;
    return true;
}

const char* BankFileReader::NameAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return nullptr;
    return names[static_cast<size_t>(index)].c_str();
}

const char* BankFileReader::NextArticulation() {
    if (!indexRead || stream == nullptr)
        return nullptr;
    // Entries that overran their articulation leave a negative count; the
    // walk never goes back, so that ends it.
    if (bytesLeft < 0 || !SkipIndexBytes(bytesLeft)) {
        bytesLeft = -1;
        return nullptr;
    }
    // After the skip the stream stands at the next articulation's name, whether or not the caller
    // visited every entry of the last one.
    bytesLeft = 0;
    micsLeft = velocitiesLeft = 0;
    uint32_t byteCount = 0;
    int micCount = 0;
    if (!ReadIndexName(articulationName) || !ReadIndexU32(byteCount) || byteCount < 1 || byteCount > INT32_MAX ||
        !ReadIndexU8(micCount) || !SkipIndexBytes(articulationEntrySize - 1))
        return nullptr;
    micsLeft = micCount;
    // With B = 40 and an articulation-entry size of 1, the u8 microphone count is the fixed part
    // and 39 bytes remain for microphone and velocity entries.
    bytesLeft = static_cast<long>(byteCount) - articulationEntrySize;
    return articulationName;
}

int BankFileReader::NextMic() {
    if (micsLeft <= 0 || stream == nullptr)
        return -1;
    --micsLeft;
    // Velocity entries the caller did not read are skipped first: three left at size 10 move the
    // stream 30 bytes.
    long skipped = static_cast<long>(velocityEntrySize) * velocitiesLeft;
    velocitiesLeft = 0;
    if (!SkipIndexBytes(skipped))
        return -1;
    bytesLeft -= skipped;
    int id = 0;
    int count = 0;
    // An id of nameCount or more names no microphone and ends the walk of this articulation with
    // -1.
    if (!ReadIndexU8(id) || id >= nameCount || !ReadIndexU8(count) || !SkipIndexBytes(micEntrySize - 2))
        return -1;
    // bytesLeft can go negative when entries claim more than the articulation's byte count;
    // NextArticulation then stops the walk.
    bytesLeft -= micEntrySize;
    currentMic = id;
    velocitiesLeft = count;
    return id;
}

const BankVelocityEntry* BankFileReader::NextVelocityLayer() {
    if (velocitiesLeft <= 0 || stream == nullptr)
        return nullptr;
    --velocitiesLeft;
    uint32_t offset = 0;
    int first = 0;
    int second = 0;
    if (!ReadIndexU32(offset) || !ReadIndexU8(first) || !ReadIndexU8(second) || first > 127 || second > 127)
        return nullptr;
    velocity.name.clear();
    velocity.sampleOffset = static_cast<int32_t>(offset);
    velocity.velocity1 = static_cast<uint8_t>(first);
    velocity.velocity2 = static_cast<uint8_t>(second);
    velocity.further = 0;
    // Only entries of 10 bytes or more carry the further value; a 6-byte entry ends after the two
    // velocity bytes.
    if (velocityEntrySize >= 10 && (!ReadIndexU32(velocity.further) || !SkipIndexBytes(velocityEntrySize - 10)))
        return nullptr;
    bytesLeft -= velocityEntrySize;
    return &velocity;
}

long BankFileReader::FindData() {
    if (stream == nullptr)
        return 0;
    int size = FindChunk(stream, "data");
    if (size < 1)
        return 0;
    dataSize = size;
    dataStart = std::ftell(stream);
    return dataStart > 0 ? dataStart : 0;
}

Farray* BankFileReader::LoadSample(int32_t offset, int flags, Farray** second, int packBits) {
    if (stream == nullptr || offset < 0)
        return nullptr;
    // Offsets are from the data chunk's body and must stay inside it.
    if (dataStart > 0 && offset >= dataSize)
        return nullptr;
    // Without a found data chunk dataStart is 0, so the offset is then taken from the start of the
    // stream with no upper check.
    if (std::fseek(stream, dataStart + offset, SEEK_SET) != 0)
        return nullptr;
    // LoadWave looks for a RIFF header from this position, so an offset has to point at the start
    // of an embedded wave file.
    return LoadWave(stream, second, flags, packBits);
}
