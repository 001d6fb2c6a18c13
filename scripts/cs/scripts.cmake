# The game's script libraries: the C# sources of each folder compiled with
# mcs into one assembly, imported into the data root's scripts/ folder under
# the lower-case name the game opens. Runtime declares what the others need
# (the native mark); Core and pyrewell give scripts the engine's classes;
# Scripts holds the sample game's scripts.
#
# In: KW_SCRIPTS_ROOT, the folder the libraries go to. Out: the target
# kw_script_libraries and KW_SCRIPT_LIBRARY_FILES, the .hgl files (empty
# without mcs).
if(NOT KW_MCS)
  message(WARNING "mcs was not found (scripts/setup.sh installs mono-mcs): the game's script libraries are not built, "
                  "and the sample level, whose components are script classes, does not pack")
endif()
set(kw_cs_root ${PROJECT_SOURCE_DIR}/scripts/cs)
set(kw_cs_build ${CMAKE_CURRENT_BINARY_DIR}/cs)
set(KW_SCRIPT_LIBRARY_FILES)
# name;references (each library is compiled against the ones before it that
# it names).
set(kw_cs_libraries "Runtime" "Core:Runtime" "pyrewell:Runtime" "Scripts:Runtime,Core,pyrewell")
foreach(entry IN LISTS kw_cs_libraries)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  set(refs)
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 names)
    string(REPLACE "," ";" names "${names}")
    foreach(ref IN LISTS names)
      list(APPEND refs ${kw_cs_build}/${ref}.dll)
    endforeach()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${kw_cs_root}/${name}/*.cs)
  kw_csharp_library(${kw_cs_build}/${name}.dll SOURCES ${sources} REFERENCES ${refs})
  string(TOLOWER ${name} lower)
  kw_script_import(${kw_cs_build}/${name}.dll ${KW_SCRIPTS_ROOT}/${lower}.hgl)
  if(KW_MCS)
    list(APPEND KW_SCRIPT_LIBRARY_FILES ${KW_SCRIPTS_ROOT}/${lower}.hgl)
  endif()
endforeach()
add_custom_target(kw_script_libraries ALL DEPENDS ${KW_SCRIPT_LIBRARY_FILES})
# Where they are, for the tests that load them.
set(KW_GAME_SCRIPTS_DIR ${KW_SCRIPTS_ROOT} CACHE INTERNAL "The folder of the game's script libraries")
set(KW_SCRIPT_ASSEMBLY_DIR ${kw_cs_build} CACHE INTERNAL "The folder of the game's compiled C# libraries")
