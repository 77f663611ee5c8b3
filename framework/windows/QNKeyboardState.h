// Which keys and modifiers are held, for controls that ask. Its marks move only through
// KeyPressed and KeyReleased; the held-now and toggle questions go to the system.
#pragma once

#include "framework/core/QNTypes.h"

#include <vector>

class cQNKeyboardState {
public:
    cQNKeyboardState() = default;
    cQNKeyboardState(const cQNKeyboardState&) = delete;
    cQNKeyboardState& operator=(const cQNKeyboardState&) = delete;
    virtual ~cQNKeyboardState() = default;

    virtual void Reset();
    // The key is marked and the marked modifiers are exactly these bits.
    virtual bool IsKeyDownWithModifiers(u32 key, u32 modifiers);
    virtual bool IsKeyDown(u32 key);
    // Held at this moment, as the system knows it.
    virtual bool IsKeyDownNow(u32 key);
    virtual bool IsModifierKey(u32 key);
    // Marked Shift 0x1, Ctrl 0x2, Alt 0x4.
    virtual u32 GetModifiers();
    virtual bool IsToggled(u32 key);
    virtual void KeyPressed(u32 key);
    virtual void KeyReleased(u32 key);

    // The marked keys, most recent first.
    const std::vector<u32>& GetHeldKeys() const { return m_held; }

private:
    std::vector<u32> m_held;
    u8 m_marks[256] = {};
};
