#pragma once
// The system's symbol images by name. The registry knows a fixed set of names (every symbol the
// system draws, and the common ones around them); an unknown name gives no image, as the
// platform's lookup does. A test or a desktop scenario can make known names missing, or make only
// their configured variants fail, to exercise the fallbacks (a menu label without its symbol, the
// "gearshape" replacement).
//
// Symbol images are name-tagged placeholders: a template image whose `symbolName` is the name,
// 16 points square unconfigured, as large as the point size when configured. Safe to call from
// any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Image.h"

namespace tovelin::platform {

class SymbolRegistry {
  public:
    /// A registry of the built-in names, none missing.
    SymbolRegistry();

    static std::shared_ptr<SymbolRegistry> current();
    static std::shared_ptr<SymbolRegistry> install(std::shared_ptr<SymbolRegistry> registry);

    /// The symbol's image; none for an unknown or missing name.
    std::optional<Image> image(std::string_view name,
                               std::string_view accessibilityDescription = {}) const;
    /// The symbol drawn with a configuration; none when the image is no symbol, its name is
    /// missing now, or its configured variants are made missing.
    std::optional<Image> configured(const Image& symbol, SymbolConfiguration configuration) const;

    bool isAvailable(std::string_view name) const;
    std::vector<std::string> knownNames() const;

    void add(std::string name);
    void makeMissing(std::string name, bool missing = true);
    void makeConfigurationMissing(std::string name, bool missing = true);
    /// Every name available again, with its configurations.
    void restoreAll();

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> known_;
    std::set<std::string, std::less<>> missing_;
    std::set<std::string, std::less<>> missingConfigurations_;
};

}  // namespace tovelin::platform
