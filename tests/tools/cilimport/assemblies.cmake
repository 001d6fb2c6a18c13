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
