// The toolkit's look by id: colours (display pixel values), fonts, images, sounds, strings
// and other objects that the controls read when they initialise; the makers of the
// standard controls with their defaults; and a list of request handlers. One static object,
// a service of priority 0, used from the main thread only.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNSystemService.h"
#include "framework/graphics/QNRect.h"

#include <unordered_map>
#include <vector>

// Forward declarations are enough here, because this header only names pointers to these types.
// Code that calls into a created control needs that control's own header as well.
class cIQNFont;
class cIQNFontManager;
class cQNBuffer;
class cQNSoundSystem;
class cIQNWinBtn;
class cIQNWinLabel;
class cIQNWinBitmap;
class cIQNWinBtnGroup;
class cIQNWinSlider;
class cIQNWinScrollBar;
class cIQNWinSpinBox;
class cIQNWinTextEdit;

// The ids have u32 as their underlying type to match the iid parameter of QueryInterface.
enum : u32 {
    kIID_IQNWinResourceManager = 0x22C2EB1F,
    kIID_IQNWinResourceHandler = 0xA2ED067F,
};

// An outside class that answers requests offered to the resource manager.
class cIQNWinResourceHandler : public cIQNUnknown {
public:
    virtual bool Attach() = 0;
    virtual void Detach() = 0;
    virtual bool HandleRequest(u32 a, u32 b, u32 c) = 0;

protected:
    // Protected and not virtual: deleting a handler through this interface pointer does not
    // compile, so the implementing class keeps control over how its objects end.
    ~cIQNWinResourceHandler() = default;
};

// Every getter lends its pointer: no reference is added. Every creator answers the new
// control's interface with the caller's one reference; the control is neither added to a
// parent nor initialised.
class cIQNWinResourceManager : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // The pointer is only lent, so a caller that keeps the font for later use takes its own
    // reference; a later SetFont may put another font under the same id.
    virtual cIQNFont* GetFont(u32 id) = 0;
    virtual void SetFont(u32 id, cIQNFont* font) = 0;
    virtual cIQNUnknown* GetObject(u32 id) = 0;
    virtual void SetObject(u32 id, cIQNUnknown* object) = 0;
    virtual cQNBuffer* GetImage(u32 id) = 0;
    virtual void SetImage(u32 id, cQNBuffer* image) = 0;
    virtual cIQNWinBtn* CreateButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                     const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinBtn* CreateFixedButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                          const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinBtn* CreateToggleButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                           const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinBtn* CreateFixedToggleButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                                const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinBtn* CreateCheckBox(u32 id, cIQNString* caption, cQNBuffer* image,
                                       const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinBtn* CreateRadioButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                          const sQNRect* rect, u32 tag) = 0;
    virtual cIQNWinLabel* CreateLabel(u32 id, cIQNString* caption) = 0;
    virtual cIQNWinBtnGroup* CreateButtonGroup(u32 id, cIQNString* caption,
                                               const sQNRect* rect) = 0;
    virtual cIQNWinBitmap* CreateBitmap(u32 id, cQNBuffer* buffer, bool fit) = 0;
    virtual cIQNWinSlider* CreateSlider(u32 id, u32 orientation, i32 minimum, i32 maximum,
                                        i32 value) = 0;
    // The orientation arrives as a u32, while the scroll bar stores an i32 and its SetOrientation
    // turns everything but the horizontal and vertical values into 0.
    virtual cIQNWinScrollBar* CreateScrollBar(u32 id, u32 orientation, i32 minimum, i32 maximum,
                                              i32 value) = 0;
    virtual cIQNWinSpinBox* CreateSpinBox(u32 id, u32 type, i32 minimum, i32 maximum, i32 step,
                                          i32 value) = 0;
    virtual cIQNWinTextEdit* CreateTextEdit(u32 id, bool editable) = 0;
    virtual bool RegisterHandler(cIQNWinResourceHandler* handler) = 0;
    virtual bool UnregisterHandler(cIQNWinResourceHandler* handler) = 0;
    // Takes the same three u32 values in the same order as HandleRequest, so a request can be
    // passed on unchanged.
    virtual bool OfferToHandlers(u32 a, u32 b, u32 c) = 0;
    virtual void SetSoundVolume(i32 volume) = 0;
    virtual i32 GetSoundVolume() = 0;
    // A sound is handed out as a plain number, unlike a font, image or string, so the caller has
    // no reference to manage.
    virtual u32 GetSound(u32 id) = 0;
    virtual void SetSound(u32 id, u32 soundId) = 0;
    virtual u32 GetColor(u32 id) = 0;
    virtual void SetColor(u32 id, u32 pixel) = 0;
    virtual cIQNString* GetString(u32 id) = 0;
    virtual void SetString(u32 id, cIQNString* text) = 0;

protected:
    ~cIQNWinResourceManager() = default;
};

// Keeps one table per kind of resource, next to the handler list. The class has two bases, and
// converting its pointer to one of them can change the address, so the conversion needs the real
// types and must not take a detour through void*.
class cQNWinResourceManager : public cQNSystemService, public cIQNWinResourceManager {
public:
    static cQNWinResourceManager* GetInstance();

    ~cQNWinResourceManager() override;

    // One overrider serves each base that declares the same function, so a call acts alike
    // whichever base pointer it is made through. The same holds for AddRef and Release.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    cIQNFont* GetFont(u32 id) override;
    void SetFont(u32 id, cIQNFont* font) override;
    cIQNUnknown* GetObject(u32 id) override;
    void SetObject(u32 id, cIQNUnknown* object) override;
    cQNBuffer* GetImage(u32 id) override;
    void SetImage(u32 id, cQNBuffer* image) override;
    cIQNWinBtn* CreateButton(u32 id, cIQNString* caption, cQNBuffer* image, const sQNRect* rect,
                             u32 tag) override;
    cIQNWinBtn* CreateFixedButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                  const sQNRect* rect, u32 tag) override;
    cIQNWinBtn* CreateToggleButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                   const sQNRect* rect, u32 tag) override;
    cIQNWinBtn* CreateFixedToggleButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                        const sQNRect* rect, u32 tag) override;
    cIQNWinBtn* CreateCheckBox(u32 id, cIQNString* caption, cQNBuffer* image, const sQNRect* rect,
                               u32 tag) override;
    cIQNWinBtn* CreateRadioButton(u32 id, cIQNString* caption, cQNBuffer* image,
                                  const sQNRect* rect, u32 tag) override;
    cIQNWinLabel* CreateLabel(u32 id, cIQNString* caption) override;
    cIQNWinBtnGroup* CreateButtonGroup(u32 id, cIQNString* caption, const sQNRect* rect) override;
    cIQNWinBitmap* CreateBitmap(u32 id, cQNBuffer* buffer, bool fit) override;
    cIQNWinSlider* CreateSlider(u32 id, u32 orientation, i32 minimum, i32 maximum,
                                i32 value) override;
    cIQNWinScrollBar* CreateScrollBar(u32 id, u32 orientation, i32 minimum, i32 maximum,
                                      i32 value) override;
    cIQNWinSpinBox* CreateSpinBox(u32 id, u32 type, i32 minimum, i32 maximum, i32 step,
                                  i32 value) override;
    cIQNWinTextEdit* CreateTextEdit(u32 id, bool editable) override;
    bool RegisterHandler(cIQNWinResourceHandler* handler) override;
    bool UnregisterHandler(cIQNWinResourceHandler* handler) override;
    bool OfferToHandlers(u32 a, u32 b, u32 c) override;
    void SetSoundVolume(i32 volume) override;
    i32 GetSoundVolume() override;
    u32 GetSound(u32 id) override;
    void SetSound(u32 id, u32 soundId) override;
    u32 GetColor(u32 id) override;
    void SetColor(u32 id, u32 pixel) override;
    cIQNString* GetString(u32 id) override;
    void SetString(u32 id, cIQNString* text) override;

    bool IsInitialized() const { return m_initialized; }
    u32 GetHandlerCount() const { return static_cast<u32>(m_handlers.size()); }

private:
    // Private, so code outside the class cannot build a second manager and has to go through
    // GetInstance.
    cQNWinResourceManager();

    // The six button creators differ in these.
    struct sButtonKind {
        // The differences travel in one record beside the caller's own arguments. A further
        // difference between kinds can become a field here and leaves the parameter list of
        // MakeButton as it is.
        u32 kind;
        u32 imageId;
        bool faceColour;
        bool insets;
        bool square;
    };
    cIQNWinBtn* MakeButton(const sButtonKind& how, u32 id, cIQNString* caption, cQNBuffer* image,
                           const sQNRect* rect, u32 tag);
    cIQNFontManager* FontService();
    // Receives the font itself and not the id it was stored under, so it also suits a walk over
    // the whole table.
    void ReleaseFontEntry(cIQNFont* font);

    bool m_initialized = false;
    i32 m_soundVolume = 1024;
    // Both service pointers are null in a new object, so code that reads them has to allow for
    // null until they are filled.
    cIQNFontManager* m_fontService = nullptr;
    cQNSoundSystem* m_soundSystem = nullptr;
    // Each kind has its own table, so one id can stand for a colour, a font and a string at once
    // without a clash. Indexing with [] adds a zero entry for a missing id; a lookup that must
    // leave the table alone uses find.
    std::unordered_map<u32, u32> m_colours;
    // The pointer tables hold raw pointers: erasing an entry or clearing the map releases nothing
    // by itself, so a held reference must be given back before its entry goes.
    std::unordered_map<u32, cIQNFont*> m_fonts;
    std::unordered_map<u32, cIQNUnknown*> m_objects;
    std::unordered_map<u32, cQNBuffer*> m_images;
    // Plain numbers, as in the colour table: dropping an entry has no reference to give back.
    std::unordered_map<u32, u32> m_sounds;
    std::unordered_map<u32, cIQNString*> m_strings;
    // With A, B and C registered in that order the list reads C, B, A. Adding or removing a
    // handler can invalidate iterators, so a loop that calls handlers must not keep one across a
    // change to the list.
    std::vector<cIQNWinResourceHandler*> m_handlers; // newest first
};
