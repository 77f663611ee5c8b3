/*
 * Keeps the editor's colours, maximum zoom and background pixel in file-level variables and loads
 * the configurable values from a settings file. ReadEditorColorSettings first writes the defaults
 * out of the two key tables, then looks each key up by name and overwrites the default when the
 * text parses. Colours end in g_colors, whereas light values go straight into the block renderer's
 * own table. ParseNumbers reads the digits for both text forms.
 */
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "framework/core/QNIniFile.h"

namespace {

// The parts are not masked, so each must already lie in 0..255 or it would spill into its
// neighbour. Argb(128, 235, 235, 165) gives 0x80EBEBA5.
constexpr u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// All zero until ReadEditorColorSettings or a setter runs, so an earlier GetEditorColor answers 0
// and not the key's default.
u32 g_colors[kEditorColorCount] = {};
u8 g_maxZoom = 5;
u16 g_backgroundPixel = 0;

// Reads count comma-separated decimals, each within i32 and clamped to 0..255; what follows
// the last is not looked at.
bool ParseNumbers(const char* text, u32 count, u32* out) {
    if (!text) {
        return false;
    }
    const char* p = text;
    for (u32 i = 0; i < count; ++i) {
        if (i > 0) {
            // The comma must follow the digits at once, since blanks are skipped only in front of
            // a number: "1, 2" passes and "1 ,2" fails.
            if (*p != ',') {
                return false;
            }
            ++p;
        }
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
        }
        if (*p < '0' || *p > '9') {
            return false;
        }
        i64 value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is. The bound is 2147483648 because the sign is not applied yet and -2147483648 is
            // still allowed.
            if (value > 0x80000000LL) {
                return false;
            }
        }
        value = negative ? -value : value;
        // Catches the one value the loop lets through too far, a positive 2147483648.
        if (value > 0x7FFFFFFFLL) {
            return false;
        }
        // "-5,300,12" stores 0, 255 and 12. Numbers are stored as they are read, so a later
        // failure leaves out partly written; the callers pass a local array and use it only on
        // success.
        out[i] = value < 0 ? 0u : (value > 255 ? 255u : static_cast<u32>(value));
    }
    return true;
}

} // namespace

// The rows must stay in the order of eEditorColor: one index picks both the key here and the slot
// in g_colors. A row moved alone would give its colour to another element.
const sEditorColorKey kEditorColorKeys[kEditorColorCount] = {
    {"ConstructSelectedBlock", Argb(128, 235, 235, 165)},
    {"ConstructLeftPlane", Argb(128, 213, 235, 253)},
    {"ConstructRightPlane", Argb(128, 213, 235, 253)},
    {"ConstructFlatPlane", Argb(128, 213, 235, 253)},
    {"ConstructLeftPlaneHandle", Argb(128, 213, 235, 253)},
    {"ConstructRightPlaneHandle", Argb(128, 213, 235, 253)},
    {"ConstructFlatPlaneHandle", Argb(128, 213, 235, 253)},
    {"ConstructLeftPlaneHandleActive", Argb(128, 213, 235, 253)},
    {"ConstructRightPlaneHandleActive", Argb(128, 213, 235, 253)},
    {"ConstructFlatPlaneHandleActive", Argb(128, 213, 235, 253)},
    {"ConstructFrameLineLeft", Argb(255, 98, 87, 170)},
    {"ConstructFrameLineRight", Argb(255, 168, 114, 118)},
    {"ConstructFrameLineBottom", Argb(255, 60, 160, 63)},
    {"ConstructFaceOutline", Argb(255, 235, 235, 165)},
    {"ConstructLeftGrid", Argb(255, 191, 191, 191)},
    {"ConstructRightGrid", Argb(255, 191, 191, 191)},
    {"ConstructBottomGrid", Argb(255, 191, 191, 191)},
    {"ConstructIsoGrid", Argb(255, 191, 191, 191)},
    {"ConstructLeftShadowOutline", Argb(255, 174, 50, 42)},
    {"ConstructRightShadowOutline", Argb(255, 58, 50, 162)},
    {"ConstructBottomShadowOutline", Argb(255, 0, 116, 0)},
    {"ConstructShadow", Argb(255, 150, 150, 150)},
    {"ConstructIsoVolumeEdge", Argb(255, 135, 135, 135)},
    {"BackgroundFill", Argb(255, 222, 214, 232)},
};

// The order is free, as each row names its own set and light. The zeros of the Preview rows are
// never applied, because hasDefault is false there.
const sEditorLightKey kEditorLightKeys[kEditorLightKeyCount] = {
    {"ConstructNorth", 0, 1, true, 144, 144, 144}, {"ConstructWest", 0, 2, true, 80, 80, 80},
    {"ConstructSouth", 0, 3, true, 144, 144, 144}, {"ConstructEast", 0, 4, true, 80, 80, 80},
    {"ConstructTop", 0, 5, true, 127, 127, 127},   {"TextureNorth", 1, 1, true, 255, 240, 215},
    {"TextureWest", 1, 2, true, 224, 246, 255},    {"TextureSouth", 1, 3, true, 224, 246, 255},
    {"TextureEast", 1, 4, true, 255, 240, 215},    {"TextureTop", 1, 5, true, 127, 127, 127},
    {"PreviewNorth", 2, 1, false, 0, 0, 0},        {"PreviewWest", 2, 2, false, 0, 0, 0},
    {"PreviewSouth", 2, 3, false, 0, 0, 0},        {"PreviewEast", 2, 4, false, 0, 0, 0},
    {"PreviewTop", 2, 5, false, 0, 0, 0},
};

u32 GetEditorColor(eEditorColor which) {
    return which < kEditorColorCount ? g_colors[which] : 0;
}

void SetEditorColor(eEditorColor which, u32 color) {
    if (which < kEditorColorCount) {
        g_colors[which] = color;
    }
}

u8 GetEditorMaxZoom() {
    return g_maxZoom;
}

void SetEditorMaxZoom(u8 zoom) {
    g_maxZoom = zoom;
}

u16 GetEditorBackgroundPixel() {
    return g_backgroundPixel;
}

void SetEditorBackgroundPixel(u16 pixel) {
    g_backgroundPixel = pixel;
}

bool ParseColorARGB(const char* text, u32& colour) {
    u32 v[4];
    if (!ParseNumbers(text, 4, v)) {
        return false;
    }
    colour = Argb(v[0], v[1], v[2], v[3]);
    return true;
}

bool ParseLightRGB(const char* text, float& r, float& g, float& b) {
    u32 v[3];
    if (!ParseNumbers(text, 3, v)) {
        return false;
    }
    // ReadEditorColorSettings scales its defaults by the same factor, so a file value equal to a
    // default gives the same light. A value of 102 becomes about 0.4.
    const float unit = 1.0f / 255.0f;
    r = static_cast<float>(v[0]) * unit;
    g = static_cast<float>(v[1]) * unit;
    b = static_cast<float>(v[2]) * unit;
    return true;
}

u16 MakeBackgroundPixel(u32 formatCode, u32 argb, u32 displayColor) {
    const u32 r = (argb >> 16) & 0xFF;
    const u32 g = (argb >> 8) & 0xFF;
    const u32 b = argb & 0xFF;
    // Keeps the top five bits of each part, red highest. The default background (222, 214, 232)
    // packs to 0x6C00 | 0x340 | 0x1D = 0x6F5D here, and with the six green bits of code 7 to
    // 0xDEBD.
    if (formatCode == 5) {
        return static_cast<u16>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
    }
    if (formatCode == 7) {
        return static_cast<u16>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
    return static_cast<u16>(displayColor & 0xFFFF);
}

void ReadEditorColorSettings(const cQNString& file) {
    // 1. The defaults; the preview lights keep the renderer's own.
    for (u32 i = 0; i < kEditorColorCount; ++i) {
        SetEditorColor(static_cast<eEditorColor>(i), kEditorColorKeys[i].defaultColor);
    }
    sLight* lights = cBlockRenderer::Lights();
    const auto setLight = [lights](const sEditorLightKey& key, float r, float g, float b) {
        // Light 5 fills two neighbouring entries. For set 1 these are 8 * 1 + 5 - 1 = 12 and then
        // 13.
        const u32 count = key.light == 5 ? 2 : 1;
        for (u32 n = 0; n < count; ++n) {
            sLight& light = lights[EditorLightEntry(key.set, key.light + n)];
            light.red = r;
            light.green = g;
            light.blue = b;
        }
    };
    for (const sEditorLightKey& key : kEditorLightKeys) {
        if (key.hasDefault) {
            const float unit = 1.0f / 255.0f;
            setLight(key, key.red * unit, key.green * unit, key.blue * unit);
        }
    }
    // No key of the file is read for the zoom, so reading the settings again discards a value
    // given to SetEditorMaxZoom.
    SetEditorMaxZoom(5);
    // 2 to 4. A value that does not parse keeps its default.
    cQNIniFile settings(file);
    const cQNString colors("Colors");
    for (u32 i = 0; i < kEditorColorCount; ++i) {
        cQNString value;
        u32 colour = 0;
        if (settings.ReadString(colors, cQNString(kEditorColorKeys[i].key), value) &&
            ParseColorARGB(value.c_str(), colour)) {
            SetEditorColor(static_cast<eEditorColor>(i), colour);
        }
    }
    const cQNString lightSection("Lights");
    for (const sEditorLightKey& key : kEditorLightKeys) {
        cQNString value;
        float r = 0, g = 0, b = 0;
        if (settings.ReadString(lightSection, cQNString(key.key), value) &&
            ParseLightRGB(value.c_str(), r, g, b)) {
            // A Preview key found in the file is applied like the others, although it has no
            // default.
            setLight(key, r, g, b);
        }
    }
}
