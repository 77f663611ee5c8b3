// The common base of the library's commands: first-in-first-out queues of arguments and
// results (variants) and of number pairs; each command supplies its Execute.
#pragma once

#include "framework/core/IQNCommand.h"
#include "framework/core/QNString.h"

#include <deque>
#include <utility>

class cScriptCommand : public cIQNCommand {
public:
    cScriptCommand() = default;
    cScriptCommand(const cScriptCommand&) = delete;
    cScriptCommand& operator=(const cScriptCommand&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Both move the module's live count; the last Release deletes the command.
    u32 AddRef() override;
    u32 Release() override;
    bool PushArgument(cQNVariant* value) override;
    bool PopArgument(cQNVariant** out) override;
    u32 ArgumentCount() override;
    bool ForEachArgumentPair(QNCommandPairCallback callback, QNWord data) override;
    bool PushResult(cQNVariant* value) override;
    bool PopResult(cQNVariant** out) override;
    u32 ResultCount() override;
    bool ForEachResultPair(QNCommandPairCallback callback, QNWord data) override;
    bool Execute() override;
    bool AddArgumentPair(u32 first, u32 second) override;
    bool AddResultPair(u32 first, u32 second) override;
    // Releases every variant still queued.
    virtual ~cScriptCommand();

protected:
    // Pops the next argument and reads it as an integer or a text; false when there is
    // none or it has another type. The argument is released either way.
    bool PopInteger(u32* out);
    bool PopText(cQNString* out);
    // Pushes a new integer result.
    bool PushInteger(u32 value);

private:
    using Pairs = std::deque<std::pair<u32, u32>>;
    static bool ForEachPair(const Pairs& pairs, QNCommandPairCallback callback, QNWord data);
    static bool Pop(std::deque<cQNVariant*>& queue, cQNVariant** out);

    u32 m_count = 0;
    Pairs m_argumentPairs;
    Pairs m_resultPairs;
    std::deque<cQNVariant*> m_arguments;
    std::deque<cQNVariant*> m_results;
};
