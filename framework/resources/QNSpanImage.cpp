/*
 * Keeps an image as rows whose transparent ends are cut off, in one memory block: a header, a
 * table with one entry per row, then the stored pixels. BuildFromBuffer makes such a block from a
 * buffer, and SetSpanData adopts or copies a finished one. Plain, translucent and coloured draws
 * all end in sQNSpanDraw::Run, which walks the row table of a 16-bit block and leaves out key
 * pixels. Translucent and coloured draws also read a mix table shared by the whole process, which
 * has to be filled beforehand. The image serves as a source, so drawing calls that target it
 * answer false.
 */
#include "QNSpanImage.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Block fields are read and written through memcpy: a borrowed block need not be aligned.
u16 Load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
u32 Load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store16(u8* p, u16 v) {
    std::memcpy(p, &v, 2);
}
void Store32(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
}

// The header fields widened for arithmetic. In the block, total takes bytes 0 to 3 and the others
// two bytes each from byte 4 on. Kind 4 has 16-bit pixels and kind 3 has 8-bit ones; key is the
// transparent value.
struct sHeader {
    u32 total;
    u32 width;
    u32 height;
    u32 kind;
    u32 format;
    u16 key;
};

sHeader HeaderOf(const u8* block) {
    return {Load32(block),     Load16(block + 4),  Load16(block + 6),
            Load16(block + 8), Load16(block + 10), Load16(block + 12)};
}

// One row of the table. first is the index of its first stored pixel, counted in pixels from the
// start of the pixel area; lead is the number of transparent columns before it; noKey promises
// that no stored pixel of the row equals the key.
struct sRow {
    u32 first;
    u32 lead;
    u32 count;
    bool noKey;
};

// The count shares its 16 bits with the noKey flag and has only the low 15 for itself, which is
// why BuildFromBuffer refuses widths above 0x7FFF.
sRow RowOf(const u8* block, u32 y) {
    const u8* entry = block + kQNSpanHeaderSize + kQNSpanRowSize * y;
    const u16 count = Load16(entry + 6);
    return {Load32(entry), Load16(entry + 4), static_cast<u32>(count & 0x7FFF),
            (count & kQNSpanNoKey) != 0};
}

// The pixels start right behind the last row entry, so their position depends on the height.
const u8* PixelArea(const u8* block, u32 height) {
    return block + kQNSpanHeaderSize + kQNSpanRowSize * static_cast<u64>(height);
}

// 5-5-5 to 5-6-5 when from is 5, else 5-6-5 to 5-5-5.
u16 ConvertByFrom(u16 p, u32 from) {
    // Adding the upper bits to themselves shifts red and green up by one and leaves blue alone:
    // 0x7FFF + 0x7FE0 = 0xFFDF. The new lowest green bit is 0, and a set bit 15 falls out in the
    // cast. The other direction turns 0xFFDF back into 0x7FFF and drops the lowest green bit.
    if (from == 5) {
        return static_cast<u16>(p + (p & 0xFFE0));
    }
    return static_cast<u16>(((p >> 1) & 0x7FE0) | (p & 0x1F));
}

// The code of the display's pixel format, or 0 without a display.
u32 DisplayCode() {
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    sQNPixelFormat format;
    return display ? display->GetPixelFormat(&format)->code : 0;
}

cIQNDisplay* Display() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}

// Right and bottom are exclusive. Empty and reversed rectangles are refused too, so later code can
// count on at least one pixel.
bool Inside(const sQNRect& r, i32 width, i32 height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

// A null rectangle means the fallback, for instance the whole image.
sQNRect Copy(const sQNRect* r, const sQNRect& otherwise) {
    return r ? *r : otherwise;
}

// The destination rectangle of a one-to-one draw: at's corner with src's size.
sQNRect AtCorner(const sQNRect* at, const sQNRect& src) {
    // Only the corner of at counts; its right and bottom are ignored. With at starting at 10, 20
    // and src {5, 5, 15, 25}, the result is {10, 20, 20, 40}. The sums run in 64 bits so that the
    // intermediate values cannot overflow.
    const i32 left = at ? at->left : 0;
    const i32 top = at ? at->top : 0;
    return {left, top, static_cast<i32>(static_cast<i64>(left) + src.right - src.left),
            static_cast<i32>(static_cast<i64>(top) + src.bottom - src.top)};
}

// Both tables start zeroed and are reached from outside through the two getters below. QNSpanMix
// reads the first without asking whether it has been filled.
QNMixTable g_mixTable = {};
QNLevelTable g_levelTable = {};

} // namespace

// Gives null instead of throwing when memory runs out, so callers test the result. Blocks from
// here belong to QNDeleteSpanBlock, which uses the matching array delete.
u8* QNNewSpanBlock(u32 size) {
    return new (std::nothrow) u8[size];
}

void QNDeleteSpanBlock(const void* block) {
    delete[] static_cast<const u8*>(block);
}

// Checks that a block is consistent in itself: the drawing and pixel methods index by its row
// entries and rely on these bounds. The size is tested before the header is read, and it must
// equal the stored total exactly.
bool QNSpanBlockIsValid(const void* block, u32 size) {
    if (!block || size < kQNSpanHeaderSize) {
        return false;
    }
    const u8* b = static_cast<const u8*>(block);
    const sHeader h = HeaderOf(b);
    const u64 table = kQNSpanHeaderSize + static_cast<u64>(kQNSpanRowSize) * h.height;
    // The table has to fit before the next step subtracts it from size, or the unsigned
    // subtraction would wrap.
    if (h.total != size || table > size || (h.kind != 3 && h.kind != 4) || h.width == 0 ||
        h.height == 0) {
        return false;
    }
    // The area is counted in pixels, like the row entries: 100 bytes behind the table hold 50
    // pixels of kind 4 or 100 of kind 3.
    const u64 pixelWidth = h.kind == 4 ? 2 : 1;
    const u64 area = (size - table) / pixelWidth;
    for (u32 y = 0; y < h.height; ++y) {
        const sRow row = RowOf(b, y);
        // The stored run must end inside the pixel area, and its columns inside the width. The
        // first sum is 64-bit, as first may be close to the 32-bit limit.
        if (static_cast<u64>(row.first) + row.count > area || row.lead + row.count > h.width) {
            return false;
        }
    }
    return true;
}

QNMixTable& QNGetMixTable() {
    return g_mixTable;
}

QNLevelTable& QNGetLevelTable() {
    return g_levelTable;
}

// Mixes each channel with five bits through the table. With the 5-6-5 layout the green shift of 6
// takes the upper five of the six green bits, so the lowest green bit of the result is 0. The
// masks keep both colours in 0 to 31; t is used as it comes, so callers must keep it inside the
// table.
u16 QNSpanMix(u16 s, u16 d, u32 t, bool layout555) {
    const u32 redShift = layout555 ? 10 : 11;
    const u32 greenShift = layout555 ? 5 : 6;
    const auto mix = [t](u32 a, u32 b) { return static_cast<u32>(g_mixTable[a][b][t]); };
    const u32 r = mix((s >> redShift) & 31, (d >> redShift) & 31);
    const u32 g = mix((s >> greenShift) & 31, (d >> greenShift) & 31);
    const u32 b = mix(s & 31, d & 31);
    return static_cast<u16>((r << redShift) | (g << greenShift) | b);
}

// The one drawing engine: s lies inside the image, d inside the destination; each visible
// stored pixel fills factor x factor destination pixels.
struct sQNSpanDraw {
    enum eMode { kCopy, kMix, kColour };

    // The destination has to supply its bits, so it should be locked before the draw, as
    // QNSpanDataToBuffer does. Both rectangles are checked before a pixel is written.
    static bool Run(cQNSpanImage* image, cQNBuffer* dst, const sQNRect& s, const sQNRect& d,
                    u32 factor, eMode mode, u32 t, u16 colour) {
        const u8* block = image->m_block;
        if (!block || !dst || dst->GetBitsPerPixel() != 16) {
            return false;
        }
        const sHeader h = HeaderOf(block);
        u8* bits = dst->GetBits();
        if (h.kind != 4 || !bits) {
            return false;
        }
        // The destination must be exactly factor times as wide as the source, because each row
        // below writes factor pixels per source pixel without testing the right edge again.
        if (!Inside(s, static_cast<i32>(h.width), static_cast<i32>(h.height)) ||
            !Inside(d, static_cast<i32>(dst->GetWidth()), static_cast<i32>(dst->GetHeight())) ||
            static_cast<i64>(d.right) - d.left !=
                static_cast<i64>(factor) * (static_cast<i64>(s.right) - s.left)) {
            return false;
        }
        const i64 pitch = dst->GetPitch();
        const u8* pixels = PixelArea(block, h.height);
        const u32 drawKey = image->m_drawKey;
        // Copying compares pixels with the full 32-bit key, the mixing modes with its low 16 bits.
        // A draw key above 0xFFFF thus matches nothing when copying but can still match when
        // mixing.
        const u16 key16 = static_cast<u16>(drawKey);
        sQNPixelFormat format;
        const bool layout555 = dst->GetPixelFormat(&format)->code == 5;
        // Height may differ from width in its ratio: the draw stops at whichever ends first, the
        // destination rows or the source rows times factor.
        const i64 rows = std::min<i64>(static_cast<i64>(d.bottom) - d.top,
                                       (static_cast<i64>(s.bottom) - s.top) * factor);
        for (i64 dy = 0; dy < rows; ++dy) {
            // Each source row is used for factor destination rows in turn: with factor 2, dy 0 and
            // 1 read the first row and dy 2 and 3 the second.
            const sRow row = RowOf(block, static_cast<u32>(s.top + dy / factor));
            const i64 lead = row.lead;
            const i64 end = lead + row.count;
            // A row without stored pixels in the visible columns leaves the destination as it is,
            // which is how the cut ends stay transparent.
            if (s.left >= end || lead >= s.right) {
                continue;
            }
            // Cuts the stored run to the source columns. With lead 3, count 4 and first 20, the
            // stored columns are 3 to 6; a source from 5 to 10 leaves x0 = 5 and x1 = 7, so two
            // pixels are drawn, beginning at stored pixel 22.
            const i64 x0 = std::max<i64>(lead, s.left);
            const i64 x1 = std::min<i64>(end, s.right);
            const u8* from = pixels + 2 * (static_cast<i64>(row.first) + x0 - lead);
            // The shift by x0 - s.left steps over source columns that have no stored pixel, scaled
            // like the pixels themselves.
            u16* to = reinterpret_cast<u16*>(bits + (d.top + dy) * pitch) + d.left +
                      (x0 - s.left) * factor;
            const i64 n = x1 - x0;
            // Without key pixels, scaling or mixing the run can be copied in one piece. The other
            // cases need a test or a calculation for each pixel.
            if (mode == kCopy && factor == 1 && row.noKey) {
                std::memcpy(to, from, static_cast<size_t>(n) * 2);
                continue;
            }
            for (i64 i = 0; i < n; ++i) {
                const u16 p = Load16(from + 2 * i);
                // In a row marked noKey the test is left out, so a stored pixel there is drawn
                // even if it equals the key.
                if (!row.noKey && (mode == kCopy ? p == drawKey : p == key16)) {
                    continue;
                }
                u16* out = to + i * factor;
                for (u32 k = 0; k < factor; ++k) {
                    switch (mode) {
                    case kCopy:
                        out[k] = p;
                        break;
                    case kMix:
                        out[k] = QNSpanMix(p, out[k], t, layout555);
                        break;
                    case kColour:
                        // Mixes the source with the given colour at the fixed table index 15;
                        // neither t nor the destination's old pixel takes part.
                        out[k] = QNSpanMix(p, colour, 15, layout555);
                        break;
                    }
                }
            }
        }
        return true;
    }

    // Clips as the buffers do, then checks that the source stayed inside the image.
    static bool Clipped(cQNSpanImage* image, cQNBuffer* dst, const sQNRect* srcRect,
                        const sQNRect* at, const sQNRect* clip, eMode mode, u32 t, u16 colour) {
        if (!dst) {
            return false;
        }
        sQNRect s = Copy(srcRect, image->m_bounds);
        sQNRect d = AtCorner(at, s);
        if (!dst->ClipRects(dst, &s, &d, clip)) {
            return false;
        }
        return Run(image, dst, s, d, 1, mode, t, colour);
    }

    // Clips like a stretched draw of the destination buffer, then rounds the result so that it can
    // be an exact multiple of the source. A null dstRect stands for the source rectangle itself.
    static bool Stretched(cQNSpanImage* image, cQNBuffer* dst, const sQNRect* srcRect,
                          const sQNRect* dstRect, const sQNRect* clip, eMode mode, u32 t,
                          u16 colour) {
        if (!dst) {
            return false;
        }
        sQNRect s = Copy(srcRect, image->m_bounds);
        sQNRect d = Copy(dstRect, s);
        if (!dst->ClipStretchRects(dst, &s, &d, clip, nullptr, nullptr)) {
            return false;
        }
        // Odd sizes lose their last column or row: a source 10 wide clipped to a destination of 21
        // is drawn at 20, which is factor 2.
        d.right -= (d.right - d.left) & 1;
        d.bottom -= (d.bottom - d.top) & 1;
        return StretchedUnclipped(image, dst, s, d, mode, t, colour);
    }

    // Only widths of two or four times the source are drawn. Other ratios, 1 to 1 included, draw
    // nothing and still answer true, so true does not prove that pixels were written.
    static bool StretchedUnclipped(cQNSpanImage* image, cQNBuffer* dst, const sQNRect& s,
                                   const sQNRect& d, eMode mode, u32 t, u16 colour) {
        const i64 sw = static_cast<i64>(s.right) - s.left;
        const i64 dw = static_cast<i64>(d.right) - d.left;
        if (sw <= 0 || (dw != 2 * sw && dw != 4 * sw)) {
            return true;
        }
        return Run(image, dst, s, d, static_cast<u32>(dw / sw), mode, t, colour);
    }
};

namespace {

// t = opacity x 31 truncated, kept inside the table.
u32 Weight(float opacity) {
    // Written as a negated comparison so that a NaN gives 0 as well, as a NaN must not reach the
    // conversion to an integer. An opacity of 0.5 gives 15.5, cut to 15.
    if (!(opacity > 0.0f)) {
        return 0;
    }
    return opacity >= 1.0f ? 31 : static_cast<u32>(opacity * 31.0f);
}

} // namespace

// The corner of at places the image and its size comes from src; a null src stands for the whole
// image. Pixels are mixed with what the destination already holds.
bool QNSpanBlitTranslucent(cQNSpanImage* span, cQNBuffer* dst, float opacity, const sQNRect* src,
                           const sQNRect* at, const sQNRect* clip) {
    return span &&
           sQNSpanDraw::Clipped(span, dst, src, at, clip, sQNSpanDraw::kMix, Weight(opacity), 0);
}

bool QNSpanStretchTranslucent(cQNSpanImage* span, cQNBuffer* dst, float opacity, const sQNRect* src,
                              const sQNRect* dstRect, const sQNRect* clip) {
    return span && sQNSpanDraw::Stretched(span, dst, src, dstRect, clip, sQNSpanDraw::kMix,
                                          Weight(opacity), 0);
}

// Only the low 16 bits of colour are used, and they have to be in the destination's own layout,
// because QNSpanMix splits both colours with the same shifts.
bool QNSpanBlitColored(cQNSpanImage* span, cQNBuffer* dst, u32 colour, const sQNRect* src,
                       const sQNRect* at, const sQNRect* clip) {
    return span && sQNSpanDraw::Clipped(span, dst, src, at, clip, sQNSpanDraw::kColour, 0,
                                        static_cast<u16>(colour));
}

bool QNSpanStretchColored(cQNSpanImage* span, cQNBuffer* dst, u32 colour, const sQNRect* src,
                          const sQNRect* dstRect, const sQNRect* clip) {
    return span && sQNSpanDraw::Stretched(span, dst, src, dstRect, clip, sQNSpanDraw::kColour, 0,
                                          static_cast<u16>(colour));
}

// Life cycle and the block ----------------------------------------------------------------

cQNSpanImage::cQNSpanImage() = default;

cQNSpanImage::~cQNSpanImage() {
    FreeBlock();
}

// The pointer is cleared after the delete, so further calls, the destructor's among them, find
// null and do nothing.
void cQNSpanImage::FreeBlock() {
    QNDeleteSpanBlock(m_block);
    m_block = nullptr;
}

// With takeOwnership the image keeps the pointer and later deletes it, so the block must come from
// QNNewSpanBlock. Otherwise it is copied, with the length taken from the block's own first field.
bool cQNSpanImage::SetSpanData(const void* block, bool takeOwnership) {
    if (!block) {
        // Null lets go of the current block without deleting it. QNSpanDataToBuffer needs this to
        // give back a block that it only borrowed.
        m_block = nullptr;
        return true;
    }
    const u8* given = static_cast<const u8*>(block);
    // Given its own block again, the image skips the exchange, which would delete the block, and
    // only reads key and bounds anew.
    if (given != m_block) {
        u8* kept = const_cast<u8*>(given);
        if (!takeOwnership) {
            const u32 total = Load32(given);
            if (total < kQNSpanHeaderSize) {
                return false;
            }
            kept = QNNewSpanBlock(total);
            if (!kept) {
                return false;
            }
            std::memcpy(kept, given, total);
        }
        // The old block goes only after the copy has succeeded, so a failure above leaves the
        // image as it was.
        FreeBlock();
        m_block = kept;
    }
    const sHeader h = HeaderOf(m_block);
    // An 8-bit pixel can never equal a key above 0xFF, so kind 3 keeps only the low byte.
    SetColorKey(h.kind == 3 ? (h.key & 0xFF) : h.key);
    m_bounds = {0, 0, static_cast<i32>(h.width), static_cast<i32>(h.height)};
    return true;
}

// Works in two passes: the first measures each row and adds up the stored pixels, the second
// writes the block once its size is known. The old block is freed at the start, so after a failure
// the image has none. Once the buffer is locked, each way out unlocks it.
bool cQNSpanImage::BuildFromBuffer(cIQNBuffer* buffer) {
    FreeBlock();
    if (!buffer || !buffer->Lock(0x40)) {
        return false;
    }
    const u8* bits = buffer->GetBits();
    const i64 pitch = buffer->GetPitch();
    const u32 width = buffer->GetWidth();
    const u32 height = buffer->GetHeight();
    const bool wide = buffer->GetBitsPerPixel() == 16;
    // The limits follow from the block's fields: 15 bits for a row's count and 16 bits for the
    // height.
    if (!bits || width == 0 || height == 0 || width > 0x7FFF || height > 0xFFFF) {
        buffer->Unlock(0x40);
        return false;
    }
    sQNBlitState state;
    buffer->GetBlitState(&state);
    // The buffer's own key decides what counts as transparent, cut to the width of its pixels so
    // that it can match them.
    const u32 key = wide ? (state.keyLow & 0xFFFF) : (state.keyLow & 0xFF);
    const u32 pixelWidth = wide ? 2 : 1;
    const auto pixel = [&](u32 x, u32 y) -> u32 {
        const u8* row = bits + static_cast<i64>(y) * pitch;
        return wide ? Load16(row + 2 * x) : row[x];
    };

    std::vector<sRow> rows(height);
    u64 stored = 0;
    for (u32 y = 0; y < height; ++y) {
        u32 lead = 0;
        // With K for the key, the row K K A K B K K K has lead 2, trail 3 and count 3. Its middle
        // K is stored along with A and B, so noKey becomes false. A row of keys alone gets lead
        // equal to width and count 0.
        while (lead < width && pixel(lead, y) == key) {
            ++lead;
        }
        sRow& row = rows[y];
        row.first = static_cast<u32>(stored);
        row.lead = lead;
        row.count = 0;
        row.noKey = true;
        if (lead < width) {
            u32 trail = 0;
            // Needs no bound of its own: the pixel at lead is known not to be the key, so the walk
            // from the right stops there at the latest.
            while (pixel(width - 1 - trail, y) == key) {
                ++trail;
            }
            row.count = width - lead - trail;
            for (u32 x = lead; x < lead + row.count && row.noKey; ++x) {
                row.noKey = pixel(x, y) != key;
            }
        }
        stored += row.count;
    }
    // Summed in 64 bits because the block's size field has 32; a larger image is refused below.
    const u64 total =
        kQNSpanHeaderSize + static_cast<u64>(kQNSpanRowSize) * height + stored * pixelWidth;
    u8* block = total <= 0xFFFFFFFFu ? QNNewSpanBlock(static_cast<u32>(total)) : nullptr;
    if (!block) {
        buffer->Unlock(0x40);
        return false;
    }
    sQNPixelFormat format;
    buffer->GetPixelFormat(&format);
    Store32(block, static_cast<u32>(total));
    Store16(block + 4, static_cast<u16>(width));
    Store16(block + 6, static_cast<u16>(height));
    Store16(block + 8, wide ? 4 : 3);
    Store16(block + 10, static_cast<u16>(format.code));
    Store16(block + 12, static_cast<u16>(key));
    Store16(block + 14, 0);
    u8* pixels = block + kQNSpanHeaderSize + kQNSpanRowSize * static_cast<u64>(height);
    for (u32 y = 0; y < height; ++y) {
        const sRow& row = rows[y];
        u8* entry = block + kQNSpanHeaderSize + kQNSpanRowSize * static_cast<u64>(y);
        Store32(entry, row.first);
        Store16(entry + 4, static_cast<u16>(row.lead));
        Store16(entry + 6, static_cast<u16>(row.count | (row.noKey ? kQNSpanNoKey : 0)));
        // Only the columns from lead to lead + count are copied, one row right behind the other.
        std::memcpy(pixels + static_cast<u64>(row.first) * pixelWidth,
                    bits + static_cast<i64>(y) * pitch + static_cast<u64>(row.lead) * pixelWidth,
                    static_cast<size_t>(row.count) * pixelWidth);
    }
    buffer->Unlock(0x40);
    m_block = block;
    m_bounds = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    SetColorKey(key);
    return true;
}

// Expands a block, or the image's own one when block is null, into a new display buffer: fill with
// the key, draw the stored pixels over it, then convert the layout if needed.
bool cQNSpanImage::QNSpanDataToBuffer(cIQNBuffer** out, const void* block) {
    const u8* data = block ? static_cast<const u8*>(block) : m_block;
    cIQNDisplay* display = Display();
    if (!out || !data || !display) {
        return false;
    }
    cQNBuffer* buffer = nullptr;
    if (!display->CreateBuffer(&buffer) || !buffer) {
        return false;
    }
    *out = buffer;
    const sHeader h = HeaderOf(data);
    // out already holds the buffer here, so a false answer from this point on can still come with
    // a buffer.
    if (!buffer->Init(h.width, h.height, sQNPixelFormat(h.kind), nullptr, sQNZFormat{}, 0, false)) {
        return false;
    }
    // Columns that the block does not store get the key value, so they stay transparent in the new
    // buffer.
    buffer->FillAll(h.kind == 3 ? (h.key & 0xFF) : h.key, nullptr);
    // Drawing needs an image object, so a temporary one takes the block without copying it. It
    // must let go again before its destructor runs, which would otherwise delete a block that
    // belongs to someone else; no return may come in between.
    cQNSpanImage borrowed;
    borrowed.SetSpanData(data, true);
    bool drawn = false;
    if (buffer->Lock(0x40)) {
        sQNRect s{0, 0, static_cast<i32>(h.width), static_cast<i32>(h.height)};
        sQNRect d = s;
        if (buffer->ClipRects(buffer, &s, &d, nullptr)) {
            drawn = borrowed.BlitToUnclipped(buffer, &s, &d);
        }
        buffer->Unlock(0x40);
    }
    sQNPixelFormat format;
    // The pixels were copied in the block's own layout, so the conversion has to wait until they
    // are drawn.
    if (drawn && h.kind == 4 && h.format != buffer->GetPixelFormat(&format)->code) {
        buffer->ConvertPixels(h.format, 1);
    }
    borrowed.SetSpanData(nullptr, true);
    return drawn;
}

// cIQNBuffer -------------------------------------------------------------------------------

bool cQNSpanImage::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNBuffer)) {
        return false;
    }
    *out = static_cast<cIQNBuffer*>(this);
    AddRef();
    return true;
}

// Marks the object as counted, which Release needs in order to count down instead of deleting at
// once.
u32 cQNSpanImage::AddRef() {
    m_counted = true;
    return ++m_refCount;
}

// Deletes the object when the last reference goes, and at the first call if m_counted is not set.
// An image on the stack, like the one in QNSpanDataToBuffer, must therefore not be released.
u32 cQNSpanImage::Release() {
    if (m_counted && m_refCount > 1) {
        return --m_refCount;
    }
    m_refCount = 0;
    delete this;
    return 0;
}

// Ignores its parameters: size, format and pixels come from the block, through SetSpanData or
// BuildFromBuffer.
bool cQNSpanImage::Init(u32, u32, sQNPixelFormat, cQNPalette*, sQNZFormat, u32, bool) {
    return true;
}

bool cQNSpanImage::Shutdown() {
    FreeBlock();
    return true;
}

// Suspend frees the block and nothing here keeps a copy, so the image cannot restore itself. It
// has to be given its data again.
bool cQNSpanImage::Resume() {
    return false;
}

bool cQNSpanImage::Suspend() {
    FreeBlock();
    return true;
}

// Locking has nothing to do, as the block is ordinary memory. A true answer does not mean direct
// access, because GetBits gives null.
bool cQNSpanImage::Lock(u32) {
    return true;
}
bool cQNSpanImage::Unlock(u32) {
    return true;
}
bool cQNSpanImage::IsLocked() {
    return true;
}
bool cQNSpanImage::LockZ(u32) {
    return true;
}
bool cQNSpanImage::UnlockZ(u32) {
    return true;
}
bool cQNSpanImage::IsZLocked() {
    return true;
}

bool cQNSpanImage::RefreshValid() {
    return m_block != nullptr;
}

u32 cQNSpanImage::GetWidth() {
    return m_block ? HeaderOf(m_block).width : 0;
}

u32 cQNSpanImage::GetHeight() {
    return m_block ? HeaderOf(m_block).height : 0;
}

sQNRect* cQNSpanImage::GetRect(sQNRect* out) {
    if (out) {
        *out = m_bounds;
    }
    return out;
}

const sQNRect* cQNSpanImage::GetRectPtr() {
    return &m_bounds;
}

u32 cQNSpanImage::GetMemorySize() {
    return m_block ? HeaderOf(m_block).total + 4 : 4;
}

sQNPixelFormat* cQNSpanImage::GetPixelFormat(sQNPixelFormat* out) {
    // The cast to const picks the other overload; without it the method would call itself without
    // end.
    return static_cast<const cQNSpanImage*>(this)->GetPixelFormat(out);
}

sQNPixelFormat* cQNSpanImage::GetPixelFormat(sQNPixelFormat* out) const {
    if (out) {
        *out = m_block ? sQNPixelFormat(HeaderOf(m_block).format) : sQNPixelFormat();
    }
    return out;
}

cQNPalette* cQNSpanImage::GetPalette() {
    return nullptr;
}
cQNPalette* cQNSpanImage::SetPalette(cQNPalette*) {
    return nullptr;
}
u32 cQNSpanImage::GetBitsPerPixel() {
    return 16;
}
u32 cQNSpanImage::GetBytesPerPixel() {
    return 2;
}
bool cQNSpanImage::IsInVideoMemory() {
    return false;
}
bool cQNSpanImage::IsTexture() {
    return false;
}
sQNZFormat* cQNSpanImage::GetZFormat(sQNZFormat* out) {
    if (out) {
        *out = sQNZFormat{};
    }
    return out;
}
bool cQNSpanImage::HasZBuffer() {
    return false;
}

// Nothing draws into a span image.
bool cQNSpanImage::FillAll(u32, const sQNRect*) {
    return false;
}
bool cQNSpanImage::FillCoords(u32, i32, i32, i32, i32, const sQNRect*) {
    return false;
}
bool cQNSpanImage::FillRect(u32, const sQNRect*, const sQNRect*) {
    return false;
}
bool cQNSpanImage::Clear(u32) {
    return false;
}
bool cQNSpanImage::FillCoordsUnclipped(u32, i32, i32, i32, i32) {
    return false;
}
bool cQNSpanImage::FillRectUnclipped(u32, const sQNRect*) {
    return false;
}
bool cQNSpanImage::ClearZ(u32) {
    return false;
}
bool cQNSpanImage::FillZRect(u32, const sQNRect*) {
    return false;
}
bool cQNSpanImage::DrawRectOutline(const sQNRect*, u32, u32) {
    return false;
}
bool cQNSpanImage::DrawRectOutlineInclusive(const sQNRect*, u32, u32) {
    return false;
}
bool cQNSpanImage::FloodFill(i32, i32, u32) {
    return false;
}
bool cQNSpanImage::FloodFillFast(i32, i32, u32) {
    return false;
}
bool cQNSpanImage::BoundaryFill(i32, i32, u32, u32) {
    return false;
}
bool cQNSpanImage::BoundaryFillFast(i32, i32, u32, u32) {
    return false;
}

// The clipping is left to the target, since its size sets the limits; without a target the answer
// is false.
bool cQNSpanImage::ClipRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    return target && target->ClipRects(target, src, dst, clip);
}

bool cQNSpanImage::ClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst,
                                    const sQNRect* clip, float* scaleX, float* scaleY) {
    return target && target->ClipStretchRects(target, src, dst, clip, scaleX, scaleY);
}

// Whatever is not stored, in the cut ends, outside the image or without a block, reads as the draw
// key, so callers see it as transparent.
u32 cQNSpanImage::GetPixel(u32 x, u32 y) {
    if (!m_block) {
        return m_drawKey;
    }
    const sHeader h = HeaderOf(m_block);
    if (x >= h.width || y >= h.height) {
        return m_drawKey;
    }
    const sRow row = RowOf(m_block, y);
    if (x < row.lead || x >= row.lead + row.count) {
        return m_drawKey;
    }
    const u8* pixels = PixelArea(m_block, h.height);
    // The column test above ensures x is at least lead, so the unsigned subtraction cannot wrap.
    const u64 index = static_cast<u64>(row.first) + x - row.lead;
    return h.kind == 4 ? Load16(pixels + 2 * index) : pixels[index];
}

// Changes stored pixels only. The cut ends have no room in the block, so writes there are dropped,
// and the row's entry stays as it is, noKey flag included.
void cQNSpanImage::PutPixel(u32 x, u32 y, u32 value) {
    if (!m_block) {
        return;
    }
    const sHeader h = HeaderOf(m_block);
    if (x >= h.width || y >= h.height) {
        return;
    }
    const sRow row = RowOf(m_block, y);
    if (x < row.lead || x >= row.lead + row.count) {
        return;
    }
    u8* pixels = m_block + kQNSpanHeaderSize + kQNSpanRowSize * static_cast<u64>(h.height);
    const u64 index = static_cast<u64>(row.first) + x - row.lead;
    if (h.kind == 4) {
        Store16(pixels + 2 * index, static_cast<u16>(value));
    } else {
        pixels[index] = static_cast<u8>(value);
    }
}

void cQNSpanImage::BlendPixel(u32, u32, u32, float) {}

u32 cQNSpanImage::GetZ(u32, u32) {
    return 0;
}

void cQNSpanImage::PutZ(u32, u32, u32) {}

// The key is held twice: m_drawKey serves drawing and GetPixel, keyLow is what the key queries
// report. Both are set together here.
bool cQNSpanImage::SetColorKey(u32 colour) {
    m_drawKey = colour;
    m_blitState.keyLow = colour;
    return true;
}

bool cQNSpanImage::IsColorKeyOn() {
    return true;
}

// Compares with keyLow, while GetPixel answers with m_drawKey for places that are not stored. The
// two agree as long as the key is set through SetColorKey.
bool cQNSpanImage::IsKeyPixel(u32 x, u32 y) {
    return GetPixel(x, y) == m_blitState.keyLow;
}

bool cQNSpanImage::GetColorKey(u32* out) {
    if (out) {
        *out = m_blitState.keyLow;
    }
    return true;
}

bool cQNSpanImage::ColorKeyOff() {
    m_drawKey = 0;
    m_blitState.keyLow = 0;
    return true;
}

void cQNSpanImage::SetBlitFlags(u32) {}
void cQNSpanImage::ClearZTestFlags() {}

// Takes over only the key from the state and leaves m_drawKey alone, so drawing goes on with the
// key it had.
void cQNSpanImage::SetBlitState(const sQNBlitState* state) {
    if (state) {
        m_blitState.keyLow = state->keyLow;
    }
}

sQNBlitState* cQNSpanImage::GetBlitStatePtr() {
    return &m_blitState;
}

sQNBlitState* cQNSpanImage::GetBlitState(sQNBlitState* out) {
    if (out) {
        *out = m_blitState;
    }
    return out;
}

bool cQNSpanImage::DrawLine(i32, i32, i32, i32, u32, u32) {
    return false;
}
bool cQNSpanImage::DrawLineUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}
bool cQNSpanImage::DrawLineBlended(i32, i32, i32, i32, u32, u32, float) {
    return false;
}
bool cQNSpanImage::DrawLineBlendedUnclipped(i32, i32, i32, i32, u32, u32, float) {
    return false;
}
bool cQNSpanImage::DrawCircle(i32, i32, i32, i32, u32, u32) {
    return false;
}
bool cQNSpanImage::DrawCircleUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}
bool cQNSpanImage::FillCircle(i32, i32, i32, i32, u32) {
    return false;
}
bool cQNSpanImage::FillCircleUnclipped(i32, i32, i32, i32, u32) {
    return false;
}
bool cQNSpanImage::Clone(cQNBuffer**, u32) {
    return false;
}
// The Blit family here answers false and does not touch its arguments. BlitTo, StretchBlitTo and
// their unclipped forms are the methods that draw.
bool cQNSpanImage::BlitWithState(cQNBuffer*, const sQNRect*, const sQNRect*, const sQNBlitState*) {
    return false;
}
bool cQNSpanImage::Blit(cQNBuffer*, const sQNRect*, const sQNRect*, const sQNRect*) {
    return false;
}
bool cQNSpanImage::BlitUnclippedWithState(cQNBuffer*, const sQNRect*, const sQNRect*,
                                          const sQNBlitState*) {
    return false;
}
bool cQNSpanImage::BlitUnclipped(cQNBuffer*, const sQNRect*, const sQNRect*) {
    return false;
}
bool cQNSpanImage::StretchBlitWithState(cQNBuffer*, const sQNRect*, const sQNRect*,
                                        const sQNBlitState*) {
    return false;
}
bool cQNSpanImage::StretchBlit(cQNBuffer*, const sQNRect*, const sQNRect*, const sQNRect*) {
    return false;
}
bool cQNSpanImage::StretchBlitUnclippedWithState(cQNBuffer*, const sQNRect*, const sQNRect*,
                                                 const sQNBlitState*) {
    return false;
}
bool cQNSpanImage::StretchBlitUnclipped(cQNBuffer*, const sQNRect*, const sQNRect*) {
    return false;
}
bool cQNSpanImage::CopyZBits(cQNBuffer*, u32) {
    return false;
}

// Only the corner of dstRect is used; the size is that of the source, so nothing is scaled. The
// clipping trims both rectangles before the draw.
bool cQNSpanImage::BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                          const sQNRect* clip) {
    if (!dst) {
        return false;
    }
    sQNRect s = Copy(srcRect, m_bounds);
    sQNRect d = AtCorner(dstRect, s);
    if (!dst->ClipRects(dst, &s, &d, clip)) {
        return false;
    }
    return sQNSpanDraw::Run(this, dst, s, d, 1, sQNSpanDraw::kCopy, 0, 0);
}

// Here dstRect counts in full: Run refuses it if it reaches outside the destination or its width
// differs from the source's.
bool cQNSpanImage::BlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect) {
    const sQNRect s = Copy(srcRect, m_bounds);
    const sQNRect d = dstRect ? *dstRect : AtCorner(nullptr, s);
    return sQNSpanDraw::Run(this, dst, s, d, 1, sQNSpanDraw::kCopy, 0, 0);
}

bool cQNSpanImage::StretchBlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                                 const sQNRect* clip) {
    return sQNSpanDraw::Stretched(this, dst, srcRect, dstRect, clip, sQNSpanDraw::kCopy, 0, 0);
}

// Takes the rectangles as they are, without the rounding to even sizes that StretchBlitTo does, so
// the width must already be two or four times the source's.
bool cQNSpanImage::StretchBlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect,
                                          const sQNRect* dstRect) {
    const sQNRect s = Copy(srcRect, m_bounds);
    const sQNRect d = Copy(dstRect, s);
    return sQNSpanDraw::StretchedUnclipped(this, dst, s, d, sQNSpanDraw::kCopy, 0, 0);
}

bool cQNSpanImage::CopyFrom(cQNBuffer*) {
    return false;
}
bool cQNSpanImage::CopyZBuffer(cQNBuffer*) {
    return false;
}
bool cQNSpanImage::TileBlit(cQNBuffer*, const sQNRect*, const sQNRect*, i32, i32, const sQNRect*) {
    return false;
}
bool cQNSpanImage::TileBlitUnclipped(cQNBuffer*, const sQNRect*, const sQNRect*, i32, i32) {
    return false;
}
bool cQNSpanImage::FrameBlit(cQNBuffer*, const sQNRect*, const sQNRect*, bool) {
    return false;
}
bool cQNSpanImage::BlitRotated(cQNBuffer*, const sQNRect*, const sQNPoint*, u32, u32) {
    return false;
}
bool cQNSpanImage::BlitRotatedAngle(cQNBuffer*, const sQNRect*, const sQNRect*, float,
                                    const sQNRect*) {
    return false;
}
bool cQNSpanImage::BlitRotatedScaled(cQNBuffer*, const sQNRect*, const sQNRect*, float, float,
                                     const sQNRect*) {
    return false;
}
bool cQNSpanImage::AlphaBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float, const sQNRect*) {
    return false;
}
bool cQNSpanImage::AlphaBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}
bool cQNSpanImage::ScaleBrightness(const sQNRect*, float) {
    return false;
}
bool cQNSpanImage::AdditiveBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float,
                                  const sQNRect*) {
    return false;
}
bool cQNSpanImage::AdditiveBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}
bool cQNSpanImage::TintRectClipped(u32, const sQNRect*, float, const sQNRect*) {
    return false;
}
bool cQNSpanImage::TintRect(u32, const sQNRect*, float) {
    return false;
}
bool cQNSpanImage::DrawBevel(const sQNRect*, u32, bool, bool) {
    return false;
}
bool cQNSpanImage::DrawBevelRGB(const sQNRect*, u8, u8, u8, bool, bool) {
    return false;
}

// The display decides how colours are packed, so without one the answer is 0.
u32 cQNSpanImage::RGBToPixel(u8 r, u8 g, u8 b) {
    cIQNDisplay* display = Display();
    return display ? display->MakeColor(r, g, b) : 0;
}

bool cQNSpanImage::RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) {
    cIQNDisplay* display = Display();
    return display && display->RGBToPixelOut(out, r, g, b);
}

bool cQNSpanImage::PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) {
    cIQNDisplay* display = Display();
    return display && display->PixelToRGB(pixel, r, g, b);
}

// A target of 1 stands for the display's format. A null pixel and equal formats change nothing and
// answer true.
bool cQNSpanImage::ConvertPixel(u16* pixel, u32 from, u32 to) {
    if (to == 1) {
        to = DisplayCode();
    }
    if (pixel && from != to) {
        *pixel = ConvertByFrom(*pixel, from);
    }
    return true;
}

// Converts the block in place. The caller names the source format; the one in the header is not
// consulted, so repeating a call would convert the pixels a second time.
bool cQNSpanImage::ConvertPixels(u32 from, u32 to) {
    if (from == 1 || to == 1) {
        const u32 display = DisplayCode();
        from = from == 1 ? display : from;
        to = to == 1 ? display : to;
    }
    if (!m_block || from == to) {
        return true;
    }
    const sHeader h = HeaderOf(m_block);
    if (h.kind != 4) {
        return true;
    }
    const u64 table = kQNSpanHeaderSize + static_cast<u64>(kQNSpanRowSize) * h.height;
    u8* pixels = m_block + table;
    // Takes the count from the block's size, which covers all stored pixels in one loop without
    // the row table. The comparison guards the unsigned subtraction.
    const u64 count = h.total > table ? (h.total - table) / 2 : 0;
    for (u64 i = 0; i < count; ++i) {
        Store16(pixels + 2 * i, ConvertByFrom(Load16(pixels + 2 * i), from));
    }
    // The key has to change along with the pixels, or they would no longer match it: 0x7C1F in
    // 5-5-5 becomes 0xF81F in 5-6-5. The header and both copies in the object are then updated
    // together.
    const u16 key = ConvertByFrom(h.key, from);
    Store16(m_block + 10, static_cast<u16>(to));
    Store16(m_block + 12, key);
    m_drawKey = key;
    m_blitState.keyLow = key;
    return true;
}

// Rows differ in stored length, so there is no plain grid of pixels to point at and no fixed
// pitch. Single pixels are reached through GetPixel and PutPixel.
u8* cQNSpanImage::GetBits() {
    return nullptr;
}
u32 cQNSpanImage::GetPitch() {
    return 0;
}
u8* cQNSpanImage::GetZBits() {
    return nullptr;
}
u32 cQNSpanImage::GetZPitch() {
    return 0;
}
cQNDD3DSurface* cQNSpanImage::GetColorSurface() {
    return nullptr;
}
cQNDDZBufferSurface* cQNSpanImage::GetZSurface() {
    return nullptr;
}
void cQNSpanImage::SetBackingMode(i32) {}
void cQNSpanImage::SetRestoreCallback(QNRestoreCallback, QNWord, QNWord) {}
bool cQNSpanImage::SaveContents() {
    return false;
}
bool cQNSpanImage::ApplyPalette() {
    return false;
}
bool cQNSpanImage::ConvertBlit(cQNBuffer*, const sQNRect*, const sQNRect*, const u16*) {
    return false;
}
