#pragma once
// The main bundle's asset catalogue: the images an application ships, by name — what
// `NSImage(named:)` and a view's `Image("name")` find. The application adds its images once, at
// its launch, before it shows a window; a name it did not add finds nothing (a view then draws an
// empty frame). Any thread.
#include <memory>
#include <string>

#include "platform/foundation/Image.h"

namespace tovelin::platform::appkit {

class AssetCatalog {
  public:
    static void add(std::string name, std::shared_ptr<const Image> image);
    static std::shared_ptr<const Image> image(const std::string& name);
};

}  // namespace tovelin::platform::appkit
