#include "QNCursor.h"

#include "QNWin.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFile.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNImageLoader.h"

namespace {

// The picture a cursor last handed to the display's software cursor, which keeps no
// reference: a cursor that goes takes its picture back.
cQNBuffer* g_shownImage = nullptr;

u32 U32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

} // namespace

cQNCursor::cQNCursor() : m_display(QNWinDisplay()) {
    m_systemMode = !m_display || m_display->IsSystemCursorUsable();
}

cQNCursor::cQNCursor(cIQNString* name) : cQNCursor() {
    Load(name);
}

cQNCursor::cQNCursor(const std::string& name) : cQNCursor() {
    cQNString text(name);
    Load(&text);
}

cQNCursor::~cQNCursor() {
    Forget();
}

void cQNCursor::Forget() {
    if (m_image && m_image == g_shownImage) {
        if (m_display) {
            m_display->SetCursor(nullptr, 0, 0);
        }
        g_shownImage = nullptr;
    }
    if (m_image) {
        m_image->Release();
        m_image = nullptr;
    }
    if (m_handle) {
        plat::DestroyCursor(m_handle);
        m_handle = nullptr;
    }
}

bool cQNCursor::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNCursor) {
        *out = static_cast<cIQNUnknown*>(this);
        AddRef();
        return true;
    }
    return false;
}

u32 cQNCursor::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNCursor::Release() {
    const u32 count = QNCountedRelease(m_refCount);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cQNCursor::Load(cIQNString* name) {
    Forget();
    m_hotX = 0;
    m_hotY = 0;
    m_fromFile = false;
    if (name) {
        m_name.AssignFrom(name);
    }
    if (m_systemMode) {
        m_handle = plat::LoadCursorFromFile(m_name.Text());
        m_fromFile = m_handle != nullptr;
        return m_handle != nullptr;
    }
    // The software cursor shows the bitmap of the same name.
    std::string picture = m_name.Text();
    picture.resize(picture.size() >= 3 ? picture.size() - 3 : 0);
    picture += "bmp";
    m_name.Assign(picture.c_str());
    // The bitmap loader is made by class id; where no loader class is registered, or no
    // picture comes back, a blank 32 x 32 picture stands in.
    cIQNImageLoader* loader = nullptr;
    cIQNCOM* com = QNCOM();
    if (com &&
        com->CreateInstance(kCLSID_QNImageLoader, kIID_IQNImageLoader,
                            reinterpret_cast<void**>(&loader)) &&
        loader) {
        cIQNBuffer* loaded = nullptr;
        if (loader->LoadFromFile(&m_name, &loaded, false, 4, 16, false) && loaded) {
            m_image = static_cast<cQNBuffer*>(loaded);
            m_fromFile = true;
        }
        loader->Release();
    }
    if (!m_image && m_display && m_display->CreateBuffer(&m_image) && m_image) {
        if (!m_image->Init(32, 32, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
            m_image->Release();
            m_image = nullptr;
        }
    }
    if (m_image) {
        m_image->SetColorKey(QNWinColorById(0));
    }
    ReadHotspot(m_name.c_str());
    return m_image != nullptr;
}

void cQNCursor::ReadHotspot(const char* path) {
    cQNFile file(path);
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return;
    }
    const u64 size = file.GetSize();
    u8 header[6];
    if (size != 0xFFFFFFFFu && size >= sizeof header && file.Read(header, sizeof header) &&
        header[0] == 'B' && header[1] == 'M') {
        // The record starts where the bitmap says it ends; the offset is the file's own,
        // so it is checked in 64 bits against the real size.
        const u64 end = U32(header + 2);
        u8 record[8];
        if (end <= size && size - end >= sizeof record &&
            file.SeekTo(static_cast<u32>(end)) == end && file.Read(record, sizeof record)) {
            m_hotX = static_cast<i16>(U32(record) & 0xFFFF);
            m_hotY = static_cast<i16>(U32(record + 4) & 0xFFFF);
        }
    }
    file.Close();
    const i32 width = m_image ? static_cast<i32>(m_image->GetWidth()) : 0;
    const i32 height = m_image ? static_cast<i32>(m_image->GetHeight()) : 0;
    if (m_hotX < 0 || m_hotX >= width) {
        m_hotX = 0;
    }
    if (m_hotY < 0 || m_hotY >= height) {
        m_hotY = 0;
    }
}

void cQNCursor::Activate() {
    const bool system = m_systemMode || !m_display || m_display->IsSystemCursorUsable();
    if (m_handle && system) {
        plat::SetCursor(m_handle);
        return;
    }
    if (!m_display) {
        return;
    }
    // The picture's top-left corner sits on the mouse position.
    m_display->SetCursor(m_image, 0, 0);
    g_shownImage = m_image;
}

void cQNCursor::GetHotspot(i32& x, i32& y) {
    x = m_hotX;
    y = m_hotY;
}
