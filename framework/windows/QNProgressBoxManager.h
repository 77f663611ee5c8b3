// The progress boxes of the program: each report waits in a short message loop until its
// box has been drawn with the new value, so that the screen shows progress while the caller
// keeps the main thread busy. One instance, published under its class id for libraries.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"

#include <vector>

class cQNBuffer;
class cQNWinProgressBox;

enum : u32 {
    kCLSID_QNProgressBoxManager = 0x02F8817A,
    kIID_IQNProgressBoxManager = 0xE2F88171,
};

class cIQNProgressBoxManager : public cIQNUnknown {
public:
    // The new box's id (from 1, never reused), 0 when it could not be shown.
    virtual u32 Create(cIQNString* text, u32 maximum, cQNBuffer* image) = 0;
    // False for an unknown box, or when the program is quitting during the wait.
    virtual bool SetProgress(u32 id, u32 value) = 0;
    virtual void Close(u32 id) = 0;

protected:
    ~cIQNProgressBoxManager() = default;
};

class cQNProgressBoxManager : public cIQNProgressBoxManager {
public:
    static cQNProgressBoxManager* GetInstance();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // The last release keeps the one instance.
    u32 Release() override;
    u32 Create(cIQNString* text, u32 maximum, cQNBuffer* image) override;
    bool SetProgress(u32 id, u32 value) override;
    void Close(u32 id) override;

    void Join(cQNWinProgressBox* box);
    void Leave(cQNWinProgressBox* box);
    cQNWinProgressBox* Find(u32 id);
    const std::vector<cQNWinProgressBox*>& GetBoxes() const { return m_boxes; }

private:
    cQNProgressBoxManager() = default;
    bool Wait(cQNWinProgressBox* box);

    std::vector<cQNWinProgressBox*> m_boxes; // newest first, no references
    u32 m_lastId = 0;
    i32 m_refCount = 0;
};

cIQNUnknown* QNCreateProgressBoxManager();
