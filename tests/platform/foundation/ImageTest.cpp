/*
 * Tests images made from pixels, from PNG bytes and from files, and the registry that hands out
 * symbol images by name. Most image tests start from one small bitmap and expect it back unchanged
 * after encoding and decoding. File reading goes through the installed FileSystem, so a fault
 * injected there shows up as the image's error. The registry tests switch symbols off and on
 * again, and the steps build on each other in order.
 */
#include "platform/foundation/Image.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Symbol.h"

namespace tovelin::platform {
namespace {

// The pixels differ on purpose: opaque, half transparent and fully transparent. Blue at full
// strength with alpha 128 would come back changed if colours were multiplied by alpha on the way.
Bitmap sample() {
    Bitmap bitmap = Bitmap::filled(3, 2, {10, 20, 30, 255});
    bitmap.setPixel(0, 0, {255, 0, 0, 255});
    bitmap.setPixel(2, 1, {0, 0, 255, 128});
    bitmap.setPixel(1, 1, {0, 0, 0, 0});
    return bitmap;
}

TEST(Image, PngRoundTripKeepsEveryPixel) {
    Image image(sample());
    EXPECT_EQ(image.size(), (ImageSize{3, 2}));
    auto png = image.pngData();
    ASSERT_TRUE(png) << png.error().message;
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(png->substr(1, 3), "PNG");

    auto decoded = Image::fromPNG(*png);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->bitmap(), sample());
    EXPECT_EQ(decoded->bitmap().pixel(2, 1), (std::array<std::uint8_t, 4>{0, 0, 255, 128}));
    EXPECT_FALSE(decoded->isTemplate());

    // The size in points is the image's own, apart from its pixels.
    decoded->setSize({18, 18});
    decoded->setTemplate(true);
    EXPECT_EQ(decoded->size(), (ImageSize{18, 18}));
    EXPECT_EQ(decoded->bitmap().width, 3);
}

TEST(Image, UnreadableInputIsAnError) {
    std::string png = *Image(sample()).pngData();
    // Nothing at all, the signature of another image format, and a real PNG cut in half, which
    // starts correctly and fails only later.
    for (const std::string& bytes :
         {std::string(), std::string("GIF89a"), png.substr(0, png.size() / 2)}) {
        SCOPED_TRACE(bytes.size());
        auto decoded = Image::fromPNG(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, "Image");
    }
    // An image without pixels has nothing to encode, so it gives an error too.
    EXPECT_FALSE(Image().pngData());
}

TEST(Image, FilesAreReadThroughTheFileSystem) {
    TemporaryProcessContext context;
    auto files = std::make_shared<FileSystem>();
    auto previous = FileSystem::install(files);
    std::string path = context.context().home + "/icon.png";
    ASSERT_TRUE(files->writeFile(path, *Image(sample()).pngData()));
    auto loaded = Image::contentsOfFile(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->bitmap(), sample());

    // The fault applies to reads of this path, and the file itself is still there. The error code
    // of the file system reaches the caller unchanged.
    files->injectFault(path, FileOperation::read, EIO);
    auto failed = Image::contentsOfFile(path);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, EIO);
    EXPECT_FALSE(Image::contentsOfFile(context.context().home + "/missing.png"));
    // The installed file system is shared by the whole process, so the earlier one has to be put
    // back for later tests.
    FileSystem::install(previous);
}

TEST(SymbolRegistry, KnownNamesGiveTemplateImagesAndMissingOnesNothing) {
    SymbolRegistry symbols;
    auto image = symbols.image("line.3.horizontal.decrease", "Tovelin");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->symbolName(), "line.3.horizontal.decrease");
    EXPECT_EQ(image->accessibilityDescription(), "Tovelin");
    EXPECT_TRUE(image->isTemplate());
    EXPECT_EQ(symbols.image("no.such.symbol"), std::nullopt);

    auto configured = symbols.configured(*image, {13, SymbolWeight::semibold});
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->symbolConfiguration(), (SymbolConfiguration{13, SymbolWeight::semibold}));
    // The point size of 13 gives the image both its width and its height.
    EXPECT_EQ(configured->size(), (ImageSize{13, 13}));
    EXPECT_EQ(configured->accessibilityDescription(), "Tovelin");
    // An image made from pixels carries no symbol name, so there is nothing to configure.
    EXPECT_EQ(symbols.configured(Image(sample()), {13, SymbolWeight::regular}), std::nullopt);

    symbols.makeMissing("line.3.horizontal.decrease");
    EXPECT_EQ(symbols.image("line.3.horizontal.decrease"), std::nullopt);
    // The image was obtained before its symbol went missing, yet configuring it fails:
    // availability is looked up again at this call, not remembered in the image.
    EXPECT_EQ(symbols.configured(*image, {13, SymbolWeight::semibold}), std::nullopt);

    // Only the configured variant fails: the caller falls back to the plain "gearshape".
    symbols.makeConfigurationMissing("wifi");
    auto wifi = symbols.image("wifi");
    ASSERT_TRUE(wifi);
    EXPECT_EQ(symbols.configured(*wifi, {16, SymbolWeight::medium}), std::nullopt);
    EXPECT_TRUE(symbols.image("gearshape"));

    // Lifts both kinds of absence, the missing symbol and the missing configuration, and the image
    // fetched earlier can be configured again.
    symbols.restoreAll();
    EXPECT_TRUE(symbols.image("line.3.horizontal.decrease"));
    EXPECT_TRUE(symbols.configured(*wifi, {16, SymbolWeight::medium}));
    symbols.add("custom.symbol");
    EXPECT_TRUE(symbols.isAvailable("custom.symbol"));
}

}  // namespace
}  // namespace tovelin::platform
