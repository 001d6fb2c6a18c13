# The engine calls of the script call test: one C# source compiled against
# the game's declarations (a script library kwtool imports and calls), and
# again with plain C# stand-ins of the engine types into a program mono
# runs.
if(TARGET test_tools_kwtool AND KW_MCS AND TARGET kw_script_libraries)
  set(kw_engine_calls_dir ${CMAKE_CURRENT_BINARY_DIR}/engine_calls)
  set(kw_engine_calls_cs ${CMAKE_CURRENT_LIST_DIR}/cs/EngineCalls.cs)
  kw_csharp_library(${kw_engine_calls_dir}/EngineCalls.dll SOURCES ${kw_engine_calls_cs}
    REFERENCES ${KW_SCRIPT_ASSEMBLY_DIR}/Runtime.dll ${KW_SCRIPT_ASSEMBLY_DIR}/pyrewell.dll)
  add_custom_command(OUTPUT ${kw_engine_calls_dir}/EngineCallsMono.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kw_engine_calls_dir}
    COMMAND ${KW_MCS} -nologo -warn:0 -target:exe -out:${kw_engine_calls_dir}/EngineCallsMono.exe
            ${kw_engine_calls_cs} ${CMAKE_CURRENT_LIST_DIR}/cs/EngineStandIns.cs
    DEPENDS ${kw_engine_calls_cs} ${CMAKE_CURRENT_LIST_DIR}/cs/EngineStandIns.cs
    COMMENT "Compiling the engine calls for mono"
    VERBATIM)
  add_custom_target(kw_engine_calls DEPENDS ${kw_engine_calls_dir}/EngineCalls.dll
    ${kw_engine_calls_dir}/EngineCallsMono.exe)
  add_dependencies(kw_engine_calls kw_script_libraries)
  add_dependencies(test_tools_kwtool kw_engine_calls)
  find_program(KW_MONO mono)
  target_compile_definitions(test_tools_kwtool PRIVATE KW_ENGINE_CALLS="${kw_engine_calls_dir}/EngineCalls.dll"
    KW_ENGINE_CALLS_MONO="${kw_engine_calls_dir}/EngineCallsMono.exe" KW_ENGINE_CALLS_SOURCE="${kw_engine_calls_cs}"
    KW_MONO_PATH="${KW_MONO}")
endif()
