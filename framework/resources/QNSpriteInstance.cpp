/*
 * Turns a stored sprite description into frames that can be measured, hit-tested and drawn, and
 * builds the layered run-time objects that show it. A read accepts a text or a byte form and
 * resolves each frame's two key words to an entry of the sprite manager, so the manager must be
 * started first. The measures work from the entry alone, while drawing and hit-testing also need
 * its pixels, which are there only while somebody holds the image acquired. Sizes and positions
 * pass through one scaling rule, and the public draws differ only in how they find the destination
 * rectangle before they meet in Draw.
 */
#include "QNSpriteInstance.h"

#include "QNSpanImage.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// Longer lines are no line of either form.
constexpr size_t kMaxLine = 4096;
// Turns the low byte of translucent draw flags into an opacity: 128 gives about 0.502 and 255
// gives 0.9996, so the result stays just below 1.
constexpr float kOpacityStep = 0.00392f;

// A line of the text form: it ends at a carriage return, and line feeds are dropped
// wherever they occur. False when the record ends before any byte or the line is too long.
bool ReadLine(cIQNDBSerialRecord* record, std::string* line) {
    line->clear();
    bool any = false;
    u8 byte = 0;
    // The end of the record also ends a line, so a last line without a carriage return is still
    // delivered. An empty line that has its carriage return answers true with an empty string.
    while (record->ReadU8(&byte)) {
        any = true;
        if (byte == '\r') {
            return true;
        }
        if (byte != '\n') {
            // The limit is tested before the byte is added: 4096 bytes fit, and the next one that
            // is not a line feed or carriage return fails the read.
            if (line->size() == kMaxLine) {
                return false;
            }
            line->push_back(static_cast<char>(byte));
        }
    }
    return any;
}

// One value of a header line of the text form; the signed format fills an i32.
bool ParseOne(const std::string& line, const char* format, bool isSigned, u32* out) {
    if (!isSigned) {
        return std::sscanf(line.c_str(), format, out) == 1;
    }
    // Starts at zero because the value is stored even when the parse fails. A negative number
    // keeps its bit pattern in the u32, so -1 becomes 0xFFFFFFFF and the caller's cast to u8 makes
    // it 255.
    i32 value = 0;
    const bool parsed = std::sscanf(line.c_str(), format, &value) == 1;
    *out = static_cast<u32>(value);
    return parsed;
}

} // namespace

bool cQNSpriteInstance::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_QNSpriteInstance) {
        *out = this;
        // The caller receives a counted reference and has to release it. Other ids are left to the
        // base class.
        AddRef();
        return true;
    }
    return cQNPersistResource::QueryInterface(iid, out);
}

bool cQNSpriteInstance::GetKey(sQNResKey* out) {
    if (out) {
        *out = m_key;
    }
    return true;
}

bool cQNSpriteInstance::SetFlags(u32 mask) {
    m_stateFlags |= mask;
    return true;
}

bool cQNSpriteInstance::ClearFlags(u32 mask) {
    m_stateFlags &= ~mask;
    return true;
}

// ---- measures ---------------------------------------------------------------------------

const sQNSpriteFrame* cQNSpriteInstance::Frame(u16 frame) const {
    // Tests against the frames really held, not m_frameCount, because a read that fails part way
    // leaves fewer frames than the header announced.
    return frame < m_frames.size() && m_frames[frame].image ? &m_frames[frame] : nullptr;
}

// Multiplies for a positive zoom and divides for a negative one, truncating toward zero: 10 at
// zoom 3 is 30, 10 at zoom -4 is 2, and zoom 0 leaves the value alone.
i32 cQNSpriteInstance::Scale(i32 value, i8 zoom) {
    if (zoom > 0) {
        return value * zoom;
    }
    return zoom < 0 ? value / -zoom : value;
}

i32 cQNSpriteInstance::GetFrameWidth(u16 frame) {
    const sQNSpriteFrame* f = Frame(frame);
    // The two extents are added before scaling, which can differ from scaling each one as
    // GetExtents does: left 5 and right 5 at zoom -2 give a width of 5 here, but 2 + 2 there. An
    // unknown frame measures 0.
    return f ? Scale(i32{f->image->left} + f->image->right, f->zoom) : 0;
}

i32 cQNSpriteInstance::GetFrameHeight(u16 frame) {
    const sQNSpriteFrame* f = Frame(frame);
    return f ? Scale(i32{f->image->top} + f->image->bottom, f->zoom) : 0;
}

bool cQNSpriteInstance::GetFrameBounds(u16 frame, sQNRect* out) {
    if (!Frame(frame) || !out) {
        return false;
    }
    *out = sQNRect{0, 0, GetFrameWidth(frame), GetFrameHeight(frame)};
    return true;
}

bool cQNSpriteInstance::GetAnchor(u16 frame, i32* x, i32* y) {
    const sQNSpriteFrame* f = Frame(frame);
    if (!f || !x || !y) {
        return false;
    }
    *x = Scale(f->image->left, f->zoom);
    *y = Scale(f->image->top, f->zoom);
    return true;
}

bool cQNSpriteInstance::GetExtents(u16 frame, i32 out[4]) {
    const sQNSpriteFrame* f = Frame(frame);
    if (!f || !out) {
        return false;
    }
    // The order is left, top, right, bottom, each a distance outward from the anchor;
    // GetPlacedRect relies on it.
    out[0] = Scale(f->image->left, f->zoom);
    out[1] = Scale(f->image->top, f->zoom);
    out[2] = Scale(f->image->right, f->zoom);
    out[3] = Scale(f->image->bottom, f->zoom);
    return true;
}

bool cQNSpriteInstance::GetPlacedRect(u16 frame, sQNRect* out, i32 x, i32 y) {
    i32 e[4];
    // For extents 16, 31, 16, 1 at zoom 0 and the point (100, 100), the rectangle is (84, 69, 116,
    // 101). The right and bottom edges are exclusive, so the bottom row is the one at y = 100.
    if (!out || !GetExtents(frame, e)) {
        return false;
    }
    *out = sQNRect{x - e[0], y - e[1], x + e[2], y + e[3]};
    return true;
}

bool cQNSpriteInstance::HitTest(u16 frame, i32 x, i32 y) {
    const sQNSpriteFrame* f = Frame(frame);
    // Negative positions are refused before the division below, which truncates toward zero and
    // would turn -1 into pixel 0. The image is null while nobody has it acquired, and then nothing
    // is hit.
    if (x < 0 || y < 0 || !f || !f->image->image) {
        return false;
    }
    // Maps the position on screen back to a pixel of the unscaled image, the reverse of Scale: x =
    // 7 becomes 2 at zoom 3 and 14 at zoom -2.
    if (f->zoom > 0) {
        x /= f->zoom;
        y /= f->zoom;
    } else if (f->zoom < 0) {
        x *= -f->zoom;
        y *= -f->zoom;
    }
    cIQNBuffer* image = f->image->image;
    // The position must lie inside both the described extents and the real image, since the two
    // come from different sources and may disagree. The casts to u32 are sound because x and y are
    // not negative here.
    if (x >= i32{f->image->left} + f->image->right || y >= i32{f->image->top} + f->image->bottom ||
        static_cast<u32>(x) >= image->GetWidth() || static_cast<u32>(y) >= image->GetHeight()) {
        return false;
    }
    // The pixel can be read only between Lock and Unlock, which take the same argument; the answer
    // is kept in a local so that the unlock comes before the return.
    if (!image->Lock(0x80)) {
        return false;
    }
    const bool key = image->IsKeyPixel(static_cast<u32>(x), static_cast<u32>(y));
    image->Unlock(0x80);
    return !key;
}

bool cQNSpriteInstance::AcquireFrameImage(u16 frame) {
    if (frame >= m_frames.size() || !m_frames[frame].image) {
        return false;
    }
    // Uses the entry's own key words, not those the frame was read with: GetImage may have fallen
    // back to an entry whose second word is 0. Success loads the pixels if needed and counts one
    // use, which ReleaseFrameImage gives back.
    const sQNSpriteImage* entry = m_frames[frame].image;
    return QNSpriteManager()->AcquireImage(entry->firstKeyWord, entry->secondKeyWord, nullptr);
}

u32 cQNSpriteInstance::ReleaseFrameImage(u16 frame) {
    if (frame >= m_frames.size() || !m_frames[frame].image) {
        return 0;
    }
    // Answers the uses that remain, so 0 means that the pixels are gone or that nothing was
    // acquired.
    const sQNSpriteImage* entry = m_frames[frame].image;
    return QNSpriteManager()->ReleaseImage(entry->firstKeyWord, entry->secondKeyWord);
}

// ---- drawing ----------------------------------------------------------------------------

bool cQNSpriteInstance::Draw(cQNBuffer* target, const sQNRect& destination,
                             const sQNSpriteFrame& frame, u32 flags, const sQNRect* clip) {
    // The frame is not tested for an image entry here, so callers must pass one that came from
    // Frame(). The pixels behind the entry are null until the image is acquired, and then the draw
    // answers false.
    cIQNBuffer* image = frame.image->image;
    if (!target || !image || ((flags >> 16) != 0 && !(flags & kQNSpriteTranslucent))) {
        return false;
    }
    // A zoomed frame maps the whole image onto the destination. An unzoomed one copies as many
    // pixels as the destination is large, starting at the image's top-left corner.
    const bool stretched = frame.zoom != 0;
    const sQNRect source = stretched ? sQNRect{0, 0, static_cast<i32>(image->GetWidth()),
                                               static_cast<i32>(image->GetHeight())}
                                     : sQNRect{0, 0, destination.right - destination.left,
                                               destination.bottom - destination.top};
    // A plain draw goes through the buffer interface and so works for every kind of image; only
    // the draws below need the row-span class.
    if (flags == 0) {
        return stretched ? image->StretchBlitTo(target, &source, &destination, clip)
                         : image->BlitTo(target, &source, &destination, clip);
    }
    // Tinted and translucent draws are the row-span image's.
    auto* span = dynamic_cast<cQNSpanImage*>(image);
    if (!span) {
        return false;
    }
    if (flags & kQNSpriteTranslucent) {
        // Flags of 0x10080 give 128 * 0.00392, about 0.502; the bits between the low byte and the
        // translucent bit play no part.
        const float opacity = static_cast<float>(flags & 0xFF) * kOpacityStep;
        return stretched
                   ? QNSpanStretchTranslucent(span, target, opacity, &source, &destination, clip)
                   : QNSpanBlitTranslucent(span, target, opacity, &source, &destination, clip);
    }
    // The colour is never 0 here, because flags of 0 have already taken the plain path.
    const u32 colour = flags & 0xFFFF;
    return stretched ? QNSpanStretchColored(span, target, colour, &source, &destination, clip)
                     : QNSpanBlitColored(span, target, colour, &source, &destination, clip);
}

bool cQNSpriteInstance::DrawInRect(cQNBuffer* target, const sQNRect* destination, u16 frame,
                                   u32 flags, const sQNRect* clip) {
    const sQNSpriteFrame* f = Frame(frame);
    // The caller's rectangle is used as it stands. For an unzoomed frame its size also decides how
    // much of the image is copied.
    return f && destination && Draw(target, *destination, *f, flags, clip);
}

bool cQNSpriteInstance::DrawAt(cQNBuffer* target, i32 x, i32 y, u16 frame, u32 flags,
                               const sQNRect* clip) {
    sQNRect placed;
    const sQNSpriteFrame* f = Frame(frame);
    // Puts the frame's anchor at (x, y), unlike DrawAtOffset, which ignores the anchor.
    return f && GetPlacedRect(frame, &placed, x, y) && Draw(target, placed, *f, flags, clip);
}

bool cQNSpriteInstance::DrawAtOffset(cQNBuffer* target, i32 x, i32 y, u16 frame, u32 flags,
                                     const sQNRect* clip) {
    const sQNSpriteFrame* f = Frame(frame);
    if (!f) {
        return false;
    }
    // The frame's own offset is added unscaled, whatever its zoom, and the sum is the top-left
    // corner of the drawing.
    const i32 left = x + f->x;
    const i32 top = y + f->y;
    const sQNRect at{left, top, left + GetFrameWidth(frame), top + GetFrameHeight(frame)};
    return Draw(target, at, *f, flags, clip);
}

// ---- the two forms ------------------------------------------------------------------------

bool cQNSpriteInstance::Read(cIQNDBSerialRecord* record) {
    // Both forms look their frames up in the manager, so nothing is consumed from the record
    // before it is started.
    if (!record || !QNSpriteManager()->IsStarted()) {
        return false;
    }
    std::string line;
    if (!ReadLine(record, &line)) {
        return false;
    }
    // Only a line that begins with BIN selects the byte form. ReadLine has then consumed the
    // carriage return, which leaves the record at the first byte ReadBinary expects; any other
    // line is handed on, since it cannot be read again.
    if (line.rfind("BIN", 0) == 0) {
        return ReadBinary(record);
    }
    return ReadText(record, line);
}

// The header lines, one value each, then a line per frame; comment lines (';') only before
// the version line. Every value is read as the 32-bit field it fills.
bool cQNSpriteInstance::ReadText(cIQNDBSerialRecord* record, std::string line) {
    // An empty line is no comment: its first character reads as zero, which ends the loop and
    // makes the version line fail to parse.
    while (line[0] == ';') {
        if (!ReadLine(record, &line)) {
            return false;
        }
    }
    // The order of this table is the order of the lines and fixes the indexes into values below.
    // The letter d after the layer flags is literal text; coming after the conversion, it does not
    // affect whether the line counts as parsed.
    static const char* const kHeader[] = {"Version: %" SCNu32,        "SprInstCLSID: %" SCNu32,
                                          "ZoomCount: %" SCNd32,      "RotCount: %" SCNu32,
                                          "ZoomSetCount: %" SCNu32,   "AnimSetCount: %" SCNu32,
                                          "AnimFrames: %" SCNu32,     "RegRects: %" SCNu32,
                                          "LayerFlags: %" SCNu32 "d", "Frames: %" SCNu32};
    u32 values[std::size(kHeader)] = {};
    for (size_t i = 0; i < std::size(kHeader); ++i) {
        // The version line is already in hand from the loop above, so a new line is read only from
        // the second entry on. Entry 2, the zoom count, is the signed one.
        if ((i > 0 && !ReadLine(record, &line)) ||
            !ParseOne(line, kHeader[i], i == 2, &values[i])) {
            return false;
        }
    }
    if (m_read) {
        return false;
    }
    // Set before the frames are read, so a failure at a frame still uses up the only read this
    // object allows; the frames taken until then stay.
    m_read = true;
    m_classId = values[1];
    // The counts keep only their low bits: 256 becomes 0 in a u8, and a frame count of 65537
    // becomes 1.
    m_zoomCount = static_cast<u8>(values[2]);
    m_rotCount = static_cast<u8>(values[3]);
    m_zoomSetCount = static_cast<u8>(values[4]);
    m_animSetCount = static_cast<u8>(values[5]);
    m_animFrames = static_cast<u8>(values[6]);
    m_regRects = static_cast<u8>(values[7]);
    m_layerFlags = values[8];
    m_frameCount = static_cast<u16>(values[9]);
    // Frames are taken as they arrive: a count the record does not hold allocates nothing.
    for (u32 i = 0; i < m_frameCount; ++i) {
        i32 number = 0;
        u32 second = 0;
        u32 first = 0;
        i32 zoom = 0;
        i32 x = 0;
        i32 y = 0;
        // The second key word stands before the first, in hexadecimal of at most eight digits. All
        // six values must parse; the frame number is not stored, as a frame's index is its place
        // in the file.
        if (!ReadLine(record, &line) || std::sscanf(line.c_str(),
                                                    "Frame: %" SCNd32 ", %08" SCNx32 ", %08" SCNx32
                                                    ", %" SCNd32 ", %" SCNd32 ", %" SCNd32,
                                                    &number, &second, &first, &zoom, &x, &y) != 6) {
            return false;
        }
        sQNSpriteFrame frame;
        frame.zoom = static_cast<i8>(zoom);
        frame.x = static_cast<i16>(x);
        frame.y = static_cast<i16>(y);
        // The entry belongs to the manager, and looking it up counts no use and loads no pixels.
        frame.image = QNSpriteManager()->GetImage(first, second);
        if (!frame.image) {
            return false;
        }
        m_frames.push_back(frame);
    }
    return true;
}

bool cQNSpriteInstance::ReadBinary(cIQNDBSerialRecord* record) {
    if (!record || !QNSpriteManager()->IsStarted()) {
        return false;
    }
    u32 version = 0;
    u32 classId = 0;
    u8 counts[6] = {};
    u32 layerFlags = 0;
    u16 frameCount = 0;
    // The fields have to be read in exactly the order Write puts them down: 20 bytes in all, with
    // the six counts as single bytes. A second read is refused only after the header has been
    // consumed.
    if (!record->ReadU32(&version) || !record->ReadU32(&classId) ||
        !record->ReadU8Array(counts, 6) || !record->ReadU32(&layerFlags) ||
        !record->ReadU16(&frameCount) || m_read) {
        return false;
    }
    m_read = true;
    m_classId = classId;
    m_zoomCount = counts[0];
    m_rotCount = counts[1];
    m_zoomSetCount = counts[2];
    m_animSetCount = counts[3];
    m_animFrames = counts[4];
    m_regRects = counts[5];
    m_layerFlags = layerFlags;
    m_frameCount = frameCount;
    for (u32 i = 0; i < frameCount; ++i) {
        i16 number = 0;
        u32 second = 0;
        u32 first = 0;
        i8 zoom = 0;
        i16 x = 0;
        i16 y = 0;
        // Each frame takes 15 bytes: number 2, second word 4, first word 4, zoom 1, and x and y 2
        // each. The number is read just to move past it.
        if (!record->ReadS16(&number) || !record->ReadU32(&second) || !record->ReadU32(&first) ||
            !record->ReadS8(&zoom) || !record->ReadS16(&x) || !record->ReadS16(&y)) {
            return false;
        }
        sQNSpriteFrame frame;
        frame.zoom = zoom;
        frame.x = x;
        frame.y = y;
        frame.image = QNSpriteManager()->GetImage(first, second);
        if (!frame.image) {
            return false;
        }
        m_frames.push_back(frame);
    }
    return true;
}

bool cQNSpriteInstance::Write(cIQNDBSerialRecord* record) {
    if (!record) {
        return false;
    }
    // The carriage return ends the line that Read looks for. No line feed may follow, since the
    // byte form starts directly after it.
    static const u8 kMark[4] = {'B', 'I', 'N', 0x0D};
    const u8 counts[6] = {m_zoomCount,    m_rotCount,   m_zoomSetCount,
                          m_animSetCount, m_animFrames, m_regRects};
    // Counts the frames held, not m_frameCount, so that the header matches the records that follow
    // even after a partial read.
    const u16 frameCount = static_cast<u16>(m_frames.size());
    bool ok = record->WriteU8Array(kMark, 4) && record->WriteU32(1) &&
              record->WriteU32(m_classId) && record->WriteU8Array(counts, 6) &&
              record->WriteU32(m_layerFlags) && record->WriteU16(frameCount);
    for (u16 i = 0; ok && i < frameCount; ++i) {
        const sQNSpriteFrame& frame = m_frames[i];
        // The words come from the entry, so a frame that was found through the fallback is written
        // with the second word 0. A frame without an entry gets two zeros.
        const u32 second = frame.image ? frame.image->secondKeyWord : 0;
        const u32 first = frame.image ? frame.image->firstKeyWord : 0;
        ok = record->WriteS16(static_cast<i16>(i)) && record->WriteU32(second) &&
             record->WriteU32(first) && record->WriteS8(frame.zoom) && record->WriteS16(frame.x) &&
             record->WriteS16(frame.y);
    }
    return ok;
}

// ---- run-time objects -----------------------------------------------------------------------

cIQNSpriteObject* cQNSpriteInstance::MakeObject() {
    cIQNCOM* com = QNCOM();
    cIQNSpriteObject* object = nullptr;
    // The class id read from the record decides which class is made. An id that cannot be created
    // gives null, which makes CreateSpriteObject fail.
    if (!com ||
        !com->CreateInstance(m_classId, kIID_IQNSpriteObject, reinterpret_cast<void**>(&object))) {
        return nullptr;
    }
    object->SetDescription(this);
    return object;
}

bool cQNSpriteInstance::CreateSpriteObject(cIQNSpriteObject** out) {
    if (!out) {
        return false;
    }
    cIQNSpriteObject* first = MakeObject();
    if (!first) {
        return false;
    }
    // Each further layer hangs behind the one before it; a chain that does not take it is
    // given back whole.
    cIQNSpriteObject* last = first;
    for (u32 layer = 1; layer <= 2; ++layer) {
        // Bit 0 asks for layer 1 and bit 1 for layer 2, and the first clear bit ends the chain:
        // flags of 3 make three objects, while flags of 2 make only the base one.
        if (!(m_layerFlags & (1u << (layer - 1)))) {
            break;
        }
        cIQNSpriteObject* next = MakeObject();
        if (next) {
            next->SetLayer(layer);
            last->AddLayer(next);
        }
        // Asking the chain again shows whether the layer was really linked. If it was not,
        // releasing the chain cannot reach it, so it is released by itself first.
        if (!next || last->GetNextLayer() != next) {
            if (next) {
                next->Release();
            }
            ReleaseSpriteObject(&first);
            return false;
        }
        last = next;
    }
    *out = first;
    return true;
}

bool cQNSpriteInstance::AttachSpriteObject(cIQNSpriteObject** object) {
    if (!object || !*object) {
        return false;
    }
    cIQNSpriteObject* layer = *object;
    // Walks the same three layers at most that CreateSpriteObject can build, and points each at
    // this description in place of its former one.
    for (int i = 0; layer && i < 3; ++i) {
        layer->SetDescription(this);
        layer = layer->GetNextLayer();
    }
    return true;
}

bool cQNSpriteInstance::ReleaseSpriteObject(cIQNSpriteObject** object) {
    if (!object || !*object) {
        return false;
    }
    // A chain has at most three layers.
    cIQNSpriteObject* layer = *object;
    *object = nullptr;
    for (int i = 0; layer && i < 3; ++i) {
        // The next layer is fetched before the release, which may destroy the object that knows
        // it.
        cIQNSpriteObject* next = layer->GetNextLayer();
        layer->Release();
        layer = next;
    }
    return true;
}
