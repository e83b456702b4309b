#include "amigacore/CoreInstance.h"

#include <cstdlib>

namespace vsl::builtin {

namespace {

uint32_t KilobytesOption(const std::string& text, uint32_t fallback) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 0 || value > 16 * 1024) return fallback;
    return static_cast<uint32_t>(value) * 1024;
}

}  // namespace

CoreInstance::CoreInstance(const FrontendCallbacks& callbacks, CustomStorageEntry* customShadow)
    : callbacks_(callbacks), customShadow_(customShadow) {
    retro_log_callback logInterface{};
    if (callbacks_.environment && callbacks_.environment(retro::kEnvGetLogInterface, &logInterface)) {
        log_ = logInterface.log;
    }
    for (int i = 0; i < kCustomRegisterCount; ++i) customShadow_[i] = {};
}

void CoreInstance::Log(retro::LogLevel level, const std::string& text) const {
    if (log_) log_(level, "%s\n", text.c_str());
}

std::string CoreInstance::Variable(const char* key) const {
    retro_variable variable{key, nullptr};
    if (!callbacks_.environment || !callbacks_.environment(retro::kEnvGetVariable, &variable) || !variable.value) {
        return {};
    }
    return variable.value;
}

MachineConfig CoreInstance::ReadMachineConfig() const {
    MachineConfig config;
    config.chipBytes = KilobytesOption(Variable("puae_chip_memory"), config.chipBytes);
    config.slowBytes = KilobytesOption(Variable("puae_slow_memory"), config.slowBytes);
    config.fastBytes = KilobytesOption(Variable("puae_fast_memory"), config.fastBytes);
    return config;
}

bool CoreInstance::LoadGame(const retro_game_info* info) {
    unsigned format = retro::kPixelFormatXrgb8888;
    if (!callbacks_.environment || !callbacks_.environment(retro::kEnvSetPixelFormat, &format)) {
        Log(retro::kLogError, "The frontend does not take XRGB8888 pictures.");
        return false;
    }
    // The frontend may have named the image to start with (set_initial_image) before loading.
    const unsigned initialIndex = disks_.index;
    disks_ = {};
    if (info && info->path && *info->path) {
        disks_.paths.push_back(info->path);
        disks_.ejected = false;
        if (initialIndex < disks_.paths.size()) disks_.index = initialIndex;
    }
    machine_ = std::make_unique<Machine>(ReadMachineConfig(), customShadow_);
    sampleDebt_ = 0.0;
    const MachineConfig& used = machine_->Config();
    Log(retro::kLogInfo, "Machine: " + std::to_string(used.chipBytes / 1024) + " KiB chip, " +
                             std::to_string(used.slowBytes / 1024) + " KiB slow, " +
                             std::to_string(used.fastBytes / 1024) + " KiB fast RAM; boot ROM");
    return true;
}

void CoreInstance::UnloadGame() {
    machine_.reset();
    for (int i = 0; i < kCustomRegisterCount; ++i) customShadow_[i] = {};
}

void CoreInstance::Reset() {
    if (!machine_) return;
    // Memory sizes changed through the options take effect with a reset.
    const MachineConfig& current = machine_->Config();
    const MachineConfig wanted = ReadMachineConfig();
    if (wanted.chipBytes != current.chipBytes || wanted.slowBytes != current.slowBytes ||
        wanted.fastBytes != current.fastBytes) {
        machine_.reset();
        machine_ = std::make_unique<Machine>(wanted, customShadow_);
        return;
    }
    machine_->HardReset();
}

void CoreInstance::SetControllerPortDevice(unsigned port, unsigned device) {
    if (port < portDevices_.size()) portDevices_[port] = device;
}

void CoreInstance::Run() {
    bool updated = false;
    if (callbacks_.environment) callbacks_.environment(retro::kEnvGetVariableUpdate, &updated);
    if (callbacks_.inputPoll) callbacks_.inputPoll();
    if (!machine_) return;
    if (!machine_->RunFrame()) return;  // stopped inside the frame; the picture is not complete
    if (callbacks_.video) {
        callbacks_.video(machine_->Picture(), Machine::kPictureWidth, Machine::kPictureHeight,
                         Machine::kPictureWidth * sizeof(uint32_t));
    }
    SendSilence();
}

void CoreInstance::SendSilence() {
    sampleDebt_ += kSampleRate / Machine::kFramesPerSecond;
    const size_t frames = static_cast<size_t>(sampleDebt_);
    sampleDebt_ -= static_cast<double>(frames);
    if (frames == 0) return;
    silence_.assign(frames * 2, 0);
    if (callbacks_.audioBatch) {
        size_t sent = 0;
        // A frontend may take fewer frames than offered; give it a bounded number of chances.
        for (int attempt = 0; attempt < 8 && sent < frames; ++attempt) {
            sent += callbacks_.audioBatch(silence_.data() + sent * 2, frames - sent);
        }
    } else if (callbacks_.audioSample) {
        for (size_t i = 0; i < frames; ++i) callbacks_.audioSample(0, 0);
    }
}

}  // namespace vsl::builtin
