// Services ordered by priority: started from the highest down, stopped from the lowest up.
#pragma once

#include "QNSystemService.h"

#include <map>

class cQNServiceList {
public:
    cQNServiceList() = default;
    cQNServiceList(const cQNServiceList&) = delete;
    cQNServiceList& operator=(const cQNServiceList&) = delete;

    bool Add(cIQNSystemService* service);
    bool AddAll(cQNServiceList* other);
    bool InitAll();
    bool TickAll(u32 n);
    void InstallAll();
    bool ShutdownAll();
    // Forgets the entries without releasing them.
    virtual ~cQNServiceList() = default;

    // The services from the lowest priority up (equal priorities in the order added).
    template <class F> void ForEachAscending(F f) {
        for (auto& [priority, service] : m_services) {
            if (f(service)) {
                return;
            }
        }
    }

    u32 Count() const { return static_cast<u32>(m_services.size()); }

private:
    void Enter(i32 priority, cIQNSystemService* service);

    std::multimap<i32, cIQNSystemService*> m_services;
};
