/*
 * Keeps the window system's shared colours, fonts, images, strings, objects and sounds in tables
 * by id, and builds ready-made controls from them. Init fetches the framework's services and fills
 * in the default colours; Shutdown empties the tables and forgets the services so that Init can
 * run again. The creators make a control by class id, dress it from the tables and return null if
 * it cannot be made. A separate list of handlers is offered requests, the newest handler first.
 */
#include "QNWinResourceManager.h"

#include "QNWinBitmap.h"
#include "QNWinBtn.h"
#include "QNWinBtnGroup.h"
#include "QNWinLabel.h"
#include "QNWinScrollBar.h"
#include "QNWinSlider.h"
#include "QNWinSpinBox.h"
#include "QNWinTextEdit.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/sound/QNSoundSystem.h"

#include <algorithm>

namespace {

// Files a new reference-counted entry, taking its reference before the old one goes.
template <class T> void Replace(std::unordered_map<u32, T*>& table, u32 id, T* value) {
    // Filing the value that is already there is harmless, as its count goes up before it comes
    // down. A null value removes the entry.
    if (value) {
        value->AddRef();
    }
    T* old = nullptr;
    auto it = table.find(id);
    if (it != table.end()) {
        old = it->second;
        if (value) {
            it->second = value;
        } else {
            table.erase(it);
        }
    } else if (value) {
        table.emplace(id, value);
    }
    // Released last, when the table no longer holds the old pointer, so code run by its
    // destruction cannot look it up here.
    if (old) {
        old->Release();
    }
}

template <class T> T* Lookup(const std::unordered_map<u32, T*>& table, u32 id) {
    auto it = table.find(id);
    // The pointer is borrowed: no reference is added, so a caller that keeps it beyond the entry's
    // life must take its own.
    return it == table.end() ? nullptr : it->second;
}

template <class T> void ReleaseAll(std::unordered_map<u32, T*>& table) {
    std::unordered_map<u32, T*> entries;
    // The table is emptied before the first release, so a release that comes back to this manager
    // finds no dying entries and cannot disturb the loop.
    entries.swap(table);
    for (auto& [id, value] : entries) {
        if (value) {
            value->Release();
        }
    }
}

// A control made by class id as its interface, or null.
template <class I> I* Make(u32 clsid, u32 iid) {
    // The object factory is the running framework's.
    cIQNCOM* com = QNFramework() ? QNCOM() : nullptr;
    void* made = nullptr;
    // A success that delivers no object counts as a failure too.
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    // The pointer comes back untyped, so the cast is right only if iid is the id of interface I.
    // The two must be kept matched in each call.
    return static_cast<I*>(made);
}

// Controls whose classes come later: made by class id, so without their class nothing is.
// Until their interfaces are here a made one cannot be set up, and is given back.
template <class I> I* MakeNotYetBuilt(u32 clsid, u32 iid) {
    if (cIQNUnknown* made = Make<cIQNUnknown>(clsid, iid)) {
        made->Release();
    }
    return nullptr;
}

// Default colours: id, r, g, b; an id of 0 copies the colour whose id is in r.
struct sDefaultColour {
    u32 id;
    u8 r, g, b;
    // When not 0, the entry takes the pixel of this id and its r, g and b are not read: 19 copies
    // 18, the grey 64, 64, 64.
    u32 copyOf;
};
// Order matters: Init walks the table from the front, so a copied colour has to stand before its
// copies, as 18 does before 19. Otherwise the copy would take whatever the id held before, or 0.
constexpr sDefaultColour kDefaultColours[] = {
    {3, 0, 0, 0, 0},        {4, 128, 0, 0, 0},    {5, 0, 128, 0, 0},      {6, 128, 128, 64, 0},
    {7, 0, 0, 128, 0},      {8, 128, 0, 128, 0},  {9, 0, 128, 128, 0},    {10, 128, 128, 128, 0},
    {11, 192, 192, 192, 0}, {12, 255, 0, 0, 0},   {13, 0, 255, 0, 0},     {14, 255, 255, 0, 0},
    {15, 0, 0, 255, 0},     {16, 0, 255, 255, 0}, {17, 255, 255, 255, 0}, {18, 64, 64, 64, 0},
    {19, 0, 0, 0, 18},      {20, 0, 0, 0, 11},    {21, 0, 0, 0, 17},      {22, 0, 0, 0, 11},
    {23, 160, 160, 160, 0}, {24, 0, 0, 0, 17},
};

} // namespace

cQNWinResourceManager* cQNWinResourceManager::GetInstance() {
    // Built on the first call and destroyed at program exit.
    static cQNWinResourceManager manager;
    return &manager;
}

cQNWinResourceManager::cQNWinResourceManager() : cQNSystemService(kPriorityWinResourceManager) {
    // The reference the object keeps on itself.
    cQNSystemService::AddRef();
}

cQNWinResourceManager::~cQNWinResourceManager() {
    // After an earlier Shutdown this one finds the tables empty unless something has been filed
    // since.
    Shutdown();
}

bool cQNWinResourceManager::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinResourceManager) {
        *out = static_cast<cIQNWinResourceManager*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNWinResourceManager::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNWinResourceManager::Release() {
    // The object is a static one, so a count of zero must not lead to a delete.
    return ReleaseNoDelete();
}

bool cQNWinResourceManager::Init() {
    if (m_initialized) {
        return true;
    }
    // Set before the services are looked up, so a start without a framework or display counts as
    // well: the default colours stay unset, and further calls do nothing until Shutdown clears the
    // flag.
    m_initialized = true;
    cIQNFramework* framework = QNFramework();
    m_fontService = framework ? framework->GetFontManager() : nullptr;
    m_soundSystem = framework ? framework->GetSoundSystem() : nullptr;
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    if (display) {
        for (const sDefaultColour& colour : kDefaultColours) {
            // Overwrites what SetColor may have filed under the same ids before Init; other ids
            // keep their pixels.
            m_colours[colour.id] = colour.copyOf ? GetColor(colour.copyOf)
                                                 : display->MakeColor(colour.r, colour.g, colour.b);
        }
    }
    return true;
}

bool cQNWinResourceManager::Shutdown() {
    m_colours.clear();
    std::unordered_map<u32, cIQNFont*> fonts;
    fonts.swap(m_fonts);
    for (auto& [id, font] : fonts) {
        // Fonts go back through the font manager, which is why the service pointers are cleared
        // only at the end.
        ReleaseFontEntry(font);
    }
    ReleaseAll(m_objects);
    ReleaseAll(m_images);
    std::unordered_map<u32, u32> sounds;
    sounds.swap(m_sounds);
    // The ids mean something only to the sound system; without one they are simply dropped.
    if (m_soundSystem) {
        for (auto& [id, soundId] : sounds) {
            m_soundSystem->RemoveSound(soundId, true);
        }
    }
    // Handlers leave before the strings are released, so a Detach can still look strings up, while
    // colours, fonts, objects, images and sounds are already gone.
    while (!m_handlers.empty()) {
        UnregisterHandler(m_handlers.front());
    }
    ReleaseAll(m_strings);
    // The next start takes the services of the framework it runs in.
    m_fontService = nullptr;
    m_soundSystem = nullptr;
    m_initialized = false;
    return true;
}

cIQNFontManager* cQNWinResourceManager::FontService() {
    // Before Init or after Shutdown no service is remembered, so the running framework is asked
    // each time and the answer is not stored.
    if (m_fontService) {
        return m_fontService;
    }
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetFontManager() : nullptr;
}

void cQNWinResourceManager::ReleaseFontEntry(cIQNFont* font) {
    // The font manager is told of the release when there is one; a plain Release is the fallback.
    if (cIQNFontManager* fonts = FontService()) {
        fonts->ReleaseFont(font);
    } else if (font) {
        font->Release();
    }
}

// Tables ---------------------------------------------------------------------------------

cIQNFont* cQNWinResourceManager::GetFont(u32 id) {
    return Lookup(m_fonts, id);
}

void cQNWinResourceManager::SetFont(u32 id, cIQNFont* font) {
    // Works like Replace, with the new reference taken first and the old font dropped last, but
    // the old one has to leave through ReleaseFontEntry instead of a bare Release.
    if (font) {
        font->AddRef();
    }
    cIQNFont* old = nullptr;
    bool had = false;
    if (auto it = m_fonts.find(id); it != m_fonts.end()) {
        had = true;
        old = it->second;
        if (font) {
            it->second = font;
        } else {
            m_fonts.erase(it);
        }
    } else if (font) {
        m_fonts.emplace(id, font);
    }
    if (had) {
        ReleaseFontEntry(old);
    }
}

cIQNUnknown* cQNWinResourceManager::GetObject(u32 id) {
    return Lookup(m_objects, id);
}

void cQNWinResourceManager::SetObject(u32 id, cIQNUnknown* object) {
    Replace(m_objects, id, object);
}

cQNBuffer* cQNWinResourceManager::GetImage(u32 id) {
    return Lookup(m_images, id);
}

void cQNWinResourceManager::SetImage(u32 id, cQNBuffer* image) {
    Replace(m_images, id, image);
}

cIQNString* cQNWinResourceManager::GetString(u32 id) {
    return Lookup(m_strings, id);
}

void cQNWinResourceManager::SetString(u32 id, cIQNString* text) {
    Replace(m_strings, id, text);
}

void cQNWinResourceManager::SetSoundVolume(i32 volume) {
    m_soundVolume = volume;
}

i32 cQNWinResourceManager::GetSoundVolume() {
    return m_soundVolume;
}

u32 cQNWinResourceManager::GetSound(u32 id) {
    auto it = m_sounds.find(id);
    // 0 means that nothing is filed under the id.
    return it == m_sounds.end() ? 0 : it->second;
}

void cQNWinResourceManager::SetSound(u32 id, u32 soundId) {
    // Replacing an entry removes nothing from the sound system; Shutdown removes the sounds that
    // are filed at that time.
    m_sounds[id] = soundId;
}

u32 cQNWinResourceManager::GetColor(u32 id) {
    auto it = m_colours.find(id);
    // An unknown id gives 0, which a caller cannot tell from a filed pixel of 0.
    return it == m_colours.end() ? 0 : it->second;
}

void cQNWinResourceManager::SetColor(u32 id, u32 pixel) {
    m_colours[id] = pixel;
}

// Creators -------------------------------------------------------------------------------

cIQNWinBtn* cQNWinResourceManager::MakeButton(const sButtonKind& how, u32 id, cIQNString* caption,
                                              cQNBuffer* image, const sQNRect* rect, u32 tag) {
    cIQNWinBtn* button = Make<cIQNWinBtn>(kCLSID_QNWinBtn, kIID_IQNWinBtn);
    if (!button) {
        return nullptr;
    }
    cQNWin* window = button->GetWindow();
    cIQNFont* font = GetFont(1);
    // An image passed in wins over the kind's default from the table, which may be missing as
    // well.
    if (!image) {
        image = GetImage(how.imageId);
    }
    sQNRect bounds{0, 0, 0, 0};
    // The size comes from the first source at hand: the caller's rectangle, the image, the font's
    // line height, or fixed numbers. With a line height of 16 a square kind gets 16 by 16, one
    // with insets 128 by 16, and the others 128 by 20.
    if (rect) {
        bounds = *rect;
    } else if (image) {
        image->GetRect(&bounds);
    } else if (font) {
        const i32 h = font->GetLineHeight();
        bounds = how.square   ? sQNRect{0, 0, h, h}
                 : how.insets ? sQNRect{0, 0, 128, h}
                              : sQNRect{0, 0, 128, h + 4};
    } else {
        bounds = how.square ? sQNRect{0, 0, 16, 16} : sQNRect{0, 0, 128, 32};
    }
    window->SetID(id);
    cQNString text(caption);
    button->SetCaption(text);
    button->SetFont(font);
    if (how.faceColour) {
        window->SetColor(GetColor(11));
    }
    if (how.insets) {
        button->SetInsets(2, 2, 2, 2);
    }
    window->SetTag(tag);
    // The image goes in with the bounds worked out above, also when it is null, so a button
    // without a picture still gets its size.
    button->SetImage(how.kind, image, &bounds);
    return button;
}

cIQNWinBtn* cQNWinResourceManager::CreateButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                                const sQNRect* rect, u32 tag) {
    // This creator and the next three differ only in the first number of the kind; they share the
    // default image number 14 and the same three switches.
    return MakeButton({2, 14, true, false, false}, id, caption, image, rect, tag);
}

cIQNWinBtn* cQNWinResourceManager::CreateFixedButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                                     const sQNRect* rect, u32 tag) {
    return MakeButton({3, 14, true, false, false}, id, caption, image, rect, tag);
}

cIQNWinBtn* cQNWinResourceManager::CreateToggleButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                                      const sQNRect* rect, u32 tag) {
    return MakeButton({4, 14, true, false, false}, id, caption, image, rect, tag);
}

cIQNWinBtn* cQNWinResourceManager::CreateFixedToggleButton(u32 id, cIQNString* caption,
                                                           cQNBuffer* image, const sQNRect* rect,
                                                           u32 tag) {
    return MakeButton({5, 14, true, false, false}, id, caption, image, rect, tag);
}

cIQNWinBtn* cQNWinResourceManager::CreateCheckBox(u32 id, cIQNString* caption, cQNBuffer* image,
                                                  const sQNRect* rect, u32 tag) {
    // Uses its own default image number and other switches than the push buttons; the radio button
    // differs from it in both numbers and in the last switch.
    return MakeButton({6, 15, false, true, false}, id, caption, image, rect, tag);
}

cIQNWinBtn* cQNWinResourceManager::CreateRadioButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                                     const sQNRect* rect, u32 tag) {
    return MakeButton({7, 16, false, true, true}, id, caption, image, rect, tag);
}

cIQNWinLabel* cQNWinResourceManager::CreateLabel(u32 id, cIQNString* caption) {
    cIQNWinLabel* label = Make<cIQNWinLabel>(kCLSID_QNWinLabel, kIID_IQNWinLabel);
    if (!label) {
        return nullptr;
    }
    cQNWin* window = label->GetWindow();
    window->SetID(id);
    cQNString text(caption);
    label->SetCaption(text);
    cIQNFont* font = GetFont(0);
    label->SetFont(font);
    // The label copies the font's own colour, or takes 0 when no font is filed under id 0.
    label->SetTextColor(font ? font->GetColor() : 0);
    label->SetAlignment(1);
    label->SetFlag(QNLABEL_FILL, false);
    label->SetFlag(QNLABEL_WRAP, false);
    // Comes last, once caption, font and flags are in place, since the fit depends on them.
    label->FitToText();
    return label;
}

cIQNWinBitmap* cQNWinResourceManager::CreateBitmap(u32 id, cQNBuffer* buffer, bool fit) {
    cIQNWinBitmap* bitmap = Make<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap);
    if (!bitmap) {
        return nullptr;
    }
    cQNWin* window = bitmap->GetWindow();
    window->SetID(id);
    bitmap->SetBuffer(buffer);
    // Without a buffer there is nothing to measure, so the window keeps its size even if a fit was
    // asked for.
    if (fit && buffer) {
        window->SetSize(static_cast<i32>(buffer->GetWidth()),
                        static_cast<i32>(buffer->GetHeight()));
    }
    return bitmap;
}

cIQNWinBtnGroup* cQNWinResourceManager::CreateButtonGroup(u32 id, cIQNString* caption,
                                                          const sQNRect* rect) {
    cIQNWinBtnGroup* group = Make<cIQNWinBtnGroup>(kCLSID_QNWinBtnGroup, kIID_IQNWinBtnGroup);
    if (!group) {
        return nullptr;
    }
    cQNWin* window = group->GetWindow();
    window->SetID(id);
    window->SetCaption(caption);
    if (rect) {
        window->SetRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    group->SetFlag(QNGROUP_LABEL, true);
    group->SetFlag(QNGROUP_FILL, false);
    group->SetFlag(QNGROUP_BORDER, true);
    // The group takes 16-bit border colours, so only the low 16 bits of each pixel are passed.
    group->SetBorderColors(static_cast<u16>(GetColor(19)), static_cast<u16>(GetColor(19)),
                           static_cast<u16>(GetColor(20)), static_cast<u16>(GetColor(19)));
    // The layout gets the height of the rectangle: top 10 and bottom 74 give 64. Without a
    // rectangle it is 128.
    group->SetLayout(0, rect ? rect->bottom - rect->top : 128);
    return group;
}

cIQNWinSlider* cQNWinResourceManager::CreateSlider(u32 id, u32 orientation, i32 minimum,
                                                   i32 maximum, i32 value) {
    cIQNWinSlider* slider = Make<cIQNWinSlider>(kCLSID_QNWinSlider, kIID_IQNWinSlider);
    if (!slider) {
        return nullptr;
    }
    slider->GetWindow()->SetID(id);
    const i32 o = static_cast<i32>(orientation);
    slider->SetOrientation(o);
    // Each orientation has its own picture in the table: 2 for horizontal, 3 for anything else.
    slider->SetImage(GetImage(o == kQNSliderHorizontal ? 2 : 3), nullptr);
    slider->SetMinimum(minimum);
    slider->SetMaximum(maximum);
    // The value follows the limits, so it is set against the range the caller asked for.
    slider->SetValue(value);
    return slider;
}

cIQNWinScrollBar* cQNWinResourceManager::CreateScrollBar(u32 id, u32 orientation, i32 minimum,
                                                         i32 maximum, i32 value) {
    cIQNWinScrollBar* bar = Make<cIQNWinScrollBar>(kCLSID_QNWinScrollBar, kIID_IQNWinScrollBar);
    if (!bar) {
        return nullptr;
    }
    bar->GetWindow()->SetID(id);
    // The limits, orientation and image go straight to the slider inside, but the value goes
    // through the bar. Both orientations use image 4.
    cIQNWinSlider* slider = bar->GetSlider();
    slider->SetOrientation(static_cast<i32>(orientation));
    slider->SetImage(GetImage(4), nullptr);
    slider->SetMinimum(minimum);
    slider->SetMaximum(maximum);
    bar->SetValue(value);
    return bar;
}

cIQNWinSpinBox* cQNWinResourceManager::CreateSpinBox(u32 id, u32 type, i32 minimum, i32 maximum,
                                                     i32 step, i32 value) {
    cIQNWinSpinBox* spin = Make<cIQNWinSpinBox>(kCLSID_QNWinSpinBox, kIID_IQNWinSpinBox);
    if (!spin) {
        return nullptr;
    }
    spin->SetArrowImage(GetImage(9), nullptr);
    // The range goes in before the value, as with the slider.
    spin->SetRange(minimum, maximum);
    spin->SetValue(value);
    spin->SetStep(step);
    spin->SetType(type);
    spin->SetBorderColors(static_cast<u16>(GetColor(19)), static_cast<u16>(GetColor(19)),
                          static_cast<u16>(GetColor(20)), static_cast<u16>(GetColor(20)));
    spin->SetColor(2, GetColor(11));
    spin->GetWindow()->SetID(id);
    return spin;
}

cIQNWinTextEdit* cQNWinResourceManager::CreateTextEdit(u32 id, bool editable) {
    cIQNWinTextEdit* edit = Make<cIQNWinTextEdit>(kCLSID_QNWinTextEdit, kIID_IQNWinTextEdit);
    if (!edit) {
        return nullptr;
    }
    edit->SetEditable(editable);
    edit->SetBorderStyle(2);
    // The border pixels are read from the table now; a later SetColor on ids 19 or 20 does not
    // pass through here again.
    edit->SetBorderColorAt(0, GetColor(19));
    edit->SetBorderColorAt(1, GetColor(20));
    edit->GetWindow()->SetID(id);
    return edit;
}

// Handlers -------------------------------------------------------------------------------

bool cQNWinResourceManager::RegisterHandler(cIQNWinResourceHandler* handler) {
    // The list holds the pointer this question returns, together with the reference that comes
    // with it; UnregisterHandler gives that reference back.
    cIQNWinResourceHandler* asked = nullptr;
    if (!handler ||
        !handler->QueryInterface(kIID_IQNWinResourceHandler, reinterpret_cast<void**>(&asked)) ||
        !asked) {
        return false;
    }
    // A handler registered twice is detached and attached again and moves to the front, so the
    // list never holds it twice. The reference just obtained keeps it alive through this. If
    // Attach then refuses, it is no longer registered at all.
    UnregisterHandler(asked);
    if (!asked->Attach()) {
        // The reference the question gave is not kept.
        asked->Release();
        return false;
    }
    // Put at the front, so the newest handler is asked first and can answer ahead of older ones.
    m_handlers.insert(m_handlers.begin(), asked);
    return true;
}

bool cQNWinResourceManager::UnregisterHandler(cIQNWinResourceHandler* handler) {
    // Compares pointers only, so one that is not in the list is refused without being called.
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end()) {
        return false;
    }
    // Detach runs while the handler is still listed and referenced. It must leave the list alone,
    // because the erase below uses the position found before it.
    handler->Detach();
    m_handlers.erase(it);
    // Last, since this may be the final reference.
    handler->Release();
    return true;
}

bool cQNWinResourceManager::OfferToHandlers(u32 a, u32 b, u32 c) {
    // A handler may change the list while it answers.
    const std::vector<cIQNWinResourceHandler*> handlers = m_handlers;
    for (cIQNWinResourceHandler* handler : handlers) {
        // The copy may name handlers that an earlier answer has removed and possibly destroyed, so
        // each is looked up in the live list before it is called. One added meanwhile is not asked
        // in this round. The first to answer true ends the search.
        if (std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end() &&
            handler->HandleRequest(a, b, c)) {
            return true;
        }
    }
    return false;
}
