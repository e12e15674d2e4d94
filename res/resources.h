// The embedded resource text of each program (format: res/README.md).
#pragma once

#include <cstddef>
#include <string_view>

namespace res {

const char* SceneWeaverResources();
std::size_t SceneWeaverResourcesSize();
const char* LensfitResources();
std::size_t LensfitResourcesSize();

inline std::string_view SceneWeaver() {
    return {SceneWeaverResources(), SceneWeaverResourcesSize()};
}
inline std::string_view Lensfit() {
    return {LensfitResources(), LensfitResourcesSize()};
}

}  // namespace res
