#include "core/launch/MidiDevices.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace vsl::core {

namespace {

struct MidiDeviceCache {
    std::mutex mutex;
    bool loaded = false;
    MidiDeviceLists lists;
    MidiDeviceSource source;
};

MidiDeviceCache& MidiCache()
{
    static MidiDeviceCache cache;
    return cache;
}

void RefreshMidiCacheLocked(MidiDeviceCache& cache, bool force)
{
    if (cache.loaded && !force) return;
    cache.lists = cache.source ? cache.source() : ReadAlsaMidiDevices();
    cache.loaded = true;
}

// ALSA prints its own complaints (no /dev/snd/seq in a container) unless told not to; the sound
// output silences it the same way.
void Quiet(const char*, int, const char*, int, const char*, ...)
{}

}  // namespace

void SetMidiDeviceSource(MidiDeviceSource source)
{
    MidiDeviceCache& cache = MidiCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.source = std::move(source);
    cache.loaded = false;
    cache.lists = {};
}

std::vector<MidiDevice> EnumerateMidiOutputs(bool refresh)
{
    MidiDeviceCache& cache = MidiCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    RefreshMidiCacheLocked(cache, refresh);
    return cache.lists.outputs;
}

std::vector<MidiDevice> EnumerateMidiInputs(bool refresh)
{
    MidiDeviceCache& cache = MidiCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    RefreshMidiCacheLocked(cache, refresh);
    return cache.lists.inputs;
}

std::string MidiDeviceName(int number, bool output)
{
    if (output && number < -1) return "none";
    if (output && number == -1) return "system mapper";
    if (!output && number < 0) return "none";
    for (const MidiDevice& device : output ? EnumerateMidiOutputs(false) : EnumerateMidiInputs(false)) {
        if (device.index == number) return device.name;
    }
    return "device " + std::to_string(number);
}

MidiDeviceLists ReadAlsaMidiDevices()
{
    MidiDeviceLists lists;
    snd_lib_error_set_handler(&Quiet);
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return lists;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    const int self = snd_seq_client_id(sequencer);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(sequencer, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
            const std::string name =
                std::string(snd_seq_client_info_get_name(client)) + ": " + snd_seq_port_info_get_name(port);
            const unsigned receives = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            const unsigned sends = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((caps & receives) == receives) {
                lists.outputs.push_back({static_cast<int>(lists.outputs.size()), name});
            }
            if ((caps & sends) == sends) lists.inputs.push_back({static_cast<int>(lists.inputs.size()), name});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    snd_seq_close(sequencer);
    return lists;
}

}  // namespace vsl::core
