// The system's notification hub: messages by id to registered targets.
#pragma once

#include "QNUnknown.h"

enum : u32 { kIID_QNMessageServer = 0xC1085722 };

// Words are pointer-wide: window events and notifications carry pointers in them.
struct sQNMessage {
    u32 id;
    QNWord a;
    QNWord b;
    QNWord c;
};

class cIQNMessageTarget : public cIQNUnknown {
public:
    virtual bool DoMessage(const sQNMessage* message) = 0;

protected:
    ~cIQNMessageTarget() = default;
};

class cQNMessageServer : public cIQNUnknown {
public:
    cQNMessageServer() = default;
    cQNMessageServer(const cQNMessageServer&) = delete;
    cQNMessageServer& operator=(const cQNMessageServer&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual bool Pump(u32 ignored);
    virtual ~cQNMessageServer() = default;
};
