/*
 * Keeps the process's one composition and turns each editing update from the system into messages
 * on the main window's queue. An update replaces text and attributes as a whole under g_lock and
 * posts its messages after the lock is released. The messages carry no text: a receiver reads the
 * string and attributes back through the context, so it sees the composition as it stands at the
 * time of the read. Finished text closes the composition through EndCompositionForText.
 */
#include "PlatIme.h"

#include "PlatDisplay.h"
#include "PlatText.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plat {

struct ImeContext {
    std::string text;      // code-page bytes
    // Must stay as long as text, because readers take the length of both from text.
    std::vector<u8> attrs; // one per byte of text
    std::vector<u8> candidates;
    bool composing = false;
};

namespace {

std::mutex g_lock;

ImeContext& Context() {
    // Allocated once and not deleted, so a handle given out earlier keeps pointing at a live
    // object.
    static auto* context = new ImeContext;
    return *context;
}

// The length of the UTF-8 sequence that starts with the byte (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
    // 0xE3 gives 3; 0x80 and 0xF8 cannot start a sequence and give 1, so the caller still moves
    // forward.
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

} // namespace

InputContext ImeGetContext(WindowHandle window) {
    return window ? &Context() : nullptr;
}

void ImeReleaseContext(WindowHandle, InputContext) {}

i32 ImeGetCompositionString(InputContext context, u32 which, void* out, u32 size) {
    if (!context || (which != kImeCompString && which != kImeCompAttr)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    const u8* from = which == kImeCompString ? reinterpret_cast<const u8*>(context->text.data())
                                             : context->attrs.data();
    const u32 n = static_cast<u32>(context->text.size());
    if (out && size > 0 && n > 0) {
        std::memcpy(out, from, std::min(n, size));
    }
    return static_cast<i32>(out ? std::min(n, size) : n);
}

u32 ImeGetCandidateList(InputContext context, u32 index, void* out, u32 size) {
    if (!context || index != 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    const std::vector<u8>& record = context->candidates;
    if (!out) {
        return static_cast<u32>(record.size());
    }
    const u32 n = std::min(static_cast<u32>(record.size()), size);
    if (n > 0) {
        std::memcpy(out, record.data(), n);
    }
    return n;
}

bool ImeHideDefaultWindow(WindowHandle) {
    return false;
}

void ImeSetCompositionRect(i32 left, i32 top, i32 right, i32 bottom) {
    if (DisplaySystem* system = ActiveDisplaySystem()) {
        system->SetTextInputRect(SurfaceRect{left, top, right, bottom});
    }
}

void TranslateTextEditing(const std::string& utf8, i32 start, i32 length) {
    ImeContext& context = Context();
    bool opened = false;
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Without this return, an empty update with nothing composing would post an end that had
        // no start.
        if (utf8.empty() && !context.composing) {
            return;
        }
        context.text.clear();
        context.attrs.clear();
        const u32 codePage = GetCodePage();
        // Character by character, so that the selection and the cut fall on characters.
        i32 index = 0;
        for (size_t i = 0; i < utf8.size(); ++index) {
            const size_t n =
                std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
            const std::string bytes = Utf8ToCodePage(utf8.substr(i, n), codePage);
            i += n;
            // Stops at the first character that does not fit: with 1023 bytes kept, a 2-byte one
            // would make 1025, so the text ends at 1023 and no character is split.
            if (context.text.size() + bytes.size() > kImeMaxComposition) {
                break;
            }
            // Start 2 and length 3 mark characters 2, 3 and 4; every code-page byte of a marked
            // character gets a 1.
            const bool selected = length > 0 && index >= start && index - start < length;
            context.text += bytes;
            context.attrs.insert(context.attrs.end(), bytes.size(), selected ? 1 : 0);
        }
        opened = !context.composing && !utf8.empty();
        closed = utf8.empty();
        context.composing = !closed;
    }
    if (opened) {
        PostToMainWindow(kMsgImeStartComposition, 0, 0);
    }
    // Posted for an empty update too, ahead of the end message, so that a reader can take in the
    // emptied string first.
    PostToMainWindow(kMsgImeComposition, 0, kImeCompString | kImeCompAttr);
    if (closed) {
        PostToMainWindow(kMsgImeEndComposition, 0, 0);
    }
}

void EndCompositionForText() {
    ImeContext& context = Context();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!context.composing) {
            return;
        }
        context.composing = false;
        context.text.clear();
        context.attrs.clear();
    }
    PostToMainWindow(kMsgImeEndComposition, 0, 0);
}

bool IsComposing() {
    std::lock_guard<std::mutex> lock(g_lock);
    return Context().composing;
}

void ImeSetCandidateListForTesting(const std::vector<u8>& record) {
    std::lock_guard<std::mutex> lock(g_lock);
    Context().candidates = record;
}

void ImeResetForTesting() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Assigns into the existing object, so handles already given out stay valid.
    Context() = ImeContext{};
}

} // namespace plat
