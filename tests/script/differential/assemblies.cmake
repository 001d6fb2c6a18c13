# The differential corpus: every corpus/*.cs becomes an assembly, and the
# harness an executable that runs the corpus's calls on mono; the test
# program runs kwtool (import, then call) and mono on the same assemblies.
if(TARGET test_script_differential)
  file(GLOB kw_differential_cs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/corpus/*.cs)
  set(kw_differential_dir ${CMAKE_CURRENT_BINARY_DIR}/differential_assemblies)
  kw_csharp(kw_differential_corpus library ${kw_differential_dir} ${kw_differential_cs})
  kw_csharp(kw_differential_harness exe ${kw_differential_dir} ${CMAKE_CURRENT_LIST_DIR}/harness/CallHarness.cs)
  find_program(KW_MONO mono)
  add_dependencies(test_script_differential kw_differential_corpus kw_differential_harness kwtool)
  target_compile_definitions(test_script_differential PRIVATE KW_ASSEMBLY_DIR="${kw_differential_dir}"
    KW_TOOL_PATH="$<TARGET_FILE:kwtool>" KW_MONO_PATH="${KW_MONO}" KW_HAVE_MCS=$<BOOL:${KW_MCS}>)
endif()
