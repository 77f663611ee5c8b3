// The framework's language manager.
#pragma once

#include "QNUnknown.h"

enum : u32 { kIID_IQNLocale = 0x0054B7D5 };

class cIQNLocale : public cIQNUnknown {
public:
    virtual bool Reserved1() = 0;

protected:
    ~cIQNLocale() = default;
};

class cQNLocale : public cIQNLocale {
public:
    cQNLocale() = default;
    cQNLocale(const cQNLocale&) = delete;
    cQNLocale& operator=(const cQNLocale&) = delete;
    virtual ~cQNLocale() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Reserved1() override;

private:
    u32 m_currentLanguage = 1;
    i32 m_count = 0;
};
