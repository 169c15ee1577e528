#pragma once
// An image as the system handles one: an in-memory RGBA bitmap, a size in points (which drawing
// uses, independent of the pixel count), the template flag (drawn in the menu bar's colour), an
// accessibility description and, for a system symbol, its name and configuration.
//
// PNG is the one file format: `fromPNG` and `pngData` go through libpng. Other formats (JPEG,
// TIFF, HEIC) do not load here and fail like an unreadable file. Decoding refuses images larger
// than 8192 pixels on a side or 128 MiB of pixels, so a hostile file cannot exhaust memory. Images
// are values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin::platform {

struct ImageSize {
    double width = 0;
    double height = 0;
    bool operator==(const ImageSize&) const = default;
};

/// Pixels row by row from the top, four bytes each (red, green, blue, alpha; not premultiplied).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    static Bitmap filled(int width, int height, std::array<std::uint8_t, 4> colour);
    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, std::array<std::uint8_t, 4> colour);
    bool operator==(const Bitmap&) const = default;
};

enum class SymbolWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

struct SymbolConfiguration {
    double pointSize = 13;
    SymbolWeight weight = SymbolWeight::regular;
    bool operator==(const SymbolConfiguration&) const = default;
};

class Image {
  public:
    Image() = default;
    /// An image of the bitmap, as large in points as in pixels unless a size is given.
    explicit Image(Bitmap bitmap, std::optional<ImageSize> size = std::nullopt);

    /// Decodes PNG bytes; anything else is an error of domain "Image".
    static Result<Image> fromPNG(std::string_view bytes);
    /// Reads and decodes a file through the file-system facade.
    static Result<Image> contentsOfFile(const std::string& path);
    /// The bitmap as PNG bytes; fails for an empty bitmap.
    Result<std::string> pngData() const;

    const Bitmap& bitmap() const { return bitmap_; }
    ImageSize size() const { return size_; }
    void setSize(ImageSize size) { size_ = size; }
    bool isTemplate() const { return isTemplate_; }
    void setTemplate(bool isTemplate) { isTemplate_ = isTemplate; }
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    void setAccessibilityDescription(std::string text) {
        accessibilityDescription_ = std::move(text);
    }

    /// The system symbol this image draws, when it is one.
    const std::optional<std::string>& symbolName() const { return symbolName_; }
    const std::optional<SymbolConfiguration>& symbolConfiguration() const {
        return symbolConfiguration_;
    }
    void setSymbol(std::string name, std::optional<SymbolConfiguration> configuration) {
        symbolName_ = std::move(name);
        symbolConfiguration_ = configuration;
    }

    bool operator==(const Image&) const = default;

  private:
    Bitmap bitmap_;
    ImageSize size_;
    bool isTemplate_ = false;
    std::string accessibilityDescription_;
    std::optional<std::string> symbolName_;
    std::optional<SymbolConfiguration> symbolConfiguration_;
};

}  // namespace tovelin::platform
