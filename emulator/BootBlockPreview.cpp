#include "emulator/BootBlockPreview.h"

#include "app/services/Logger.h"
#include "emulator/AmigaModel.h"

#include <filesystem>
#include <system_error>

namespace vsl::core {

BootBlockPreview::~BootBlockPreview()
{
    Destroy();
}

bool BootBlockPreview::Start(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    if (block0.empty() || block1.empty()) return false;
    if (!m_emulator) {
        m_emulator = std::make_unique<AmigaEmulator>();
        m_emulator->SetAudioOutput(m_audioOutput);
    }
    if (!m_systemDirectory.empty()) {
        m_emulator->SetSystemDirectory(m_systemDirectory);
    } else {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::canonical("./emulation", error);
        if (error) {
            Logger::Log(LogLevel::Warning, "Boot block preview: emulation dir not found: {}", error.message());
        } else {
            m_emulator->SetSystemDirectory(folder.string());
        }
    }
    if (m_emulator->IsCoreLoaded()) {
        m_emulator->ReinitCore();
    } else {
        const std::string path = m_corePath.empty() ? AmigaEmulator::GetDefaultCorePath() : m_corePath;
        std::string error;
        if (!AmigaEmulator::VerifyCore(path, error) || !m_emulator->LoadCore(path)) {
            Logger::Log(LogLevel::Error, "Boot block preview: failed to load isolated emulator core. {}", error);
            m_running = false;
            m_warmingUp = false;
            m_emulator.reset();
            return false;
        }
        m_emulator->SetHostMuted(true);
    }
    const auto& models = GetAllAmigaModels();
    if (m_modelIndex >= 0 && static_cast<size_t>(m_modelIndex) < models.size()) {
        m_emulator->SetModel(models[static_cast<size_t>(m_modelIndex)].model);
    }
    if (!m_emulator->RunBootBlock(block0, block1)) {
        Logger::Log(LogLevel::Error, "Boot block preview: failed to boot the boot block.");
        m_running = false;
        m_warmingUp = false;
        return false;
    }
    m_emulator->TakeFloppyLedLatch();
    Logger::Log(LogLevel::Info, "Boot block preview: booting on {}", GetAmigaModelInfo(m_emulator->GetModel()).name);
    m_running = true;
    m_warmingUp = true;
    m_emulator->SetSpeedFactor(kWarmUpSpeed);
    return true;
}

void BootBlockPreview::Tick(bool run, bool focused)
{
    if (!m_emulator) return;
    m_emulator->SetHostMuted(m_warmingUp || !focused ? true : m_emulator->IsForceSilent());
    if (!run || !m_running) return;
    m_emulator->Update();
    if (m_warmingUp && (m_emulator->TakeFloppyLedLatch() || m_emulator->GetTotalFrames() >= kWarmUpFrames)) {
        m_emulator->SetSpeedFactor(1.0);
        m_warmingUp = false;
    }
}

void BootBlockPreview::Stop()
{
    if (m_running) Logger::Log(LogLevel::Info, "Boot block preview: stopped");
    m_running = false;
    m_warmingUp = false;
    if (m_emulator) m_emulator->SetHostMuted(true);
}

void BootBlockPreview::Destroy()
{
    m_running = false;
    m_warmingUp = false;
    m_emulator.reset();
}

void BootBlockPreview::SetModelIndex(int index)
{
    const auto& models = GetAllAmigaModels();
    if (index < 0 || static_cast<size_t>(index) >= models.size()) return;
    m_modelIndex = index;
    if (m_emulator) m_emulator->SetModel(models[static_cast<size_t>(index)].model);
}

void BootBlockPreview::SendKey(bool pressed, AmigaEmulator::RetroKey key)
{
    if (m_emulator) m_emulator->SendKeyEvent(pressed, key);
}

void BootBlockPreview::SetMouseState(int16_t dx, int16_t dy, bool left, bool right, bool middle)
{
    if (m_emulator) m_emulator->SetMouseState(dx, dy, left, right, middle);
}

unsigned BootBlockPreview::TextureId() const
{
    return m_emulator ? m_emulator->GetVideoTexture() : 0;
}

float BootBlockPreview::AspectRatio() const
{
    return m_emulator ? m_emulator->GetDisplayAspect() : 1.0f;
}

}  // namespace vsl::core
