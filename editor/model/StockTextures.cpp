/*
 * Turns a stored texture id into a file name by walking a constant table from the top. The table
 * is built at compile time and nothing changes it, so lookups need no set-up and share no mutable
 * state. Rows without a known id stay in the table under a marker wider than any id a caller can
 * pass, which lets the search run over them without a special case. The last row doubles as the
 * answer for an id that is not found.
 */
#include "StockTextures.h"

namespace {

// A row whose id is not known: no stored id is 64 bits wide.
constexpr u64 kNoStockId = ~u64{0};

// One row of the table. Ids need not be unique: 0xA76F31 stands in two rows, both named "metal
// 01.tga", so it does not matter today which of them is met first. Giving one of the two another
// name would make the order of the rows decide the answer.
struct sStockTexture {
    // Held in 64 bits although callers pass 32, so that the unknown marker and the end row differ.
    // In a 32-bit field both would read 0xFFFFFFFF, and a search for that id would stop at "brick
    // 03.tga", the first unknown row, instead of reaching "last".
    u64 id;
    // A string literal with the case it was stored in, such as "siding 01.TGA". Texture library
    // entries carry lower-case names and are compared exactly, so a name from here must be lowered
    // before it is looked up there.
    const char* name;
};

// Table data, in its stored order.
constexpr sStockTexture kStockTextures[] = {
    {0x96FF59, "brick 01.tga"},      {0x722A5A, "brick 02.tga"},
    {kNoStockId, "brick 03.tga"},    {kNoStockId, "brick 04.tga"},
    {kNoStockId, "brick 05.tga"},    {kNoStockId, "brick 06.tga"},
    {kNoStockId, "brick 07.tga"},    {kNoStockId, "brick 09.TGA"},
    {kNoStockId, "brick 10.tga"},    {kNoStockId, "brick 11.tga"},
    {kNoStockId, "brick 12.tga"},    {kNoStockId, "brick 13.tga"},
    {0x1155DE, "concrete 01.tga"},   {kNoStockId, "concrete 02.tga"},
    {0x2CEA64, "glass 01.tga"},      {kNoStockId, "glass 02.tga"},
    {kNoStockId, "glass 03.tga"},    {kNoStockId, "glass 04.tga"},
    {kNoStockId, "glass 05.tga"},    {0xA76F31, "metal 01.tga"},
    {kNoStockId, "metal 02.tga"},    {kNoStockId, "mottle 01.tga"},
    {kNoStockId, "mottle 02.tga"},   {kNoStockId, "mottle 03.tga"},
    {kNoStockId, "mottle 04.tga"},   {kNoStockId, "mottle 05.tga"},
    {kNoStockId, "mottle 06.tga"},   {kNoStockId, "mottle 07.tga"},
    {0x9A5C4B, "panel 01.tga"},      {kNoStockId, "panel 02.tga"},
    {kNoStockId, "panel 03.tga"},    {kNoStockId, "panel 04.tga"},
    {0x87596A, "siding 01.TGA"},     {kNoStockId, "siding 02.tga"},
    {kNoStockId, "siding 03.tga"},   {kNoStockId, "siding 04.tga"},
    {kNoStockId, "siding 05.tga"},   {kNoStockId, "siding 06.tga"},
    {kNoStockId, "siding 07.tga"},   {kNoStockId, "siding 08.tga"},
    {0x87F6AE, "stone 01.tga"},      {kNoStockId, "stone 02.tga"},
    {kNoStockId, "stone 03.tga"},    {kNoStockId, "stone 04.tga"},
    {kNoStockId, "stone 05.tga"},    {kNoStockId, "stone 06.tga"},
    {kNoStockId, "stone 07.tga"},    {kNoStockId, "stone 08.tga"},
    {kNoStockId, "stone 09.tga"},    {kNoStockId, "stone 10.tga"},
    {0x8F097D, "wood 01.tga"},       {kNoStockId, "wood 02.tga"},
    {kNoStockId, "wood 03.tga"},     {kNoStockId, "wood 04.tga"},
    {0xC52EED, "flat 01.tga"},       {kNoStockId, "flat 02.tga"},
    {kNoStockId, "flat 03.tga"},     {kNoStockId, "flat 04.tga"},
    {0xA76F31, "metal 01.tga"},      {kNoStockId, "metal 02.tga"},
    {kNoStockId, "metal 03.tga"},    {kNoStockId, "metal 04.tga"},
    {0xF2ADD4, "shingle 01.tga"},    {kNoStockId, "shingle 02.tga"},
    {kNoStockId, "shingle 03.tga"},  {0xC374B0, "tile 01.tga"},
    {kNoStockId, "tile 02.tga"},     {kNoStockId, "tile 03.tga"},
    {0x07A97A, "asphalt4.tga"},      {kNoStockId, "broken-ground.tga"},
    {kNoStockId, "Cement2.TGA"},     {0xC3D7C1, "grass.tga"},
    {kNoStockId, "grass-mowed.tga"}, {kNoStockId, "gravel 02.tga"},
    {kNoStockId, "gravel.tga"},      {kNoStockId, "hedges.tga"},
    {0xAD33E9, "walkway.tga"},       {kNoStockId, "yellow grass.TGA"},
    {kNoStockId, "Corvane 01.tga"},  {kNoStockId, "Corvane 02.tga"},
    {kNoStockId, "Corvane 03.tga"},  {kNoStockId, "Corvane 04.tga"},
    {kNoStockId, "Corvane 05.tga"},  {kNoStockId, "Corvane 06.tga"},
    {kNoStockId, "Corvane 07.tga"},  {kNoStockId, "Corvane 08.tga"},
    {kNoStockId, "Corvane 09.tga"},  {kNoStockId, "Corvane 10.tga"},
    {kNoStockId, "Corvane 11.tga"},  {kNoStockId, "Corvane 12.tga"},
    {kNoStockId, "Corvane 13.tga"},  {kNoStockId, "Corvane 14.tga"},
    {kNoStockId, "Corvane 15.tga"},  {kNoStockId, "Corvane 16.tga"},
    {kNoStockId, "Corvane 17.tga"},  {kNoStockId, "Corvane 18.tga"},
    {kNoStockId, "Corvane 19.tga"},  {kNoStockId, "Corvane 20.tga"},
    {kNoStockId, "Corvane 21.tga"},  {kNoStockId, "Corvane 22.tga"},
    {kNoStockId, "Corvane 23.tga"},  {kNoStockId, "Corvane 24.tga"},
    {kNoStockId, "Corvane 25.tga"},  {kNoStockId, "Corvane 26.tga"},
    {kNoStockId, "Corvane 27.tga"},  {kNoStockId, "Corvane 28.tga"},
    {kNoStockId, "Corvane 29.tga"},  {kNoStockId, "Tessaly 01.tga"},
    {kNoStockId, "Tessaly 02.tga"},  {kNoStockId, "Tessaly 03.tga"},
    {kNoStockId, "Tessaly 04.tga"},  {kNoStockId, "Tessaly 05.tga"},
    {kNoStockId, "Tessaly 06.tga"},  {kNoStockId, "Tessaly 07.tga"},
    {kNoStockId, "Tessaly 08.tga"},  {kNoStockId, "Tessaly 09.tga"},
    {kNoStockId, "Tessaly 10.tga"},  {kNoStockId, "Tessaly 11.tga"},
    {kNoStockId, "Tessaly 12.tga"},  {kNoStockId, "Tessaly 13.tga"},
    {kNoStockId, "Tessaly 14.tga"},  {kNoStockId, "Tessaly 15.tga"},
    {kNoStockId, "Tessaly 16.tga"},  {kNoStockId, "Tessaly 17.tga"},
    {kNoStockId, "Tessaly 18.tga"},  {kNoStockId, "Tessaly 19.tga"},
    {kNoStockId, "Tessaly 20.tga"},  {kNoStockId, "Tessaly 21.tga"},
    {kNoStockId, "Tessaly 22.tga"},  {0xC5E2A5, "fossil-01.TGA"},
    {kNoStockId, "fossil-02.TGA"},   {kNoStockId, "fossil-03.TGA"},
    {kNoStockId, "fossil-04.TGA"},   {kNoStockId, "fossil-05.TGA"},
    {kNoStockId, "fossil-06.TGA"},   {kNoStockId, "fossil-07.TGA"},
    {kNoStockId, "fossil-08.TGA"},   {kNoStockId, "fossil-09.TGA"},
    {kNoStockId, "fossil-10.TGA"},   {kNoStockId, "fossil-11.TGA"},
    {kNoStockId, "fossil-12.TGA"},   {kNoStockId, "fossil-13.TGA"},
    {kNoStockId, "fossil-14.TGA"},   {kNoStockId, "fossil-15.TGA"},
    {kNoStockId, "fossil-16.TGA"},   {kNoStockId, "fossil-17.TGA"},
    {kNoStockId, "fossil-18.TGA"},   {0x70CDF3, "gone 01.tga"},
    {kNoStockId, "gone 02.tga"},     {kNoStockId, "gone 03.tga"},
    {kNoStockId, "gone 04.tga"},     {kNoStockId, "gone 05.tga"},
    {kNoStockId, "gone 06.tga"},     {kNoStockId, "gone 07.tga"},
    {kNoStockId, "gone 08.tga"},     {kNoStockId, "gone 09.tga"},
    {kNoStockId, "gone 10.tga"},     {kNoStockId, "gone 11.tga"},
    {kNoStockId, "gone 12.tga"},     {kNoStockId, "gone 13.tga"},
    {kNoStockId, "gone 14.tga"},     {kNoStockId, "gone 15.tga"},
    {kNoStockId, "gone 16.tga"},     {kNoStockId, "Marrowby 01.TGA"},
    {kNoStockId, "Marrowby 02.TGA"}, {kNoStockId, "Marrowby 03.TGA"},
    {kNoStockId, "Marrowby 04.TGA"}, {kNoStockId, "Marrowby 05.TGA"},
    {kNoStockId, "Marrowby 06.TGA"}, {kNoStockId, "Marrowby 07.TGA"},
    {kNoStockId, "Marrowby 08.TGA"}, {kNoStockId, "Marrowby 09.TGA"},
    {kNoStockId, "Marrowby 10.TGA"}, {kNoStockId, "Marrowby 11.TGA"},
    {kNoStockId, "Marrowby 12.TGA"}, {kNoStockId, "Marrowby 13.TGA"},
    {kNoStockId, "Marrowby 14.TGA"}, {kNoStockId, "Marrowby 15.TGA"},
    {kNoStockId, "Marrowby 16.TGA"}, {kNoStockId, "Marrowby 17.TGA"},
    {kNoStockId, "Marrowby 18.TGA"}, {kNoStockId, "Marrowby 19.TGA"},
    {kNoStockId, "Marrowby 20.TGA"}, {kNoStockId, "Marrowby 21.TGA"},
    {kNoStockId, "Marrowby 22.TGA"}, {kNoStockId, "Marrowby 23.TGA"},
    {kNoStockId, "Marrowby 24.TGA"}, {0xFFFFFFFF, "last"},
};

} // namespace

// Does not return null, and the text lives as long as the program, so the caller neither checks
// for null nor frees it. The id is compared whole, without masking: 0x96FF59 gives "brick 01.tga",
// but 0x0196FF59, with a category in its top byte, gives "last". A caller holding a library id has
// to strip that byte first.
const char* StockTextureName(u32 id) {
    for (const sStockTexture& row : kStockTextures) {
        // The 32-bit id is widened with zeros before the comparison, so its upper half is 0 and it
        // cannot equal the marker, whose 64 bits are all set. Id 0 is in no row either and runs
        // through to the end.
        if (row.id == id) {
            return row.name;
        }
    }
    // The same text as the end row's name, so from the result alone a caller cannot tell an
    // unlisted id from 0xFFFFFFFF.
    return "last";
}
