/*
 * Loads an image file from disk into a buffer made by the program's display. Read chooses the
 * format from the extension, takes the whole file into memory and calls GravenDecode, whose
 * callback creates, initialises and locks the buffer once the pixels are decoded. The lock is held
 * after the callback returns, because GravenDecode writes the rows only then; Read unlocks
 * afterwards and passes the buffer on, or releases it on failure.
 */
#include "GravenImageCodec.h"

#include "GravenDecoder.h"

#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNLocaleFormatter.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatText.h"

#include <new>
#include <vector>

namespace {

// Pixel format 10 without the program's format table.
sQNPixelFormat Format32() {
    sQNPixelFormat format;
    format.code = 10;
    format.bits = 32;
    return format;
}

// Only text is folded, and only A to Z, so suffix must be given in lower case: "ART.BMP" matches
// ".bmp". The length test keeps text.size() - n from wrapping.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// The whole file, when it is a file of at most the codec's limit.
bool ReadWholeFile(const cQNString& path, std::vector<u8>* bytes) {
    cQNFile file(path.c_str());
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return false;
    }
    const u32 size = file.GetSize();
    // The size is judged before the vector grows, so an oversized file costs no memory;
    // GravenInspect applies the same limit.
    if (size == 0 || size > kGravenMaxFileBytes) {
        return false;
    }
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.Read(bytes->data(), size);
}

} // namespace

// The cast matters because the object has two bases: the caller needs the address of the interface
// part, not of the whole object. The added reference is the caller's to release.
bool cGravenImageCodec::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IGravenImageCodec) {
        *out = static_cast<cIGravenImageCodec*>(this);
        AddRef();
        return true;
    }
    return cQNRefCounted::QueryInterface(iid, out);
}

// One override serves both bases, so references taken through either pointer change the same
// count; Release mirrors it.
u32 cGravenImageCodec::AddRef() {
    return cQNRefCounted::AddRef();
}

u32 cGravenImageCodec::Release() {
    return cQNRefCounted::Release();
}

bool cGravenImageCodec::Reserved1() {
    return false;
}

bool cGravenImageCodec::Reserved2() {
    return false;
}

bool cGravenImageCodec::Read(const cQNString& path, cQNBuffer** image, sQNRect* rect) {
    if (!image) {
        return false;
    }
    *image = nullptr;
    // This library's own framework accessors answer null: the program's framework is the
    // one its registry fetched.
    cIQNFramework* framework = QNCOMModule()->GetFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    if (!display) {
        return false;
    }
    // File names cross the layer in the program's code page, not this copy's first one.
    if (cIQNLocale* locale = framework->GetLocale()) {
        plat::SetCodePage(locale->GetFormatter()->GetCodePage());
    }
    eGravenFormat format;
    if (EndsWithNoCase(path.Text(), ".bmp")) {
        format = eGravenFormat::kBmp;
    } else if (EndsWithNoCase(path.Text(), ".tga")) {
        format = eGravenFormat::kTga;
    } else {
        return false;
    }
    std::vector<u8> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        return false;
    }
    // Only the buffer's interface is called: its code and type are the program's.
    cQNBuffer* made = nullptr;
    cIQNBuffer* buffer = nullptr;
    bool locked = false;
    u32 width = 0;
    u32 height = 0;
    const eGravenResult result =
        GravenDecode(bytes.data(), bytes.size(), format, [&](u32 w, u32 h, u8** bits, i64* pitch) {
            // A false answer from here makes GravenDecode return kNoImage, and the cleanup happens
            // below in Read.
            if (!display->CreateBuffer(&made) || !made) {
                made = nullptr;
                return false;
            }
            // Recorded before Init, so that a buffer whose Init or Lock fails is still released
            // below.
            buffer = made;
            if (!buffer->Init(w, h, Format32(), nullptr, sQNZFormat{}, 0, false) ||
                !buffer->Lock(0x40) || !buffer->GetBits()) {
                return false;
            }
            locked = true;
            width = w;
            height = h;
            *bits = buffer->GetBits();
            *pitch = buffer->GetPitch();
            return true;
        });
    // Unlock takes the same value as Lock and comes before the buffer is handed out.
    if (locked) {
        buffer->Unlock(0x40);
    }
    if (result != eGravenResult::kOk) {
        if (buffer) {
            buffer->Release();
        }
        return false;
    }
    *image = made;
    // The reference from creation has passed to the caller without another AddRef. rect is
    // optional and is written only on success.
    if (rect) {
        *rect = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    }
    return true;
}
