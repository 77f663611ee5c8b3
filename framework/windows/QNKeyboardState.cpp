/*
 * Keeps two records of held keys in step: a mark for quick tests and a list with the latest press
 * first. A press enters a key in both and a release takes it out of both, while modifiers are
 * worked out from the marks on request. The marks are indexed by the low eight bits of the key
 * code.
 */
#include "QNKeyboardState.h"

#include "platform/PlatKeyboard.h"

#include <algorithm>
#include <cstring>

void cQNKeyboardState::Reset() {
    std::memset(m_marks, 0, sizeof m_marks);
    m_held.clear();
}

bool cQNKeyboardState::IsKeyDownWithModifiers(u32 key, u32 modifiers) {
    return IsKeyDown(key) && GetModifiers() == modifiers;
}

bool cQNKeyboardState::IsKeyDown(u32 key) {
    return m_marks[key & 0xFF] != 0;
}

bool cQNKeyboardState::IsKeyDownNow(u32 key) {
    return (plat::GetAsyncKeyState(key) & 0x8000) != 0;
}

bool cQNKeyboardState::IsModifierKey(u32 key) {
    return key == plat::kVkShift || key == plat::kVkControl || key == plat::kVkMenu;
}

u32 cQNKeyboardState::GetModifiers() {
    u32 modifiers = 0;
    if (IsKeyDown(plat::kVkShift)) {
        modifiers |= 0x1;
    }
    if (IsKeyDown(plat::kVkControl)) {
        modifiers |= 0x2;
    }
    if (IsKeyDown(plat::kVkMenu)) {
        modifiers |= 0x4;
    }
    return modifiers;
}

bool cQNKeyboardState::IsToggled(u32 key) {
    return (plat::GetKeyState(key) & 0x1) != 0;
}

void cQNKeyboardState::KeyPressed(u32 key) {
    // Auto-repeat reports a held key again; returning here keeps it in the list once, at its first
    // position.
    if (m_marks[key & 0xFF]) {
        return;
    }
    m_marks[key & 0xFF] = 1;
    m_held.insert(m_held.begin(), key & 0xFF);
}

void cQNKeyboardState::KeyReleased(u32 key) {
    if (!m_marks[key & 0xFF]) {
        return;
    }
    m_marks[key & 0xFF] = 0;
    m_held.erase(std::remove(m_held.begin(), m_held.end(), key & 0xFF), m_held.end());
}
