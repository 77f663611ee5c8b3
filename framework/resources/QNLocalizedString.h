// The holder of one user-interface text, fetched by group and instance through the
// resource manager, and the accessor of that manager.
#pragma once

#include "QNPersistResourceManager.h"
#include "QNResKey.h"

#include "framework/core/QNString.h"

// The manager, found through the framework's services at the first call that finds one
// and remembered from then on; null while there is none.
cIQNPersistResourceManager* QNResourceManager();
// Tests only: forgets the remembered manager.
void QNResourceManagerResetForTesting();

class cQNLocalizedString {
public:
    // No key and no text.
    cQNLocalizedString();
    cQNLocalizedString(u32 instance, u32 group);
    cQNLocalizedString(const cQNLocalizedString& other);
    // Takes the other's key and fetches again, unless it is this holder.
    cQNLocalizedString& operator=(const cQNLocalizedString& other);
    virtual ~cQNLocalizedString();

    // A copy of the text; empty when the holder is empty.
    cQNString GetText() const;
    bool IsValid() const { return m_text != nullptr; }
    void GetKey(sQNResKey* out) const;

private:
    void Fetch();

    cIQNString* m_text = nullptr; // one reference
    sQNResKey m_key;
};
