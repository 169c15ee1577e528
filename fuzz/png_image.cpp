// The custom main icon is a PNG the user picks: any bytes must decode or fail, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform;
    auto image = Image::fromPNG(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image) {
        (void)image->pngData();
    }
    return 0;
}
