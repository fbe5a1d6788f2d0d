/*
 * Draws the shell's pictures into tk::Image buffers of 32-bit colour words: a front view of a
 * radio, and the frames of a striped strip that moves when the frames are played in turn. Both go
 * through the file-local Canvas, which owns one image, drops every write that falls outside it,
 * and offers boxes, rounded boxes, discs and text from a small built-in bitmap font. Later drawing
 * covers earlier drawing, so each picture is built back to front. take() moves the finished image
 * out and is the last call made on a canvas.
 */
#include "app/pictures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::app {

namespace {

// Colours are packed in the form the image's argb field holds. Every one in this file has 0xFF in
// its top byte.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kCaseDark = 0xFF2E3440u;
constexpr std::uint32_t kCaseEdge = 0xFF4C566Au;
constexpr std::uint32_t kCaseHighlight = 0xFF5E6A80u;
constexpr std::uint32_t kAntenna = 0xFF1C2028u;
constexpr std::uint32_t kNameColour = 0xFFF0A030u;
constexpr std::uint32_t kDisplay = 0xFFA8D5A2u;
constexpr std::uint32_t kDisplayFrame = 0xFF1A1E24u;
constexpr std::uint32_t kDisplayText = 0xFF1F3A24u;
constexpr std::uint32_t kKeyFace = 0xFFD8DEE9u;
constexpr std::uint32_t kKeyShadow = 0xFF8A93A6u;
constexpr std::uint32_t kLampGreen = 0xFF30C040u;
constexpr std::uint32_t kLampRed = 0xFFE04030u;
constexpr std::uint32_t kGrille = 0xFF15181Du;

// Colours of the loading strip. The border colour is the canvas background, and the two band
// colours alternate across the inside.
constexpr std::uint32_t kStripBorder = 0xFF8A93A6u;
constexpr std::uint32_t kStripDark = 0xFF2A6FDBu;
constexpr std::uint32_t kStripLight = 0xFF9CC2F5u;

// 5 x 7 glyphs, one row per byte, bit 4 the leftmost column.
struct Glyph {
    // The character this glyph draws. text() matches it by exact comparison, so a lower-case
    // letter finds no glyph.
    char ch;
    // Rows run top to bottom. Only the low five bits of each byte are read.
    std::array<std::uint8_t, 7> rows;
};

// text() searches this table from the start for every character and does not stop at the first
// match, so a character listed twice would be drawn once for each entry, one over the other.
constexpr std::array<Glyph, 18> kGlyphs{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
}};

// Every shape routine below ends in pixel(), so any shape may run past the edges of the image and
// the part outside is simply not drawn.
class Canvas {
public:
    Canvas(int width, int height, std::uint32_t background)
    {
        image_.width = width;
        image_.height = height;
        // The product width times height is computed in size_t rather than int, and every pixel
        // starts as the background colour.
        image_.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                           background);
    }

    void pixel(int x, int y, std::uint32_t colour)
    {
        // Writes outside the image are dropped rather than treated as an error. Shapes rely on
        // this when they are cut off at an edge.
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height)
            return;
        // The buffer is row-major: pixel (x, y) sits at y * width + x.
        image_.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width) +
                    static_cast<std::size_t>(x)] = colour;
    }

    // Fills the half-open box from (left, top) up to but not including (left + width, top +
    // height). A zero or negative width or height draws nothing.
    void fill(int left, int top, int width, int height, std::uint32_t colour)
    {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                pixel(x, y, colour);
    }

    // For each pixel, the nearest point of the inner box, shrunk by radius on every side, becomes
    // the corner centre. Along the straight edges that point is the pixel itself, so only the
    // corners are cut. Example with left 0, width 24, radius 3: x 0 gives cx 3, x 3 to 20 give cx
    // = x, and x 21 to 23 give cx 20. Pixel (0, 0) has dx = dy = -3, and 18 > 9 leaves it out;
    // pixel (1, 1) has 8 <= 9 and is drawn. Radius 0 draws a plain box.
    void roundRect(int left, int top, int width, int height, int radius, std::uint32_t colour)
    {
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                // Distance to the nearest corner centre decides the corners.
                const int cx = x < left + radius
                                   ? left + radius
                                   : (x >= left + width - radius ? left + width - radius - 1 : x);
                // cy uses the same clamp as cx, applied to the rows.
                const int cy = y < top + radius
                                   ? top + radius
                                   : (y >= top + height - radius ? top + height - radius - 1 : y);
                const int dx = x - cx;
                const int dy = y - cy;
                if (dx * dx + dy * dy <= radius * radius)
                    pixel(x, y, colour);
            }
        }
    }

    // Tests every pixel of the bounding square against the circle x² + y² <= r². Radius 5 scans 11
    // by 11 pixels, and radius 0 draws only the centre.
    void disc(int centreX, int centreY, int radius, std::uint32_t colour)
    {
        for (int y = centreY - radius; y <= centreY + radius; ++y)
            for (int x = centreX - radius; x <= centreX + radius; ++x)
                if ((x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <=
                    radius * radius)
                    pixel(x, y, colour);
    }

    // Text in the 5 x 7 glyphs, each dot scale x scale pixels, one dot of
    // space between characters. Characters without a glyph are left blank.
    void text(int left, int top, std::string_view text, int scale, std::uint32_t colour)
    {
        // x is the left edge of the current character cell and moves right one cell per character.
        int x = left;
        for (char ch : text) {
            for (const Glyph& glyph : kGlyphs) {
                if (glyph.ch != ch)
                    continue;
                // One filled square is drawn for each set bit of the 5 by 7 dot matrix.
                for (int row = 0; row < 7; ++row)
                    for (int column = 0; column < 5; ++column)
                        if ((glyph.rows[static_cast<std::size_t>(row)] >> (4 - column)) & 1)
                            fill(x + column * scale, top + row * scale, scale, scale, colour);
            }
            // Each cell is 6 dots: 5 for the glyph and 1 of space. The advance happens whether or
            // not a glyph was found, so an unknown character leaves a full-width gap.
            x += 6 * scale;
        }
    }

    static int textWidth(std::string_view text, int scale)
    {
        // Matches text()'s advance, minus the last character's trailing space. "CH01" at scale 2
        // is 4 * 12 - 2 = 46 pixels wide, and an empty string is 0.
        return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
    }

    // Moves the image out, which leaves the canvas holding a moved-from image. It is the last call
    // made on a canvas.
    tk::Image take() { return std::move(image_); }

private:
    tk::Image image_;
};

} // namespace

// Drawing order matters here. The antenna goes first, so the case, which starts at y 52, hides the
// antenna's foot (rows 52 to 59 of its 10 to 59). The case, name, display, lamps, keys and grille
// then follow, each over the last.
tk::Image productPicture()
{
    Canvas canvas(kProductPictureWidth, kProductPictureHeight, kWhite);

    // kAntenna with its tip.
    canvas.roundRect(95, 10, 8, 50, 3, kAntenna);
    // The disc's centre x of 99 is the middle of the 8-wide antenna (95 + 4), and it sits on the
    // antenna's top edge to round the tip.
    canvas.disc(99, 9, 5, kAntenna);

    // Case with a lit left edge.
    canvas.roundRect(14, 52, 110, 180, 12, kCaseEdge);
    // Inset 3 pixels on every side of the edge box (110 - 6 = 104, 180 - 6 = 174), so a 3-pixel
    // rim of the edge colour stays visible around it.
    canvas.roundRect(17, 55, 104, 174, 10, kCaseDark);
    // The highlight is a 3-pixel stripe just inside the case's left side. It starts below the
    // rounded top corner and stops above the bottom one.
    canvas.fill(19, 66, 3, 150, kCaseHighlight);

    constexpr std::string_view kModel = "ZR650/T";
    // Centres the model name over the 110-wide case. The 7 characters at scale 2 are 7 * 12 - 2 =
    // 82 wide, so x = 14 + (110 - 82) / 2 = 28.
    canvas.text(14 + (110 - Canvas::textWidth(kModel, 2)) / 2, 64, kModel, 2, kNameColour);

    // kDisplay: channel and frequency.
    canvas.fill(27, 84, 84, 38, kDisplayFrame);
    // The frame box is drawn first, then the display 2 pixels in on each side (84 - 4 = 80, 38 - 4
    // = 34), leaving a 2-pixel frame.
    canvas.fill(29, 86, 80, 34, kDisplay);
    canvas.text(34, 90, "CH01", 2, kDisplayText);
    // Right-aligns the frequency. Its 7 characters at scale 1 are 7 * 6 - 1 = 41 wide, so it
    // starts at 67 and ends just before x 108, inside the display's right edge at 109.
    canvas.text(108 - Canvas::textWidth("435.125", 1), 110, "435.125", 1, kDisplayText);

    canvas.disc(34, 131, 3, kLampGreen);
    canvas.disc(46, 131, 3, kLampRed);

    // Keys, three by four.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Keys are 24 wide on a 27-pixel pitch, which leaves a 3-pixel gap between columns.
            // Rows sit 17 pixels apart.
            const int x = 30 + column * 27;
            const int y = 140 + row * 17;
            // The shadow is one pixel lower and one taller than the face drawn over it, so two
            // rows of shadow show below each key.
            canvas.roundRect(x, y + 1, 24, 12, 3, kKeyShadow);
            canvas.roundRect(x, y, 24, 11, 3, kKeyFace);
        }
    }

    // Speaker grille.
    for (int line = 0; line < 3; ++line)
        canvas.roundRect(36, 210 + line * 6, 66, 3, 1, kGrille);

    return canvas.take();
}

std::vector<tk::Image> loadingStripFrames(int width, int height, int frameCount)
{
    std::vector<tk::Image> frames;
    // Any size or count that is not positive returns an empty vector.
    if (width <= 0 || height <= 0 || frameCount <= 0)
        return frames;
    // The bands repeat every period pixels; each frame moves them by
    // period / frameCount, so the last frame leads back into the first.
    const int step = 4;
    // With step 4 and frameCount 4 the period is 16 pixels: 8 dark, then 8 light.
    const int period = step * frameCount;
    for (int frame = 0; frame < frameCount; ++frame) {
        Canvas canvas(width, height, kStripBorder);
        // Rows and columns 0 and size - 1 are skipped, so the background remains as a one-pixel
        // border.
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                // x + y makes the bands diagonal. The second modulo brings a negative remainder
                // back into 0 to period - 1. Example with period 16, frame 3, x = y = 1: 2 - 12 =
                // -10, -10 % 16 = -10, and (-10 + 16) % 16 = 6, which is below 8 and so dark.
                const int phase = ((x + y - frame * step) % period + period) % period;
                canvas.pixel(x, y, phase < period / 2 ? kStripDark : kStripLight);
            }
        }
        frames.push_back(canvas.take());
    }
    return frames;
}

} // namespace varnel::app
