// A game sprite's description: the class of the run-time object that shows it, its counts
// of zoom levels, rotations and animations, its layers, and frames that each name an image
// of the sprite manager with a zoom scale and an offset. Read and written in a text form
// and a byte form; frames are measured, hit-tested and drawn.
#pragma once

#include "QNDBRecord.h"
#include "QNPersistResource.h"
#include "QNSpriteManager.h"

#include "framework/graphics/QNBuffer.h"

#include <vector>

enum : u32 {
    kIID_QNSpriteInstance = 0x6100,
    kIID_IQNSpriteObject = 0x7100,
    // Draw flags: the low 16 bits a colour; with this bit, translucent at (flags & 0xFF).
    kQNSpriteTranslucent = 0x10000,
};

class cQNSpriteInstance;

// The run-time sprite object, made by class id. Its layers form a chain that the
// description's CreateSpriteObject builds and ReleaseSpriteObject releases: an object keeps
// its next layer without a reference of its own.
class cIQNSpriteObject : public cIQNUnknown {
public:
    virtual void SetDescription(cQNSpriteInstance* description) = 0;
    virtual void SetLayer(u32 layer) = 0;
    virtual void AddLayer(cIQNSpriteObject* next) = 0;
    virtual cIQNSpriteObject* GetNextLayer() = 0;

protected:
    ~cIQNSpriteObject() = default;
};

struct sQNSpriteFrame {
    u8 reserved = 0;
    // 0: the image at its size; n > 0: enlarged n times; n < 0: reduced to 1/-n.
    i8 zoom = 0;
    i16 x = 0;
    i16 y = 0;
    sQNSpriteImage* image = nullptr; // the manager's entry, not owned
};

class cQNSpriteInstance : public cQNPersistResource {
public:
    cQNSpriteInstance() = default;
    ~cQNSpriteInstance() override = default;

    bool QueryInterface(u32 iid, void** out) override;
    using cQNPersistResource::GetKey;

    // x and y relative to the frame's top-left corner: not on a key pixel of its image.
    bool HitTest(u16 frame, i32 x, i32 y);
    i32 GetFrameWidth(u16 frame);
    i32 GetFrameHeight(u16 frame);
    bool GetFrameBounds(u16 frame, sQNRect* out);
    bool GetAnchor(u16 frame, i32* x, i32* y);
    bool GetExtents(u16 frame, i32 out[4]);
    // The frame's rectangle with its anchor at (x, y).
    bool GetPlacedRect(u16 frame, sQNRect* out, i32 x, i32 y);
    u8 GetZoomCount() const { return m_zoomCount; }
    u8 GetRotCount() const { return m_rotCount; }
    u8 GetAnimFrames() const { return m_animFrames; }
    bool AcquireFrameImage(u16 frame);
    u32 ReleaseFrameImage(u16 frame);
    // The draws answer the draw call's own answer; flags with bits in the upper 16 other
    // than 0x10000 draw nothing. The target's memory is opened by the caller, as for every
    // draw of a row-span image.
    bool DrawInRect(cQNBuffer* target, const sQNRect* destination, u16 frame, u32 flags,
                    const sQNRect* clip);
    bool DrawAt(cQNBuffer* target, i32 x, i32 y, u16 frame, u32 flags, const sQNRect* clip);
    bool DrawAtOffset(cQNBuffer* target, i32 x, i32 y, u16 frame, u32 flags, const sQNRect* clip);
    bool GetKey(sQNResKey* out);
    // Either form; a second read, a line that does not parse, an image the manager does not
    // know or a record that ends early answer false.
    bool Read(cIQNDBSerialRecord* record);
    // The byte form; nothing more is written after the first failing write, and the answer
    // is whether every write went in.
    bool Write(cIQNDBSerialRecord* record);
    bool Reserved() { return false; }
    bool TestFlags(u32 mask) const { return (m_stateFlags & mask) == mask; }
    bool SetFlags(u32 mask);
    bool ClearFlags(u32 mask);
    u32 GetFlags() const { return m_stateFlags; }
    u8 GetZoomSetCount() const { return m_zoomSetCount; }
    u8 GetAnimSetCount() const { return m_animSetCount; }
    u16 GetFrameCount() const { return m_frameCount; }
    u8 GetRegRects() const { return m_regRects; }
    u32 GetLayerFlags() const { return m_layerFlags; }
    bool CreateSpriteObject(cIQNSpriteObject** out);
    bool AttachSpriteObject(cIQNSpriteObject** object);
    bool ReleaseSpriteObject(cIQNSpriteObject** object);
    // The byte form after its first line "BIN".
    bool ReadBinary(cIQNDBSerialRecord* record);

    u32 GetClassId() const { return m_classId; }
    const std::vector<sQNSpriteFrame>& GetFrames() const { return m_frames; }

private:
    // The frame when it exists and has an image, else null.
    const sQNSpriteFrame* Frame(u16 frame) const;
    static i32 Scale(i32 value, i8 zoom);
    bool Draw(cQNBuffer* target, const sQNRect& destination, const sQNSpriteFrame& frame, u32 flags,
              const sQNRect* clip);
    bool ReadText(cIQNDBSerialRecord* record, std::string line);
    cIQNSpriteObject* MakeObject();

protected:
    // A derived description (the sprite export's) fills these itself.
    std::vector<sQNSpriteFrame> m_frames;
    bool m_read = false;
    u32 m_classId = 0;
    u16 m_frameCount = 0;
    u8 m_animFrames = 0;
    u8 m_animSetCount = 0;
    u8 m_zoomCount = 0;
    u8 m_rotCount = 0;
    u8 m_zoomSetCount = 0;
    u8 m_regRects = 0;
    u32 m_layerFlags = 0;
    u32 m_stateFlags = 0;
};
