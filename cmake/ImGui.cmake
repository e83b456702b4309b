# Debian's Dear ImGui: one static library with the GLFW, OpenGL 3 and FreeType back ends, defined
# once for the whole tree; the areas that draw include this file.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET GLOBAL glfw3)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET GLOBAL stb)
pkg_check_modules(FREETYPE2 REQUIRED IMPORTED_TARGET GLOBAL freetype2)

add_library(vsl_imgui INTERFACE)
target_include_directories(vsl_imgui SYSTEM INTERFACE /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(vsl_imgui INTERFACE imgui PkgConfig::STB PkgConfig::FREETYPE2 PkgConfig::GLFW3
  ${CMAKE_DL_LIBS})
