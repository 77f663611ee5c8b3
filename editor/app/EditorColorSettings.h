// The construction view's colours and the renderer's lights, as the user's settings file
// "\Sys\VOXConfig.INI" gives them: section "Colors" (a,r,g,b each) and section "Lights"
// (r,g,b each). Read once at start-up; process-wide.
#pragma once

#include "framework/core/QNTypes.h"

class cQNString;

enum eEditorColor : u32 {
    kColorConstructSelectedBlock,
    kColorConstructLeftPlane,
    kColorConstructRightPlane,
    kColorConstructFlatPlane,
    kColorConstructLeftPlaneHandle,
    kColorConstructRightPlaneHandle,
    kColorConstructFlatPlaneHandle,
    kColorConstructLeftPlaneHandleActive,
    kColorConstructRightPlaneHandleActive,
    kColorConstructFlatPlaneHandleActive,
    kColorConstructFrameLineLeft,
    kColorConstructFrameLineRight,
    kColorConstructFrameLineBottom,
    kColorConstructFaceOutline,
    kColorConstructLeftGrid,
    kColorConstructRightGrid,
    kColorConstructBottomGrid,
    kColorConstructIsoGrid,
    kColorConstructLeftShadowOutline,
    kColorConstructRightShadowOutline,
    kColorConstructBottomShadowOutline,
    kColorConstructShadow,
    kColorConstructIsoVolumeEdge,
    kColorBackgroundFill,
    kEditorColorCount
};

// A key of section "Colors" with its default (a << 24 | r << 16 | g << 8 | b).
struct sEditorColorKey {
    const char* key;
    u32 defaultColor;
};
extern const sEditorColorKey kEditorColorKeys[kEditorColorCount];

// A key of section "Lights": the light set (0 Construct, 1 Texture, 2 Preview), the light
// (1 North, 2 West, 3 South, 4 East, 5 Top, which also sets light 6) and its default,
// where the editor has one.
struct sEditorLightKey {
    const char* key;
    u8 set;
    u8 light;
    bool hasDefault;
    u8 red, green, blue;
};
constexpr u32 kEditorLightKeyCount = 15;
extern const sEditorLightKey kEditorLightKeys[kEditorLightKeyCount];

// The entry of the renderer's light table that light n of set s is.
constexpr u32 EditorLightEntry(u32 set, u32 light) {
    return 8 * set + light - 1;
}

// The process-wide settings.
u32 GetEditorColor(eEditorColor which);
void SetEditorColor(eEditorColor which, u32 color);
u8 GetEditorMaxZoom();
void SetEditorMaxZoom(u8 zoom);
u16 GetEditorBackgroundPixel();
void SetEditorBackgroundPixel(u16 pixel);

// "a,r,g,b": taken only when all four numbers are decimals within 32 bits, each clamped to
// 0..255; text after the fourth is ignored. False leaves colour as it was.
bool ParseColorARGB(const char* text, u32& colour);
// "r,g,b" the same way; each value becomes value x 1/255 in single precision.
bool ParseLightRGB(const char* text, float& r, float& g, float& b);

// The 16-bit background pixel of an (r, g, b) for the display's format code: 5 (5-5-5) and
// 7 (5-6-5) by their packing; any other code takes the display's own colour, cut to 16 bits.
u16 MakeBackgroundPixel(u32 formatCode, u32 argb, u32 displayColor);

// Sets every colour, the Construct and Texture lights and the maximum zoom to their
// defaults, then takes each key of the file whose value parses.
void ReadEditorColorSettings(const cQNString& file);
