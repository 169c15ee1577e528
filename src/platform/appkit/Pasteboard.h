#pragma once
// The general pasteboard (NSPasteboard.general): typed contents that the application clears and
// writes, and tests read back. `clearContents` starts a new generation (the change count goes up).
// One general pasteboard per application object (a fresh one with Application::resetShared).
// Main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovelin::platform::appkit {

namespace PasteboardType {
inline constexpr const char* string = "public.utf8-plain-text";
inline constexpr const char* url = "public.url";
inline constexpr const char* fileURL = "public.file-url";
inline constexpr const char* png = "public.png";
}  // namespace PasteboardType

class Pasteboard {
  public:
    static std::shared_ptr<Pasteboard> general();

    /// Empties the pasteboard; returns the new change count.
    int clearContents();
    /// Puts text of a type; true (the platform's answer for a declared type).
    bool setString(std::string value, const std::string& type = PasteboardType::string);
    std::optional<std::string> string(const std::string& type = PasteboardType::string) const;
    std::vector<std::string> types() const;
    int changeCount() const { return changeCount_; }

  private:
    std::map<std::string, std::string> contents_;
    int changeCount_ = 0;
};

}  // namespace tovelin::platform::appkit
