// The two ways the Release tree is installed: `cmake --install` into a
// prefix, and the Debian package that CPack makes from the same install
// rules, unpacked into a root folder.
#pragma once

#include <string>

#include "support/TestSupport.h"

namespace test {

inline const std::string kReleaseDir = RELEASE_DIR;

// Runs `cmake --install` of the Release tree into prefix.
void InstallWithCMake(const TempDir& prefix);

// Builds the Debian package into the folder packages and returns its path;
// fails the test when there is none.
std::string BuildPackage(const TempDir& packages);

// Unpacks the package into root, and links the MediaInfo library under root
// where the package's relative link to it points, as installing the package
// with its dependencies would.
void UnpackPackage(const std::string& deb, const TempDir& root);

}  // namespace test
