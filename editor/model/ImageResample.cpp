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
    u32 stride = 0;
    std::vector<u32> count;
    std::vector<i32> index;
    std::vector<float> weight;
};

// The lists of an axis reduced or enlarged by scale. An index that one reflection at the
// edges does not bring inside (the support can exceed the source) is clamped.
bool BuildContributors(u32 sourceSize, u32 destSize, float scale, sContributors* out) {
    const float support = scale >= 1.0f ? 1.0f : 1.0f / scale;
    const u32 stride = static_cast<u32>(std::floor(2.0f * (support + 1.0f)));
    try {
        out->stride = stride;
        out->count.assign(destSize, 0);
        out->index.assign(static_cast<size_t>(destSize) * stride, 0);
        out->weight.assign(static_cast<size_t>(destSize) * stride, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const i64 n = sourceSize;
    for (u32 x = 0; x < destSize; ++x) {
        const float centre = static_cast<float>(x) / scale;
        const i64 left = static_cast<i64>(std::ceil(centre - support));
        const i64 right = static_cast<i64>(std::floor(centre + support));
        u32 count = 0;
        const size_t first = static_cast<size_t>(x) * stride;
        for (i64 j = left; j <= right && count < stride; ++j) {
            const float weight =
                HermiteKernel((centre - static_cast<float>(j)) / support) / support;
            if (weight <= 0.0f) {
                continue; // adds nothing to any sum
            }
            i64 i = j < 0 ? -j : (j >= n ? 2 * n - j - 1 : j);
            i = std::clamp<i64>(i, 0, n - 1);
            out->index[first + count] = static_cast<i32>(i);
            out->weight[first + count] = weight;
            ++count;
        }
        out->count[x] = count;
    }
    return true;
}

u8 RoundChannel(float sum, float weight) {
    const float value = std::clamp(sum / weight, 0.0f, 255.0f);
    return static_cast<u8>(value + 0.5f);
}

// A buffer made through the display, locked for its pass by sLocked.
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

class cLocked {
public:
    explicit cLocked(cQNBuffer* buffer) : m_buffer(buffer) {
        if (buffer->Lock(kPixelLock)) {
            m_locked = true;
            m_bits = buffer->GetBits();
            m_pitch = buffer->GetPitch();
        }
    }
    ~cLocked() {
        if (m_locked) {
            m_buffer->Unlock(kPixelLock);
        }
    }
    cLocked(const cLocked&) = delete;
    cLocked& operator=(const cLocked&) = delete;

    bool Ok() const { return m_bits != nullptr; }
    template <class T> T* Row(i64 y, i64 x = 0) const {
        return reinterpret_cast<T*>(m_bits + y * m_pitch) + x;
    }

private:
    cQNBuffer* m_buffer;
    bool m_locked = false;
    u8* m_bits = nullptr;
    i64 m_pitch = 0;
};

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
    if (!(scaled >= 1.0f) || scaled > static_cast<float>(0x7FFFFF80)) {
        return 0;
    }
    return static_cast<u32>(scaled);
}

// 16 bits --------------------------------------------------------------------------------

struct sLayout16 {
    u32 (*unpack)(u16);
    u16 (*pack)(u8, u8, u8);
};

struct sKey16 {
    bool on = false;
    u16 raw = 0;
    u32 colour = 0;
    bool Is(u32 unpacked) const { return on && unpacked == colour; }
};

void Pass16Across(const cLocked& src, const sQNRect& rect, const cLocked& dst, u32 destWidth,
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
            out[x] = sum < kMinWeight ? key.raw
                                      : layout.pack(RoundChannel(r, sum), RoundChannel(g, sum),
                                                    RoundChannel(b, sum));
        }
    }
}

void Pass16Down(const cLocked& src, const cLocked& dst, u32 width, u32 destHeight,
                const sContributors& down, const sLayout16& layout, const sKey16& key) {
    std::vector<float> sums(static_cast<size_t>(width) * 4);
    for (u32 y = 0; y < destHeight; ++y) {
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
            out[x] = s[3] < kMinWeight
                         ? key.raw
                         : layout.pack(RoundChannel(s[0], s[3]), RoundChannel(s[1], s[3]),
                                       RoundChannel(s[2], s[3]));
        }
    }
}

// 32 bits --------------------------------------------------------------------------------

u32 Pack32(const float* s, float sum) {
    if (sum < kMinWeight) {
        return 0;
    }
    return static_cast<u32>(RoundChannel(s[0], sum)) << 24 |
           static_cast<u32>(RoundChannel(s[1], sum)) << 16 |
           static_cast<u32>(RoundChannel(s[2], sum)) << 8 | RoundChannel(s[3], sum);
}

void Pass32Across(const cLocked& src, const sQNRect& rect, const cLocked& dst, u32 destWidth,
                  const sContributors& across) {
    const i32 h = rect.bottom - rect.top;
    for (i32 y = 0; y < h; ++y) {
        const u32* row = src.Row<u32>(rect.top + y, rect.left);
        u32* out = dst.Row<u32>(y);
        for (u32 x = 0; x < destWidth; ++x) {
            const size_t first = static_cast<size_t>(x) * across.stride;
            float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float sum = 0.0f;
            for (u32 k = 0; k < across.count[x]; ++k) {
                const u32 p = row[across.index[first + k]];
                const float weight = across.weight[first + k];
                s[0] += weight * static_cast<float>(p >> 24);
                s[1] += weight * static_cast<float>((p >> 16) & 0xFF);
                s[2] += weight * static_cast<float>((p >> 8) & 0xFF);
                s[3] += weight * static_cast<float>(p & 0xFF);
                sum += weight;
            }
            out[x] = Pack32(s, sum);
        }
    }
}

void Pass32Down(const cLocked& src, const cLocked& dst, u32 width, u32 destHeight,
                const sContributors& down) {
    std::vector<float> sums(static_cast<size_t>(width) * 4);
    for (u32 y = 0; y < destHeight; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        float sum = 0.0f;
        const size_t first = static_cast<size_t>(y) * down.stride;
        for (u32 k = 0; k < down.count[y]; ++k) {
            const u8* row = reinterpret_cast<const u8*>(src.Row<u32>(down.index[first + k]));
            const float weight = down.weight[first + k];
            // Bytes in memory are b, g, r, a.
            for (u32 i = 0; i < 4 * width; ++i) {
                sums[i] += weight * static_cast<float>(row[i]);
            }
            sum += weight;
        }
        u32* out = dst.Row<u32>(y);
        for (u32 x = 0; x < width; ++x) {
            const float* s = &sums[4 * x];
            const float argb[4] = {s[3], s[2], s[1], s[0]};
            out[x] = Pack32(argb, sum);
        }
    }
}

} // namespace

u32 UnpackPixel555(u16 pixel) {
    return (static_cast<u32>(pixel) & 0x7C00) << 9 | (static_cast<u32>(pixel) & 0x03E0) << 6 |
           (static_cast<u32>(pixel) & 0x001F) << 3;
}

u16 PackPixel555(u8 red, u8 green, u8 blue) {
    return static_cast<u16>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

u32 UnpackPixel565(u16 pixel) {
    return (static_cast<u32>(pixel) & 0xF800) << 8 | (static_cast<u32>(pixel) & 0x07E0) << 5 |
           (static_cast<u32>(pixel) & 0x001F) << 3;
}

u16 PackPixel565(u8 red, u8 green, u8 blue) {
    return static_cast<u16>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

float HermiteKernel(float x) {
    const float a = std::fabs(x);
    if (a >= 1.0f) {
        return 0.0f;
    }
    return 2.0f * a * a * a - 3.0f * a * a + 1.0f;
}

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
    const float xScale = static_cast<float>(W) / static_cast<float>(w);
    const float yScale = static_cast<float>(H) / static_cast<float>(h);

    cQNBuffer* result = NewImage(display, W, H, format);
    cQNBuffer* middle = result ? NewImage(display, W, h, format) : nullptr;
    sContributors across, down;
    bool done = middle && BuildContributors(w, W, xScale, &across) &&
                BuildContributors(h, H, yScale, &down);
    if (done) {
        cLocked src(image);
        cLocked mid(middle);
        done = src.Ok() && mid.Ok();
        if (done) {
            Pass16Across(src, rect, mid, W, across, layout, key);
        }
    }
    if (done) {
        cLocked mid(middle);
        cLocked dst(result);
        done = mid.Ok() && dst.Ok();
        if (done) {
            Pass16Down(mid, dst, W, H, down, layout, key);
        }
    }
    if (middle) {
        middle->Release();
    }
    if (!done) {
        if (result) {
            result->Release();
        }
        return nullptr;
    }
    if (key.on) {
        result->SetColorKey(key.raw);
    }
    return result;
}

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

cQNBuffer* ResampleImage32ToSize(cQNBuffer* image, const sQNRect* source, u32 width, u32 height) {
    cIQNDisplay* display = ModelDisplay();
    sQNRect rect;
    if (!display || !image || image->GetBytesPerPixel() != 4 || !SourceRect(image, source, &rect) ||
        width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return nullptr;
    }
    const u32 w = static_cast<u32>(rect.right - rect.left);
    const u32 h = static_cast<u32>(rect.bottom - rect.top);
    const float xScale = static_cast<float>(width) / static_cast<float>(w);
    const float yScale = static_cast<float>(height) / static_cast<float>(h);
    const sQNPixelFormat format(10);

    cQNBuffer* result = NewImage(display, width, height, format);
    cQNBuffer* middle = result ? NewImage(display, width, h, format) : nullptr;
    sContributors across, down;
    bool done = middle && BuildContributors(w, width, xScale, &across) &&
                BuildContributors(h, height, yScale, &down);
    if (done) {
        cLocked src(image);
        cLocked mid(middle);
        done = src.Ok() && mid.Ok();
        if (done) {
            Pass32Across(src, rect, mid, width, across);
        }
    }
    if (done) {
        cLocked mid(middle);
        cLocked dst(result);
        done = mid.Ok() && dst.Ok();
        if (done) {
            Pass32Down(mid, dst, width, height, down);
        }
    }
    if (middle) {
        middle->Release();
    }
    if (!done && result) {
        result->Release();
        result = nullptr;
    }
    return result;
}
