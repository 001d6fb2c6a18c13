# Shared compile settings and helpers for every target of the project.

add_library(kw_options INTERFACE)
target_compile_options(kw_options INTERFACE
  -Wall -Wextra -Wno-invalid-offsetof
  -ffp-contract=off -fno-fast-math
  $<$<BOOL:${KW_WERROR}>:-Werror>)
target_include_directories(kw_options INTERFACE ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(kw_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
# Programs export their symbols so that the program symbol context can name
# code addresses through the dynamic linker (dladdr).
target_link_options(kw_options INTERFACE -rdynamic)

# The fuzz build instruments every library for libFuzzer's coverage on top
# of the address build; only the fuzz targets link libFuzzer itself.
if(KW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KW_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer comes with it")
  endif()
  if(KW_SANITIZE STREQUAL "")
    set(KW_SANITIZE address)
  elseif(NOT KW_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "KW_FUZZ builds with KW_SANITIZE=address")
  endif()
  target_compile_options(kw_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The sanitizer builds carry line tables only (-g1): their reports' stack
# traces need no more, and full debug information makes the test programs,
# which link most of the engine, three times as large and slower to link.
# -DKW_FULL_DEBUG_INFO=ON keeps it for a debugger.
option(KW_FULL_DEBUG_INFO "Full debug information in the sanitizer builds" OFF)
if(NOT KW_SANITIZE STREQUAL "" AND NOT KW_FULL_DEBUG_INFO)
  add_compile_options(-g1)
endif()

# The ThreadSanitizer and fuzz builds compile at -O1 whatever their build
# type: the sanitizers' checks cost the same at any level, -O1 keeps their
# reports' stack traces close to the source, and it compiles in about two
# thirds of -O2's time (the option comes after the build type's -O2 and
# overrides it).
if(KW_SANITIZE STREQUAL "thread" OR KW_FUZZ)
  add_compile_options(-O1)
endif()

if(KW_SANITIZE STREQUAL "address")
  target_compile_options(kw_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kw_options INTERFACE -fsanitize=address,undefined)
elseif(KW_SANITIZE STREQUAL "thread")
  target_compile_options(kw_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kw_options INTERFACE -fsanitize=thread)
elseif(NOT KW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KW_SANITIZE must be '', address or thread")
endif()

# In the sanitizer builds, programs link at a fixed address (-no-pie; their
# objects stay as they are compiled): a program that links most of the
# engine under the sanitizers otherwise carries a dynamic relocation for
# every pointer of its data (the sanitizers' descriptors of globals, types
# and source places), tens of megabytes that the loader also applies at
# every start. Their debug sections are written compressed (the sanitizers'
# reports and gdb read them). Together a third less disk and link time for
# the test programs; --gc-sections would free nothing, as -rdynamic keeps
# every symbol. Optimised builds keep their position-independent programs.
if(NOT KW_SANITIZE STREQUAL "")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>"
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--compress-debug-sections=zlib>")
endif()

# Links with lld where it is installed (scripts/setup.sh installs it): the
# test programs link most of the engine with full debug information, which
# the default linker takes several times as long to write.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KW_HAVE_LLD)
if(KW_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds (-DKW_UNITY_BUILD=ON, off by default): each library compiles
# its sources in batches of UNITY_BATCH files (kw_library's argument,
# default 8), each batch one translation unit. Files of one batch share
# their anonymous namespaces and static names, so a clash between two files
# shows as a redefinition error naming both; the file that cannot share opts
# out with set_source_files_properties(FILE DIRECTORY ${PROJECT_SOURCE_DIR}
# PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON), a whole library with
# UNITY_BATCH 0.
option(KW_UNITY_BUILD "Compile each library's sources in batches" OFF)

# Every engine library, for the builds that compile the libraries alone (the
# fuzz build).
add_custom_target(kw_libraries)

# kw_library(NAME DIRS dir... [EXCLUDE dir...] LINKS lib... [UNITY_BATCH n])
# One static library from every .cpp below the given folders (relative to the
# project root), leaving out those below the EXCLUDE folders. New files are
# picked up at the next build. The library is known by its folders: a test
# program links the libraries whose folders its #include lines name (see
# tests/CMakeLists.txt), so a new library needs no further line.
function(kw_library name)
  cmake_parse_arguments(KW "" "UNITY_BATCH" "DIRS;EXCLUDE;LINKS" ${ARGN})
  foreach(dir IN LISTS KW_DIRS)
    set_property(GLOBAL APPEND PROPERTY KW_LIBRARY_FOLDERS "${dir}=${name}")
  endforeach()
  set(sources)
  foreach(dir IN LISTS KW_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS KW_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC kw_options ${KW_LINKS})
    # The ASan build compiles the libraries at -O1, as the TSan and fuzz
    # builds do: every check of the sanitizers stays, -O1 inlines only the
    # functions called once and inline ones smaller than their call, so
    # reports' stack traces keep nearly every frame, and the tests, which
    # spend their time in the libraries (the game program's runs above all),
    # take half the processor time, for a quarter more in compiling the
    # libraries. The programs' and the test programs' own sources stay at
    # the build type's -O0 (they would compile in half as long again at -O1
    # and run little faster).
    if(KW_SANITIZE STREQUAL "address" AND NOT KW_FUZZ)
      target_compile_options(${name} PRIVATE -O1)
    endif()
    add_dependencies(kw_libraries ${name})
    if(NOT DEFINED KW_UNITY_BATCH)
      set(KW_UNITY_BATCH 8)
    endif()
    if(KW_UNITY_BUILD AND KW_UNITY_BATCH GREATER 0)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${KW_UNITY_BATCH})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kw_options ${KW_LINKS})
  endif()
endfunction()

# kw_write_target_map(FILE): one line per library and program of the build,
# "name|type|source folder|sources|links" (lists separated by ';'), read by
# scripts/check_includes.py, which checks that every file includes headers
# only of the libraries its target links. Called at the end of the top
# folder's list, when every target and its links are known.
function(kw_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kw_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
function(kw_write_target_map file)
  kw_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(text "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    elseif(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      get_target_property(links ${t} LINK_LIBRARIES)
    else()
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(v sources links)
      if(NOT ${v})
        set(${v} "")
      endif()
    endforeach()
    string(APPEND text "${t}|${type}|${source_dir}|${sources}|${links}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
