#pragma once
// Save panels (NSSavePanel): a title, message, prompt, proposed file name, start folder and the
// allowed content types, all readable by whoever answers. `runModal` is a modal session
// (ApplicationModal.h): OK with the chosen path in `url`, or cancel. Main thread.
#include <optional>
#include <string>
#include <vector>

namespace tovelin::platform::appkit {

/// Uniform type identifiers of the content types the panels are asked for.
namespace ContentType {
inline constexpr const char* json = "public.json";
inline constexpr const char* propertyList = "com.apple.property-list";
inline constexpr const char* plainText = "public.plain-text";
inline constexpr const char* image = "public.image";
inline constexpr const char* png = "public.png";
inline constexpr const char* jpeg = "public.jpeg";
inline constexpr const char* tiff = "public.tiff";
inline constexpr const char* heic = "public.heic";
inline constexpr const char* movie = "public.movie";
inline constexpr const char* video = "public.video";
inline constexpr const char* quickTimeMovie = "com.apple.quicktime-movie";
inline constexpr const char* mpeg4Movie = "public.mpeg-4";
inline constexpr const char* unixExecutable = "public.unix-executable";
inline constexpr const char* shellScript = "public.shell-script";
inline constexpr const char* script = "public.script";
}  // namespace ContentType

class SavePanel {
  public:
    virtual ~SavePanel() = default;

    std::string title;
    std::string message;
    std::string prompt;
    std::string nameFieldStringValue;
    /// The folder the panel starts in (a path).
    std::optional<std::string> directoryURL;
    std::vector<std::string> allowedContentTypes;
    bool canCreateDirectories = true;
    bool showsHiddenFiles = false;
    bool isExtensionHidden = false;

    /// OK (ModalResponse::OK) or cancel (ModalResponse::cancel).
    virtual int runModal();
    /// The chosen path after OK.
    const std::optional<std::string>& url() const { return url_; }

  protected:
    std::optional<std::string> url_;
};

}  // namespace tovelin::platform::appkit
