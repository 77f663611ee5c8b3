// The entry functions of the fuzz targets: libFuzzer calls them in the fuzz build, the
// replay driver feeds them the seed corpus in the sanitizer build. Each aborts on a
// finding that the sanitizers cannot see (a round trip that does not give its input).
#pragma once

#include <cstddef>
#include <cstdint>

namespace voxfuzz {

// Unpacks the input within a bounded capacity, as a bare stream and as a compressor
// block; then packs it in both modes and checks that it unpacks to itself.
int LZTarget(const uint8_t* data, size_t size);

// Opens the input as a segment file, lists its keys, reads every record with the typed
// reads and measures its extent; then creates, replaces and deletes records in it.
int SegmentTarget(const uint8_t* data, size_t size);

// A packed segment loaded from the input's parent record, each key of its directory read to
// its end; then the same record as the sub-segment of a memory segment behind the input's
// header record.
int PackedTarget(const uint8_t* data, size_t size);

// Walks the input as a chunk file (reads, finds, counts), reads every record of it through
// the chunk-file segment, then deletes a chunk and compacts: the live chunks must come back
// unchanged, or the file stay as it was.
int ChunkTarget(const uint8_t* data, size_t size);

} // namespace voxfuzz
