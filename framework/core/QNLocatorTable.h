// Text entries "scheme://host/rest" through which libraries announce things to the program.
#pragma once

#include "QNString.h"

enum : u32 { kIID_IQNLocatorTable = 0xA237613C };

class cIQNLocatorTable : public cIQNUnknown {
protected:
    ~cIQNLocatorTable() = default;
};

class cQNLocatorTable : public cIQNLocatorTable {
public:
    cQNLocatorTable() = default;
    cQNLocatorTable(const cQNLocatorTable&) = delete;
    cQNLocatorTable& operator=(const cQNLocatorTable&) = delete;
    virtual ~cQNLocatorTable() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

private:
    u32 m_count = 0;
};
