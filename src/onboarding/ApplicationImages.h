#pragma once
// The images the program ships (its asset catalogue): "AppIcon", and the walkthrough's pictures
// of its windows, "OnboardingIconPanel", "OnboardingSecondMenuBar" and "OnboardingBrowseSettings".
// They are drawn by assets/make_images.py.

namespace tovelin {

/// Adds them to the main bundle's asset catalogue (appkit/AssetCatalog.h); the launch does so
/// before any window shows.
void addApplicationImages();

}  // namespace tovelin
