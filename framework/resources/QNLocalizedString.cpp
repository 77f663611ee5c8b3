/*
 * Gets a text from the resource manager by key and holds one reference to it. The constructors
 * that have a key and the assignment all end in Fetch, which finds the manager through
 * QNResourceManager. Without a manager or a matching resource the holder stays empty.
 */
#include "QNLocalizedString.h"

#include "QNStringResource.h"

#include "framework/core/QNFramework.h"

namespace {

// Borrowed: the manager is a static object that outlives every holder.
cIQNPersistResourceManager* g_manager = nullptr;

} // namespace

cIQNPersistResourceManager* QNResourceManager() {
    if (g_manager) {
        return g_manager;
    }
    cIQNFramework* framework = QNFramework();
    void* found = nullptr;
    if (framework && framework->QueryServiceWeak(kIID_IQNPersistResourceManager, &found)) {
        g_manager = static_cast<cIQNPersistResourceManager*>(found);
    }
    return g_manager;
}

void QNResourceManagerResetForTesting() {
    g_manager = nullptr;
}

cQNLocalizedString::cQNLocalizedString() = default;

cQNLocalizedString::cQNLocalizedString(u32 instance, u32 group) {
    m_key = {kQNResTypeString, group, instance};
    Fetch();
}

cQNLocalizedString::cQNLocalizedString(const cQNLocalizedString& other) {
    // The copy fetches for itself instead of sharing the pointer, so each holder releases a
    // reference of its own.
    m_key = {kQNResTypeString, other.m_key.group, other.m_key.instance};
    Fetch();
}

cQNLocalizedString& cQNLocalizedString::operator=(const cQNLocalizedString& other) {
    if (this == &other) {
        return *this;
    }
    if (m_text) {
        m_text->Release();
        // Fetch leaves m_text alone when it fails; without this reset the destructor would release
        // the old text a second time.
        m_text = nullptr;
    }
    m_key = {kQNResTypeString, other.m_key.group, other.m_key.instance};
    Fetch();
    return *this;
}

cQNLocalizedString::~cQNLocalizedString() {
    if (m_text) {
        m_text->Release();
    }
}

// Expects m_text to be null, since it overwrites it without a release.
void cQNLocalizedString::Fetch() {
    cIQNPersistResourceManager* manager = QNResourceManager();
    void* text = nullptr;
    if (manager && manager->GetResource(&m_key, kIID_IQNString, &text)) {
        m_text = static_cast<cIQNString*>(text);
    }
}

cQNString cQNLocalizedString::GetText() const {
    return m_text ? cQNString(m_text) : cQNString();
}

void cQNLocalizedString::GetKey(sQNResKey* out) const {
    if (out) {
        *out = {kQNResTypeString, m_key.group, m_key.instance};
    }
}
