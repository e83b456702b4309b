/* A stand-in core library for the core check: exports the names the frontend requires, except those
   switched off with TEST_CORE_OMIT_ONESHOT (the three one-shot breakpoint exports) or
   TEST_CORE_OMIT_VERSION (vsl_get_version). */
#define EXPORT __attribute__((visibility("default")))

EXPORT void retro_init(void)
{}
EXPORT void retro_run(void)
{}
EXPORT void retro_set_environment(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_video_refresh(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_audio_sample(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_audio_sample_batch(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_input_poll(void* cb)
{
    (void)cb;
}
EXPORT void retro_set_input_state(void* cb)
{
    (void)cb;
}
#ifndef TEST_CORE_OMIT_VERSION
EXPORT const char* vsl_get_version(void)
{
    return "test core 1.2";
}
#endif
EXPORT int vsl_get_frame_start_cycles(void)
{
    return 0;
}
EXPORT int vsl_get_bplpt_events(void)
{
    return 0;
}
EXPORT int vsl_get_sprpt_events(void)
{
    return 0;
}
EXPORT int vsl_get_blit_events(void)
{
    return 0;
}
EXPORT int vsl_get_blitter_vis_spans(void)
{
    return 0;
}
EXPORT int vsl_get_blit_data(void)
{
    return 0;
}
EXPORT int vsl_get_copper_events(void)
{
    return 0;
}
EXPORT int vsl_get_cpu_trace(void)
{
    return 0;
}
EXPORT int vsl_drain_serial_output(void)
{
    return 0;
}
#ifndef TEST_CORE_OMIT_ONESHOT
EXPORT int vsl_arm_oneshot_breakpoint(void)
{
    return 0;
}
EXPORT int vsl_cancel_oneshot_breakpoint(void)
{
    return 0;
}
EXPORT int vsl_get_oneshot_breakpoint_status(void)
{
    return 0;
}
#endif
