/*
 * Carries the data of a reference-counted command between its caller and its Execute. The caller
 * pushes argument variants, a derived Execute takes them with PopInteger or PopText and leaves
 * results with PushInteger or PushResult, and the caller pops those. Each queue owns one reference
 * to every variant in it. Number pairs travel separately: they can be added and walked but are not
 * removed before the destructor.
 */
#include "ScriptCommand.h"

#include "framework/core/QNVariant.h"

#include <new>

bool cScriptCommand::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid != kIID_IQNUnknown && iid != kIID_IQNCommand) {
        return false;
    }
    *out = static_cast<cIQNCommand*>(this);
    AddRef();
    return true;
}

u32 cScriptCommand::AddRef() {
    return QNCountedAddRef(m_count);
}

// The new count is kept in a local because the member is gone once the object has deleted itself.
u32 cScriptCommand::Release() {
    const u32 count = QNCountedRelease(m_count);
    if (count == 0) {
        delete this;
    }
    return count;
}

cScriptCommand::~cScriptCommand() {
    for (auto* queue : {&m_arguments, &m_results}) {
        for (cQNVariant* value : *queue) {
            value->Release();
        }
        queue->clear();
    }
    m_argumentPairs.clear();
    m_resultPairs.clear();
}

// The queue's reference passes to the caller with the pointer, so whoever pops must call Release.
// On an empty queue the output is set to null.
bool cScriptCommand::Pop(std::deque<cQNVariant*>& queue, cQNVariant** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (queue.empty()) {
        return false;
    }
    *out = queue.front();
    queue.pop_front();
    return true;
}

bool cScriptCommand::PushArgument(cQNVariant* value) {
    if (!value) {
        return false;
    }
    value->AddRef();
    m_arguments.push_back(value);
    return true;
}

bool cScriptCommand::PopArgument(cQNVariant** out) {
    return Pop(m_arguments, out);
}

u32 cScriptCommand::ArgumentCount() {
    return static_cast<u32>(m_arguments.size());
}

// Returns false only when there are no pairs; a null callback with pairs present still returns
// true. The walk runs over a copy, so a callback may add pairs to this command without upsetting
// the loop, and those are not visited in the same walk.
bool cScriptCommand::ForEachPair(const Pairs& pairs, QNCommandPairCallback callback, QNWord data) {
    if (pairs.empty()) {
        return false;
    }
    if (callback) {
        const Pairs copy = pairs;
        for (const auto& [first, second] : copy) {
            callback(first, second, data);
        }
    }
    return true;
}

bool cScriptCommand::ForEachArgumentPair(QNCommandPairCallback callback, QNWord data) {
    return ForEachPair(m_argumentPairs, callback, data);
}

bool cScriptCommand::PushResult(cQNVariant* value) {
    if (!value) {
        return false;
    }
    value->AddRef();
    m_results.push_back(value);
    return true;
}

bool cScriptCommand::PopResult(cQNVariant** out) {
    return Pop(m_results, out);
}

u32 cScriptCommand::ResultCount() {
    return static_cast<u32>(m_results.size());
}

bool cScriptCommand::ForEachResultPair(QNCommandPairCallback callback, QNWord data) {
    return ForEachPair(m_resultPairs, callback, data);
}

bool cScriptCommand::Execute() {
    return false;
}

bool cScriptCommand::AddArgumentPair(u32 first, u32 second) {
    m_argumentPairs.emplace_back(first, second);
    return true;
}

bool cScriptCommand::AddResultPair(u32 first, u32 second) {
    m_resultPairs.emplace_back(first, second);
    return true;
}

// A value of another type is still taken off the queue and lost, so the next call sees the
// argument after it. The output is written only on success and may be null when just the check
// matters.
bool cScriptCommand::PopInteger(u32* out) {
    cQNVariant* value = nullptr;
    if (!PopArgument(&value) || !value) {
        return false;
    }
    const bool ok = value->GetType() == kQNVariantU32 && value->GetU32();
    if (ok && out) {
        *out = *value->GetU32();
    }
    value->Release();
    return ok;
}

bool cScriptCommand::PopText(cQNString* out) {
    cQNVariant* value = nullptr;
    if (!PopArgument(&value) || !value) {
        return false;
    }
    const bool ok = value->GetType() == kQNVariantText;
    if (ok && out) {
        const char* text = value->GetText();
        *out = text ? cQNString(text, value->GetCount()) : cQNString();
    }
    value->Release();
    return ok;
}

bool cScriptCommand::PushInteger(u32 value) {
    // The local reference is given back after the push, which leaves the queue's own to keep the
    // variant.
    auto* result = new (std::nothrow) cQNVariant(value, kQNVariantU32);
    if (!result) {
        return false;
    }
    result->AddRef();
    const bool pushed = PushResult(result);
    result->Release();
    return pushed;
}
