#include "ui/shell/SvgImage.h"

#include "app/services/Logger.h"
#include "platform/SharedLibrary.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <string>

namespace vsl::ui {

namespace {

// librsvg with cairo and GLib under it, loaded the first time a picture is: the program draws SVG
// only in a few windows, and these libraries (with Pango, HarfBuzz and GIO under them) stay out of
// memory until one opens. Looked up through librsvg's handle, which reaches its dependencies.
struct SvgLibrary {
    decltype(&rsvg_handle_new_from_file) new_from_file = nullptr;
    decltype(&rsvg_handle_set_dpi) set_dpi = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&cairo_image_surface_create) surface_create = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_image_surface_get_data) surface_data = nullptr;
    decltype(&cairo_image_surface_get_stride) surface_stride = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
};

// The loaded library, or null (logged once) when it cannot be loaded; then no picture loads.
const SvgLibrary* Svg()
{
    static const SvgLibrary* const loaded = []() -> const SvgLibrary* {
        // Never closed: GLib's types stay registered for the process, and its end frees it.
        auto* library = new platform::SharedLibrary;
        std::string error;
        if (!library->Open("librsvg-2.so.2", error)) {
            core::Logger::Log(core::LogLevel::Error, "SvgImage: {}", error);
            delete library;
            return nullptr;
        }
        auto* svg = new SvgLibrary;
        std::string missing;
        bool all = true;
        all = library->Find("rsvg_handle_new_from_file", svg->new_from_file, missing) && all;
        all = library->Find("rsvg_handle_set_dpi", svg->set_dpi, missing) && all;
        all = library->Find("rsvg_handle_get_intrinsic_size_in_pixels", svg->intrinsic_size, missing) && all;
        all = library->Find("rsvg_handle_render_document", svg->render_document, missing) && all;
        all = library->Find("g_error_free", svg->error_free, missing) && all;
        all = library->Find("g_object_unref", svg->object_unref, missing) && all;
        all = library->Find("cairo_image_surface_create", svg->surface_create, missing) && all;
        all = library->Find("cairo_surface_status", svg->surface_status, missing) && all;
        all = library->Find("cairo_surface_destroy", svg->surface_destroy, missing) && all;
        all = library->Find("cairo_surface_flush", svg->surface_flush, missing) && all;
        all = library->Find("cairo_image_surface_get_data", svg->surface_data, missing) && all;
        all = library->Find("cairo_image_surface_get_stride", svg->surface_stride, missing) && all;
        all = library->Find("cairo_create", svg->create, missing) && all;
        all = library->Find("cairo_destroy", svg->destroy, missing) && all;
        if (!all) {
            core::Logger::Log(core::LogLevel::Error, "SvgImage: librsvg-2.so.2 lacks {}", missing);
            delete svg;
            delete library;
            return nullptr;
        }
        return svg;
    }();
    return loaded;
}

}  // namespace

std::unique_ptr<SvgImage> SvgImage::Load(const std::string& path)
{
    const SvgLibrary* svg = Svg();
    if (svg == nullptr) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = svg->new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error) svg->error_free(error);
        return nullptr;
    }
    svg->set_dpi(handle, 96.0);
    std::unique_ptr<SvgImage> image(new SvgImage);
    image->m_handle = handle;
    gdouble width = 0;
    gdouble height = 0;
    if (svg->intrinsic_size(handle, &width, &height)) {
        image->m_width = width;
        image->m_height = height;
    }
    return image;
}

SvgImage::~SvgImage()
{
    // A handle exists only where the library was loaded.
    if (m_handle) Svg()->object_unref(static_cast<RsvgHandle*>(m_handle));
}

bool SvgImage::Rasterise(int width, int height, double scale, std::vector<unsigned char>& rgba) const
{
    rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const SvgLibrary* svg = Svg();
    cairo_surface_t* surface = svg->surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (svg->surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        svg->surface_destroy(surface);
        return false;
    }
    cairo_t* cr = svg->create(surface);
    const RsvgRectangle viewport{0.0, 0.0, m_width * scale, m_height * scale};
    GError* error = nullptr;
    svg->render_document(static_cast<RsvgHandle*>(m_handle), cr, &viewport, &error);
    if (error) svg->error_free(error);
    svg->destroy(cr);
    svg->surface_flush(surface);

    // Cairo keeps premultiplied native-endian ARGB words; textures want straight RGBA bytes.
    const unsigned char* data = svg->surface_data(surface);
    const int stride = svg->surface_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = row[x];
            const unsigned a = argb >> 24;
            unsigned char* out =
                &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                      4];
            if (a == 0) continue;
            out[0] = static_cast<unsigned char>(((argb >> 16) & 0xFF) * 255 / a);
            out[1] = static_cast<unsigned char>(((argb >> 8) & 0xFF) * 255 / a);
            out[2] = static_cast<unsigned char>((argb & 0xFF) * 255 / a);
            out[3] = static_cast<unsigned char>(a);
        }
    }
    svg->surface_destroy(surface);
    return true;
}

}  // namespace vsl::ui
