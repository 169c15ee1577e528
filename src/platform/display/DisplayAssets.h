#pragma once
// What the build compiles into the program for the display: the page's own files (web/index.html,
// display.css, display.js) and, for every system symbol name of the mapping table
// (web/symbols.json), the SVG of the icon that draws it, taken from the icon set the Makefile
// installs with npm (bootstrap-icons, pinned in web/package-lock.json). EmbedAssets.cmake writes
// the definitions. Constant data; any thread.
#include <span>
#include <string_view>

namespace tovelin::platform::display::assets {

struct PageFile {
    std::string_view name;         // "index.html"
    std::string_view contentType;  // "text/html", … (UTF-8 text)
    std::string_view content;
};

struct SymbolIcon {
    std::string_view symbol;  // the system's name ("gearshape")
    std::string_view icon;    // the icon set's name ("gear")
    std::string_view svg;     // the icon's whole SVG document
};

std::span<const PageFile> pageFiles();
/// Sorted by symbol name.
std::span<const SymbolIcon> symbolIcons();

}  // namespace tovelin::platform::display::assets
