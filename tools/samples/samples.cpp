// The sample pictures that the demo scripts run on.
//
// Everything is integer arithmetic, so that the Windows and the Linux builds write the same bytes.
#include "samples/samples.h"

#include <cstdint>
#include <cstdio>

#include "host/pictures.h"

namespace korvan::samples {
namespace {

using korvan::host::Picture;

constexpr int32_t width = 320;
constexpr int32_t height = 240;

struct Colour {
    int r, g, b;
};

// A picture being painted, addressed with y counting from the top.
class Canvas {
public:
    Canvas() { picture_ = Picture{width, height, std::vector<unsigned char>(size_t(3) * width * height)}; }

    void set(int x, int y, Colour c) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        unsigned char* pixel = &picture_.pixels[size_t(3) * (size_t(height - 1 - y) * width + x)];
        pixel[0] = clamp(c.b);
        pixel[1] = clamp(c.g);
        pixel[2] = clamp(c.r);
    }

    Colour get(int x, int y) const {
        const unsigned char* pixel = &picture_.pixels[size_t(3) * (size_t(height - 1 - y) * width + x)];
        return {pixel[2], pixel[1], pixel[0]};
    }

    const Picture& picture() const { return picture_; }

private:
    static unsigned char clamp(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

    Picture picture_;
};

// Mixes a towards b by t / 256.
Colour mix(Colour a, Colour b, int t) {
    if (t < 0) t = 0;
    if (t > 256) t = 256;
    return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

// The sine of phase / 1024 of a turn, times 256.
int isin(int phase) {
    // Bhaskara's approximation over half a turn, x in 0..511: sin ≈ 16x(512−x) / (5·512² − 4x(512−x)).
    phase &= 1023;
    const bool negative = phase >= 512;
    const int64_t x = phase & 511;
    const int64_t p = x * (512 - x);
    const int value = static_cast<int>(256 * 16 * p / (5 * 512 * 512 - 4 * p));
    return negative ? -value : value;
}

// The integer square root, rounded down.
int64_t isqrt(int64_t n) {
    int64_t root = 0;
    for (int64_t bit = int64_t(1) << 62; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// A well-mixed 32-bit value for a pixel, the same every run.
uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Blends a soft disc of `colour` over the canvas; `strength` / 256 is its opacity at the centre.
void softDisc(Canvas& canvas, int cx, int cy, int radius, int edge, Colour colour, int strength) {
    for (int y = cy - radius - edge; y <= cy + radius + edge; ++y) {
        for (int x = cx - radius - edge; x <= cx + radius + edge; ++x) {
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            // Distances in sixteenths of a pixel, for a smooth edge.
            const int d = static_cast<int>(isqrt(int64_t(256) * ((x - cx) * (x - cx) + (y - cy) * (y - cy))));
            const int outside = d - 16 * radius;
            if (outside >= 16 * edge) continue;
            const int t = outside <= 0 ? strength : strength * (16 * edge - outside) / (16 * edge);
            canvas.set(x, y, mix(canvas.get(x, y), colour, t));
        }
    }
}

// The tops of the two ranges of hills at column x, in sixteenths of a pixel from the top.
int farHill(int x) { return 16 * 139 + 13 * isin(x * 3 + 100) / 16 + 7 * isin(x * 8 + 300) / 16; }

int nearHill(int x) { return 16 * 184 + 18 * isin(x * 2 + 700) / 16 + 7 * isin(x * 7) / 16; }

// How much of the pixel at row y lies below a top of `top` sixteenths, out of 256.
int coverage(int y, int top) {
    const int below = 16 * (y + 1) - top;
    return below <= 0 ? 0 : below >= 16 ? 256 : below * 16;
}

// A sky with a sun and clouds over two ranges of hills with fir trees and flowers.
Picture landscape() {
    Canvas canvas;
    const Colour zenith{38, 64, 150}, middle{110, 160, 225}, horizon{250, 196, 150};
    for (int y = 0; y < height; ++y) {
        const Colour sky = y < 90 ? mix(zenith, middle, y * 256 / 90) : mix(middle, horizon, (y - 90) * 256 / 75);
        for (int x = 0; x < width; ++x) canvas.set(x, y, sky);
    }
    for (int ring = 0; ring < 6; ++ring) softDisc(canvas, 236, 66, 24 + 7 * ring, 6, Colour{255, 222, 160}, 40);
    softDisc(canvas, 236, 66, 20, 3, Colour{255, 246, 205}, 256);

    const Colour cloud{255, 252, 248};
    const int puffs[][3] = {{50, 48, 15}, {70, 41, 18}, {90, 50, 13}, {63, 56, 13},
                            {153, 82, 10}, {167, 75, 13}, {182, 82, 10}};
    for (const auto& puff : puffs) softDisc(canvas, puff[0], puff[1], puff[2], 6, cloud, 200);

    for (int x = 0; x < width; ++x) {
        const int top = farHill(x);
        for (int y = top / 16; y < height; ++y) {
            const Colour haze = mix(Colour{120, 150, 170}, Colour{72, 118, 120}, (16 * y - top) * 16 / 44);
            canvas.set(x, y, mix(canvas.get(x, y), haze, coverage(y, top)));
        }
    }

    const Colour flowers[] = {{250, 230, 70}, {240, 80, 90}, {255, 255, 255}, {190, 110, 230}};
    for (int x = 0; x < width; ++x) {
        const int top = nearHill(x);
        for (int y = top / 16; y < height; ++y) {
            Colour grass = mix(Colour{120, 180, 70}, Colour{36, 96, 38}, (16 * y - top) * 16 / 56);
            const int speckle = static_cast<int>(hash(x, y, 7) % 21) - 10;
            grass = {grass.r + speckle, grass.g + speckle, grass.b + speckle / 2};
            const uint32_t flower = hash(x, y, 1234);
            if (16 * y > top + 96 && flower % 53 == 0) grass = flowers[(flower >> 8) % 4];
            canvas.set(x, y, mix(canvas.get(x, y), grass, coverage(y, top)));
        }
    }

    // Fir trees standing on the near hills.
    const int trees[][2] = {{24, 36}, {40, 46}, {57, 32}, {263, 38}, {283, 48}, {302, 34}};
    for (const auto& tree : trees) {
        const int x0 = tree[0], size = tree[1];
        const int base = nearHill(x0) / 16 + 3;
        for (int y = base - 7; y <= base; ++y) {
            canvas.set(x0, y, Colour{96, 64, 36});
            canvas.set(x0 + 1, y, Colour{80, 52, 30});
        }
        const int top = base - 7 - size;
        for (int y = top; y < base - 6; ++y) {
            const int half = (y - top) * size / 48 + 1;
            for (int x = x0 - half + 1; x <= x0 + half; ++x) {
                const int light = x <= x0 ? 14 : -6;
                canvas.set(x, y, Colour{28 + light, 84 + light, 52 + light / 2});
            }
        }
    }
    return canvas.picture();
}

// A plasma of rainbow colours from a few interfering waves and rings.
Picture pattern() {
    Canvas canvas;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - 213, dy = y - 90;
            const int ring = static_cast<int>(isqrt(int64_t(dx) * dx + int64_t(dy) * dy));
            const int v = isin(x * 4) + isin(y * 5 + 200) + isin((x + y) * 3 + 50) + isin(ring * 10);
            const int phase = v * 3 / 2;
            canvas.set(x, y,
                       Colour{128 + 127 * isin(phase) / 256, 128 + 127 * isin(phase + 341) / 256,
                              128 + 127 * isin(phase + 683) / 256});
        }
    }
    return canvas.picture();
}

// A five-pointed star, white inside and black outside, with an edge that fades over a few pixels.
Picture mask() {
    Canvas canvas;
    constexpr int scale = 8;  // coordinates in eighths of a pixel
    constexpr int middle = 72 * scale;  // the boundary's mean distance from the centre
    constexpr int swing = 32 * scale;  // how far the points reach beyond it
    constexpr int edge = 8 * scale;  // the width of the fading edge
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int64_t u = int64_t(2 * x + 1 - width) * scale / 2;
            const int64_t v = int64_t(height - 2 * y - 1 + 16) * scale / 2;  // upwards, the centre a little low
            const int64_t r = isqrt(u * u + v * v);
            // sin 5θ = Im((u + iv)⁵) / r⁵, largest where the points are (one straight up).
            int64_t sin5 = 0;
            if (r > 0) {
                const int64_t u2 = u * u, v2 = v * v;
                const int64_t im = v * (5 * u2 * u2 - 10 * u2 * v2 + v2 * v2);
                sin5 = im * 256 / (r * r * r * r * r);
            }
            // Sharpen the points: s + s³ leans the boundary towards straight edges.
            const int64_t sharp = (sin5 + sin5 * sin5 / 256 * sin5 / 256) / 2;
            const int64_t boundary = middle + swing * sharp / 256;
            const int64_t inside = boundary - r;
            const int grey = static_cast<int>(128 + inside * 256 / edge);
            canvas.set(x, y, Colour{grey, grey, grey});
        }
    }
    return canvas.picture();
}

// A checkerboard of strong colours with dark squares between them.
Picture checkerboard() {
    Canvas canvas;
    const Colour colours[] = {{230, 40, 50},  {245, 150, 30}, {245, 220, 40},
                              {60, 180, 75},  {40, 110, 220}, {150, 60, 190}};
    constexpr int square = 40;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int column = x / square, row = y / square;
            Colour c = (column + row) % 2 == 0 ? colours[(column / 2 + row) % 6] : Colour{24, 28, 52};
            // A light rim on the top and left of each square.
            if (x % square < 2 || y % square < 2) c = mix(c, Colour{255, 255, 255}, 90);
            canvas.set(x, y, c);
        }
    }
    return canvas.picture();
}

// Three discs of pure red, green and blue on black that overlap in the middle, where their
// light adds up to yellow, cyan, magenta and white.
Picture lights() {
    Canvas canvas;
    const int discs[][2] = {{118, 92}, {202, 92}, {160, 165}};
    const Colour colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    constexpr int radius = 64;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Colour sum{0, 0, 0};
            for (int d = 0; d < 3; ++d) {
                const int dx = x - discs[d][0], dy = y - discs[d][1];
                // Distances in sixteenths of a pixel; the edge fades over one pixel.
                const int distance = static_cast<int>(isqrt(int64_t(256) * (dx * dx + dy * dy)));
                const int outside = distance - (16 * radius - 16);  // in sixteenths, 0 to 16 across the edge
                const int t = outside <= 0 ? 256 : outside >= 16 ? 0 : 256 - outside * 16;
                sum = {sum.r + colours[d].r * t / 256, sum.g + colours[d].g * t / 256, sum.b + colours[d].b * t / 256};
            }
            canvas.set(x, y, sum);
        }
    }
    return canvas.picture();
}

}  // namespace

std::string writeSamples(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    struct Sample {
        const char* name;
        Picture (*make)();
    };
    const Sample samples[] = {
        {"landscape.png", landscape}, {"pattern.png", pattern},     {"mask.png", mask},
        {"picture.png", checkerboard}, {"lights.png", lights}};
    std::string written;
    for (const Sample& sample : samples) {
        korvan::host::writePicture(path + sample.name, sample.make());
        written += "wrote " + path + sample.name + "\n";
    }
    return written;
}

}  // namespace korvan::samples
