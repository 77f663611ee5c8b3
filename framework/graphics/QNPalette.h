// A table of colour entries of 16, 24 or 32 bits, and the 16.16 fixed-point product.
#pragma once

#include "framework/core/QNUnknown.h"

enum : u32 {
    kIID_QNPalette = 1502,
};

class cQNPalette : public cIQNUnknown {
public:
    cQNPalette() = default;
    cQNPalette(const cQNPalette&) = delete;
    cQNPalette& operator=(const cQNPalette&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual bool Reserved4();
    virtual bool Reserved5();
    virtual i32 GetCount();
    virtual i32 GetBits();
    virtual bool GetEntry(i32 index, u32* out);
    virtual bool SetEntry(i32 index, const u32* value);
    // Reads every entry and changes nothing.
    virtual i32 WalkEntries();
    virtual bool Allocate(i32 count, i32 bits);
    virtual u8* GetEntries();
    virtual bool Reserved13();
    virtual bool Reserved14(u32 value);
    virtual ~cQNPalette();

private:
    bool HasEntry(i32 index) const;

    i32 m_refCount = 0;
    i32 m_count = 0;
    i32 m_bits = 0;
    u8* m_entries = nullptr;
};

// The 64-bit product shifted right by 16: for 16.16 values (65,536 = 1.0) their product in 16.16.
inline i32 QNFixedMul(i32 a, i32 b) {
    return static_cast<i32>((static_cast<i64>(a) * static_cast<i64>(b)) >> 16);
}
