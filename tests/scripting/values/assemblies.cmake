# The reference programs of the script vector, quaternion and matrix
# arithmetic: built with mcs and run on mono by the value tests, which
# compare the natives' results with them.
if(TARGET test_scripting_values)
  set(kw_vector_reference_dir ${CMAKE_CURRENT_BINARY_DIR}/vector_reference)
  kw_csharp(kw_vector_reference exe ${kw_vector_reference_dir} ${CMAKE_CURRENT_LIST_DIR}/cs/Vector2Reference.cs)
  set(kw_vector3_reference_dir ${CMAKE_CURRENT_BINARY_DIR}/vector3_reference)
  kw_csharp(kw_vector3_reference exe ${kw_vector3_reference_dir} ${CMAKE_CURRENT_LIST_DIR}/cs/Vector3Reference.cs)
  set(kw_vector4_reference_dir ${CMAKE_CURRENT_BINARY_DIR}/vector4_reference)
  kw_csharp(kw_vector4_reference exe ${kw_vector4_reference_dir} ${CMAKE_CURRENT_LIST_DIR}/cs/Vector4Reference.cs)
  set(kw_quaternion_reference_dir ${CMAKE_CURRENT_BINARY_DIR}/quaternion_reference)
  kw_csharp(kw_quaternion_reference exe ${kw_quaternion_reference_dir} ${CMAKE_CURRENT_LIST_DIR}/cs/QuaternionReference.cs)
  set(kw_matrix44_reference_dir ${CMAKE_CURRENT_BINARY_DIR}/matrix44_reference)
  kw_csharp(kw_matrix44_reference exe ${kw_matrix44_reference_dir} ${CMAKE_CURRENT_LIST_DIR}/cs/Matrix44Reference.cs)
  find_program(KW_MONO mono)
  add_dependencies(test_scripting_values kw_vector_reference kw_vector3_reference kw_vector4_reference
    kw_quaternion_reference kw_matrix44_reference)
  target_compile_definitions(test_scripting_values PRIVATE
    KW_VECTOR_REFERENCE="${kw_vector_reference_dir}/Vector2Reference.exe"
    KW_VECTOR3_REFERENCE="${kw_vector3_reference_dir}/Vector3Reference.exe"
    KW_VECTOR4_REFERENCE="${kw_vector4_reference_dir}/Vector4Reference.exe"
    KW_QUATERNION_REFERENCE="${kw_quaternion_reference_dir}/QuaternionReference.exe"
    KW_MATRIX44_REFERENCE="${kw_matrix44_reference_dir}/Matrix44Reference.exe" KW_MONO_PATH="${KW_MONO}"
    KW_HAVE_MCS=$<BOOL:${KW_MCS}>)
endif()

# The game's declarations of the script value classes, checked against the
# native tables, and a program compiled against them calling the natives.
if(TARGET test_scripting_values AND KW_MCS AND TARGET kw_script_libraries)
  set(kw_declaration_calls ${CMAKE_CURRENT_BINARY_DIR}/declaration_calls/DeclarationCalls.dll)
  kw_csharp_library(${kw_declaration_calls} SOURCES ${CMAKE_CURRENT_LIST_DIR}/cs/DeclarationCalls.cs
    REFERENCES ${KW_SCRIPT_ASSEMBLY_DIR}/pyrewell.dll)
  add_custom_target(kw_declaration_calls DEPENDS ${kw_declaration_calls})
  add_dependencies(kw_declaration_calls kw_script_libraries)
  add_dependencies(test_scripting_values kw_declaration_calls)
  target_link_libraries(test_scripting_values PRIVATE kwcilimport)
  target_compile_definitions(test_scripting_values PRIVATE KW_SCRIPT_ASSEMBLY_DIR="${KW_SCRIPT_ASSEMBLY_DIR}"
    KW_GAME_SCRIPTS_DIR="${KW_GAME_SCRIPTS_DIR}" KW_DECLARATION_CALLS="${kw_declaration_calls}")
endif()
