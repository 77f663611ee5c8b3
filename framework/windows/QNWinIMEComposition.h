// The toolkit's composition window: the input method's current composition string on a
// coloured line, the target clause of the conversion on white.
#pragma once

#include "QNWinLabel.h"

#include "platform/PlatTypes.h"

class cQNWinIMEComposition : public cQNWinLabel {
public:
    cQNWinIMEComposition();

    bool Draw() override;

    // Reads what the change flags name; true when the window changed and the message is
    // used (not for a finished result).
    bool Update(plat::WindowHandle window, u32 flags);
    void Open();
    void Close();

    const char* GetText() const { return m_text; }
    i32 GetAttributeCount() const { return m_attrCount; }
    const u8* GetAttributes() const { return m_attrs; }

private:
    char m_text[1025];
    u8 m_attrs[1024];
    i32 m_attrCount = 0;
};
