#include "core/launch/SerialPortTarget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<SerialPortTarget> SerialPortTarget::Parse(const std::string& text)
{
    const std::string trimmed = Trim(text);
    const std::string upper = Upper(trimmed);
    SerialPortTarget target;
    if (trimmed.empty() || upper == "OFF" || upper == "NONE") return target;
    std::string rest;
    if (upper.rfind("TCP://", 0) == 0) {
        rest = trimmed.substr(6);
    } else if (upper.rfind("TCP:", 0) == 0) {
        rest = trimmed.substr(4);
    } else {
        target.mode = Device;
        target.device = trimmed;
        return target;
    }
    target.mode = TcpListen;
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        const std::string suffix = Upper(rest.substr(slash + 1));
        if (suffix == "CONNECT") {
            target.mode = TcpConnect;
        } else if (suffix != "WAIT") {
            return std::nullopt;
        }
        rest.resize(slash);
    }
    if (rest.empty()) return target;
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
        target.host = rest;
        return target;
    }
    target.host = rest.substr(0, colon);
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    target.port = std::stoi(port);
    if (target.port < 1 || target.port > 65535) return std::nullopt;
    if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']') {
        target.host = target.host.substr(1, target.host.size() - 2);
    }
    return target;
}

std::string SerialPortTarget::ToCoreName() const
{
    const std::string address = host.empty() ? std::string("127.0.0.1") : host;
    switch (mode) {
    case TcpListen: return fmt::format("TCP://{}:{}", address, port);
    case TcpConnect: return fmt::format("TCP://{}:{}/connect", address, port);
    case Device: return device;
    default: return {};
    }
}

bool SerialPortTarget::ListensBeyondThisComputer() const
{
    if (mode != TcpListen || host.empty()) return false;
    const std::string lower = Lower(host);
    return lower != "localhost" && lower != "::1" && lower.rfind("127.", 0) != 0;
}

const char* SerialPortModeName(int mode)
{
    switch (mode) {
    case SerialPortTarget::TcpListen: return "tcp-listen";
    case SerialPortTarget::TcpConnect: return "tcp-connect";
    case SerialPortTarget::Device: return "device";
    default: return "off";
    }
}

std::vector<std::string> EnumerateHostSerialDevices(const std::string& devFolder, const std::string& sysFolder)
{
    std::vector<std::string> devices;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysFolder, ec)) {
        const std::string name = entry.path().filename().string();
        const bool serialName = name.rfind("ttyS", 0) == 0 || name.rfind("ttyUSB", 0) == 0 ||
                                name.rfind("ttyACM", 0) == 0 || name.rfind("ttyAMA", 0) == 0;
        if (!serialName) continue;
        // The kernel lists every possible 8250 port; only one with a device behind it is real.
        std::error_code probe;
        if (!fs::exists(entry.path() / "device", probe)) continue;
        // Legacy 8250 ports are listed with a device even without a UART; their type says "0".
        if (name.rfind("ttyS", 0) == 0) {
            std::ifstream typeFile(entry.path() / "type");
            int type = -1;
            if (typeFile >> type && type == 0) continue;
        }
        const fs::path node = fs::path(devFolder) / name;
        if (!fs::exists(node, probe)) continue;
        devices.push_back(node.string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

}  // namespace vsl::core
