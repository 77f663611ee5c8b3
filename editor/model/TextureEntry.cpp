#include "TextureEntry.h"

cTextureEntry::cTextureEntry() = default;

cTextureEntry::~cTextureEntry() = default;
