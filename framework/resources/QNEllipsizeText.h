// Shortening a user-interface text to a width, ending it with the localised ellipsis.
#pragma once

#include "framework/core/QNString.h"
#include "framework/graphics/QNFontBase.h"

// Shortens the text in place so that it fits width pixels of the font. A text that fits,
// or of which not even the first character fits, is left as it is; when the ellipsis alone
// is as wide as width, the text becomes empty.
void QNEllipsizeText(cQNString* text, i32 width, cIQNFont* font);
