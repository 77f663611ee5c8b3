/*
 * Keeps one reference for each entry in a multimap sorted by priority. Initialising, ticking and
 * installing walk it backwards, shutting down walks it forwards and gives the references back.
 */
#include "QNServiceList.h"

void cQNServiceList::Enter(i32 priority, cIQNSystemService* service) {
    service->AddRef();
    m_services.emplace(priority, service); // after the entries of equal priority
}

bool cQNServiceList::Add(cIQNSystemService* service) {
    if (!service) {
        return false;
    }
    Enter(service->GetPriority(), service);
    return true;
}

bool cQNServiceList::AddAll(cQNServiceList* other) {
    if (!other) {
        return true;
    }
    // The stored priority is reused, so the service is not asked again; the other list keeps its
    // own entry and reference.
    for (auto& [priority, service] : other->m_services) {
        Enter(priority, service);
    }
    return true;
}

bool cQNServiceList::InitAll() {
    // Among equal priorities the reverse walk takes the last added first. A service whose Init
    // fails stays in the list without the running mark, and the rest still get their turn.
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
        if (it->second->Init()) {
            it->second->SetRunning(true);
        }
    }
    return true;
}

bool cQNServiceList::TickAll(u32 n) {
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
        it->second->Tick(n);
    }
    return true;
}

void cQNServiceList::InstallAll() {
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
        it->second->Install();
    }
}

bool cQNServiceList::ShutdownAll() {
    bool all = true;
    for (auto& [priority, service] : m_services) {
        // A refused shutdown turns the result false and leaves the running mark set, but the walk
        // goes on to the remaining services.
        if (service->Shutdown()) {
            service->SetRunning(false);
        } else {
            all = false;
        }
        service->Release();
    }
    return all;
}
