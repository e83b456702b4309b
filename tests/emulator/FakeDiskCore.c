/* A small stand-in core for the frontend's floppy and frame tests: every retro_run completes one
   frame, delivers a tiny picture and a frame's worth of silence, and (once content is loaded) reports
   a write to one track of DF0, counting up from track 0. Reading a track answers its number in
   every byte, as many bytes as the disk's tracks hold (22 sectors for a disk image of 1,802,240
   bytes, else 11). Its first frames send a few pieces of serial output. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef bool (*env_t)(unsigned, void*);
typedef void (*video_t)(const void*, unsigned, unsigned, size_t);
typedef size_t (*batch_t)(const int16_t*, size_t);

struct game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};
struct av_info {
    unsigned bw, bh, mw, mh;
    float aspect;
    double fps, rate;
};
struct disk_cb {
    bool (*set_eject)(bool);
    bool (*get_eject)(void);
    unsigned (*get_index)(void);
    bool (*set_index)(unsigned);
    unsigned (*count)(void);
    bool (*replace)(unsigned, const struct game_info*);
    bool (*add)(void);
};

static env_t g_env;
static video_t g_video;
static batch_t g_batch;
static uint32_t g_frameStart;
static int g_loaded;
static int g_nextTrack;
static long g_imageSize;
static unsigned g_images;
static unsigned g_index;
static char g_paths[4][512];
static uint32_t g_picture[8 * 4];
static int16_t g_silence[882 * 2];

static long FileSize(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

static bool SetEject(bool e)
{
    (void)e;
    return true;
}
static bool GetEject(void)
{
    return false;
}
static unsigned GetIndex(void)
{
    return g_index;
}
static bool SetIndex(unsigned i)
{
    g_index = i;
    return true;
}
static unsigned Count(void)
{
    return g_images;
}
static bool Replace(unsigned i, const struct game_info* info)
{
    if (i >= 4) return false;
    if (info && info->path) {
        snprintf(g_paths[i], sizeof g_paths[i], "%s", info->path);
        if (i == 0) g_imageSize = FileSize(info->path);
    } else {
        g_paths[i][0] = 0;
    }
    return true;
}
static bool Add(void)
{
    if (g_images < 4) ++g_images;
    return true;
}
static const struct disk_cb g_disk = {SetEject, GetEject, GetIndex, SetIndex, Count, Replace, Add};

EXPORT void retro_set_environment(env_t cb)
{
    g_env = cb;
    if (cb) cb(13, (void*)&g_disk);
}
EXPORT void retro_set_video_refresh(video_t cb)
{
    g_video = cb;
}
EXPORT void retro_set_audio_sample(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_audio_sample_batch(batch_t cb)
{
    g_batch = cb;
}
EXPORT void retro_set_input_poll(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_input_state(void* cb)
{
    (void)cb;
}
/* Serial output, one piece per frame from the first frame on: two lines cut across frames (CR LF and
   LF ends), then a Latin-1 word without an end, then nothing. */
static const char* const kSerialPieces[] = {"Vislanto\r\nsays", " hi\n\xE9t\xE9", ""};
static unsigned g_runs;
static bool g_serialTaken;
EXPORT void retro_init(void)
{
    g_frameStart = 1000;
    g_images = 1;
    g_runs = 0;
}
EXPORT void retro_deinit(void)
{}
#ifdef FAKE_CORE_CD
/* Built as the CD stand-in: a CD drive CD0 whose disc comes from a launch configuration's
   "cdimage0=" line or from vsl_cd_insert; the drive lamp (byte 4 of gui_data) is lit while a disc
   is in. */
EXPORT uint8_t gui_data[36 + 4 * 268];
static char g_cd[4096];
static void SetCd(const char* path)
{
    snprintf(g_cd, sizeof g_cd, "%s", path);
    gui_data[4] = g_cd[0] ? 1 : 0;
}
static void TakeCdFromConfiguration(const char* path)
{
    char text[8192];
    FILE* f = path ? fopen(path, "rb") : NULL;
    size_t length = f ? fread(text, 1, sizeof text - 1, f) : 0;
    if (f) fclose(f);
    text[length] = 0;
    const char* line = strstr(text, "cdimage0=\"");
    if (!line) return;
    line += strlen("cdimage0=\"");
    const char* end = strchr(line, '"');
    if (!end || (size_t)(end - line) >= sizeof g_cd) return;
    char disc[sizeof g_cd];
    memcpy(disc, line, (size_t)(end - line));
    disc[end - line] = 0;
    SetCd(disc);
}
EXPORT int vsl_cd_insert(const char* path)
{
    if (!g_loaded || !path || !path[0]) return 0;
    SetCd(path);
    return 1;
}
EXPORT void vsl_cd_eject(void)
{
    SetCd("");
}
EXPORT void vsl_cd_get_image(char* buffer, int capacity)
{
    if (capacity > 0) snprintf(buffer, (size_t)capacity, "%s", g_cd);
}
/* It also installs WHDLoad: it names a folder made of the four settings, and a second path, and
   answers 0 (refused) when the theme is 7. */
EXPORT int vsl_whdload_prepare(int buttonWait, int noWriteCache, int prefsMode, int theme, char* folder, char* second,
                               int capacity)
{
    if (capacity <= 0) return 0;
    snprintf(folder, (size_t)capacity, "/whdload/%d%d%d%d", buttonWait, noWriteCache, prefsMode, theme);
    snprintf(second, (size_t)capacity, "/whdload/second");
    return theme == 7 ? 0 : 1;
}
#endif
EXPORT bool retro_load_game(const struct game_info* info)
{
    unsigned format = 1;
    if (g_env) g_env(10, &format);
    g_loaded = 1;
    g_nextTrack = 0;
    g_imageSize = (info && info->path) ? FileSize(info->path) : 0;
#ifdef FAKE_CORE_CD
    SetCd("");
    TakeCdFromConfiguration(info ? info->path : NULL);
#endif
    return true;
}
EXPORT void retro_unload_game(void)
{
    g_loaded = 0;
}
EXPORT void retro_get_system_av_info(struct av_info* av)
{
    memset(av, 0, sizeof *av);
    av->bw = av->mw = 8;
    av->bh = av->mh = 4;
    av->aspect = 4.0f / 3.0f;
    av->fps = 50.0;
    av->rate = 44100.0;
}
EXPORT void retro_run(void)
{
    ++g_runs;
    g_serialTaken = false;
    g_frameStart += 71051;
    for (int i = 0; i < 32; ++i) g_picture[i] = 0x00FF8000u + (uint32_t)i;
    if (g_video) g_video(g_picture, 8, 4, 8 * 4);
    if (g_batch) g_batch(g_silence, 882);
}
EXPORT const char* vsl_get_version(void)
{
    return "fake disk core";
}
EXPORT uint32_t vsl_get_frame_start_cycles(void)
{
    return g_frameStart;
}
EXPORT int vsl_get_bplpt_events(void* o, int m)
{
    (void)o;
    (void)m;
    return 0;
}
EXPORT int vsl_get_sprpt_events(void* o, int m)
{
    (void)o;
    (void)m;
    return 0;
}
EXPORT int vsl_get_blit_events(void* o, int m)
{
    (void)o;
    (void)m;
    return 0;
}
EXPORT int vsl_get_copper_events(void* o, int m)
{
    (void)o;
    (void)m;
    return 0;
}
EXPORT int vsl_get_cpu_trace(void* o, int m)
{
    (void)o;
    (void)m;
    return 0;
}
EXPORT int vsl_drain_serial_output(uint8_t* b, int c)
{
    if (g_serialTaken || g_runs == 0 || g_runs > sizeof kSerialPieces / sizeof kSerialPieces[0]) return 0;
    g_serialTaken = true;
    const char* piece = kSerialPieces[g_runs - 1];
    const int length = (int)strlen(piece);
    if (length > c) return 0;
    memcpy(b, piece, (size_t)length);
    return length;
}
EXPORT int vsl_get_disk_write_events(void* out, int max)
{
    if (!g_loaded || max < 1 || !g_imageSize) return 0;
    uint8_t* record = (uint8_t*)out;
    memset(record, 0, 8);
    int32_t track = g_nextTrack++;
    memcpy(record + 4, &track, 4);
    return 1;
}
EXPORT void vsl_clear_disk_write_events(void)
{}
EXPORT int vsl_read_disk_track(int drive, int track, uint8_t* buffer, int capacity)
{
    if (drive != 0 || !g_imageSize) return 0;
    int bytes = (g_imageSize == 1802240 ? 22 : 11) * 512;
    if (bytes > capacity) bytes = capacity;
    memset(buffer, track & 0xFF, (size_t)bytes);
    return bytes;
}
