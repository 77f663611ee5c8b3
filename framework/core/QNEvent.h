// An event that is pulsed, never left set, with a timed wait.
#pragma once

#include "QNLockable.h"

class cQNEvent : public cQNLockable {
public:
    explicit cQNEvent(bool manualReset);

    virtual void Destroy();
    // Wakes the thread that waits now; a pulse while nobody waits is lost.
    virtual bool Signal();
    virtual bool Pulse();
    // ms 0 waits without limit. True when signalled, false on a time-out or a failure.
    virtual bool Wait(u32 ms);
    virtual bool IsValid();
    virtual bool GetHandle(plat::EventHandle* out);
    ~cQNEvent() override;

private:
    plat::EventHandle m_handle;
    bool m_manualReset;
    bool m_valid;
};
