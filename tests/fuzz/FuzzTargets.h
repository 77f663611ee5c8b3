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

// Reads the input as a BMP file and as a record of an image resource, and as a loader
// image record, which is written again and must read back to the same pixels.
int BMPTarget(const uint8_t* data, size_t size);

// Loads the input as a palette file and as a palette record; what loads is written back
// and must read again to the same entries.
int PaletteTarget(const uint8_t* data, size_t size);

// Reads the input as one image database record, through ReadImage, ReadImageInto (into an
// image of its kind and into others) and ReadImageInfo, and draws what it gives.
int ImageFileTarget(const uint8_t* data, size_t size);

// Takes the input's first eight bytes as draw rectangles and the rest as a span block: a
// valid block is read pixel by pixel, drawn in every way and converted.
int SpanTarget(const uint8_t* data, size_t size);

// Loads the input as a ".fbf" font and then as a ".fon" font on a display; measures and
// breaks a fixed text, then draws it wrapped, flowing, clipped and with mnemonics into a
// 64 x 48 buffer.
int FontTarget(const uint8_t* data, size_t size);
// Writes the input to a file and reads it as a WAVE file (or an XA file): Init, ReadAll,
// odd-sized reads, a rewind and reads again, never beyond the announced size.
int WaveTarget(const uint8_t* data, size_t size);
int XATarget(const uint8_t* data, size_t size);

// Reads the input as a sprite description (as it is, and behind "BIN\r") with a started
// manager; what reads is measured and written in the byte form, which must read back.
int SpriteTarget(const uint8_t* data, size_t size);

// Reads the input as a sprite index file registered with a started manager, asks it for
// entries, removes it again: every entry it made goes back to the pool.
int SpriteIndexTarget(const uint8_t* data, size_t size);
// Reads the input as a cursor file (".cur" or ".ani") and as one cursor resource, checking
// that every picture, step and hotspot it answers lies inside what it says it holds.
int CursorTarget(const uint8_t* data, size_t size);

// Decodes the input with the image codec's decoder as a ".bmp" or a ".tga" file; a refusal
// leaves no image, a success a whole one (bitmaps opaque).
int CodecBmpTarget(const uint8_t* data, size_t size);
int CodecTgaTarget(const uint8_t* data, size_t size);

// Parses the input as a palette layout ".plt".
int PaletteLayoutTarget(const uint8_t* data, size_t size);

// Reads the input as the registry file (the editor's language value) and as the colour
// settings file; every light must stay within 0..1.
int SettingsTarget(const uint8_t* data, size_t size);

// The input as the model record of a building file, read with a texture library; a
// building it gives is written again and must read back.
int BuildingModelTarget(const uint8_t* data, size_t size);

// The input as a building file: every key its enumerators give, read as a model, an
// information record, a thumbnail and a texture.
int BuildingFileTarget(const uint8_t* data, size_t size);

// The input as a building-set file, read as the sprite export reads it: the information
// records, then the model of each of lot size 1 to 4.
int BuildingSetTarget(const uint8_t* data, size_t size);

// The input as the browser's settings file and as key = value lines of its key-building
// section: every listed key is in the key set.
int KeyLineTarget(const uint8_t* data, size_t size);

// The input as a building-set file loaded into a browser with slots of every lot size for
// each building it names, and counted.
int BrowserSetTarget(const uint8_t* data, size_t size);

// The input as a ".bld" file, loaded and its information read by the application: a load
// that fails gives no building and no current path, a thumbnail is 200 x 200.
int BuildingOperationsTarget(const uint8_t* data, size_t size);

// Reads the input as a hotkey text through a record stream: every binding it keeps has a
// key below 256 and only modifier bits, and there is no more than a binding a line.
int HotkeyTarget(const uint8_t* data, size_t size);

} // namespace voxfuzz
