/*
 * Keeps one process-wide table from name to shared image behind a mutex that adding and looking up
 * both take.
 */
#include "platform/appkit/AssetCatalog.h"

#include <map>
#include <mutex>

namespace tovelin::platform::appkit {

namespace {
std::mutex catalogueLock;
std::map<std::string, std::shared_ptr<const Image>, std::less<>> catalogue;
}  // namespace

void AssetCatalog::add(std::string name, std::shared_ptr<const Image> image) {
    std::lock_guard lock(catalogueLock);
    // Adding a name again replaces its image; callers holding the old one keep it alive through
    // their shared pointer.
    catalogue[std::move(name)] = std::move(image);
}

std::shared_ptr<const Image> AssetCatalog::image(const std::string& name) {
    std::lock_guard lock(catalogueLock);
    auto it = catalogue.find(name);
    return it == catalogue.end() ? nullptr : it->second;
}

}  // namespace tovelin::platform::appkit
