// What the Qt container's drawings cost, and how much of that one paint may spend. The costs are
// what Qt's raster engine takes to paint a window's area, in fills of it with an opaque colour
// (about 60 microseconds for the control center's window on the plain build), measured on pages
// that pile thousands of window-sized boxes on one another; a drawing is counted for what of it
// shows. A page of ours spends a few windows' worth; one that piles boxes, borders, clips or large
// text spends thousands, seconds of work.
#pragma once

#include <cstddef>

#include "platform/htmlayout/htmlayout.h"

namespace htmlpaint {

// An opaque colour, or a square border, filling a rectangle.
inline constexpr double kCostOpaque = 1;
// A colour with alpha blended in, or a picture tiled.
inline constexpr double kCostBlended = 8;
// A smoothed outline filled or clipped to (rounded corners), a picture within one, or text, whose
// large glyphs Qt fills as paths.
inline constexpr double kCostSmoothed = 16;

// The work one paint does as the page has it, in windows' areas at kCostOpaque; past it, drawings
// are plain: colours fill rectangles, rounded clips are their bounds, pictures are left out. (The
// fuzz build divides both, as the engine's other bounds: HTMLayoutWorkBound.)
inline constexpr double kFullPaintWindows = HTMLayoutWorkBound(256.0);
// The work past which nothing more of a paint is drawn: about 60 ms of the plain build.
inline constexpr double kAllPaintWindows = HTMLayoutWorkBound(1024.0);

// Text, weighed by its glyphs rather than by its words' boxes: a letter with any number of marks
// on it is one letter wide. Qt keeps the glyphs of a font up to kCachedGlyphPixels drawn, so each
// costs most the first time it is drawn with its font, and fills each glyph of a larger font as a
// path over the glyph's whole area. Measured on the plain build as a share of an opaque fill of the
// window in the same run (16 to 32 us there): a word of glyphs drawn before, at 11 to 20 px, takes
// 2.5 to 3 us a call and about 0.15 us a glyph; a CJK ideograph drawn for the first time 38 to 110
// us at 13 to 64 px (1.5 to 4.4 fills); a glyph of 100 px 44 us, one of 4,096 px over the window
// 445 us ("A") to 1,370 us (U+0338, a slash across it: 43 fills).
inline constexpr double kCostTextCall = 0.15;     // a text drawn, however short
inline constexpr double kCostGlyph = 0.01;        // each glyph of it drawn before with its font
inline constexpr double kCostNewGlyph = 4.5;      // each glyph of it drawn for the first time
inline constexpr double kCachedGlyphPixels = 64;  // font sizes whose glyphs Qt keeps drawn
inline constexpr double kCostLargeGlyph = 3;      // each glyph of a larger font, and
inline constexpr double kCostGlyphArea = 48;      // for what of its em square shows, in windows
// The text one paint draws, in the same measure (about 50 to 120 ms): text has no plainer form,
// and glyphs drawn once cost little after, so a page's first paint may draw each of its glyphs
// (the center's pages spend up to 137 of it, the first time). Past it, no more text is drawn. (The
// fuzz build divides it, and the layout's budget below, as the engine's other bounds.)
inline constexpr double kTextPaintWindows = HTMLayoutWorkBound(2048.0);
// The characters measured and drawn with each font that are remembered so; all forgotten past
// this many.
inline constexpr size_t kKeptGlyphs = 65536;
// Any other drawing call, before what it paints: 0.05 us for a fill of a few pixels.
inline constexpr double kCostCall = 0.003;

// The container's work while litehtml lays a page out, in microseconds of the plain build's
// processor time, and the most one layout (a document built and laid out, or laid out again at
// another width) may spend. Past it every answer is cheap and sound: the nearest font already
// made, a text's width from its font's average advance, no new picture; the page shows as far as
// the budget went, and the log says so. The center's pages spend 0.8 to 7.3 ms.
inline constexpr double kLayoutBudgetMicroseconds = HTMLayoutWorkBound(100'000.0);
// A font made: its QFont, font engine and metrics (175 to 250 us for each of 16 to 256 fonts of
// distinct sizes).
inline constexpr double kFontMicroseconds = 300;
// The first text of a script beyond Latin measured with a font, which has Qt look for a fallback
// font engine for the script among all its fonts: 0.1 to 1.2 ms (0.4 to 4 ms for a CJK ideograph),
// whether a font of the script is installed or not (Thai, Hangul, Ethiopic, Tibetan, Myanmar ...
// with none here): charged 4 ms before the first text of the script is measured and what that
// took once it is (so that an ordinary page pays what the machine took), and with each further font
// what it took the last time.
inline constexpr double kFallbackMicroseconds = 4'000;
// A script Qt shapes only with a font's OpenType tables of it (Devanagari and the other scripts of
// India, Sinhala, Syriac, Thaana, Khmer, N'Ko), where no font of its writing system is installed,
// has Qt load each of its fonts at the font's size and look in each for the script's tables: 60 to
// 110 ms of this thread's processor time for each font of the page and each such script (with the
// 19 families of the test machine, busy; 0.02 ms for a font already searched). Where no installed
// font has the script's tables at all, Qt shapes its text with empty boxes whatever the font: the
// container finds that once for each thread, for every such script at once, by reading the
// tables of each installed style (about 0.7 ms a style), up to this many styles (past them every
// script is taken as having a font), and has Qt draw those runs with its boxes at once.
inline constexpr size_t kFontStylesLooked = 4096;
// Where some font has the script's tables, Qt's search stops at it. Those searches are counted,
// not timed, so that whether a page is drawn whole does not depend on how busy the machine is: one
// layout may make this many, with fonts that had not measured the script before, and none past
// it. (The fuzz build divides it as the engine's other bounds, which leaves none.)
inline constexpr double kFallbackSearches = HTMLayoutWorkBound(8.0);
// A text measured: 1.7 us for one letter; each character 0.16 to 0.22 us in a run of letters and
// 0.6 us in letters each with 30 marks (the most stream-safe text has, kHTMLayoutMaxMarksInARow);
// and each character measured for the first time with its font, whose glyph Qt loads then (a CJK
// ideograph 7 to 21 us at 10 to 73 px, 2 us after).
inline constexpr double kWidthCallMicroseconds = 2;
inline constexpr double kWidthCharMicroseconds = 0.6;
inline constexpr double kNewCharMicroseconds = 20;
// A width kept from before, and a picture or font already made, looked up.
inline constexpr double kKeptMicroseconds = 0.2;
// A picture decoded, and each of its pixels (a PNG of 16 x 16 px: 14.5 us; of 256 x 256 px
// 0.014 us a pixel, of 1,024 x 1,024 px 0.031). Its pixels are counted once it is made: the host's
// source decodes it whole.
inline constexpr double kPictureMicroseconds = 15;
inline constexpr double kPicturePixelMicroseconds = 0.03;

// The distinct fonts one page may have made: past them, the nearest font made is used. litehtml
// asks for one for each face, size, weight, style and decoration its elements have, and Qt makes a
// font engine for each (and one more for each fallback script), whose cache it trims by walking
// them all: 2,000 sizes of a CJK letter took 20 s, 600 took 1.7 s. [our pages: 10]
inline constexpr size_t kMaxFonts = 64;
// The bytes of the text widths kept (the texts and their fonts' numbers): all let go when they
// would be more.
inline constexpr size_t kKeptWidthsBytes = size_t{4} << 20;

}  // namespace htmlpaint
