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

// Writes the input to a file and reads it as a WAVE file (or an XA file): Init, ReadAll,
// odd-sized reads, a rewind and reads again, never beyond the announced size.
int WaveTarget(const uint8_t* data, size_t size);
int XATarget(const uint8_t* data, size_t size);

} // namespace voxfuzz
