#include "core/settings/LayoutScaling.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vsl::core {
namespace {

bool EndsValue(char c)
{
    return c == '\n' || c == '\r' || c == ' ';
}

// Two base-10 integers separated by the value's first comma, nothing else (strtol's rules, so
// leading blanks and a sign are allowed and an empty side reads as 0).
bool ParseIntPair(const std::string& value, long& first, long& second)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return false;
    }
    const char* begin = value.c_str();
    char* end = nullptr;
    first = std::strtol(begin, &end, 10);
    if (end != begin + comma) {
        return false;
    }
    const char* secondBegin = begin + comma + 1;
    second = std::strtol(secondBegin, &end, 10);
    return end == begin + value.size();
}

long ScaleOne(long value, float scale, bool isSize)
{
    const long scaled = std::lroundf(static_cast<float>(value) * scale);
    return isSize && scaled < 1 ? 1 : scaled;
}

// Two floats as the dock-space reader takes them: a second one only after a comma, else 0.
void ReadFloatPair(const char* text, float& first, float& second)
{
    char* end = nullptr;
    first = std::strtof(text, &end);
    second = *end == ',' ? std::strtof(end + 1, nullptr) : 0.0f;
}

}  // namespace

std::string ScaleImGuiIni(std::string_view ini, float scaleX, float scaleY)
{
    std::string out;
    out.reserve(ini.size() + ini.size() / 8);
    size_t i = 0;
    while (i < ini.size()) {
        const size_t remaining = ini.size() - i;
        const bool keyMayStart = i == 0 || ini[i - 1] == ' ' || ini[i - 1] == '\n';
        size_t keyLength = 0;
        bool isSize = false;
        if (keyMayStart && remaining >= 4) {
            const std::string_view rest = ini.substr(i);
            if (rest.starts_with("Pos=")) {
                keyLength = 4;
            } else if (remaining > 4 && rest.starts_with("Size=")) {
                keyLength = 5;
                isSize = true;
            } else if (remaining >= 8 && rest.starts_with("SizeRef=")) {
                keyLength = 8;
                isSize = true;
            }
        }
        if (keyLength == 0) {
            out.push_back(ini[i]);
            ++i;
            continue;
        }
        out.append(ini.substr(i, keyLength));
        i += keyLength;
        size_t valueEnd = i;
        while (valueEnd < ini.size() && !EndsValue(ini[valueEnd])) {
            ++valueEnd;
        }
        const std::string value(ini.substr(i, valueEnd - i));
        long x = 0;
        long y = 0;
        if (ParseIntPair(value, x, y)) {
            out += std::to_string(ScaleOne(x, scaleX, isSize));
            out += ',';
            out += std::to_string(ScaleOne(y, scaleY, isSize));
        } else {
            out += value;
        }
        i = valueEnd;
    }
    return out;
}

bool FindMainDockSpace(std::string_view ini, float& posX, float& posY, float& sizeX, float& sizeY)
{
    float largestArea = 0.0f;
    size_t lineStart = 0;
    while (lineStart < ini.size()) {
        size_t lineEnd = ini.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = ini.size();
        }
        const std::string line(ini.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.size() <= 8 || !line.starts_with("DockSpace")) {
            continue;
        }
        const size_t pos = line.find(" Pos=");
        const size_t size = line.find(" Size=");
        if (pos == std::string::npos || size == std::string::npos) {
            continue;
        }
        float px = 0.0f;
        float py = 0.0f;
        float sx = 0.0f;
        float sy = 0.0f;
        ReadFloatPair(line.c_str() + pos + 5, px, py);
        ReadFloatPair(line.c_str() + size + 6, sx, sy);
        const float area = sx * sy;
        if (area > largestArea) {
            largestArea = area;
            posX = px;
            posY = py;
            sizeX = sx;
            sizeY = sy;
        }
    }
    return largestArea > 0.0f;
}

bool WindowScaleFactors(std::string_view ini, float windowWidth, float windowHeight, float& scaleX, float& scaleY)
{
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    if (!FindMainDockSpace(ini, x, y, w, h) || windowWidth <= 0 || windowHeight <= 0 || x + w <= 0 || y + h <= 0)
        return false;
    scaleX = windowWidth / (x + w);
    scaleY = windowHeight / (y + h);
    return true;
}

std::string MainAreaIniLine(int posX, int posY, int width, int height)
{
    return "DockSpace ID=0x00000000 Pos=" + std::to_string(posX) + "," + std::to_string(posY) +
           " Size=" + std::to_string(width) + "," + std::to_string(height);
}

}  // namespace vsl::core
