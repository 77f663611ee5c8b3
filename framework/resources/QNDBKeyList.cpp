/*
 * Keeps resource keys in one sorted vector, so that lookups and removals are binary searches.
 * AddKey keeps up the order those searches rely on, and AddAll feeds another list through it by
 * way of that list's ForEach. Adding a key twice, removing an absent one or passing null changes
 * nothing and still answers true.
 */
#include "QNDBKeyList.h"

#include <algorithm>

bool cQNDBKeyList::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNDBKeyList) {
        *out = static_cast<cIQNDBKeyList*>(this);
    } else if (iid == kIID_IQNUnknown) {
        *out = static_cast<cQNRefCounted*>(this);
    } else {
        return false;
    }
    AddRef();
    return true;
}

u32 cQNDBKeyList::AddRef() {
    return cQNRefCounted::AddRef();
}

u32 cQNDBKeyList::Release() {
    return cQNRefCounted::Release();
}

bool cQNDBKeyList::AddAll(cIQNDBKeyList* other) {
    if (other && other != this) {
        // The callback is a plain function pointer, which a capturing lambda cannot become, so
        // this list travels as the context.
        other->ForEach(
            [](const sQNResKey* key, void* context) {
                return static_cast<cQNDBKeyList*>(context)->AddKey(key);
            },
            this);
    }
    return true;
}

bool cQNDBKeyList::AddKey(const sQNResKey* key) {
    if (!key) {
        return true;
    }
    // Segments report their keys in order: appending is the common case.
    if (m_keys.empty() || QNResKeyLess(&m_keys.back(), key)) {
        m_keys.push_back(*key);
        return true;
    }
    // Reached when the key is not above the last one. With 10, 20 and 30 held, 20 is found and
    // left alone, while 25 goes in before 30.
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), *key, sQNResKeyOrder());
    if (it == m_keys.end() || !QNResKeyEqual(*it, *key)) {
        m_keys.insert(it, *key);
    }
    return true;
}

bool cQNDBKeyList::RemoveKey(const sQNResKey* key) {
    if (!key) {
        return true;
    }
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), *key, sQNResKeyOrder());
    if (it != m_keys.end() && QNResKeyEqual(*it, *key)) {
        m_keys.erase(it);
    }
    return true;
}

bool cQNDBKeyList::Clear() {
    m_keys.clear();
    return true;
}

void cQNDBKeyList::ForEach(QNDBKeyCallback callback, void* context) {
    if (!callback) {
        return;
    }
    // A callback that changes this list must not move the walk: it goes over a copy.
    const std::vector<sQNResKey> keys = m_keys;
    // The pointers lead into the copy, so a callback that wants a key after the walk must copy it.
    for (const sQNResKey& key : keys) {
        callback(&key, context);
    }
}

bool cQNDBKeyList::Contains(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    return std::binary_search(m_keys.begin(), m_keys.end(), *key, sQNResKeyOrder());
}

u32 cQNDBKeyList::GetCount() {
    return static_cast<u32>(m_keys.size());
}

const sQNResKey* cQNDBKeyList::KeyAt(u32 index) {
    // The pointer goes stale once the list changes, since the vector may move or shift its
    // elements.
    return index < m_keys.size() ? &m_keys[index] : nullptr;
}
