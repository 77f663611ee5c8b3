/*
 * Resizes 16- and 32-bit images with a separable Hermite filter: first across the rows of the
 * source rect into an intermediate image, then down its columns into the result. BuildContributors
 * works out beforehand which source pixels feed each destination column and row, and with what
 * weight. The 16-bit passes leave out colour-keyed pixels and store packed pixels in between; the
 * 32-bit passes filter alpha as a fourth channel and stay in floating point until the end. Lists
 * and intermediate image live in a per-thread scratch, so the pass across must finish before the
 * pass down reads it.
 */
#include "ImageResample.h"

#include "ModelServices.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Less opaque weight than this leaves a pixel transparent.
constexpr float kMinWeight = 0.4f;
// The read and write lock of a whole pass.
constexpr u32 kPixelLock = 0x40;

// Who contributes to each destination column (or row) of one axis: count[x] pairs of
// {source index, weight} starting at x * stride.
struct sContributors {
    // Slots reserved for each list, so list x is found without adding up the counts before it.
    u32 stride = 0;
    std::vector<u32> count;
    std::vector<i32> index;
    std::vector<float> weight;
    std::vector<float> total; // each list's summed weight, in list order
    // Lets the 32-bit pass across read neighbours directly: the list {1, 2, 3} gives 1, the
    // mirrored list {1, 0, 1} gives -1.
    std::vector<i32> run;     // a list's first index when its indices run up by one, else -1
};

// The lists of an axis reduced or enlarged by scale. An index that one reflection at the
// edges does not bring inside (the support can exceed the source) is clamped.
bool BuildContributors(u32 sourceSize, u32 destSize, float scale, sContributors* out) {
    // A reduction widens the kernel over the source pixels that share one destination pixel: scale
    // 0.5 gives a support of 2 and a stride of floor(2 x 3) = 6. An enlargement keeps a support of
    // 1, which reaches the nearest neighbours.
    const float support = scale >= 1.0f ? 1.0f : 1.0f / scale;
    const float inverseSupport = 1.0f / support;
    const u32 stride = static_cast<u32>(std::floor(2.0f * (support + 1.0f)));
    try {
        // Only each list's first count entries are read: no clearing needed.
        out->stride = stride;
        out->count.resize(destSize);
        out->index.resize(static_cast<size_t>(destSize) * stride);
        out->weight.resize(static_cast<size_t>(destSize) * stride);
        out->total.resize(destSize);
        out->run.resize(destSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const i64 n = sourceSize;
    for (u32 x = 0; x < destSize; ++x) {
        // Destination pixel 0 sits exactly on source pixel 0, with no half-pixel shift. At scale
        // 0.5, x = 1 has its centre at 2 and looks at 0 to 4; both ends weigh 0, which leaves 1, 2
        // and 3 with 0.25, 0.5 and 0.25.
        const float centre = static_cast<float>(x) / scale;
        const i64 left = static_cast<i64>(std::ceil(centre - support));
        const i64 right = static_cast<i64>(std::floor(centre + support));
        u32 count = 0;
        float total = 0.0f;
        const size_t first = static_cast<size_t>(x) * stride;
        // j is signed because it starts below 0 near the first pixel. The stride bound keeps a
        // list out of the next list's slots.
        for (i64 j = left; j <= right && count < stride; ++j) {
            // Dividing by the support keeps a list's sum near 1 for reductions and enlargements
            // alike, so kMinWeight stands for the same share of opaque weight at either.
            const float weight =
                HermiteKernel((centre - static_cast<float>(j)) / support) * inverseSupport;
            if (weight <= 0.0f) {
                continue; // adds nothing to any sum
            }
            // Below 0 the index mirrors about pixel 0, so -1 reads 1; past the end the last pixel
            // is repeated, so n reads n - 1. In a source one pixel wide, -1 becomes 1 and the
            // clamp brings it back to 0.
            i64 i = j < 0 ? -j : (j >= n ? 2 * n - j - 1 : j);
            i = std::clamp<i64>(i, 0, n - 1);
            out->index[first + count] = static_cast<i32>(i);
            out->weight[first + count] = weight;
            total += weight;
            ++count;
        }
        out->count[x] = count;
        out->total[x] = total;
        bool running = count > 0;
        for (u32 k = 1; running && k < count; ++k) {
            running = out->index[first + k] == out->index[first] + static_cast<i32>(k);
        }
        out->run[x] = running ? out->index[first] : -1;
    }
    return true;
}

// A channel's weighted sum times the reciprocal of the summed weight, clamped and rounded.
u8 RoundChannel(float sum, float inverseWeight) {
    // Clamping before the half is added keeps the value at 255.5 or less, which still truncates to
    // 255; 254.6 becomes 255 and 254.4 becomes 254.
    const float value = std::clamp(sum * inverseWeight, 0.0f, 255.0f);
    return static_cast<u8>(value + 0.5f);
}

// A buffer made through the display.
cQNBuffer* NewImage(cIQNDisplay* display, u32 width, u32 height, const sQNPixelFormat& format) {
    cQNBuffer* buffer = nullptr;
    if (!display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    if (!buffer->Init(width, height, format, nullptr, sQNZFormat{}, 0, false)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Four channels in the pixels' byte order (blue, green, red, alpha), one vector.
using Channels = float __attribute__((vector_size(16)));
using ChannelInts = i32 __attribute__((vector_size(16)));

// Rows of pixels: a locked buffer's or the intermediate image's.
struct sPlane {
    u8* bits = nullptr;
    i64 pitch = 0;
    // y steps in bytes through the pitch, while x counts elements of T. The signed 64-bit pitch
    // keeps the product from overflowing 32 bits.
    template <class T> T* Row(i64 y, i64 x = 0) const {
        return reinterpret_cast<T*>(bits + y * pitch) + x;
    }
};

// A buffer locked for one pass.
class cLocked {
public:
    explicit cLocked(cQNBuffer* buffer) : m_buffer(buffer) {
        // A lock that succeeds but yields null bits must still be undone, so m_locked is kept
        // apart from Ok, which asks for usable bits.
        if (buffer->Lock(kPixelLock)) {
            m_locked = true;
            m_plane = {buffer->GetBits(), static_cast<i64>(buffer->GetPitch())};
        }
    }
    ~cLocked() {
        if (m_locked) {
            m_buffer->Unlock(kPixelLock);
        }
    }
    cLocked(const cLocked&) = delete;
    cLocked& operator=(const cLocked&) = delete;

    bool Ok() const { return m_plane.bits != nullptr; }
    const sPlane& Plane() const { return m_plane; }

private:
    cQNBuffer* m_buffer;
    bool m_locked = false;
    sPlane m_plane;
};

// What a resampling keeps between calls: the lists of both axes and the intermediate image
// (the source filtered across, at the destination's width), reused so that the many small
// images of a mip chain cost no allocations. Larger leftovers are let go.
struct sScratch {
    sContributors across;
    sContributors down;
    std::vector<u8> middle;
    std::vector<Channels> row; // one row's channels, or one row's sums
};
// An intermediate image of 512 x 512 Channels needs exactly this much: 262144 x 16 bytes.
constexpr size_t kKeptScratchBytes = 4u << 20;

// One scratch per thread, so threads do not disturb each other, but a plane taken from it holds
// only until the next resampling on the same thread.
sScratch& Scratch() {
    static thread_local sScratch scratch;
    return scratch;
}

// Assigning empty vectors gives the memory back, which clear or a smaller resize would not do.
// Only the capacity of middle decides; the contributor lists stay.
void TrimScratch(sScratch& scratch) {
    if (scratch.middle.capacity() > kKeptScratchBytes) {
        scratch.middle = std::vector<u8>();
        scratch.row = std::vector<Channels>();
    }
}

// The intermediate image of width x height pixels of the given size, or false.
bool MiddlePlane(sScratch& scratch, u32 width, u32 height, u32 bytes, sPlane* out) {
    const size_t pitch = static_cast<size_t>(width) * bytes;
    try {
        scratch.middle.resize(pitch * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    *out = {scratch.middle.data(), static_cast<i64>(pitch)};
    return true;
}

// The source rect of an image, or null when it is not inside it or empty.
bool SourceRect(cQNBuffer* image, const sQNRect* source, sQNRect* out) {
    const i64 width = image->GetWidth();
    const i64 height = image->GetHeight();
    *out = source ? *source : sQNRect{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
           out->right <= width && out->bottom <= height;
}

// A destination side: ceil(scale x side) in single precision, or 0 when it is none.
u32 ScaledSide(float scale, u32 side) {
    const float scaled = std::ceil(scale * static_cast<float>(side));
    // The negated test refuses NaN along with results below 1. The upper bound is the largest
    // float below 2^31, so the side also fits an i32. Scale 0.5 on a side of 5 gives 2.5, hence 3.
    if (!(scaled >= 1.0f) || scaled > static_cast<float>(0x7FFFFF80)) {
        return 0;
    }
    return static_cast<u32>(scaled);
}

// 16 bits --------------------------------------------------------------------------------

struct sLayout16 {
    // unpack answers 0x00RRGGBB with each channel in the high bits of its byte; pack takes red,
    // green and blue in that order.
    u32 (*unpack)(u16);
    u16 (*pack)(u8, u8, u8);
};

// Pixels are compared by unpacked colour, not raw value, so the top bit that 5-5-5 ignores does
// not matter: 0x7C1F and 0xFC1F both match a magenta key.
struct sKey16 {
    bool on = false;
    u16 raw = 0;
    u32 colour = 0;
    bool Is(u32 unpacked) const { return on && unpacked == colour; }
};

// Filters each row of the rect to the destination's width. Rows of dst count from the rect's top,
// not the image's, which is what the lists for the pass down expect. Unpacking a row once saves
// doing it again for each list that shares a pixel.
void Pass16Across(const sPlane& src, const sQNRect& rect, const sPlane& dst, u32 destWidth,
                  const sContributors& across, const sLayout16& layout, const sKey16& key) {
    const i32 w = rect.right - rect.left;
    const i32 h = rect.bottom - rect.top;
    std::vector<float> channels(static_cast<size_t>(w) * 3);
    std::vector<u8> keyed(static_cast<size_t>(w));
    for (i32 y = 0; y < h; ++y) {
        const u16* row = src.Row<u16>(rect.top + y, rect.left);
        for (i32 i = 0; i < w; ++i) {
            const u32 c = layout.unpack(row[i]);
            keyed[i] = key.Is(c);
            channels[3 * i] = static_cast<float>((c >> 16) & 0xFF);
            channels[3 * i + 1] = static_cast<float>((c >> 8) & 0xFF);
            channels[3 * i + 2] = static_cast<float>(c & 0xFF);
        }
        u16* out = dst.Row<u16>(y);
        for (u32 x = 0; x < destWidth; ++x) {
            const size_t first = static_cast<size_t>(x) * across.stride;
            // The weight is summed here instead of taken from across.total because keyed pixels
            // drop out. With weights 0.25, 0.5 and 0.25, a keyed centre leaves 0.5 and an opaque
            // pixel; a keyed centre and one side leave 0.25, below kMinWeight, and the key colour.
            float r = 0.0f, g = 0.0f, b = 0.0f, sum = 0.0f;
            for (u32 k = 0; k < across.count[x]; ++k) {
                const i32 i = across.index[first + k];
                if (keyed[i]) {
                    continue;
                }
                const float weight = across.weight[first + k];
                r += weight * channels[3 * i];
                g += weight * channels[3 * i + 1];
                b += weight * channels[3 * i + 2];
                sum += weight;
            }
            // This is infinite when nothing opaque contributed, but the threshold then picks
            // key.raw and the quotient goes unused.
            const float inverse = 1.0f / sum;
            out[x] = sum < kMinWeight
                         ? key.raw
                         : layout.pack(RoundChannel(r, inverse), RoundChannel(g, inverse),
                                       RoundChannel(b, inverse));
        }
    }
}

// Works on whole source rows instead of one column at a time, so memory is read in order. The key
// colour written by the pass across is recognised again here, which carries transparency into this
// pass.
void Pass16Down(const sPlane& src, const sPlane& dst, u32 width, u32 destHeight,
                const sContributors& down, const sLayout16& layout, const sKey16& key) {
    std::vector<float> sums(static_cast<size_t>(width) * 4);
    for (u32 y = 0; y < destHeight; ++y) {
        // The sums are shared by all destination rows and must start from 0 for each.
        std::fill(sums.begin(), sums.end(), 0.0f);
        const size_t first = static_cast<size_t>(y) * down.stride;
        for (u32 k = 0; k < down.count[y]; ++k) {
            const u16* row = src.Row<u16>(down.index[first + k]);
            const float weight = down.weight[first + k];
            for (u32 x = 0; x < width; ++x) {
                const u32 c = layout.unpack(row[x]);
                if (key.Is(c)) {
                    continue;
                }
                // Red, green, blue and the opaque weight of column x; the weight differs by column
                // because keyed pixels do.
                float* s = &sums[4 * x];
                s[0] += weight * static_cast<float>((c >> 16) & 0xFF);
                s[1] += weight * static_cast<float>((c >> 8) & 0xFF);
                s[2] += weight * static_cast<float>(c & 0xFF);
                s[3] += weight;
            }
        }
        u16* out = dst.Row<u16>(y);
        for (u32 x = 0; x < width; ++x) {
            const float* s = &sums[4 * x];
            const float inverse = 1.0f / s[3];
            out[x] = s[3] < kMinWeight
                         ? key.raw
                         : layout.pack(RoundChannel(s[0], inverse), RoundChannel(s[1], inverse),
                                       RoundChannel(s[2], inverse));
        }
    }
}

// 32 bits --------------------------------------------------------------------------------

// The channel sums over the summed weight as one pixel, clamped and rounded; transparent
// black for too little weight.
u32 Pack32(Channels sums, float sum) {
    if (sum < kMinWeight) {
        return 0;
    }
    Channels v = sums * (1.0f / sum);
    // Comparisons and choices work on each channel separately, so one channel out of range leaves
    // the other three as they are.
    v = v < 0.0f ? Channels{} : v;
    v = v > 255.0f ? Channels{} + 255.0f : v;
    const ChannelInts c = __builtin_convertvector(v + 0.5f, ChannelInts);
    // Channel 0 goes to the lowest byte, matching the order in which the pass across read the
    // bytes: channels 1, 2, 3, 4 give 0x04030201.
    return static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]) << 16 |
           static_cast<u32>(c[3]) << 24;
}

// Across: each source row filtered to the destination's width, kept in floating point.
void Pass32Across(const sPlane& src, const sQNRect& rect, const sPlane& middle, u32 destWidth,
                  const sContributors& across, std::vector<Channels>& channels) {
    const i32 w = rect.right - rect.left;
    const i32 h = rect.bottom - rect.top;
    channels.resize(static_cast<size_t>(w));
    for (i32 y = 0; y < h; ++y) {
        // The row's channels once.
        const u8* row = reinterpret_cast<const u8*>(src.Row<u32>(rect.top + y, rect.left));
        float* unpacked = reinterpret_cast<float*>(channels.data());
        // Four bytes a pixel, alpha included. Alpha is averaged like the colours, and the colours
        // are not weighted by it.
        for (i32 i = 0; i < 4 * w; ++i) {
            unpacked[i] = static_cast<float>(row[i]);
        }
        Channels* out = middle.Row<Channels>(y);
        for (u32 x = 0; x < destWidth; ++x) {
            const size_t first = static_cast<size_t>(x) * across.stride;
            const u32 count = across.count[x];
            // Two sums, so that the additions need not wait for each other.
            Channels s0{};
            Channels s1{};
            const float* weights = &across.weight[first];
            u32 k = 0;
            if (across.run[x] >= 0) {
                // Neighbouring source pixels: no index to look up.
                const Channels* from = &channels[across.run[x]];
                // With a count of 3, the loop adds entry 0 to s0 and entry 1 to s1, and the test
                // after it adds entry 2 to s0.
                for (; k + 1 < count; k += 2) {
                    s0 += weights[k] * from[k];
                    s1 += weights[k + 1] * from[k + 1];
                }
                if (k < count) {
                    s0 += weights[k] * from[k];
                }
            } else {
                const i32* indices = &across.index[first];
                for (; k + 1 < count; k += 2) {
                    s0 += weights[k] * channels[indices[k]];
                    s1 += weights[k + 1] * channels[indices[k + 1]];
                }
                if (k < count) {
                    s0 += weights[k] * channels[indices[k]];
                }
            }
            const float total = across.total[x];
            // Dividing by the list's own total puts each intermediate row back on the 0 to 255
            // scale, so slightly uneven sums do not show as bands of brightness.
            out[x] = total < kMinWeight ? Channels{} : (s0 + s1) * (1.0f / total);
        }
    }
}

// Down: each destination row from the rows across, rounded into pixels.
void Pass32Down(const sPlane& middle, const sPlane& dst, u32 width, u32 destHeight,
                const sContributors& down, std::vector<Channels>& sums) {
    // This is the vector the pass across used for its unpacked row; that pass is over, so its
    // contents may be overwritten.
    sums.resize(width);
    for (u32 y = 0; y < destHeight; ++y) {
        std::fill(sums.begin(), sums.end(), Channels{});
        const size_t first = static_cast<size_t>(y) * down.stride;
        for (u32 k = 0; k < down.count[y]; ++k) {
            const Channels* row = middle.Row<Channels>(down.index[first + k]);
            const float weight = down.weight[first + k];
            for (u32 x = 0; x < width; ++x) {
                sums[x] += weight * row[x];
            }
        }
        u32* out = dst.Row<u32>(y);
        for (u32 x = 0; x < width; ++x) {
            // No pixel is left out in 32 bits, so one total serves the whole row.
            out[x] = Pack32(sums[x], down.total[y]);
        }
    }
}

} // namespace

// The low three bits of each channel stay 0, so white 0x7FFF becomes 0xF8F8F8, not 0xFFFFFF. Bit
// 15 is dropped.
u32 UnpackPixel555(u16 pixel) {
    return (static_cast<u32>(pixel) & 0x7C00) << 9 | (static_cast<u32>(pixel) & 0x03E0) << 6 |
           (static_cast<u32>(pixel) & 0x001F) << 3;
}

// Low bits are cut off, not rounded: 247 becomes 30 of 31. Values straight from UnpackPixel555
// come back unchanged, apart from bit 15.
u16 PackPixel555(u8 red, u8 green, u8 blue) {
    return static_cast<u16>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

// Green keeps six bits, so white 0xFFFF becomes 0xF8FCF8.
u32 UnpackPixel565(u16 pixel) {
    return (static_cast<u32>(pixel) & 0xF800) << 8 | (static_cast<u32>(pixel) & 0x07E0) << 5 |
           (static_cast<u32>(pixel) & 0x001F) << 3;
}

u16 PackPixel565(u8 red, u8 green, u8 blue) {
    return static_cast<u16>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

// Falls smoothly from 1 at 0 through 0.5 at 0.5 to 0 at 1, and is even in x. The values at a and 1
// - a add up to 1, so two neighbours share an enlarged pixel fully.
float HermiteKernel(float x) {
    const float a = std::fabs(x);
    if (a >= 1.0f) {
        return 0.0f;
    }
    return 2.0f * a * a * a - 3.0f * a * a + 1.0f;
}

// The caller owns the returned buffer; null means that the input was refused or a step failed. The
// pixel layout is taken from the display, not from the image, so the image must already be in the
// display's 16-bit format.
cQNBuffer* ResampleImage16(float scale, cQNBuffer* image, const sQNRect* source) {
    cIQNDisplay* display = ModelDisplay();
    if (!display || !image || image->GetBytesPerPixel() != 2) {
        return nullptr;
    }
    sQNPixelFormat format;
    display->GetPixelFormat(&format);
    sLayout16 layout;
    if (format.code == 5) {
        layout = {UnpackPixel555, PackPixel555};
    } else if (format.code == 7) {
        layout = {UnpackPixel565, PackPixel565};
    } else {
        return nullptr;
    }
    sKey16 key;
    u32 raw = 0;
    if (image->GetColorKey(&raw)) {
        key.on = true;
        key.raw = static_cast<u16>(raw);
        key.colour = layout.unpack(key.raw);
    }
    sQNRect rect;
    if (!SourceRect(image, source, &rect)) {
        return nullptr;
    }
    const u32 w = static_cast<u32>(rect.right - rect.left);
    const u32 h = static_cast<u32>(rect.bottom - rect.top);
    const u32 W = ScaledSide(scale, w);
    const u32 H = ScaledSide(scale, h);
    if (W == 0 || H == 0) {
        return nullptr;
    }
    // The scale is taken again from the rounded sides so that the lists span the whole source: 5
    // pixels at 0.5 become 3, and the filter then works at 0.6.
    const float xScale = static_cast<float>(W) / static_cast<float>(w);
    const float yScale = static_cast<float>(H) / static_cast<float>(h);

    cQNBuffer* result = NewImage(display, W, H, format);
    sScratch& scratch = Scratch();
    sPlane middle;
    // The null test on result comes first and stops the chain, so no lists are built for a buffer
    // that could not be made.
    bool done = result && MiddlePlane(scratch, W, h, 2, &middle) &&
                BuildContributors(w, W, xScale, &scratch.across) &&
                BuildContributors(h, H, yScale, &scratch.down);
    if (done) {
        // Both locks end with this block, before result is released on failure or given its colour
        // key.
        cLocked src(image);
        cLocked dst(result);
        done = src.Ok() && dst.Ok();
        if (done) {
            Pass16Across(src.Plane(), rect, middle, W, scratch.across, layout, key);
            Pass16Down(middle, dst.Plane(), W, H, scratch.down, layout, key);
        }
    }
    TrimScratch(scratch);
    if (!done) {
        if (result) {
            result->Release();
        }
        return nullptr;
    }
    // The passes wrote the source's raw key value into transparent pixels, so the result needs the
    // same key to show them as such.
    if (key.on) {
        result->SetColorKey(key.raw);
    }
    return result;
}

// Rounds both sides of the rect up and leaves the rest to ResampleImage32ToSize, which also checks
// the pixel size and the display.
cQNBuffer* ResampleImage32(float scale, cQNBuffer* image, const sQNRect* source) {
    sQNRect rect;
    if (!image || !SourceRect(image, source, &rect)) {
        return nullptr;
    }
    const u32 W = ScaledSide(scale, static_cast<u32>(rect.right - rect.left));
    const u32 H = ScaledSide(scale, static_cast<u32>(rect.bottom - rect.top));
    if (W == 0 || H == 0) {
        return nullptr;
    }
    return ResampleImage32ToSize(image, &rect, W, H);
}

// Writes into memory the caller provides: height rows of width 4-byte pixels, pitch bytes apart,
// with bits at the first row. When it answers false, nothing has been written there. It needs no
// display, unlike the functions that return a buffer.
bool ResampleImage32Into(cQNBuffer* image, const sQNRect* source, u8* bits, i64 pitch, u32 width,
                         u32 height) {
    sQNRect rect;
    if (!image || !bits || image->GetBytesPerPixel() != 4 || !SourceRect(image, source, &rect) ||
        width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return false;
    }
    const u32 w = static_cast<u32>(rect.right - rect.left);
    const u32 h = static_cast<u32>(rect.bottom - rect.top);
    const float xScale = static_cast<float>(width) / static_cast<float>(w);
    const float yScale = static_cast<float>(height) / static_cast<float>(h);
    sScratch& scratch = Scratch();
    sPlane middle;
    // A square reduced to a square takes the same lists down as across.
    const bool square = w == h && width == height;
    // For a square, scratch.down is not rebuilt and may hold lists from another size, so the pass
    // down has to be given scratch.across instead.
    bool done = MiddlePlane(scratch, width, h, sizeof(Channels), &middle) &&
                BuildContributors(w, width, xScale, &scratch.across) &&
                (square || BuildContributors(h, height, yScale, &scratch.down));
    if (done) {
        cLocked src(image);
        done = src.Ok();
        if (done) {
            Pass32Across(src.Plane(), rect, middle, width, scratch.across, scratch.row);
            Pass32Down(middle, sPlane{bits, pitch}, width, height,
                       square ? scratch.across : scratch.down, scratch.row);
        }
    }
    // Comes after the passes because it may free the memory that middle points into.
    TrimScratch(scratch);
    return done;
}

// Checks everything before a buffer is made, then locks the new buffer and lets
// ResampleImage32Into fill it. The caller owns the result.
cQNBuffer* ResampleImage32ToSize(cQNBuffer* image, const sQNRect* source, u32 width, u32 height) {
    cIQNDisplay* display = ModelDisplay();
    sQNRect rect;
    if (!display || !image || image->GetBytesPerPixel() != 4 || !SourceRect(image, source, &rect) ||
        width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return nullptr;
    }
    cQNBuffer* result = NewImage(display, width, height, sQNPixelFormat(10));
    if (!result) {
        return nullptr;
    }
    bool done = false;
    {
        // The inner block unlocks the buffer before the failure path below can release it.
        cLocked dst(result);
        done = dst.Ok() && ResampleImage32Into(image, &rect, dst.Plane().bits, dst.Plane().pitch,
                                               width, height);
    }
    if (!done) {
        result->Release();
        return nullptr;
    }
    return result;
}
