# The importer's fixtures: every cs/*.cs becomes an assembly in the build
# tree that the test program reads; the program also runs kwtool.
if(TARGET test_tools_cilimport)
  file(GLOB kw_cilimport_cs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cs/*.cs)
  set(kw_cilimport_dir ${CMAKE_CURRENT_BINARY_DIR}/cilimport_assemblies)
  kw_csharp(kw_cilimport_assemblies library ${kw_cilimport_dir} ${kw_cilimport_cs})
  add_dependencies(test_tools_cilimport kw_cilimport_assemblies kwtool)
  target_compile_definitions(test_tools_cilimport PRIVATE KW_ASSEMBLY_DIR="${kw_cilimport_dir}"
    KW_TOOL_PATH="$<TARGET_FILE:kwtool>" KW_HAVE_MCS=$<BOOL:${KW_MCS}>)
endif()

# Libraries built on one another: User and OtherStatic are compiled against
# Face (references by name into a library loaded before).
if(TARGET test_tools_cilimport AND KW_MCS)
  set(kw_cilimport_libs ${CMAKE_CURRENT_LIST_DIR}/cs/libraries)
  kw_csharp_library(${kw_cilimport_dir}/Face.dll SOURCES ${kw_cilimport_libs}/Face.cs)
  kw_csharp_library(${kw_cilimport_dir}/User.dll SOURCES ${kw_cilimport_libs}/User.cs
                    REFERENCES ${kw_cilimport_dir}/Face.dll)
  kw_csharp_library(${kw_cilimport_dir}/refuse_otherstatic.dll SOURCES ${kw_cilimport_libs}/OtherStatic.cs
                    REFERENCES ${kw_cilimport_dir}/Face.dll)
  add_custom_target(kw_cilimport_project_libraries DEPENDS ${kw_cilimport_dir}/Face.dll ${kw_cilimport_dir}/User.dll
                    ${kw_cilimport_dir}/refuse_otherstatic.dll)
  add_dependencies(test_tools_cilimport kw_cilimport_project_libraries)
endif()
