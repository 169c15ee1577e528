/*
 * Converts between PNG bytes and in-memory RGBA bitmaps through libpng's simplified API, and gives
 * bounds-checked access to single pixels. Decoding goes in two steps, header first and pixels
 * second, so that the size limits apply before the pixel buffer is allocated. Encoding also takes
 * two passes, one to measure and one to write. Both directions use the same tightly packed layout
 * of four bytes per pixel.
 */
#include "platform/foundation/Image.h"

#include <png.h>

#include <cstring>
#include <limits>

#include "platform/foundation/FileSystem.h"

namespace tovelin::platform {

namespace {

constexpr png_uint_32 kMaximumSide = 8192;
// The side limit alone does not ensure this: 8192 × 4096 pixels take exactly 134,217,728 bytes and
// pass, while 8192 × 8192 would take twice that.
constexpr size_t kMaximumBytes = size_t{128} << 20;

Error imageError(std::string message) {
    return makeError("Image", 1, std::move(message));
}

// Widens before multiplying so the product is not computed in int. Callers must rule out negative
// sides first, since the cast would turn them into huge values.
size_t byteCount(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

}  // namespace

Bitmap Bitmap::filled(int width, int height, std::array<std::uint8_t, 4> colour) {
    Bitmap bitmap;
    if (width <= 0 || height <= 0) {
        return bitmap;
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.rgba.resize(byteCount(width, height));
    for (size_t i = 0; i < bitmap.rgba.size(); i += 4) {
        std::memcpy(&bitmap.rgba[i], colour.data(), 4);
    }
    return bitmap;
}

// Outside the bitmap the answer is transparent black. Inside, rows lie end to end: at width 10,
// pixel (1, 2) starts at byte (2 * 10 + 1) * 4 = 84. This relies on `rgba` having its full length.
std::array<std::uint8_t, 4> Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {0, 0, 0, 0};
    }
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

void Bitmap::setPixel(int x, int y, std::array<std::uint8_t, 4> colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    std::memcpy(&rgba[at], colour.data(), 4);
}

Image::Image(Bitmap bitmap, std::optional<ImageSize> size) : bitmap_(std::move(bitmap)) {
    size_ = size.value_or(
        ImageSize{static_cast<double>(bitmap_.width), static_cast<double>(bitmap_.height)});
}

Result<Image> Image::fromPNG(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header. libpng keeps pointing into `bytes`, so they must stay valid until the
    // finishing call.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string reason = image.message;
        png_image_free(&image);
        return fail(imageError("The data is not a PNG image: " + reason));
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaximumSide ||
        image.height > kMaximumSide ||
        byteCount(static_cast<int>(image.width), static_cast<int>(image.height)) > kMaximumBytes) {
        png_image_free(&image);
        return fail(imageError("The PNG image is " + std::to_string(image.width) + " × " +
                               std::to_string(image.height) + " pixels, which is not supported."));
    }
    // Asks libpng to convert whatever colour type the file has to RGBA. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer length from the format.
    image.format = PNG_FORMAT_RGBA;
    Bitmap bitmap;
    bitmap.width = static_cast<int>(image.width);
    bitmap.height = static_cast<int>(image.height);
    bitmap.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.rgba.data(), 0, nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        return fail(imageError("The PNG image could not be decoded: " + reason));
    }
    png_image_free(&image);
    return Image(std::move(bitmap));
}

// A failed read passes on the file system's own error; only decoding failures carry the "Image"
// domain.
Result<Image> Image::contentsOfFile(const std::string& path) {
    auto bytes = FileSystem::current()->readFile(path);
    if (!bytes) {
        return fail(bytes.error());
    }
    return fromPNG(*bytes);
}

Result<std::string> Image::pngData() const {
    // The fields of a bitmap are public, so the buffer may not match the sides. A 10 × 10 bitmap
    // needs 400 bytes, and with fewer libpng would read past the end.
    if (bitmap_.isEmpty() || bitmap_.rgba.size() != byteCount(bitmap_.width, bitmap_.height)) {
        return fail(imageError("The image has no bitmap to write."));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap_.width);
    image.height = static_cast<png_uint_32>(bitmap_.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This pass stores no output and only puts the number of bytes needed into `size`, which then
    // sizes the string.
    if (!png_image_write_get_memory_size(image, size, 0, bitmap_.rgba.data(), 0, nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        return fail(imageError("The PNG image could not be written: " + reason));
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bitmap_.rgba.data(), 0, nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        return fail(imageError("The PNG image could not be written: " + reason));
    }
    png_image_free(&image);
    // The write sets `size` to the bytes actually produced, so the string is cut to that length.
    out.resize(size);
    return out;
}

}  // namespace tovelin::platform
