// Writes the two header arrows as 9 x 6, 24-bit BMP files: a fuchsia background and a solid
// triangle, pointing up or down. Usage: sortarrowbmp <up.bmp> <down.bmp>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int Width = 9;
constexpr int Height = 6;
constexpr std::array<std::uint8_t, 3> Background{255, 0, 255};  // red, green, blue
constexpr std::array<std::uint8_t, 3> Arrow{172, 168, 153};

// First and last arrow column of each row from the top; an empty row has first > last.
constexpr std::array<std::array<int, 2>, Height> UpRows{{{4, 4}, {3, 5}, {2, 6}, {1, 7}, {0, 8}, {1, 0}}};
constexpr std::array<std::array<int, 2>, Height> DownRows{{{1, 0}, {0, 8}, {1, 7}, {2, 6}, {3, 5}, {4, 4}}};

void put16(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool writeBmp(const char *path, const std::array<std::array<int, 2>, Height> &rows)
{
    constexpr std::uint32_t stride = (Width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t pixelBytes = stride * Height;
    constexpr std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, headerBytes + pixelBytes);
    put32(out, 0);
    put32(out, headerBytes);
    put32(out, 40);
    put32(out, Width);
    put32(out, Height);  // positive: rows stored bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // uncompressed
    put32(out, pixelBytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = Height - 1; y >= 0; --y) {
        for (int x = 0; x < Width; ++x) {
            const auto &c = (x >= rows[y][0] && x <= rows[y][1]) ? Arrow : Background;
            out.push_back(c[2]);
            out.push_back(c[1]);
            out.push_back(c[0]);
        }
        for (std::uint32_t pad = Width * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s UP.bmp DOWN.bmp\n", argv[0]);
        return 2;
    }
    if (!writeBmp(argv[1], UpRows) || !writeBmp(argv[2], DownRows)) {
        std::fprintf(stderr, "%s: cannot write the arrow pictures\n", argv[0]);
        return 1;
    }
    return 0;
}
