#include "ui/shell/SvgImage.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>

namespace vsl::ui {

std::unique_ptr<SvgImage> SvgImage::Load(const std::string& path)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    rsvg_handle_set_dpi(handle, 96.0);
    std::unique_ptr<SvgImage> image(new SvgImage);
    image->m_handle = handle;
    gdouble width = 0;
    gdouble height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
        image->m_width = width;
        image->m_height = height;
    }
    return image;
}

SvgImage::~SvgImage()
{
    if (m_handle) g_object_unref(static_cast<RsvgHandle*>(m_handle));
}

bool SvgImage::Rasterise(int width, int height, double scale, std::vector<unsigned char>& rgba) const
{
    rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, m_width * scale, m_height * scale};
    GError* error = nullptr;
    rsvg_handle_render_document(static_cast<RsvgHandle*>(m_handle), cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied native-endian ARGB words; textures want straight RGBA bytes.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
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
    cairo_surface_destroy(surface);
    return true;
}

}  // namespace vsl::ui
