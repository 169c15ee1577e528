#pragma once
// How the Icon Panel's grid fits its icons into the space it has: the column count, tile size
// and icon size that show every icon without scrolling when that is possible (larger tiles, then
// fewer rows, then more columns win), else the layout that scrolls least. Pure; no allocation.
namespace tovelin {

struct SearchGridSizing {
    int columns = 1;
    double tileSize = 84;
    double iconSize = 52;
    double spacing = 8;
    bool operator==(const SearchGridSizing&) const = default;
};

SearchGridSizing gridLayout(int count, double width, double height);

}  // namespace tovelin
