# C# sources compiled with Debian's mcs (scripts/setup.sh installs it) into
# assemblies for the tests and benchmarks that run script code beside mono.
# Without mcs, KW_MCS is empty and kw_csharp builds nothing; the programs
# that need the assemblies then say so and skip.
find_program(KW_MCS mcs)

# kw_csharp(TARGET KIND OUT_DIR SOURCE...): each source becomes
# OUT_DIR/<name>.dll (KIND library) or OUT_DIR/<name>.exe (KIND exe), all
# built by the custom target TARGET.
function(kw_csharp target kind outdir)
  set(outputs)
  if(KW_MCS)
    set(extension dll)
    if(kind STREQUAL "exe")
      set(extension exe)
    endif()
    foreach(src IN LISTS ARGN)
      get_filename_component(name ${src} NAME_WE)
      set(out ${outdir}/${name}.${extension})
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
        COMMAND ${KW_MCS} -nologo -warn:0 -target:${kind} -out:${out} ${src}
        DEPENDS ${src} VERBATIM)
      list(APPEND outputs ${out})
    endforeach()
  endif()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# kw_csharp_library(OUTPUT SOURCES src... [REFERENCES dll...]): one
# assembly compiled from several sources against the given project
# assemblies; compiled again only when a source or a reference changes.
function(kw_csharp_library output)
  cmake_parse_arguments(ARG "" "" "SOURCES;REFERENCES" ${ARGN})
  if(NOT KW_MCS)
    return()
  endif()
  set(references)
  foreach(ref IN LISTS ARG_REFERENCES)
    list(APPEND references -r:${ref})
  endforeach()
  get_filename_component(outdir ${output} DIRECTORY)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${KW_MCS} -nologo -warn:0 -target:library -out:${output} ${references} ${ARG_SOURCES}
    DEPENDS ${ARG_SOURCES} ${ARG_REFERENCES}
    COMMENT "Compiling the C# library ${name}"
    VERBATIM)
endfunction()

# kw_script_import(ASSEMBLY HGL): the script library the importer writes
# from an assembly (the build fails, naming the method, when the importer
# cannot carry something over).
function(kw_script_import assembly hgl)
  if(NOT KW_MCS)
    return()
  endif()
  get_filename_component(outdir ${hgl} DIRECTORY)
  get_filename_component(name ${hgl} NAME)
  add_custom_command(OUTPUT ${hgl}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND kwtool script import ${assembly} ${hgl}
    DEPENDS ${assembly} kwtool
    COMMENT "Importing the script library ${name}"
    VERBATIM)
endfunction()
