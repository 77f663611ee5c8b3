// A mouse cursor: a system cursor read from a ".cur" or ".ani" file, or, while the display
// draws its own software cursor, a picture read from the ".bmp" of the same name with its
// hotspot stored behind the picture.
#pragma once

#include "framework/core/QNString.h"
#include "platform/PlatCursor.h"

#include <string>

class cIQNDisplay;
class cQNBuffer;

enum : u32 {
    kIID_IQNCursor = 0x834C471E,
};

class cQNCursor : public cIQNUnknown {
public:
    cQNCursor();
    // Both load the name.
    explicit cQNCursor(cIQNString* name);
    explicit cQNCursor(const std::string& name);
    cQNCursor(const cQNCursor&) = delete;
    cQNCursor& operator=(const cQNCursor&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // Answers whether the cursor has something to show.
    virtual bool Load(cIQNString* name);
    // Makes this cursor the visible one.
    virtual void Activate();
    virtual void GetHotspot(i32& x, i32& y);
    virtual ~cQNCursor();

    bool IsSystemMode() const { return m_systemMode; }
    const cQNString& GetName() const { return m_name; }
    cQNBuffer* GetImage() const { return m_image; }
    plat::CursorHandle GetHandle() const { return m_handle; }
    // Whether the last Load read its picture from the file (a blank stand-in does not count).
    bool IsLoadedFromFile() const { return m_fromFile; }

protected:
    bool m_systemMode = true;
    cIQNDisplay* m_display = nullptr;
    cQNString m_name;
    cQNBuffer* m_image = nullptr;
    i16 m_hotX = 0;
    i16 m_hotY = 0;
    u32 m_refCount = 0;
    plat::CursorHandle m_handle = nullptr;
    bool m_fromFile = false;

private:
    void Forget();
    void ReadHotspot(const char* path);
};
