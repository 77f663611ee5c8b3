// "keybuildings": the browser's key buildings from one list of resources/keys/.
//   keybuildings <TAB> output <TAB> list
// An output ending in ".INI" is the settings file: section "KeysToTheCity", one line
// "type,group,instance=zone,lot size" per building, CR LF. One ending in ".dat" is the
// thumbnail cache: an indexed image file of segment 0x540B8B14 holding, under {0,
// 0x540B8B14, instance}, each building's picture (at most 112 x 112, magenta where it is
// transparent) in the one form the system writes: storage kind 1, the LZ codec's block of
// the picture's row spans, flag 0x80000.
#include "PackBuilder.h"
#include "PackDisplay.h"
#include "PackPicture.h"

#include "framework/core/QNString.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPixelFormat.h"
#include "framework/resources/QNDBRecord.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNLZCompressor.h"
#include "framework/resources/QNSpanImage.h"
#include "platform/PlatPaths.h"

#include <cmath>
#include <set>

namespace pack {
namespace {

// Second part of every thumbnail's record key, as WriteRecord builds it; the building's instance
// is the part that varies.
constexpr u32 kThumbnailSegment = 0x540B8B14;
// Side of the square canvas in pixels. Thumbnail also uses fixed numbers chosen for this size,
// such as 86 for the lot's middle, so the two must change together.
constexpr int kThumbnailSize = 112;

// One checked row of the list. Type, group, instance and lot go into the settings line; look,
// colour and storeys only shape the picture, while zone and lot serve both.
struct sBuilding {
    char zone = 'R';
    int lot = 1;
    u32 type = 0;
    u32 group = 0;
    u32 instance = 0;
    std::string look;
    uint32_t colour = 0;
    int storeys = 1;
    int line = 0;
};

// The cap of ten digits keeps std::stoull from overflowing, and the limit is compared before the
// value is narrowed to 32 bits: "4294967296" parses, then fails against any limit. Signs and
// spaces are refused, and *out is untouched on failure.
bool ParseNumber(const std::string& text, u32 limit, u32* out) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long v = std::stoull(text);
    if (v > limit) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

// Appends to *out and stops at the first bad row, so after a false return the list may hold the
// rows before it and must not be used.
bool ReadBuildings(const std::filesystem::path& path, std::vector<sBuilding>* out,
                   std::string* error) {
    std::vector<sRow> rows;
    if (!ReadTable(path, &rows)) {
        *error = "cannot read " + path.string();
        return false;
    }
    // Instances must be unique on their own, even where type or group differ, because the instance
    // alone tells two thumbnail records apart.
    std::set<u32> instances;
    for (const sRow& row : rows) {
        const std::vector<std::string>& f = row.fields;
        const std::string where = path.filename().string() + ":" + std::to_string(row.line);
        sBuilding b;
        u32 lot = 0;
        u32 storeys = 0;
        // The settings file is read with "%d": every number must stay a positive int.
        if (f.size() != 8 || f[0].size() != 1 ||
            std::string("RCIO").find(f[0][0]) == std::string::npos || !ParseNumber(f[1], 4, &lot) ||
            lot < 1 || !ParseNumber(f[2], 0x7FFFFFFF, &b.type) ||
            !ParseNumber(f[3], 0x7FFFFFFF, &b.group) || !ParseNumber(f[4], 0xFFFF, &b.instance) ||
            !ParseRgb(f[6], &b.colour) || !ParseNumber(f[7], 12, &storeys) || storeys < 1) {
            *error = where + ": a line is zone (R, C, I or O), lot size 1-4, type, group, "
                             "instance below 65536, look, colour RRGGBB, storeys 1-12";
            return false;
        }
        // Thumbnail draws whatever is not a house, shop or factory as a tower, so a new look needs
        // a branch there as well as a name here.
        if (f[5] != "house" && f[5] != "shop" && f[5] != "factory" && f[5] != "tower") {
            *error = where + ": the look is house, shop, factory or tower";
            return false;
        }
        if (!instances.insert(b.instance).second) {
            *error = where + ": the instance " + f[4] + " is already a key building";
            return false;
        }
        b.zone = f[0][0];
        b.lot = static_cast<int>(lot);
        b.look = f[5];
        b.storeys = static_cast<int>(storeys);
        b.line = row.line;
        out->push_back(b);
    }
    if (out->empty()) {
        *error = path.filename().string() + " lists no key building";
        return false;
    }
    return true;
}

// A building of type 10, group 20, instance 30, zone R and lot 2 becomes "10,20,30=R,2". The zone
// is a char, so it is appended as a letter and not as a number.
std::string SettingsFile(const std::vector<sBuilding>& buildings) {
    std::string text = "[KeysToTheCity]\r\n";
    for (const sBuilding& b : buildings) {
        text += std::to_string(b.type) + "," + std::to_string(b.group) + "," +
                std::to_string(b.instance) + "=" + b.zone + "," + std::to_string(b.lot) + "\r\n";
    }
    return text;
}

// A roof of four slopes over the top face of an iso box.
void HipRoof(sPicture& p, double x, double y, double w, double h, double rise, uint32_t c) {
    // The box's left corner is (x, y), each visible face is w wide, and edges shift by w / 2 over
    // that width. Only the two front slopes are drawn. They hide the whole top face as long as
    // rise is at least w / 2; the house passes 0.6 w.
    const double q = w / 2;
    const sPoint apex{x + w, y - h - rise};
    FillPolygon(p, {{x, y - h}, {x + w, y - h + q}, apex}, c);
    FillPolygon(p, {{x + w, y - h + q}, {x + 2 * w, y - h}, apex}, Shade(c, -45));
}

// Rows of windows on the two visible faces of an iso box.
void Windows(sPicture& p, double x, double y, double w, double h, int rows, uint32_t c) {
    const double q = w / 2;
    for (int r = 0; r < rows; ++r) {
        // A window fills the part of its storey from 0.35 to 0.70. With h = 18 and two rows a
        // storey is 9 high, so the first window starts 3.15 below the top edge and is 3.15 high.
        const double top = y - h + (r + 0.35) * h / rows;
        // Gives t = 0.2, 0.5 and 0.8, three windows per face. The bound 0.9 is far from both 0.8
        // and 1.1, so rounding in the sum cannot add or lose one.
        for (double t = 0.2; t < 0.9; t += 0.3) {
            const double lx = x + t * w;
            const double ly = top + t * q;
            FillPolygon(p,
                        {{lx, ly},
                         {lx + w * 0.15, ly + q * 0.15},
                         {lx + w * 0.15, ly + q * 0.15 + h / rows * 0.35},
                         {lx, ly + h / rows * 0.35}},
                        c);
            // The right face starts at the front corner, the lowest point of the top edge, and
            // climbs to the right, hence top + q - t * q where the left face has top + t * q.
            const double rx = x + w + t * w;
            const double ry = top + q - t * q;
            FillPolygon(p,
                        {{rx, ry},
                         {rx + w * 0.15, ry - q * 0.15},
                         {rx + w * 0.15, ry - q * 0.15 + h / rows * 0.35},
                         {rx, ry + h / rows * 0.35}},
                        Shade(c, -30));
        }
    }
}

// Shapes are painted back to front: lot border, ground, building, windows, then roof or awning.
// Pixels still holding kKeyColour at the end become transparent in ThumbnailRecord.
sPicture Thumbnail(const sBuilding& b) {
    sPicture p(kThumbnailSize, kThumbnailSize);
    const double cx = kThumbnailSize / 2.0;
    // Runs from 26 for lot 1 to 56 for lot 4, where the lot spans the full 112 pixels across.
    const double half = 16 + 10 * b.lot; // half the lot's width
    const double gy = 86;                // the lot's middle
    const uint32_t grass = b.zone == 'I' ? Rgb(150, 150, 140) : Rgb(128, 170, 100);
    FillPolygon(p, {{cx - half, gy}, {cx, gy - half / 2}, {cx + half, gy}, {cx, gy + half / 2}},
                Rgb(70, 80, 60));
    FillPolygon(p,
                {{cx - half + 2, gy},
                 {cx, gy - half / 2 + 1},
                 {cx + half - 2, gy},
                 {cx, gy + half / 2 - 1}},
                grass);
    // The building is 2 * w wide and centred on cx; its base sits w / 4 below the lot's middle,
    // toward the viewer.
    const double w = half * 0.55;
    const double x = cx - w;
    const double y = gy + w / 4;
    const double storey = b.look == "tower" ? 7 : 9;
    // A 12-storey tower would be 84 high and is cut to 70, with its 12 window rows squeezed into
    // that height. The cap keeps the tallest house on the canvas: on lot 4 its roof peaks near y =
    // 5.
    const double h = std::min(70.0, storey * b.storeys);
    if (b.look == "house") {
        IsoBlock(p, x, y, w, h, b.colour);
        Windows(p, x, y, w, h, b.storeys, Rgb(60, 70, 110));
        HipRoof(p, x, y, w, h, w * 0.6, Rgb(170, 70, 50));
    } else if (b.look == "shop") {
        IsoBlock(p, x, y, w, h, b.colour);
        Windows(p, x, y, w, h, b.storeys, Rgb(230, 240, 250));
        FillPolygon(p,
                    {{x, y - h * 0.45},
                     {x + w, y - h * 0.45 + w / 2},
                     {x + w, y - h * 0.3 + w / 2},
                     {x, y - h * 0.3}},
                    Rgb(200, 60, 60));
    } else if (b.look == "factory") {
        IsoBlock(p, x, y, w, h, b.colour);
        IsoBlock(p, x + w * 1.3, y - w * 0.45, w * 0.18, h + 24, Rgb(150, 90, 70));
        FillPolygon(p,
                    {{x, y - h},
                     {x + w * 0.5, y - h - 8},
                     {x + w * 0.5, y - h + w / 4},
                     {x, y - h + w / 4 - w / 4}},
                    Shade(b.colour, -30));
    } else {
        // Moving by 0.2 w and narrowing to 0.8 w leaves the front corner at x + w, so the tower
        // stays centred on the lot.
        IsoBlock(p, x + w * 0.2, y - w * 0.1, w * 0.8, h, b.colour);
        Windows(p, x + w * 0.2, y - w * 0.1, w * 0.8, h, b.storeys, Rgb(50, 70, 120));
    }
    return p;
}

// Writes byte by byte, lowest first, so the record does not depend on the machine's byte order.
void PutLE32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<u8>(v >> (8 * i)));
    }
}

// The image database record of a picture: storage kind 1, the LZ block of its spans.
bool ThumbnailRecord(const sPicture& picture, std::vector<u8>* out) {
    u16 key = 0;
    QNRGBToPixel16(7, 255, 0, 255, &key);
    auto* buffer = new cQNBuffer();
    bool ok = buffer->Init(picture.width, picture.height, sQNPixelFormat(7), nullptr, sQNZFormat{},
                           0, false) &&
              buffer->Lock(0x40);
    if (ok) {
        for (uint32_t y = 0; y < picture.height; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.At(static_cast<int>(x), static_cast<int>(y));
                u16 pixel = key;
                if (c != kKeyColour) {
                    QNRGBToPixel16(7, static_cast<u8>(c >> 16), static_cast<u8>(c >> 8),
                                   static_cast<u8>(c), &pixel);
                    // Different 24-bit colours can share one 16-bit value. Magenta is 0xF81F in
                    // 5-6-5; flipping the lowest green bit gives 0xF83F, almost the same shade but
                    // not transparent.
                    if (pixel == key) {
                        pixel ^= 0x20; // a drawn pixel never reads as the key
                    }
                }
                buffer->PutPixel(x, y, pixel);
            }
        }
        buffer->Unlock(0x40);
        // The key has to be set before BuildFromBuffer, which receives only the buffer and has no
        // other way to learn which pixels are transparent.
        buffer->SetColorKey(key);
    }
    cQNSpanImage span;
    ok = ok && span.BuildFromBuffer(buffer);
    // Released on success and failure alike, ahead of the early return. The span data is read
    // after this, so it must not depend on the buffer.
    buffer->Release();
    const u8* block = span.GetSpanData();
    if (!ok || !block) {
        return false;
    }
    // The block starts with its own size, little-endian, and that many bytes are compressed, size
    // field included.
    const u32 total = static_cast<u32>(block[0]) | static_cast<u32>(block[1]) << 8 |
                      static_cast<u32>(block[2]) << 16 | static_cast<u32>(block[3]) << 24;
    // QNCompress is not told the room it has, so the vector must allow for data that grows: a
    // block of 8000 bytes gets 8000 + 1000 + 1024 = 10024.
    std::vector<u8> stream(total + total / 8 + 1024);
    const u32 fast = 1;
    const u32 length = QNCompress(block, static_cast<i32>(total), stream.data(), &fast);
    if (length == 0) {
        return false;
    }
    out->assign({7, 1, 0, 0});
    PutLE32(*out, kQNImageLZBlock);
    PutLE32(*out, picture.width);
    PutLE32(*out, picture.height);
    // The stored size is four more than the stream's length: a stream of 500 bytes is recorded as
    // 504 and, after the 20 bytes of header, makes a record of 520.
    PutLE32(*out, length + 4);
    out->insert(out->end(), stream.begin(), stream.begin() + length);
    return true;
}

bool WriteRecord(cQNDBSegmentIndexedFile* file, u32 instance, const std::vector<u8>& bytes) {
    const sQNResKey key{0, kThumbnailSegment, instance};
    cIQNDBRecord* record = nullptr;
    if (!file->CreateRecord(&key, &record)) {
        return false;
    }
    // Starts as null so that a failed QueryInterface leaves nothing to release. The stream is let
    // go before the record is closed or aborted.
    cIQNDBSerialRecord* stream = nullptr;
    bool written =
        record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream)) &&
        stream->WriteU8Array(bytes.data(), static_cast<u32>(bytes.size()));
    if (stream) {
        stream->Release();
    }
    // A created record ends in exactly one of AbortRecord and CloseRecord, so a failed write is
    // not closed as if it were complete.
    if (!written) {
        file->AbortRecord(&record);
        return false;
    }
    return file->CloseRecord(&record);
}

bool ThumbnailFile(const std::vector<sBuilding>& buildings, const std::filesystem::path& path,
                   std::string* error) {
    // The file is built afresh, so an earlier one is removed first. With an error code remove does
    // not throw, and a file that was not there is no failure.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    cQNString name(plat::MapToWindowsPath(path.string(), false).c_str());
    cQNDBSegmentIndexedFile file;
    if (!file.Create(&name)) {
        *error = "cannot create " + path.string();
        return false;
    }
    for (const sBuilding& b : buildings) {
        std::vector<u8> record;
        if (!ThumbnailRecord(Thumbnail(b), &record) || !WriteRecord(&file, b.instance, record)) {
            *error = "cannot write the thumbnail of " + std::to_string(b.instance);
            return false;
        }
    }
    return file.Close();
}

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
// Case counts: ".ini" does not match ".INI".
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Settings and cache are separate entries, each reading the list itself; they must name the same
// list for their instances to agree. A failed entry is reported and the rest still run.
void BuildKeyBuildings(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        if (entry.fields.size() != 1) {
            context.Fail(&entry, "keybuildings needs its list");
            continue;
        }
        std::vector<sBuilding> buildings;
        std::string error;
        if (!ReadBuildings(context.Source(entry.fields[0]), &buildings, &error)) {
            context.Fail(&entry, error);
            continue;
        }
        if (EndsWith(entry.output, ".INI")) {
            context.Write(entry.output, SettingsFile(buildings));
        } else if (EndsWith(entry.output, ".dat")) {
            // The display must be ready before ThumbnailFile creates its pixel buffers. The
            // database class writes to a path itself, so it fills a temporary file, which is
            // committed only after everything succeeded.
            if (!EnsureDisplay(&error) ||
                !ThumbnailFile(buildings, context.TempFor(entry.output), &error)) {
                context.Fail(&entry, error);
                continue;
            }
            context.Commit(entry.output);
        } else {
            context.Fail(&entry, "a keybuildings output ends in .INI or .dat");
        }
    }
}

const sRegisterGenerator g_keyBuildings("keybuildings", BuildKeyBuildings);

} // namespace
} // namespace pack
